/*
 * Binds the members of the annotation records to their JSON keys, and their enums to JSON names.
 * Each table is compile-time data that the generic JSON code looks up by type, so the records
 * themselves know nothing of JSON. The key strings are the format: renaming a member leaves stored
 * JSON alone, while changing a key changes what can be read.
 */
#pragma once
// The field tables of the annotation records (annotation_records.h): how they are read from JSON and
// written back (json_read.h).

#include <array>
#include <string_view>
#include <tuple>

#include "base/json/json_read.h"
#include "base/json/json_write.h"
#include "pdf-core/annotations/annotation_records.h"

namespace quorvan::json {

template <>
struct EnumNames<core::AnnotationKind> {
  // The name labels the type as a whole; the list below holds the values.
  static constexpr std::string_view name = "enum AnnotationKind";
  // Names are matched to enumerators by position alone, Highlight first and Square last, so a new
  // kind needs its name at the same place here.
  static constexpr std::array<std::string_view, 6> list = {"highlight", "underline", "strikeout",
                                                           "squiggly",  "note",      "square"};
};

template <>
struct EnumNames<core::FileCommentKind> {
  static constexpr std::string_view name = "enum FileCommentKind";
  // Same order as FileCommentKind: Note, then Callout.
  static constexpr std::array<std::string_view, 2> list = {"note", "callout"};
};

template <>
struct Fields<core::Annotation> {
  using T = core::Annotation;
  static constexpr std::string_view name = "struct Annotation";
  static constexpr auto list = std::make_tuple(
      key("kind", &T::kind), key("page", &T::page), key("x", &T::x), key("y", &T::y), key("width", &T::width),
      key("height", &T::height), key("color", &T::color), key("opacity", &T::opacity),
      key("contents", &T::contents).or_default(), key("author", &T::author).or_absent().also("автор").omit_empty(),
      key("сделано", &T::done).or_default(), key("сделалКогда", &T::done_at).or_absent().omit_empty());
};

template <>
struct Fields<core::Ink> {
  using T = core::Ink;
  static constexpr std::string_view name = "struct Ink";
  // Width has no fallback here, unlike opacity and closed, so every ink has to state it.
  static constexpr auto list = std::make_tuple(
      key("page", &T::page), key("strokes", &T::strokes), key("color", &T::color), key("width", &T::width),
      key("opacity", &T::opacity).or_default(), key("closed", &T::closed).or_default());
};

template <>
struct Fields<core::Callout> {
  using T = core::Callout;
  static constexpr std::string_view name = "struct Callout";
  // The tip is optional like the author and the size, but it is marked absent_in_object instead of
  // or_absent, so the three are not interchangeable when this table is edited.
  static constexpr auto list =
      std::make_tuple(key("page", &T::page), key("x", &T::x), key("y", &T::y), key("width", &T::width),
                      key("height", &T::height), key("tip", &T::tip).absent_in_object(), key("color", &T::color),
                      key("contents", &T::contents), key("author", &T::author).or_absent().also("автор").omit_empty(),
                      key("sizePt", &T::size_pt).or_absent().omit_empty(), key("сделано", &T::done).or_default(),
                      key("сделалКогда", &T::done_at).or_absent().omit_empty());
};

template <>
struct Fields<core::FileCommentEdit> {
  using T = core::FileCommentEdit;
  static constexpr std::string_view name = "struct FileCommentEdit";
  // Here the done flag is an optional, so a missing key stays distinct from false: no change asked
  // for, as against open again. In Annotation and Callout the same key falls back to a plain
  // default.
  static constexpr auto list = std::make_tuple(
      key("page", &T::page), key("index", &T::index), key("kind", &T::kind), key("nm", &T::nm).or_absent().omit_empty(),
      key("contents", &T::contents).or_absent().omit_empty(), key("сделано", &T::done).or_absent().omit_empty(),
      key("сделалКогда", &T::done_at).or_absent().omit_empty(),
      key("author", &T::author).or_absent().also("автор").omit_empty(), key("remove", &T::remove).or_default());
};

}  // namespace quorvan::json

namespace quorvan::core {

// Writing by the same tables (found by the JSON writer through argument-dependent lookup).
inline void write_json(json::Writer& w, AnnotationKind v) { json::write_enum(w, v); }
inline void write_json(json::Writer& w, FileCommentKind v) { json::write_enum(w, v); }

}  // namespace quorvan::core
