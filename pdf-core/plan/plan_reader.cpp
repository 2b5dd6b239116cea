#include "pdf-core/plan/plan_reader.h"

#include <exception>

#include "base/text/text_format.h"

namespace quorvan::plan {
namespace {

// Builds the value as nlohmann's own parser does, but keeps the text of a number too large for a double,
// so that the refusal can name it.
class PlanSax {
 public:
  explicit PlanSax(nlohmann::json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(nlohmann::json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(nlohmann::json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(nlohmann::json::number_float_t v, const std::string& s) { return dom_.number_float(v, s); }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(nlohmann::json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(std::string& v) { return dom_.key(v); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    failed_ = true;
    // 406: a number beyond the range of a double.
    refusal_ = e.id == 406 ? json::number_out_of_range(token)
                           : base::fill("план не читается как JSON: ошибка в байте {}", position);
    return false;
  }

  bool failed() const { return failed_; }
  const std::string& refusal() const { return refusal_; }

 private:
  nlohmann::detail::json_sax_dom_parser<nlohmann::json> dom_;
  bool failed_ = false;
  std::string refusal_;
};

}  // namespace

std::optional<std::string> refuse_odd_rotation(const std::uint16_t& rotation_deg) {
  if (rotation_deg % 90 == 0) return std::nullopt;
  return base::fill("поворот страницы {} не кратен 90 градусам", rotation_deg);
}

PlanRead read_edit_plan(const nlohmann::json& plan) {
  try {
    return json::read_as<EditPlan>(plan);
  } catch (const std::exception& e) {
    // The reader checks every kind before it asks for a value; this only guards the boundary.
    return std::unexpected(std::string(e.what()));
  }
}

PlanRead read_edit_plan(std::string_view plan_text) {
  try {
    nlohmann::json value;
    PlanSax sax(value);
    const bool ok = nlohmann::json::sax_parse(plan_text, &sax);
    if (!ok || sax.failed()) {
      if (sax.failed()) return std::unexpected(sax.refusal());
      return std::unexpected(std::string("план не читается как JSON"));
    }
    return read_edit_plan(value);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace quorvan::plan
