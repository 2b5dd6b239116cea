/*
 * Ties each edit record and enum to its JSON form at compile time: a specialisation gives the
 * type's name and a constexpr table of its JSON names. Record tables pair a key with a pointer to
 * member, while enum tables are plain lists of names. The keys are strings of their own, so
 * renaming a C++ member leaves the JSON as it was.
 */
#pragma once
// The field tables of the page edit records (page_edit_records.h): how they are read from JSON and written
// back (json_read.h).

#include <array>
#include <string_view>
#include <tuple>

#include "base/json/json_read.h"
#include "base/json/json_write.h"
#include "pdf-core/editing/page_edit_records.h"

namespace quorvan::json {

template <>
struct EnumNames<core::MarkupKind> {
  static constexpr std::string_view name = "enum MarkupKind";
  // The names stand in the enumerators' order, from Highlight at 0 to Cover at 3, so a new
  // enumerator needs its name at the same position and a larger size. With a size larger than the
  // list, the code still compiles and the last names are empty.
  static constexpr std::array<std::string_view, 4> list = {"highlight", "underline", "strike", "cover"};
};

template <>
struct EnumNames<core::NumberPlace> {
  static constexpr std::string_view name = "enum NumberPlace";
  // Same order as NumberPlace, the top row first: bottomLeft is at index 3, as BottomLeft is.
  static constexpr std::array<std::string_view, 6> list = {"topLeft",    "topCenter",    "topRight",
                                                           "bottomLeft", "bottomCenter", "bottomRight"};
};

template <>
struct Fields<core::Stamp> {
  using T = core::Stamp;
  static constexpr std::string_view name = "struct Stamp";
  static constexpr auto list =
      std::make_tuple(key("signature", &T::signature), key("page", &T::page), key("x", &T::x), key("y", &T::y),
                      key("width", &T::width), key("rotationDeg", &T::rotation_deg), key("opacity", &T::opacity));
};

template <>
struct Fields<core::Markup> {
  using T = core::Markup;
  static constexpr std::string_view name = "struct Markup";
  static constexpr auto list = std::make_tuple(key("kind", &T::kind), key("page", &T::page), key("x", &T::x),
                                               key("y", &T::y), key("width", &T::width), key("height", &T::height),
                                               key("color", &T::color), key("opacity", &T::opacity));
};

template <>
struct Fields<core::Numbering> {
  using T = core::Numbering;
  static constexpr std::string_view name = "struct Numbering";
  static constexpr auto list = std::make_tuple(
      key("place", &T::place), key("format", &T::format), key("start", &T::start), key("from", &T::from),
      key("to", &T::to), key("sizePt", &T::size_pt), key("marginPt", &T::margin_pt), key("color", &T::color));
};

template <>
struct Fields<core::Crop> {
  using T = core::Crop;
  static constexpr std::string_view name = "struct Crop";
  // The four margins are all floats, so a key paired with the wrong one of them would still
  // compile.
  static constexpr auto list =
      std::make_tuple(key("left", &T::left), key("right", &T::right), key("top", &T::top), key("bottom", &T::bottom),
                      key("byContent", &T::by_content), key("from", &T::from), key("to", &T::to));
};

}  // namespace quorvan::json

namespace quorvan::core {

// Writing by the same tables (found by the JSON writer through argument-dependent lookup).
inline void write_json(json::Writer& w, MarkupKind v) { json::write_enum(w, v); }
// The parameter's type selects the name table: NumberPlace::TopCenter takes its name from
// EnumNames<core::NumberPlace>.
inline void write_json(json::Writer& w, NumberPlace v) { json::write_enum(w, v); }

}  // namespace quorvan::core
