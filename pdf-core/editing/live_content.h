#pragma once
// Live edits kept as changes of a page's content as it was read. PDFium still makes each edit in its own
// objects, and the window draws the page from them; beside that, the moves, resizes and hidings of the
// page's own objects are recorded here by the index PDFium listed the object at. The save then writes the
// page's own operators with only those changes made in them (content_ops.h) instead of the content PDFium
// regenerated, so that colours, layers, text state and inline images stay as they were read. A page whose
// content does not draw PDFium's objects, or that had an edit only PDFium can make (a text in a font that
// cannot show every new character), keeps PDFium's road, except a text retyped so: PDFium's writing of that
// object alone takes its place (regenerated_text.h). A colour or an opacity change is written as a
// paint set on the object's own operators (an opacity by a state resource added to the page's), a text's
// words as its string's codes (content_ops.h); objects added are drawn after the page's own content
// (added_objects.h).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/content_ops.h"
#include "pdf-core/editing/live_content_write.h"
#include "pdf-core/editing/font_codes.h"
#include "pdf-core/editing/live_edit.h"
#include "pdf-core/editing/live_view.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

using PageMatrix = ContentMatrix;

// An object's paint as PDFium gives it: a colour with its opacity (0..255 each), and for a stroke its width.
struct ObjectPaint {
  std::array<unsigned, 4> rgba{0, 0, 0, 255};
  float width = 1;
  bool operator==(const ObjectPaint&) const = default;
};

// What a live edit may change of an object, as PDFium gives it; none where it gives none.
struct ObjectLook {
  std::optional<PageMatrix> matrix;
  std::optional<ObjectPaint> fill, stroke;
  std::optional<std::string> text;  // a text's words (UTF-8), where the edit reads them
};

// A paint set over the object's own; what is not set stays as read.
struct LivePaint {
  std::optional<std::array<std::uint8_t, 3>> color;
  std::optional<std::uint8_t> alpha;
  std::optional<float> width;
};

struct LiveObject {
  PageMatrix matrix{1, 0, 0, 1, 0, 0};  // in page space, after the object's own: every move and resize so far
  bool hidden = false;
  std::optional<LivePaint> fill, stroke;
  std::optional<ObjectPaint> fill_was, stroke_was;  // as read, from the first such edit on
  std::optional<ShownCodes> text;                   // the codes it shows instead of its own
  std::optional<std::string> text_was;              // its words as read, from the first such edit on
  bool regenerated = false;  // its words only PDFium can write: its writing of the object replaces it
};

struct LiveContent {
  bool fallen = false;  // an edit the content cannot take: the save keeps PDFium's content
  LiveFall why = LiveFall::Content;
  std::string joined;                             // the page's content streams as read, joined
  std::vector<ContentObject> kinds;               // PDFium's objects then, in their order
  std::map<std::string, ContentObject> xobjects;  // what the /XObject names draw
  std::map<std::string, FontCodes> fonts;         // the codes of the /Font names that say them plainly
  std::map<std::string, ContentAlpha> alphas;     // the opacities the /ExtGState names set
  std::vector<std::string> text_fonts;            // the /Font name each text object is shown in
  std::vector<LiveObject> objects;                // by the same index
  std::size_t added = 0;                          // objects added after them, PDFium's to draw (added_objects.h)
  std::string base;                               // a one-page PDF of the page as read (live_view.h)
  std::optional<LiveView> view;                   // what the window draws; none where PDFium's page does
};

// The record of page `index`, begun at its first live edit while `page` (loaded for the edit, nothing
// changed in it yet) holds the content as read: it falls when the page was edited before by other means,
// or its content, read from the document's bytes, does not draw PDFium's objects in their order. Caller
// holds PDFIUM_LOCK.
LiveContent& live_content_for(OwnedDocument& doc, std::uint32_t index, const pdf::Page& page, bool first_edit,
                              const pdf::PdfiumLock& lock);

// Records `op` made on object `object`, which looked `before` and looks `after`: a move or resize by the
// change of the matrix, a hiding by itself, a fill or stroke of a text or a path by its colour, opacity and
// width (a paint set back to the one read is none), a fill of an image, a form or a shading by its opacity
// alone, a text's words by their codes where its font gives every character one (font_codes.h; the words
// read, in `before`, are none), else as PDFium's to write; any other edit makes it fall.
void record_live_edit(LiveContent& content, std::uint32_t object, const LiveOp& op, const ObjectLook& before,
                      const ObjectLook& after);

// Draws the record of page `index` for the window as the save writes the page: its content, hidden objects
// left out, then the objects added to it as PDFium draws them. No view when the record fell or the content
// cannot take a change. Called once PDFium's page holds the edit. Caller holds PDFIUM_LOCK.
void refresh_live_view(OwnedDocument& doc, std::uint32_t index, const pdf::PdfiumLock& lock);

// Objects were added to page `index` by other means: its record falls, its view goes. Caller holds
// PDFIUM_LOCK.
void live_content_falls(OwnedDocument& doc, std::uint32_t index, const pdf::PdfiumLock& lock);

// Why page `index`, which has live edits, keeps PDFium's content when live_content_rewrite gives none.
LiveFall live_content_fall(const OwnedDocument& doc, std::uint32_t index);

// The page the window draws for page `index`: its view when it has one, else null. Caller holds PDFIUM_LOCK.
pdf::Page* live_view_page(OwnedDocument& doc, std::uint32_t index, const pdf::PdfiumLock& lock);

// The kinds of the page's objects, in PDFium's order. Caller holds PDFIUM_LOCK.
std::vector<ContentObject> kinds_of(const pdf::Page& page, const pdf::PdfiumLock& lock);

// The object's look as PDFium gives it. Caller holds PDFIUM_LOCK.
ObjectLook object_look(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock);

// A page's content as rewritten, with the /ExtGState and /Font resources it names beside the page's own.
struct LiveRewritten {
  std::string content;
  std::map<std::string, ContentAlpha> states;
  std::map<std::string, FontCopy> fonts;  // the /Font resources it names beside the page's own
  RegeneratedObjects regenerated;         // the saved page's objects PDFium's writing of is put in it
};

// The content of page `index` of `doc` with its live edits made in it and the objects of `deleted` gone (a
// path left unpainted): none without a record, when it fell, when PDFium's objects of the page are no longer
// the ones recorded, when an object is hidden and not deleted, or when the content cannot take a change.
// Caller holds PDFIUM_LOCK.
std::optional<LiveRewritten> live_content_rewrite(OwnedDocument& doc, std::uint32_t index,
                                                  const std::set<std::uint32_t>& deleted, const pdf::PdfiumLock& lock);

}  // namespace quorvan::core
