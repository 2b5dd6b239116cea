#pragma once
// The edit plan: the one description of a save, as the page sends it to apply_plan.
//
// Plain values: a plan owns its lists and refers to nothing of the JSON it was read from. Page numbers
// inside the plan ("page", "from", "to") are 0-based indexes into `pages`, never pages of a source
// document. What the user places is in fractions 0..1 of the page as shown, x from the left, y from the
// bottom; stroke widths, font sizes, margins and object edits are in PDF points.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf-core/annotations/annotation_records.h"
#include "pdf-core/color.h"
#include "pdf-core/editing/page_edit_records.h"

namespace quorvan::plan {

// The engine's records a plan holds.
using core::Annotation;
using core::AnnotationKind;
using core::Callout;
using core::Color;
using core::Crop;
using core::FileCommentEdit;
using core::FileCommentKind;
using core::FractionPoint;
using core::Ink;
using core::Markup;
using core::MarkupKind;
using core::Numbering;
using core::NumberPlace;
using core::Stamp;
using core::Stroke;

struct PlannedPage {
  std::uint32_t source = 0;        // docId of an open document
  std::uint32_t page_index = 0;    // 0-based page of that document
  std::uint16_t rotation_deg = 0;  // extra clockwise rotation, a multiple of 90
  bool operator==(const PlannedPage&) const = default;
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

struct FieldFill {
  std::string name;  // full name of a form field
  std::string value;
  bool operator==(const FieldFill&) const = default;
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
