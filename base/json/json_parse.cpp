#include "base/json/json_parse.h"

#include <exception>

#include "base/json/json_read.h"

namespace quorvan::json {
namespace {

// nlohmann's tree builder, keeping the text of a number that overflows so the refusal can name it.
class CheckedSax {
 public:
  explicit CheckedSax(nlohmann::json& root) : dom_(root, false) {}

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
    failure_.byte = position;
    // 406: a number beyond the range of a double.
    if (e.id == 406) failure_.out_of_range = number_out_of_range(token);
    return false;
  }

  const ParseFailure& failure() const { return failure_; }

 private:
  nlohmann::detail::json_sax_dom_parser<nlohmann::json> dom_;
  ParseFailure failure_;
};

}  // namespace

std::expected<nlohmann::json, ParseFailure> parse_text(std::string_view text) {
  nlohmann::json value;
  CheckedSax sax(value);
  try {
    if (!nlohmann::json::sax_parse(text, &sax)) return std::unexpected(sax.failure());
  } catch (const std::exception&) {
    // sax_parse reports through parse_error; this only guards the boundary.
    return std::unexpected(sax.failure());
  }
  return value;
}

}  // namespace quorvan::json
