#pragma once
// Reading JSON values into records: the twin of json_write.h, driven by the same field tables.
//
// A record specialises `json::Fields<T>` with its expectation text `name` ("struct Stamp") and a tuple of
// `json::key(...)` rows in declaration order, which is also the order of its array form. A row says what
// happens when its key is missing; it carries the writer's members as well, so `json::write` takes the
// same table. A record is read from an object (keys matched exactly, a key twice refused, unknown keys
// skipped, values read in the object's key order) or from an array (fields by position). Enumerations of
// names specialise `json::EnumNames<E>`, tagged unions `json::Tagged<T>`. Every refusal is one message
// text; the first failing value ends the reading.
//
// The records and tagged unions are walked over a view of JSON (`TreeView` below for nlohmann::json; the
// host's argument reader has one over text spans), so that every reader of a table refuses alike.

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
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::list;
};

// Specialise for a std::variant whose alternatives are records, or for a record holding one such variant
// member: name (the whole's expectation text), tag_key, tags (one per alternative, in order) and, for the
// record, member.
template <class T>
struct Tagged;

template <class T>
concept TaggedUnion = requires {
  Tagged<T>::tags;
};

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
  constexpr std::size_t n = field_count<T>;
  return std::string(Fields<T>::name) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

template <std::size_t N, class F>
constexpr void each_index(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) { (f(std::integral_constant<std::size_t, I>{}), ...); }
  (std::make_index_sequence<N>{});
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

}  // namespace detail

// The readers of records and tagged unions over a view of JSON `View` (TreeView below, or the host's
// argument spans): what a value is, its members and elements, and how one value is read.

// One row's value into its member, then the row's check.
template <class View, class C, class M>
ReadStatus read_row(const Key<C, M>& row, const typename View::Value& v, C& out) {
  M& target = out.*(row.member);
  if (auto st = View::read(v, target); !st) return st;
  if (row.check) {
    if (auto refusal = row.check(target)) return refuse(std::move(*refusal));
  }
  return {};
}

// Object form: `members` are the object's (key, value) pairs in its order (byte order for nlohmann::json,
// text order for a span); unknown keys are skipped unread.
template <class View, class T, class Members>
ReadStatus read_fields_by_key(const Members& members, T& out) {
  constexpr std::size_t n = detail::field_count<T>;
  std::array<bool, n> seen{};
  for (const auto& [k, value] : members) {
    bool matched = false;
    ReadStatus st;
    detail::each_index<n>([&](auto i) {
      const auto& row = std::get<i>(Fields<T>::list);
      if (matched || (k != row.name && (row.alias.empty() || k != row.alias))) return;
      matched = true;
      if (seen[i]) {
        st = refuse(duplicate_field(row.name));
        return;
      }
      seen[i] = true;
      st = read_row<View>(row, value, out);
    });
    if (!st) return st;
  }
  ReadStatus st;
  detail::each_index<n>([&](auto i) {
    const auto& row = std::get<i>(Fields<T>::list);
    if (st && !seen[i] && row.missing == Missing::Refused) st = refuse(missing_field(row.name));
  });
  return st;
}

// Array form: the elements from `first` on are the fields in declaration order.
template <class View, class T, class Items>
ReadStatus read_fields_by_position(const Items& items, std::size_t first, T& out) {
  constexpr std::size_t n = detail::field_count<T>;
  const std::size_t count = items.size() - first;
  ReadStatus st;
  detail::each_index<n>([&](auto i) {
    if (!st) return;
    const auto& row = std::get<i>(Fields<T>::list);
    if (i < count) {
      st = read_row<View>(row, items[first + i], out);
    } else if (row.missing == Missing::Refused || row.missing == Missing::AbsentInObject) {
      st = refuse(invalid_length(count, detail::array_expectation<T>()));
    }
  });
  if (!st) return st;
  if (count > n) return refuse(invalid_length(count, "fewer elements in array"));
  return {};
}

template <class View, class T>
ReadStatus read_record(const typename View::Value& v, T& out) {
  T fresh{};
  ReadStatus st;
  if (View::is_object(v))
    st = read_fields_by_key<View>(View::members(v), fresh);
  else if (View::is_array(v))
    st = read_fields_by_position<View>(View::elements(v), 0, fresh);
  else
    st = refuse(View::invalid_type(v, Fields<T>::name));
  if (st) out = std::move(fresh);
  return st;
}

// The variant of a tagged union: the record's member, or the whole.
template <class T>
constexpr auto& union_of(T& v) {
  using Tg = Tagged<std::remove_const_t<T>>;
  if constexpr (requires { Tg::member; })
    return v.*(Tg::member);
  else
    return v;
}

template <class View, class T>
ReadStatus read_tagged(const typename View::Value& v, T& out) {
  using Tg = Tagged<T>;
  using Union = std::remove_cvref_t<decltype(union_of(out))>;
  constexpr std::size_t n = std::variant_size_v<Union>;
  static_assert(n == Tg::tags.size());

  std::optional<typename View::Value> tag;
  if (View::is_object(v)) {
    for (const auto& [k, value] : View::members(v)) {
      if (k != Tg::tag_key) continue;
      if (tag) return refuse(duplicate_field(Tg::tag_key));
      tag = value;
    }
  } else if (View::is_array(v)) {
    const auto& items = View::elements(v);
    if (!items.empty()) tag = items[0];
  } else {
    return refuse(View::invalid_type(v, Tg::name));
  }
  if (!tag) return refuse(missing_field(Tg::tag_key));
  std::string name;
  if (!View::is_string(*tag)) return refuse(View::invalid_type(*tag, "variant identifier"));
  if (auto st = View::read(*tag, name); !st) return st;

  ReadStatus st = refuse(unknown_variant(name, Tg::tags));
  detail::each_index<n>([&](auto i) {
    if (Tg::tags[i] != name) return;
    std::variant_alternative_t<i, Union> alt{};
    st = View::is_object(v) ? read_fields_by_key<View>(View::members(v), alt)
                            : read_fields_by_position<View>(View::elements(v), 1, alt);
    if (st) union_of(out) = std::move(alt);
  });
  return st;
}

// The view of nlohmann::json the record reader walks.
struct TreeView {
  using Value = json::Value;
  static bool is_object(const Value& v) { return v.is_object(); }
  static bool is_array(const Value& v) { return v.is_array(); }
  static bool is_string(const Value& v) { return v.is_string(); }
  static auto members(const Value& v) { return v.items(); }
  static const Value& elements(const Value& v) { return v; }
  static std::string invalid_type(const Value& v, std::string_view expected) { return json::invalid_type(v, expected); }
  template <class M>
  static ReadStatus read(const Value& v, M& out) {
    return json::read(v, out);
  }
};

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
    return read_tagged<TreeView>(v, out);
  } else if constexpr (Record<T>) {
    return read_record<TreeView>(v, out);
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
  const auto& u = union_of(v);
  w.begin_object();
  w.key(Tg::tag_key);
  w.string(Tg::tags[u.index()]);
  std::visit([&](const auto& alt) { write_members(w, alt); }, u);
  w.end_object();
}

}  // namespace quorvan::json
