/*
 * Turns a command's argument text into typed values, with each failure returned as a reason
 * string. The constructor indexes the text, find hands out spans, and the read_value overloads
 * convert them. Small values pass through a parsed JSON value; edit plans and byte data are read
 * from the span by their own readers. The refusal builders at the centre add the key and command
 * around a bare reason.
 */
#include "apps/desktop/host/args.h"

#include <limits>

#include "base/text/text_format.h"

namespace quorvan::host {
namespace {

// Small values go through nlohmann::json so their refusals read like every other JSON reader's.
template <class T>
Read via_json(jv::Span v, T& out) {
  auto j = jv::checked_json(v);
  if (!j) return std::unexpected(std::move(j.error()));
  return json::read(*j, out);
}

}  // namespace

// Command and text are kept as views, so the caller's strings must outlive this object. Invalid
// text and valid text that is not an object end the same way: no members, so every lookup finds
// nothing.
Args::Args(std::string_view command, std::string_view text) : command_(command), text_(text) {
  auto whole = jv::validate(text, &index_);
  if (whole && whole->kind() == jv::Kind::Object) {
    is_object_ = true;
    members_ = jv::members(*whole);
  }
}

std::optional<jv::Span> Args::find(std::string_view key) const {
  // Searching from the back makes the last duplicate win: {"a":1,"a":2} yields 2 for "a".
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->key == key) return it->value;
  }
  return std::nullopt;
}

std::string refusal_text(std::string_view key, std::string_view command, std::string_view reason) {
  return base::fill("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return base::fill("command {} missing required key {}", command, key);
}

std::string invalid_type_of(jv::Span v, std::string_view expected) {
  return base::fill("invalid type: {}, expected {}", jv::describe(v), expected);
}

Read read_value(jv::Span v, std::uint32_t& out) { return via_json(v, out); }
Read read_value(jv::Span v, std::uint64_t& out) { return via_json(v, out); }
Read read_value(jv::Span v, std::uint8_t& out) { return via_json(v, out); }
Read read_value(jv::Span v, float& out) { return via_json(v, out); }
Read read_value(jv::Span v, bool& out) { return via_json(v, out); }
Read read_value(jv::Span v, std::string& out) { return via_json(v, out); }
Read read_value(jv::Span v, core::Color& out) { return via_json(v, out); }
Read read_value(jv::Span v, std::vector<std::uint32_t>& out) { return via_json(v, out); }

Read read_value(jv::Span v, std::int32_t& out) {
  const auto checked = jv::checked_json(v);
  if (!checked) return std::unexpected(checked.error());
  const auto& j = *checked;
  constexpr std::string_view expected = "i32";
  // Must come before the signed test, because nlohmann::json also reports unsigned numbers as
  // integers. Read as int64, 18446744073709551615 would turn into -1 and pass the range check.
  // Here 2147483647 is accepted and 2147483648 refused.
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::unexpected(json::invalid_value(j, expected));
    }
    out = static_cast<std::int32_t>(u);
    return {};
  }
  if (j.is_number_integer()) {
    const auto i = j.get<std::int64_t>();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) {
      return std::unexpected(json::invalid_value(j, expected));
    }
    out = static_cast<std::int32_t>(i);
    return {};
  }
  // Fractions such as 1.5 end here too: they are refused, not rounded.
  return std::unexpected(json::invalid_type(j, expected));
}

// The target is assigned only after the whole plan has been read, so a failure leaves it
// untouched.
Read read_value(jv::Span v, plan::EditPlan& out) {
  auto plan = plan::read_edit_plan(v.text);
  if (!plan) return std::unexpected(std::move(plan.error()));
  out = std::move(*plan);
  return {};
}

Read read_value(jv::Span v, Bytes& out) {
  auto bytes = jv::decode_bytes(v);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  out.data = std::move(*bytes);
  return {};
}

}  // namespace quorvan::host
