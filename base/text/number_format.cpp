/*
 * Turns floating-point values into text with std::to_chars, which ignores the process locale. The
 * JSON functions take the shortest form and tidy its exponent or add ".0"; the PDF functions ask
 * for fixed notation, and all but pdf_number_digits then strip needless zeros. Values that are not
 * finite are caught before any conversion.
 */
#include "base/text/number_format.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quorvan::base {
namespace {

// to_chars writes exponents as "e-07"; JSON readers take "e-7" as well, and it is shorter.
std::string tidy_json(const char* first, const char* last) {
  std::string s(first, last);
  auto e = s.find('e');
  if (e == std::string::npos) {
    // Without a point, 5 would read as an integer, so it becomes "5.0"; "1e+20" does not come here
    // and ends as "1e20".
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  std::string mant = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool neg = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return mant + "e" + (neg ? "-" : "") + exp;
}

std::string strip_fixed(std::string s) {
  // Only zeros after a point may go: "100" keeps its own, "2.50" becomes "2.5".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // Rounding can leave a signed zero: -0.001 with two decimals is "-0.00", then "-0", then "0".
  if (s == "-0" || s.empty()) s = "0";
  return s;
}

// The fixed-notation text of a finite `v`: the shortest that reads back, or `decimals` digits after the point.
template <class T, class... Decimals>
std::string fixed_chars(T v, Decimals... decimals) {
  std::array<char, 400> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals...);
  return std::string(buf.data(), r.ptr);
}

}  // namespace

std::string json_float(float v) {
  if (!std::isfinite(v)) return "null";
  std::array<char, 64> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return tidy_json(buf.data(), r.ptr);
}

std::string json_double(double v) {
  if (!std::isfinite(v)) return "null";
  std::array<char, 64> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return tidy_json(buf.data(), r.ptr);
}

std::string pdf_number(double v) { return std::isfinite(v) ? strip_fixed(fixed_chars(v)) : "0"; }

std::string pdf_number_fixed(double v, int decimals) {
  return std::isfinite(v) ? strip_fixed(fixed_chars(v, decimals)) : "0";
}

// Stays in float: widened to double, 0.1f would print as 0.10000000149011612.
std::string pdf_float(float v) { return std::isfinite(v) ? strip_fixed(fixed_chars(v)) : "0"; }

std::string pdf_number_digits(double v, int decimals) { return std::isfinite(v) ? fixed_chars(v, decimals) : "0"; }

}  // namespace quorvan::base
