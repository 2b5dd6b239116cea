#pragma once
// Reading JSON values into records: the twin of json_write.h, driven by the same field tables.
//
// A record specialises `json::Fields<T>` with its expectation text `name` ("struct Stamp") and a tuple of
// `json::key(...)` rows in declaration order, which is also the order of its array form. A row says what
// happens when its key is missing; it carries the writer's members as well, so `json::write` takes the
// same table. A record is read from an object (keys matched exactly, unknown keys skipped, values read in
// the object's key order) or from an array (fields by position). Enumerations of names specialise
// `json::EnumNames<E>`, tagged unions `json::Tagged<T>`. Every refusal is one message text; the first
// failing value ends the reading.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/json_write.h"

namespace quorvan::json {

using Value = nlohmann::json;
using ReadStatus = std::expected<void, std::string>;

// What the reader does with a row whose key is absent (or whose position lies past the array's end).
enum class Missing : std::uint8_t {
  Refused,         // missing field in the object form, too short in the array form
  Default,         // the member keeps its value in a value-initialised record
  Absent,          // an optional member stays empty
  AbsentInObject,  // empty when left out of an object; an array must still hold the position (null allowed)
};

template <class C, class M>
struct Key {
  using Check = std::optional<std::string> (*)(const M&);

  std::string_view name;
  M C::*member;
  Empty empty = Empty::Null;
  Missing missing = Missing::Refused;
  std::string_view alias{};  // a second key read exactly as `name`
  Check check = nullptr;     // a further test of a value that read well: a refusal text or nothing

  constexpr Key or_default() const {
    Key k = *this;
    k.missing = Missing::Default;
    return k;
  }
  constexpr Key or_absent() const {
    static_assert(is_optional<M>::value, "only an optional member can be absent");
    Key k = *this;
    k.missing = Missing::Absent;
    return k;
  }
  constexpr Key absent_in_object() const {
    static_assert(is_optional<M>::value, "only an optional member can be absent");
    Key k = *this;
    k.missing = Missing::AbsentInObject;
    return k;
  }
  constexpr Key also(std::string_view second) const {
    Key k = *this;
    k.alias = second;
    return k;
  }
  constexpr Key checked(Check f) const {
    Key k = *this;
    k.check = f;
    return k;
  }
  constexpr Key omit_empty() const {
    Key k = *this;
    k.empty = Empty::Omit;
    return k;
  }
};

template <class C, class M>
constexpr Key<C, M> key(std::string_view name, M C::*member) {
  return {name, member};
}

// Specialise: static constexpr std::string_view name = "enum X"; static constexpr std::array list = {...};
// the names in declaration order, the enumerator of value i being named list[i].
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::list; };

// Specialise for a record holding one std::variant member whose alternatives are records:
// name (the whole's expectation text), tag_key, tags (one per alternative, in order), member.
template <class T>
struct Tagged;

template <class T>
concept TaggedUnion = requires { Tagged<T>::tags; };

// Refusal texts.
std::string describe(const Value& v);  // "integer `5`", "string \"x\"", "map", ...
std::string invalid_type(const Value& v, std::string_view expected);
std::string invalid_value(const Value& v, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view found, std::span<const std::string_view> names);
// A number that is not finite, or that no 32-bit float holds; `number` is its text.
std::string number_out_of_range(std::string_view number);

inline std::unexpected<std::string> refuse(std::string message) { return std::unexpected(std::move(message)); }

ReadStatus read_unsigned(const Value& v, std::uint64_t max, std::string_view expected, std::uint64_t& out);
ReadStatus read_float(const Value& v, float& out);
ReadStatus read_bool(const Value& v, bool& out);
ReadStatus read_text(const Value& v, std::string& out);

template <class T>
ReadStatus read(const Value& v, T& out);

namespace detail {

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

template <class T>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Fields<T>::list)>>;

template <class T>
std::string array_expectation() {
  return std::string(Fields<T>::name) + " with " + std::to_string(field_count<T>) + " elements";
}

template <std::size_t N, class F>
constexpr void each_index(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) { (f(std::integral_constant<std::size_t, I>{}), ...); }(
      std::make_index_sequence<N>{});
}

template <class C, class M>
ReadStatus read_row(const Key<C, M>& row, const Value& v, C& out) {
  M& target = out.*(row.member);
  if (auto st = read(v, target); !st) return st;
  if (row.check) {
    if (auto refusal = row.check(target)) return refuse(std::move(*refusal));
  }
  return {};
}

// Object form: keys in the object's order (byte order for nlohmann::json), unknown keys skipped unread.
template <class T>
ReadStatus read_record_object(const Value& obj, T& out) {
  constexpr std::size_t n = field_count<T>;
  std::array<bool, n> seen{};
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& k = it.key();
    bool matched = false;
    ReadStatus st;
    each_index<n>([&](auto i) {
      const auto& row = std::get<i>(Fields<T>::list);
      if (matched || (k != row.name && (row.alias.empty() || k != row.alias))) return;
      matched = true;
      if (seen[i]) {
        st = refuse(duplicate_field(row.name));
        return;
      }
      seen[i] = true;
      st = read_row(row, it.value(), out);
    });
    if (!st) return st;
  }
  ReadStatus st;
  each_index<n>([&](auto i) {
    const auto& row = std::get<i>(Fields<T>::list);
    if (st && !seen[i] && row.missing == Missing::Refused) st = refuse(missing_field(row.name));
  });
  return st;
}

