#pragma once
// The primitives that change a page's content object by object: the guard that readies a page for content
// edits (and refuses pages with Type3 text), moves, resizes, colours, text replacement under an encode
// check, upright placement on turned pages, and the error values of the object commands.
//
// Every operation expects the caller to hold PDFIUM_LOCK and to pass a page loaded by the page access rule
// (and objects of that page). The caller keeps ownership of the page and its objects. Each change is
// followed by FPDFPage_GenerateContent while the page regenerates after every change; after the guard the
// page regenerates only when the caller asks (pdf::Page::generate_content), once after all its edits.
// A PDF layer failure is Pdfium (core_error_pdfium of PDFium's unknown error).

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf-core/color.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/editing/object_box.h"
#include "pdf-core/pdf/handles.h"
#include "pdf-core/pdfium_lock.h"

namespace quorvan::core {

// The box of `object` (object_box.h); Pdfium when PDFium cannot give the bounds.
Result<ObjectBox> object_box(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock);
// The same for object `index` of a loaded page; error_no_such_object past its last object.
Result<ObjectBox> object_box_at(const pdf::Page& page, std::uint32_t index, const pdf::PdfiumLock& lock);

// Unsupported with the Type3 message when text objects of the page have a font without a base name, or
// with the shading message when the page draws a shading of its own (`sh`); nothing changed then, since
// PDFium's rebuild of the page would lose them. Otherwise switches the page to regeneration on request and transforms
// every object by the identity, so that all of them are rewritten when the caller regenerates the content.
Status type3_edit_guard(pdf::Page& page, const pdf::PdfiumLock& lock);

// Readies a page for one edit: regeneration on request, always, so that an edit refused half way leaves the
// content as it was when the caller closes the page without regenerating; `first_edit` (the page has had
// no successful edit yet) also runs type3_edit_guard.
Status begin_page_edit(pdf::Page& page, bool first_edit, const pdf::PdfiumLock& lock);

// Transforms the object by `m`, applied after its present matrix.
Status transform_object(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, const pdf::FS_MATRIX& m,
                        const pdf::PdfiumLock& lock);
// Translation by (dx, dy) points.
Status move_object(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, float dx, float dy, const pdf::PdfiumLock& lock);

Status set_object_fill(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, Color color, std::uint8_t alpha,
                       const pdf::PdfiumLock& lock);
// Stroke colour, then width; the width is not set when the colour is refused.
Status set_object_stroke(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, Color color, std::uint8_t alpha, float width,
                         const pdf::PdfiumLock& lock);

// Scales the object so that its box becomes width x height points, its lower-left corner kept; a side of
// the box thinner than 2^-23 keeps its size. Malformed "размер должен быть больше нуля" (object unchanged)
// when a scale is not finite and above 0.
Status resize_object(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, float width, float height,
                     const pdf::PdfiumLock& lock);

// Sets the text of a text object, reads it back and compares both without white space; a difference is
// Unsupported (the font cannot encode the text). In a font that draws no space (a TeX font) the words of a
// text with white space are set apart by positioning (spaced_text.h). The text is set before the check: on refusal the
// object holds what PDFium made of it, and the caller drops the change by closing the page unregenerated.
Status set_object_text(pdf::Page& page, pdf::FPDF_PAGEOBJECT object, std::string_view text,
                       const pdf::PdfiumLock& lock);

// Turns the object counter-clockwise by the page's rotation about its box's centre (so it stands upright
// on the page as shown) and moves it so that its box's lower-left corner, as shown, lies x points right of
// and y points above the shown page's lower-left corner. Transforms already made stay made on failure.
Status place_rotated(pdf::Page& page, const PageGeometry& frame, pdf::FPDF_PAGEOBJECT object, float x, float y,
                     const pdf::PdfiumLock& lock);
// The same for an object on no page (`page` null): it is only transformed.
Status place_rotated(pdf::Page* page, const PageGeometry& frame, pdf::FPDF_PAGEOBJECT object, float x, float y,
                     const pdf::PdfiumLock& lock);
// The frame of the page as the user sees it when the page is shown `turn_deg` (a multiple of 90) further
// clockwise than its own /Rotate: a turn the plan gives it on saving.
PageGeometry turned_frame(PageGeometry frame, int turn_deg);

// The text of a text object as PDFium gives it (a text page loaded for the call); empty when unreadable.
std::string text_object_text(pdf::FPDF_PAGE page, pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock);
// The base name of a text object's font; empty when it has none (Type3) or it is not UTF-8.
std::string text_object_font_name(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock);
// Whether `object` is a text in a Type3 font (a font without a base name), which PDFium's rebuild of a page
// loses.
bool is_type3_text(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock);

CoreError error_not_text_object();
CoreError error_no_such_object(std::uint32_t index);
CoreError error_retype_not_text();

// The text with every Unicode white space character removed.
std::string without_white_space(std::string_view text);

}  // namespace quorvan::core
