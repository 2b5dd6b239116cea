#pragma once
// Reading a command's arguments by key, with the refusal texts the page receives.
//
// One reader for every command: the argument text is validated once, its top-level members are
// indexed, and each argument is converted from its own span in the order the command reads them. The
// first one that cannot be read refuses the request with
// "invalid args `{key}` for command `{command}`: {reason}".

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json/json_read.h"
#include "base/json/json_view.h"
#include "pdf-core/editing/live_edit.h"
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
using Colour = std::array<std::uint8_t, 3>;

// Conversions of one value; the error is the reason alone.
Read read_value(jv::Span v, std::uint32_t& out);
Read read_value(jv::Span v, std::uint64_t& out);
Read read_value(jv::Span v, std::uint8_t& out);
Read read_value(jv::Span v, std::int32_t& out);
Read read_value(jv::Span v, float& out);
Read read_value(jv::Span v, bool& out);
Read read_value(jv::Span v, std::string& out);
Read read_value(jv::Span v, Bytes& out);
Read read_value(jv::Span v, Colour& out);
Read read_value(jv::Span v, std::vector<std::uint32_t>& out);
// The engine's own argument records.
Read read_value(jv::Span v, core::SearchOptions& out);
Read read_value(jv::Span v, core::LiveOp& out);

// "invalid type: {what came}, expected {expected}" for any span.
std::string invalid_type_of(jv::Span v, std::string_view expected);
// "invalid args `{}` for command `{}`: {}".
std::string refusal_text(std::string_view key, std::string_view command, std::string_view reason);
// "command {} missing required key {}".
std::string missing_key_reason(std::string_view command, std::string_view key);

// A key and the member its value goes to: a command's argument, or a field of a record argument.
template <class C, class M>
struct ArgKey {
  std::string_view name;
  M C::*member;
};

template <class C, class M>
constexpr ArgKey<C, M> arg(std::string_view name, M C::*member) {
  return {name, member};
}

template <class T>
struct is_optional_arg : std::false_type {};
template <class T>
struct is_optional_arg<std::optional<T>> : std::true_type {};

// One argument: an optional one may be missing or null; a required one must be there.
template <class T>
Read read_arg(const Args& args, std::string_view key, T& out) {
  auto value = args.find(key);
  if constexpr (is_optional_arg<T>::value) {
    if (!value || value->kind() == jv::Kind::Null) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    if (auto st = read_value(*value, inner); !st) return st;
    out = std::move(inner);
    return {};
  } else {
    if (!value) return std::unexpected(missing_key_reason(args.command(), key));
    return read_value(*value, out);
  }
}

// The arguments of a command, read in the order of `A::keys()`; the error is the whole refusal text.
template <class A>
std::expected<A, std::string> read_args(const Args& args) {
  A out{};
  std::optional<std::string> refusal;
  std::apply(
      [&](const auto&... k) {
        auto one = [&](const auto& key) {
          if (refusal) return;
          if (auto st = read_arg(args, key.name, out.*(key.member)); !st) {
            refusal = refusal_text(key.name, args.command(), st.error());
          }
        };
        (void)one;
        (one(k), ...);
      },
      A::keys());
  if (refusal) return std::unexpected(std::move(*refusal));
  return out;
}

// Reading a record from an object (keys in text order, a key twice refused, unknown keys skipped,
// then the first missing field in declaration order) or from an array (fields by position).
// `name` is the record's expectation text, "struct FontInput".
template <class T, class... Rows>
Read read_struct_members(const std::vector<jv::Member>& members, T& out, const Rows&... rows) {
  constexpr std::size_t n = sizeof...(Rows);
  std::array<bool, n> seen{};
  for (const auto& m : members) {
    Read st;
    std::size_t i = 0;
    bool matched = false;
    auto one = [&](const auto& row) {
      const std::size_t at = i++;
      if (matched || m.key != row.name) return;
      matched = true;
      if (seen[at]) {
        st = std::unexpected(json::duplicate_field(row.name));
        return;
      }
      seen[at] = true;
      st = read_value(m.value, out.*(row.member));
    };
    (one(rows), ...);
    if (!st) return st;
  }
  std::size_t i = 0;
  Read st;
  auto check = [&](const auto& row) {
    if (st && !seen[i]) st = std::unexpected(json::missing_field(row.name));
    ++i;
  };
  (check(rows), ...);
  return st;
}

// The array form: `items` are the fields' values in declaration order.
template <class T, class... Rows>
Read read_struct_elements(const std::vector<jv::Span>& items, std::size_t first, std::string_view name, T& out,
                          const Rows&... rows) {
  constexpr std::size_t n = sizeof...(Rows);
  const std::size_t count = items.size() - first;
  std::size_t i = 0;
  Read st;
  auto one = [&](const auto& row) {
    if (st && i < count) st = read_value(items[first + i], out.*(row.member));
    ++i;
  };
  (one(rows), ...);
  if (!st) return st;
  if (count < n) {
    return std::unexpected(json::invalid_length(
        count, std::string(name) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements")));
  }
  if (count > n) return std::unexpected(json::invalid_length(count, "fewer elements in array"));
  return {};
}

template <class T, class... Rows>
Read read_struct(jv::Span v, std::string_view name, T& out, const Rows&... rows) {
  T fresh{};
  Read st;
  if (v.kind() == jv::Kind::Object) st = read_struct_members(jv::members(v), fresh, rows...);
  else if (v.kind() == jv::Kind::Array) st = read_struct_elements(jv::elements(v), 0, name, fresh, rows...);
  else st = std::unexpected(invalid_type_of(v, name));
  if (st) out = std::move(fresh);
  return st;
}

}  // namespace quorvan::host
