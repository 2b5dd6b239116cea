#pragma once
// Reading a command's arguments by key, with the refusal texts the page receives.
//
// One reader for every command: the argument text is validated once, its top-level members are
// indexed, and each argument is converted from its own span in the order of the command's field table
// (`json::Fields<XxxArgs>`, command_args.h). The first one that cannot be read refuses the request with
// "invalid args `{key}` for command `{command}`: {reason}". Records and tagged unions among the arguments
// are read by their own field tables (json_read.h), walked over the text's spans.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json/json_read.h"
#include "base/json/json_view.h"
#include "pdf-core/color.h"
#include "pdf-core/editing/live_edit.h"
#include "pdf-core/plan/plan_reader.h"
#include "pdf-core/reading/search.h"

namespace quorvan::host {

// The arguments of one request. A text that is not a JSON object has no keys at all.
class Args {
 public:
  Args(std::string_view command, std::string_view text);
  // The spans handed out point into the index held here.
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  std::string_view command() const { return command_; }
  std::string_view text() const { return text_; }
  bool is_object() const { return is_object_; }
  // The value under `key`; with a key given twice, the last.
  std::optional<jv::Span> find(std::string_view key) const;

 private:
  std::string_view command_;
  std::string_view text_;
  bool is_object_ = false;
  jv::Index index_;
  std::vector<jv::Member> members_;
};

using Read = std::expected<void, std::string>;

// Argument types beyond the scalars.
struct Bytes {
  std::vector<std::uint8_t> data;
};

// Conversions of one value; the error is the reason alone.
Read read_value(jv::Span v, std::uint32_t& out);
Read read_value(jv::Span v, std::uint64_t& out);
Read read_value(jv::Span v, std::uint8_t& out);
Read read_value(jv::Span v, std::int32_t& out);
Read read_value(jv::Span v, float& out);
Read read_value(jv::Span v, bool& out);
Read read_value(jv::Span v, std::string& out);
Read read_value(jv::Span v, Bytes& out);
Read read_value(jv::Span v, core::Color& out);
Read read_value(jv::Span v, std::vector<std::uint32_t>& out);
// The plan of a save, read by the plan's own reader from its text (plan_reader.h).
Read read_value(jv::Span v, plan::EditPlan& out);
// Null, or the value.
template <class T>
Read read_value(jv::Span v, std::optional<T>& out);
// A record or a tagged union of a field table.
template <json::Record T>
Read read_value(jv::Span v, T& out);
template <json::TaggedUnion T>
Read read_value(jv::Span v, T& out);

// "invalid type: {what came}, expected {expected}" for any span.
std::string invalid_type_of(jv::Span v, std::string_view expected);
// "invalid args `{}` for command `{}`: {}".
std::string refusal_text(std::string_view key, std::string_view command, std::string_view reason);
// "command {} missing required key {}".
std::string missing_key_reason(std::string_view command, std::string_view key);

// The view of argument text the field tables' reader walks: members and elements of spans, each value
// converted by read_value.
struct SpanView {
  using Value = jv::Span;
  static bool is_object(jv::Span v) { return v.kind() == jv::Kind::Object; }
  static bool is_array(jv::Span v) { return v.kind() == jv::Kind::Array; }
  static bool is_string(jv::Span v) { return v.kind() == jv::Kind::String; }
  static std::vector<jv::Member> members(jv::Span v) { return jv::members(v); }
  static std::vector<jv::Span> elements(jv::Span v) { return jv::elements(v); }
  static std::string invalid_type(jv::Span v, std::string_view expected) { return invalid_type_of(v, expected); }
  template <class M>
  static Read read(jv::Span v, M& out) {
    return read_value(v, out);
  }
};

template <class T>
Read read_value(jv::Span v, std::optional<T>& out) {
  if (v.kind() == jv::Kind::Null) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto st = read_value(v, inner); !st) return st;
  out = std::move(inner);
  return {};
}

template <json::Record T>
Read read_value(jv::Span v, T& out) {
  return json::read_record<SpanView>(v, out);
}

template <json::TaggedUnion T>
Read read_value(jv::Span v, T& out) {
  return json::read_tagged<SpanView>(v, out);
}

// One argument by its row: a missing key is refused unless the row lets it be absent.
template <class C, class M>
Read read_arg(const Args& args, const json::Key<C, M>& row, C& out) {
  auto value = args.find(row.name);
  if (!value && !row.alias.empty()) value = args.find(row.alias);
  if (!value) {
    if (row.missing == json::Missing::Refused) return std::unexpected(missing_key_reason(args.command(), row.name));
    return {};
  }
  return json::read_row<SpanView>(row, *value, out);
}

// The arguments of a command, read in the order of its field table; the error is the whole refusal text.
template <class A>
std::expected<A, std::string> read_args(const Args& args) {
  A out{};
  std::optional<std::string> refusal;
  std::apply(
      [&](const auto&... rows) {
        auto one = [&](const auto& row) {
          if (refusal) return;
          if (auto st = read_arg(args, row, out); !st) refusal = refusal_text(row.name, args.command(), st.error());
        };
        (void)one;
        (one(rows), ...);
      },
      json::Fields<A>::list);
  if (refusal) return std::unexpected(std::move(*refusal));
  return out;
}

}  // namespace quorvan::host

// The engine's own argument records.
namespace quorvan::json {

template <>
struct Fields<core::SearchOptions> {
  using T = core::SearchOptions;
  static constexpr std::string_view name = "struct SearchOptions";
  static constexpr auto list = std::make_tuple(key("matchCase", &T::match_case), key("wholeWord", &T::whole_word));
};

template <>
struct Fields<core::live_op::Move> {
  using T = core::live_op::Move;
  static constexpr std::string_view name = "struct variant LiveOp::Move";
  static constexpr auto list = std::make_tuple(key("dx", &T::dx), key("dy", &T::dy));
};

template <>
struct Fields<core::live_op::SetFill> {
  using T = core::live_op::SetFill;
  static constexpr std::string_view name = "struct variant LiveOp::SetFill";
  static constexpr auto list = std::make_tuple(key("color", &T::color), key("alpha", &T::alpha));
};

template <>
struct Fields<core::live_op::SetStroke> {
  using T = core::live_op::SetStroke;
  static constexpr std::string_view name = "struct variant LiveOp::SetStroke";
  static constexpr auto list =
      std::make_tuple(key("color", &T::color), key("alpha", &T::alpha), key("width", &T::width));
};

template <>
struct Fields<core::live_op::Resize> {
  using T = core::live_op::Resize;
  static constexpr std::string_view name = "struct variant LiveOp::Resize";
  static constexpr auto list = std::make_tuple(key("width", &T::width), key("height", &T::height));
};

template <>
struct Fields<core::live_op::SetText> {
  using T = core::live_op::SetText;
  static constexpr std::string_view name = "struct variant LiveOp::SetText";
  static constexpr auto list = std::make_tuple(key("text", &T::text));
};

template <>
struct Fields<core::live_op::SetHidden> {
  using T = core::live_op::SetHidden;
  static constexpr std::string_view name = "struct variant LiveOp::SetHidden";
  static constexpr auto list = std::make_tuple(key("hidden", &T::hidden));
};

template <>
struct Tagged<core::LiveOp> {
  static constexpr std::string_view name = "internally tagged enum LiveOp";
  static constexpr std::string_view tag_key = "kind";
  static constexpr std::array<std::string_view, 6> tags = {"move",   "setFill", "setStroke",
                                                           "resize", "setText", "setHidden"};
};

}  // namespace quorvan::json
