#pragma once
// The annotations a save adds to its output pages, and the changes it makes to the comments the source file
// already holds.
//
// Plain values. `page` is an output page (0-based). Places are fractions 0..1 of the page as shown, x from
// the left, y from the bottom; stroke widths and text sizes are in points.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf-core/color.h"

namespace quorvan::core {

using FractionPoint = std::array<float, 2>;  // x, y
using Stroke = std::vector<FractionPoint>;

enum class AnnotationKind : std::uint8_t { Highlight, Underline, Strikeout, Squiggly, Note, Square };

struct Annotation {
  AnnotationKind kind = AnnotationKind::Highlight;
  std::uint64_t page = 0;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  Color color{};
  float opacity = 0;
  std::string contents;  // empty when not given
  std::optional<std::string> author;
  bool done = false;                     // ticked done in the comments panel
  std::optional<std::uint64_t> done_at;  // when, milliseconds since 1970
  bool operator==(const Annotation&) const = default;
};

struct Ink {
  std::uint64_t page = 0;
  std::vector<Stroke> strokes;
  Color color{};
  float width = 0;  // points
  float opacity = 1.0f;
  bool closed = false;  // every stroke is a closed outline
  bool operator==(const Ink&) const = default;
};

struct Callout {
  std::uint64_t page = 0;
  float x = 0;  // the text box
  float y = 0;
  float width = 0;
  float height = 0;
  std::optional<FractionPoint> tip;  // the spot pointed at; none: no pointer
  Color color{};
  std::string contents;
  std::optional<std::string> author;
  std::optional<float> size_pt;  // a typed text box: text of this size in its colour, no frame
  bool done = false;
  std::optional<std::uint64_t> done_at;
  bool operator==(const Callout&) const = default;
};

enum class FileCommentKind : std::uint8_t { Note, Callout };

// A change to a comment the source file already holds: the annotation at `index` of output page `page`'s
// /Annots, which must still be a comment of `kind` (and carry the name `nm` when one is given).
struct FileCommentEdit {
  std::uint64_t page = 0;
  std::uint32_t index = 0;
  FileCommentKind kind = FileCommentKind::Note;
  std::optional<std::string> nm;
  std::optional<std::string> contents;   // rewritten
  std::optional<bool> done;              // ticked done, or open again
  std::optional<std::uint64_t> done_at;  // when ticked, milliseconds since 1970
  std::optional<std::string> author;     // who ticked it
  bool remove = false;                   // taken off the page with its pop-up and its replies
  bool operator==(const FileCommentEdit&) const = default;
};

}  // namespace quorvan::core
