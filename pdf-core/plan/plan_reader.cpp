/*
 * Turns a plan given as JSON text or as a parsed value into an EditPlan, with failures returned as
 * message text. The text form parses first and hands its value to the other.
 */
#include "pdf-core/plan/plan_reader.h"

#include <exception>
#include <utility>

#include "base/json/json_parse.h"
#include "base/text/text_format.h"
#include "pdf-core/plan/fault_hook.h"

namespace quorvan::plan {

// Zero and whole turns pass too: 450 leaves no remainder, 45 is refused.
std::optional<std::string> refuse_odd_rotation(const std::uint16_t& rotation_deg) {
  if (rotation_deg % 90 == 0) return std::nullopt;
  return base::fill("поворот страницы {} не кратен 90 градусам", rotation_deg);
}

PlanRead read_edit_plan(const nlohmann::json& plan) {
  if (fault_at("read")) return std::unexpected(std::string("injected fault"));
  try {
    return json::read_as<EditPlan>(plan);
  } catch (const std::exception& e) {
    // The reader checks every kind before it asks for a value; this only guards the boundary.
    return std::unexpected(std::string(e.what()));
  }
}

PlanRead read_edit_plan(std::string_view plan_text) {
  auto value = json::parse_text(plan_text);
  if (!value) {
    // A value out of range brings its own message; other parse errors are reported by their byte.
    if (!value.error().out_of_range.empty()) return std::unexpected(std::move(value.error().out_of_range));
    return std::unexpected(base::fill("план не читается как JSON: ошибка в байте {}", value.error().byte));
  }
  return read_edit_plan(*value);
}

}  // namespace quorvan::plan