// Array form: the elements from `first` on are the fields in declaration order.
template <class T>
ReadStatus read_record_array(const Value& arr, std::size_t first, T& out) {
  constexpr std::size_t n = field_count<T>;
  const std::size_t count = arr.size() - first;
  ReadStatus st;
  each_index<n>([&](auto i) {
    if (!st) return;
    const auto& row = std::get<i>(Fields<T>::list);
    if (i < count) {
      st = read_row(row, arr[first + i], out);
    } else if (row.missing == Missing::Refused || row.missing == Missing::AbsentInObject) {
      st = refuse(invalid_length(count, array_expectation<T>()));
    }
  });
  if (!st) return st;
  if (count > n) return refuse(invalid_length(count, "fewer elements in array"));
  return {};
}

template <class T>
ReadStatus read_record(const Value& v, T& out) {
  T fresh{};
  ReadStatus st;
  if (v.is_object()) st = read_record_object(v, fresh);
  else if (v.is_array()) st = read_record_array(v, 0, fresh);
  else st = refuse(invalid_type(v, Fields<T>::name));
  if (st) out = std::move(fresh);
  return st;
}

template <class E>
ReadStatus read_enum(const Value& v, E& out) {
  constexpr auto& names = EnumNames<E>::list;
  auto find = [&](std::string_view s) -> std::optional<E> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == s) return static_cast<E>(i);
    }
    return std::nullopt;
  };
  std::string_view name;
  if (v.is_string()) {
    name = v.get_ref<const std::string&>();
  } else if (v.is_object()) {
    if (v.size() != 1) return refuse(invalid_value(v, "map with a single key"));
    name = v.begin().key();
  } else {
    return refuse(invalid_type(v, EnumNames<E>::name));
  }
  auto found = find(name);
  if (!found) return refuse(unknown_variant(name, names));
  if (v.is_object() && !v.begin().value().is_null()) {
    return refuse(invalid_type(v.begin().value(), "unit variant"));
  }
  out = *found;
  return {};
}

template <class T>
ReadStatus read_tagged(const Value& v, T& out) {
  using Tg = Tagged<T>;
  using Union = std::remove_cvref_t<decltype(std::declval<T&>().*(Tg::member))>;
  constexpr std::size_t n = std::variant_size_v<Union>;
  static_assert(n == Tg::tags.size());

  const Value* tag = nullptr;
  if (v.is_object()) {
    auto it = v.find(std::string(Tg::tag_key));
    if (it != v.end()) tag = &*it;
  } else if (v.is_array()) {
    if (!v.empty()) tag = &v[0];
  } else {
    return refuse(invalid_type(v, Tg::name));
  }
  if (!tag) return refuse(missing_field(Tg::tag_key));
  if (!tag->is_string()) return refuse(invalid_type(*tag, "variant identifier"));
  const std::string& name = tag->get_ref<const std::string&>();

  ReadStatus st = refuse(unknown_variant(name, Tg::tags));
  each_index<n>([&](auto i) {
    if (Tg::tags[i] != name) return;
    std::variant_alternative_t<i, Union> alt{};
    st = v.is_object() ? read_record_object(v, alt) : read_record_array(v, 1, alt);
    if (st) out.*(Tg::member) = std::move(alt);
  });
  return st;
}

}  // namespace detail

template <class T>
ReadStatus read(const Value& v, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    return read_bool(v, out);
  } else if constexpr (std::is_same_v<T, float>) {
    return read_float(v, out);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    static constexpr char const* names[] = {"u8", "u16", "u32", "u64"};
    constexpr std::size_t idx = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3;
    std::uint64_t wide = 0;
    auto st = read_unsigned(v, std::numeric_limits<T>::max(), names[idx], wide);
    if (st) out = static_cast<T>(wide);
    return st;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_text(v, out);
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    auto st = read(v, inner);
    if (st) out = std::move(inner);
    return st;
  } else if constexpr (detail::is_vector<T>::value) {
    if (!v.is_array()) return refuse(invalid_type(v, "a sequence"));
    T items;
    items.reserve(v.size());
    for (const auto& element : v) {
      typename T::value_type item{};
      if (auto st = read(element, item); !st) return st;
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
  } else if constexpr (detail::is_std_array<T>::value) {
    constexpr std::size_t n = std::tuple_size_v<T>;
    const std::string expected = "an array of length " + std::to_string(n);
    if (!v.is_array()) return refuse(invalid_type(v, expected));
    T items{};
    for (std::size_t i = 0; i < n && i < v.size(); ++i) {
      if (auto st = read(v[i], items[i]); !st) return st;
    }
    if (v.size() < n) return refuse(invalid_length(v.size(), expected));
    if (v.size() > n) return refuse(invalid_length(v.size(), "fewer elements in array"));
    out = items;
    return {};
  } else if constexpr (NamedEnum<T>) {
    return detail::read_enum(v, out);
  } else if constexpr (TaggedUnion<T>) {
    return detail::read_tagged(v, out);
  } else if constexpr (Record<T>) {
    return detail::read_record(v, out);
  } else {
    return read_json(v, out);
  }
}

template <class T>
std::expected<T, std::string> read_as(const Value& v) {
  T out{};
  if (auto st = read(v, out); !st) return std::unexpected(std::move(st.error()));
  return out;
}

// Writing for the reader's own kinds, so that a table that reads a record also writes it.
template <NamedEnum E>
void write_enum(Writer& w, E v) {
  const auto i = static_cast<std::size_t>(v);
  w.string(i < EnumNames<E>::list.size() ? EnumNames<E>::list[i] : std::string_view{});
}

template <TaggedUnion T>
void write_tagged(Writer& w, const T& v) {
  using Tg = Tagged<T>;
  const auto& u = v.*(Tg::member);
  w.begin_object();
  w.key(Tg::tag_key);
  w.string(Tg::tags[u.index()]);
  std::visit([&](const auto& alt) { write_members(w, alt); }, u);
  w.end_object();
}

}  // namespace quorvan::json
