#pragma once
// Reading an edit plan from the page's JSON, and the field tables that drive it.
//
// Each record is read from a JSON object (keys matched exactly, unknown keys skipped) or from a JSON array
// (fields in the order of its table). The first value that fails ends the reading with one message text;
// nothing of the partial plan is kept.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/json/json_read.h"
#include "base/json/json_write.h"
#include "pdf-core/annotations/annotation_records_json.h"
#include "pdf-core/editing/page_edit_records_json.h"
#include "pdf-core/plan/edit_plan.h"

namespace quorvan::plan {

using PlanRead = std::expected<EditPlan, std::string>;

// The plan as already parsed (the value under the argument "plan"). The test hook's step "read" refuses it
// (fault_hook.h).
PlanRead read_edit_plan(const nlohmann::json& plan);
// The plan as JSON text; a repeated key keeps its last value.
PlanRead read_edit_plan(std::string_view plan_text);
inline PlanRead read_edit_plan(const std::string& plan_text) { return read_edit_plan(std::string_view(plan_text)); }
inline PlanRead read_edit_plan(const char* plan_text) { return read_edit_plan(std::string_view(plan_text)); }

// A page rotation that is not a quarter turn has no meaning for a page: refused while reading.
std::optional<std::string> refuse_odd_rotation(const std::uint16_t& rotation_deg);

}  // namespace quorvan::plan

namespace quorvan::json {

template <>
struct Fields<plan::PlannedPage> {
  using T = plan::PlannedPage;
  static constexpr std::string_view name = "struct PlannedPage";
  static constexpr auto list =
      std::make_tuple(key("source", &T::source), key("pageIndex", &T::page_index),
                      key("rotationDeg", &T::rotation_deg).checked(&plan::refuse_odd_rotation));
};

template <>
struct Fields<plan::ObjectOp::Move> {
  using T = plan::ObjectOp::Move;
  static constexpr std::string_view name = "struct variant ObjectOp::Move";
  static constexpr auto list = std::make_tuple(key("dx", &T::dx), key("dy", &T::dy));
};

template <>
struct Fields<plan::ObjectOp::Delete> {
  static constexpr std::string_view name = "unit variant ObjectOp::Delete";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<plan::ObjectOp::SetText> {
  using T = plan::ObjectOp::SetText;
  static constexpr std::string_view name = "struct variant ObjectOp::SetText";
  static constexpr auto list = std::make_tuple(key("text", &T::text));
};

template <>
struct Fields<plan::ObjectOp::SetFill> {
  using T = plan::ObjectOp::SetFill;
  static constexpr std::string_view name = "struct variant ObjectOp::SetFill";
  static constexpr auto list = std::make_tuple(key("color", &T::color), key("alpha", &T::alpha));
};

template <>
struct Fields<plan::ObjectOp::SetStroke> {
  using T = plan::ObjectOp::SetStroke;
  static constexpr std::string_view name = "struct variant ObjectOp::SetStroke";
  static constexpr auto list =
      std::make_tuple(key("color", &T::color), key("alpha", &T::alpha), key("width", &T::width));
};

template <>
struct Fields<plan::ObjectOp::Resize> {
  using T = plan::ObjectOp::Resize;
  static constexpr std::string_view name = "struct variant ObjectOp::Resize";
  static constexpr auto list = std::make_tuple(key("width", &T::width), key("height", &T::height));
};

template <>
struct Tagged<plan::ObjectOp> {
  static constexpr std::string_view name = "internally tagged enum ObjectOp";
  static constexpr std::string_view tag_key = "kind";
  static constexpr std::array<std::string_view, 6> tags = {"move",    "delete",    "setText",
                                                           "setFill", "setStroke", "resize"};
  static constexpr auto member = &plan::ObjectOp::edit;
};

template <>
struct Fields<plan::ObjectEdit> {
  using T = plan::ObjectEdit;
  static constexpr std::string_view name = "struct ObjectEdit";
  static constexpr auto list = std::make_tuple(key("page", &T::page), key("object", &T::object), key("op", &T::op));
};

template <>
struct Fields<plan::FieldFill> {
  using T = plan::FieldFill;
  static constexpr std::string_view name = "struct FieldFill";
  static constexpr auto list = std::make_tuple(key("name", &T::name), key("value", &T::value));
};

template <>
struct Fields<plan::EditPlan> {
  using T = plan::EditPlan;
  static constexpr std::string_view name = "struct EditPlan";
  static constexpr auto list = std::make_tuple(
      key("pages", &T::pages), key("stamps", &T::stamps).or_default(), key("markups", &T::markups).or_default(),
      key("objects", &T::objects).or_default(), key("annotations", &T::annotations).or_default(),
      key("fills", &T::fills).or_default(), key("inks", &T::inks).or_default(),
      key("callouts", &T::callouts).or_default(), key("numbering", &T::numbering).or_absent(),
      key("crop", &T::crop).or_absent(), key("fileComments", &T::file_comments).or_default());
};

}  // namespace quorvan::json

namespace quorvan::plan {

// Writing by the same tables (found by the JSON writer through argument-dependent lookup).
inline void write_json(json::Writer& w, const ObjectOp& v) { json::write_tagged(w, v); }

}  // namespace quorvan::plan
