/*
 * Builds JSON text by appending to one string, with commas placed from a stack holding one flag
 * per open container. Every value and key passes through `before_value` before its own text is
 * added. Calls must nest properly and each key needs one value after it, since nothing here checks
 * the order.
 */
#include "base/json/json_write.h"

#include "base/text/hex_digit.h"
#include "base/text/number_format.h"

namespace quorvan::json {

// For `[1,2]`, 1 finds the flag true and clears it; 2 finds it false and writes the comma. At top
// level the stack is empty, so no separator is written.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void Writer::begin_object() {
  // Must precede the push: the comma belongs to the enclosing container.
  before_value();
  out_ += '{';
  first_.push_back(true);
}

void Writer::end_object() {
  out_ += '}';
  first_.pop_back();
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  first_.push_back(true);
}

void Writer::end_array() {
  out_ += ']';
  first_.pop_back();
}

void Writer::key(std::string_view k) {
  before_value();
  put_string(k);
  out_ += ':';
  // The value that follows belongs to this key: no comma before it.
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}

void Writer::integer(std::int64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::unsigned_integer(std::uint64_t v) {
  before_value();
  out_ += std::to_string(v);
}

void Writer::number(float v) {
  before_value();
  out_ += base::json_float(v);
}

void Writer::number(double v) {
  before_value();
  out_ += base::json_double(v);
}

void Writer::raw(std::string_view json) {
  before_value();
  out_ += json;
}

void Writer::string(std::string_view s) {
  before_value();
  put_string(s);
}

void Writer::put_string(std::string_view s) {
  out_ += '"';
  // Unsigned, because as negative chars UTF-8 bytes from 0x80 up would pass the `< 0x20` test.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      default:
        if (c < 0x20) {
          out_ += "\\u00";
          base::append_hex_byte(out_, c);
        } else {
          out_ += static_cast<char>(c);
        }
    }
  }
  out_ += '"';
}

}  // namespace quorvan::json
