/*
 * Builds the refusal texts and reads the scalar values on which the header's templates rest. Each
 * reader tests the JSON kind, then the range where there is one, and writes `out` only once the
 * value is accepted, so a refusal leaves the caller's variable untouched.
 */
#include "base/json/json_read.h"

#include <cmath>

#include "base/text/hex_digit.h"
#include "base/text/number_format.h"
#include "base/text/text_format.h"

namespace quorvan::json {
namespace {

std::string float_text(double d) {
  // JSON has no form for NaN or the infinities, so they are named before json_double is used.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  return base::json_double(d);
}

std::string quote_text(std::string_view s) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
  // characters; they are copied as they are.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u{";
      if (c >= 16) out += base::hex_digit(c >> 4);
      out += base::hex_digit(c);
      out += '}';
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// Halfway between the largest float and 2^128: from here on the nearest float is infinity.
constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;

}  // namespace

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return base::fill("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Value::value_t::number_integer:
      return base::fill("integer `{}`", v.get<std::int64_t>());
    case Value::value_t::number_unsigned:
      return base::fill("integer `{}`", v.get<std::uint64_t>());
    case Value::value_t::number_float:
      return base::fill("floating point `{}`", float_text(v.get<double>()));
    case Value::value_t::string:
      return "string " + quote_text(v.get_ref<const std::string&>());
    case Value::value_t::array:
      return "sequence";
    case Value::value_t::object:
      return "map";
    case Value::value_t::binary:
      return "byte array";
    case Value::value_t::discarded:
      break;
  }
  return "discarded value";
}

std::string invalid_type(const Value& v, std::string_view expected) {
  return base::fill("invalid type: {}, expected {}", describe(v), expected);
}

// For a value of the right kind but outside the accepted range or shape: 300 read as u8 gives
// "invalid value: integer `300`, expected u8".
std::string invalid_value(const Value& v, std::string_view expected) {
  return base::fill("invalid value: {}, expected {}", describe(v), expected);
}

std::string invalid_length(std::size_t count, std::string_view expected) {
  return base::fill("invalid length {}, expected {}", count, expected);
}

std::string missing_field(std::string_view key) { return base::fill("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return base::fill("duplicate field `{}`", key); }

std::string unknown_variant(std::string_view found, std::span<const std::string_view> names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) list += ", ";
    list += '`';
    list += names[i];
    list += '`';
  }
  if (names.empty()) return base::fill("unknown variant `{}`, there are no variants", found);
  if (names.size() == 1) return base::fill("unknown variant `{}`, expected {}", found, list);
  return base::fill("unknown variant `{}`, expected one of {}", found, list);
}

std::string number_out_of_range(std::string_view number) {
  return base::fill("недопустимое число {}: нужно конечное число, не больше 3.4028235e38 по модулю", number);
}

ReadStatus read_unsigned(const Value& v, std::uint64_t max, std::string_view expected, std::uint64_t& out) {
  // Tested before is_number_integer, which is true for unsigned values as well: one above the
  // int64 maximum would come out negative there. A float such as 5.0 matches neither branch and is
  // refused by type.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > max) return refuse(invalid_value(v, expected));
    out = u;
    return {};
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    // The sign goes first: cast to unsigned, -1 becomes 2^64 - 1 and would pass when max is the
    // u64 limit.
    if (i < 0 || static_cast<std::uint64_t>(i) > max) return refuse(invalid_value(v, expected));
    out = static_cast<std::uint64_t>(i);
    return {};
  }
  return refuse(invalid_type(v, expected));
}

ReadStatus read_float(const Value& v, float& out) {
  if (v.is_number_unsigned()) {
    // No range test is needed, as the largest uint64 is about 1.8e19, but precision can go:
    // 16777217 becomes 16777216.
    out = static_cast<float>(v.get<std::uint64_t>());
    return {};
  }
  if (v.is_number_integer()) {
    out = static_cast<float>(v.get<std::int64_t>());
    return {};
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Past this point the value would become infinity, and geometry has no use for one.
    if (!std::isfinite(d) || std::fabs(d) >= kFloatOverflow) return refuse(number_out_of_range(float_text(d)));
    // A double just above the largest float but below kFloatOverflow is brought down to that float
    // before the cast, which has no defined result outside the float range. So 3.4028235e38,
    // slightly above the maximum, is accepted and stored as the maximum.
    constexpr double fmax = std::numeric_limits<float>::max();
    out = static_cast<float>(d > fmax ? fmax : d < -fmax ? -fmax : d);
    return {};
  }
  return refuse(invalid_type(v, "f32"));
}

ReadStatus read_bool(const Value& v, bool& out) {
  // No conversion from other kinds: 0, 1 and "true" are refused.
  if (!v.is_boolean()) return refuse(invalid_type(v, "a boolean"));
  out = v.get<bool>();
  return {};
}

ReadStatus read_text(const Value& v, std::string& out) {
  if (!v.is_string()) return refuse(invalid_type(v, "a string"));
  out = v.get_ref<const std::string&>();
  return {};
}

}  // namespace quorvan::json
