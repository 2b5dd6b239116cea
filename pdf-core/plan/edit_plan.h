#pragma once
// The edit plan: the one description of a save, as the page sends it to apply_plan.
//
// Plain values: a plan owns its lists and refers to nothing of the JSON it was read from. Page numbers
// inside the plan ("page", "from", "to") are 0-based indexes into `pages`, never pages of a source
// document. What the user places is in fractions 0..1 of the page as shown, x from the left, y from the
// bottom; stroke widths, font sizes, margins and object edits are in PDF points.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvan::plan {

using Color = std::array<std::uint8_t, 3>;  // r, g, b
using Point = std::array<float, 2>;         // x, y
using Stroke = std::vector<Point>;

struct PlannedPage {
  std::uint32_t source = 0;        // docId of an open document
  std::uint32_t page_index = 0;    // 0-based page of that document
  std::uint16_t rotation_deg = 0;  // extra clockwise rotation, a multiple of 90
  bool operator==(const PlannedPage&) const = default;
};

struct Stamp {
  std::uint32_t signature = 0;  // id of an image in the signature library
  std::uint64_t page = 0;
  float x = 0;
  float y = 0;
  float width = 0;  // fraction of the shown width; the height follows from the image
  float rotation_deg = 0;  // clockwise, degrees
  float opacity = 0;
  bool operator==(const Stamp&) const = default;
};

enum class MarkupKind : std::uint8_t { Highlight, Underline, Strike, Cover };

struct Markup {
  MarkupKind kind = MarkupKind::Highlight;
  std::uint64_t page = 0;
  float x = 0;  // lower-left corner
  float y = 0;
  float width = 0;
  float height = 0;
  Color color{};
  float opacity = 0;
  bool operator==(const Markup&) const = default;
};

// The variants of an object edit, declared apart so that the union below can be default-constructed.
namespace object_op {
struct Move {
  float dx = 0;
  float dy = 0;
  bool operator==(const Move&) const = default;
};
struct Delete {
  bool operator==(const Delete&) const = default;
};
struct SetText {
  std::string text;
  bool operator==(const SetText&) const = default;
};
struct SetFill {
  Color color{};
  std::uint8_t alpha = 0;  // 255 opaque
  bool operator==(const SetFill&) const = default;
};
struct SetStroke {
  Color color{};
  std::uint8_t alpha = 0;
  float width = 0;  // points
  bool operator==(const SetStroke&) const = default;
};
struct Resize {
  float width = 0;  // points
  float height = 0;
  bool operator==(const Resize&) const = default;
};
}  // namespace object_op

// One edit of a page object, tagged by "kind".
struct ObjectOp {
  using Move = object_op::Move;
  using Delete = object_op::Delete;
  using SetText = object_op::SetText;
  using SetFill = object_op::SetFill;
  using SetStroke = object_op::SetStroke;
  using Resize = object_op::Resize;

  std::variant<Move, Delete, SetText, SetFill, SetStroke, Resize> edit;
  bool operator==(const ObjectOp&) const = default;
};

struct ObjectEdit {
  std::uint64_t page = 0;
  std::uint32_t object = 0;  // index in the page's object order
  ObjectOp op;
  bool operator==(const ObjectEdit&) const = default;
};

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
  bool done = false;                      // ticked done in the comments panel
  std::optional<std::uint64_t> done_at;  // when, milliseconds since 1970
  bool operator==(const Annotation&) const = default;
};

struct FieldFill {
  std::string name;  // full name of a form field
  std::string value;
  bool operator==(const FieldFill&) const = default;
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
  std::optional<Point> tip;  // the spot pointed at; none: no pointer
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

enum class NumberPlace : std::uint8_t { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };

struct Numbering {
  NumberPlace place = NumberPlace::TopLeft;
  std::string format;  // "{n}" and "{всего}" are filled in
  std::uint32_t start = 0;  // the number printed on output page `from`
  std::uint64_t from = 0;
  std::uint64_t to = 0;  // inclusive
  float size_pt = 0;
  float margin_pt = 0;
  Color color{};
  bool operator==(const Numbering&) const = default;
};

struct Crop {
  float left = 0;  // margins as fractions of the shown page
  float right = 0;
  float top = 0;
  float bottom = 0;
  bool by_content = false;
  std::uint64_t from = 0;
  std::uint64_t to = 0;  // inclusive
  bool operator==(const Crop&) const = default;
};

struct EditPlan {
  std::vector<PlannedPage> pages;
  std::vector<Stamp> stamps;
  std::vector<Markup> markups;
  std::vector<ObjectEdit> objects;
  std::vector<Annotation> annotations;
  std::vector<FieldFill> fills;
  std::vector<Ink> inks;
  std::vector<Callout> callouts;
  std::optional<Numbering> numbering;
  std::optional<Crop> crop;
  std::vector<FileCommentEdit> file_comments;
  bool operator==(const EditPlan&) const = default;
};

}  // namespace quorvan::plan
