#pragma once
// JSON answers: a small streaming writer plus one field table per record.
//
// A record opts in by specialising `json::Fields<T>` with a tuple of `json::field(...)` rows, in the
// key order its answer uses. Other types (enums, tagged unions) provide `write_json(Writer&, const T&)`
// found by argument-dependent lookup.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace quorvan::json {

class Writer {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);
  void null();
  void boolean(bool v);
  void integer(std::int64_t v);
  void unsigned_integer(std::uint64_t v);
  void number(float v);
  void number(double v);
  // `utf8` must be valid UTF-8; control characters, quotes and backslashes are escaped.
  void string(std::string_view utf8);
  // Appends already formed JSON text as one value.
  void raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void put_string(std::string_view s);
  std::string out_;
  std::vector<bool> first_;  // one per open container: no member written yet
  bool after_key_ = false;
};

// How an empty std::optional member is written.
enum class Empty { Omit, Null };

template <class C, class M>
struct Field {
  std::string_view name;
  M C::*member;
  Empty empty = Empty::Null;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member, Empty empty = Empty::Null) {
  return {name, member, empty};
}

template <class T>
struct Fields;  // specialise: static constexpr auto list = std::make_tuple(field(...), ...);

template <class T>
concept Record = requires {
  Fields<T>::list;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
void write(Writer& w, const T& v);

// The members of a record as keys and values of the open object, in its table's order.
template <class T>
void write_members(Writer& w, const T& v) {
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          const auto& value = v.*(fd.member);
          using M = std::remove_cvref_t<decltype(value)>;
          if constexpr (is_optional<M>::value) {
            if (!value && fd.empty == Empty::Omit) return;
          }
          w.key(fd.name);
          write(w, value);
        };
        (void)one;
        (one(f), ...);
      },
      Fields<T>::list);
}

template <class T>
void write(Writer& w, const std::vector<T>& v) {
  w.begin_array();
  for (const auto& item : v) write(w, item);
  w.end_array();
}

template <class T, std::size_t N>
void write(Writer& w, const std::array<T, N>& v) {
  w.begin_array();
  for (const auto& item : v) write(w, item);
  w.end_array();
}

template <class T>
void write(Writer& w, const std::optional<T>& v) {
  if (v)
    write(w, *v);
  else
    w.null();
}

template <class T>
void write(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    w.number(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.integer(v);
  } else if constexpr (std::is_integral_v<T>) {
    w.unsigned_integer(v);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.string(std::string_view(v));
  } else if constexpr (Record<T>) {
    w.begin_object();
    write_members(w, v);
    w.end_object();
  } else {
    write_json(w, v);
  }
}

template <class T>
std::string to_text(const T& v) {
  Writer w;
  write(w, v);
  return w.take();
}

}  // namespace quorvan::json
