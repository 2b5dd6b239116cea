#pragma once
// Live edits: one change of one page object in the open document's memory, and the redaction check.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

// Hiding moves an object this far up; showing moves it back down.
inline constexpr float kHiddenOffset = 100000.0f;

namespace live_op {
struct Move {
  float dx = 0, dy = 0;
};
struct SetFill {
  std::array<std::uint8_t, 3> color{};
  std::uint8_t alpha = 0;
};
struct SetStroke {
  std::array<std::uint8_t, 3> color{};
  std::uint8_t alpha = 0;
  float width = 0;
};
struct Resize {
  float width = 0, height = 0;
};
struct SetText {
  std::string text;
};
struct SetHidden {
  bool hidden = false;
};
}  // namespace live_op

using LiveOp = std::variant<live_op::Move, live_op::SetFill, live_op::SetStroke, live_op::Resize, live_op::SetText,
                            live_op::SetHidden>;

// Applies one edit to object `object` of page `page` and regenerates the page's content, and records it
// beside the content as read (live_content.h) for the save. Marks the
// document live-edited and empties its page cache before any check, so a failed edit leaves both so.
// The first successful edit of a page runs the Type3 guard and adds the page to the edited pages.
// Takes PDFIUM_LOCK itself; the caller holds the registry lock. Errors: NoSuchPage, Malformed
// (no such object, not a text object, size not above zero), Unsupported (Type3 text, a text the
// font cannot encode), Pdfium.
Status edit_object_live(OwnedDocument& doc, std::uint32_t page, std::uint32_t object, const LiveOp& op);

// Whether a cover at fractions (x, y, width, height) of the shown page lies over text or an image inside
// a form XObject that overlaps it without lying wholly inside it: the covers the plan refuses. Takes PDFIUM_LOCK
// itself. Errors: NoSuchPage.
Result<bool> redaction_blocked(OwnedDocument& doc, std::uint32_t page, float x, float y, float width, float height);

}  // namespace quorvan::core
