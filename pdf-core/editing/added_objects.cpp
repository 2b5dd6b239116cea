/*
 * Counts the objects added to a live-edited page and later tells them apart from the page's own by
 * position alone: own objects first, added ones after. live_content_adds raises the count in the
 * page's record, and added_objects_of checks that count against PDFium's page as loaded now.
 * added_drawing_of pairs its answer with a one-page copy of the page. A failed step gives none.
 */
#include "pdf-core/editing/added_objects.h"

#include "pdf-core/document/document_registry.h"
#include "pdf-core/editing/live_content.h"
#include "pdf-core/document/open_layer.h"
#include "pdf-core/editing/page_import.h"
#include "pdf-core/save/save_bytes.h"

namespace quorvan::core {

void live_content_adds(OwnedDocument& doc, std::uint32_t index, const pdf::Page& page, const pdf::PdfiumLock& lock) {
  const bool first_edit = !page_was_edited(doc, static_cast<int>(index));
  LiveContent& c = live_content_for(doc, index, page, first_edit, lock);
  c.view.reset();
  // A fallen record is not counted, and added_objects_of answers none for it.
  if (!c.fallen) ++c.added;
}

std::optional<AddedObjects> added_objects_of(OwnedDocument& doc, std::uint32_t index,
                                             const std::set<std::uint32_t>& deleted, const std::string& content,
                                             const pdf::PdfiumLock& lock) {
  auto it = doc.live_contents.find(index);
  if (it == doc.live_contents.end() || !it->second || it->second->fallen || it->second->added == 0) {
    return std::nullopt;
  }
  const LiveContent& c = *it->second;
  pdf::Page page = pdf::load_page_at(doc.document.get(), index, lock);
  if (!page) return std::nullopt;
  // live_content_rewrite, which gave `content`, found the page's own objects first.
  const auto now = kinds_of(page, lock);
  // Only the totals are compared: 3 objects read and 2 added need exactly 5 here.
  if (now.size() != c.kinds.size() + c.added) return std::nullopt;
  AddedObjects out;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (deleted.contains(static_cast<std::uint32_t>(i))) continue;
    out.kinds.push_back(now[i]);
    // Ends as the number of own objects that stay: with 3 own, 2 added and index 1 deleted,
    // `kinds` holds 4 and `first` is 2.
    if (i < c.kinds.size()) out.first = out.kinds.size();
  }
  if (out.first == out.kinds.size()) return std::nullopt;  // every added object deleted
  out.as_read = content == c.joined;
  return out;
}

std::optional<std::string> pdfium_page_copy(OwnedDocument& doc, std::uint32_t index, const pdf::PdfiumLock& lock) {
  auto alone = new_document(lock);
  if (!alone) return std::nullopt;
  const std::int32_t pages[] = {static_cast<std::int32_t>(index)};
  if (!import_page_list(*alone, doc, pages, 0, lock)) return std::nullopt;
  auto bytes = save_to_bytes(*alone, lock);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<AddedDrawing> added_drawing_of(OwnedDocument& doc, std::uint32_t index, const std::string& content,
                                             const pdf::PdfiumLock& lock) {
  // Nothing counts as deleted here, so the kinds match the copied page object for object.
  auto objects = added_objects_of(doc, index, {}, content, lock);
  if (!objects) return std::nullopt;
  auto bytes = pdfium_page_copy(doc, index, lock);
  if (!bytes) return std::nullopt;
  return AddedDrawing{std::move(*bytes), std::move(*objects), {}};
}

}  // namespace quorvan::core
