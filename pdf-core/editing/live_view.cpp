#include "pdf-core/editing/live_view.h"

#include "pdf-core/document/open_layer.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/editing/foreign_copy.h"
#include "pdf-core/editing/live_resources.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

// The annotations' dictionaries, without what ties them to other pages, fields and annotations: copying
// those would copy the document.
Handle looks_of(Handle annots) {
  Handle out = Handle::newArray();
  if (!annots.isArray()) return out;
  for (Handle a : annots.getArrayAsVector()) {
    if (!a.isDictionary()) continue;
    Handle own = a.shallowCopy();
    for (const char* key : {"/P", "/Parent", "/Popup", "/IRT", "/Dest", "/A", "/AA"}) own.removeKey(key);
    out.appendItem(own);
  }
  return out;
}

}  // namespace

std::optional<std::string> one_page_copy(std::string_view bytes, const std::optional<std::string>& password,
                                         std::uint32_t index) noexcept {
  try {
    QPDF source;
    read_qpdf(source, bytes, password);
    auto pages = QPDFPageDocumentHelper(source).getAllPages();
    if (index >= pages.size()) return std::nullopt;
    QPDFPageObjectHelper page = pages[index];
    // The page's inherited keys made its own, its annotations reduced to their looks.
    Handle own = page.getObjectHandle().shallowCopy();
    for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
      Handle v = page.getAttribute(key, false);
      if (!v.isNull()) own.replaceKey(key, v);
    }
    own.replaceKey("/Annots", looks_of(page.getObjectHandle().getKey("/Annots")));
    for (const char* key : {"/Parent", "/B", "/StructParents", "/Thumb"}) own.removeKey(key);
    QPDF out;
    out.emptyPDF();
    // Copied in as a direct object and numbered in `out`: numbering it in `source` would read every object
    // of the file first.
    QPDFPageDocumentHelper(out).addPage(QPDFPageObjectHelper(out.makeIndirectObject(foreign_copy(out, own))), false);
    // The layers, so that those off stay off.
    Handle layers = source.getRoot().getKey("/OCProperties");
    if (layers.isDictionary()) out.getRoot().replaceKey("/OCProperties", foreign_copy(out, layers));
    return write_qpdf(out);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

// PDFium's page of `drawn` with `content` in place of the page's own objects, PDFium's writing put in its
// markers' places and the added ones drawn after it, given the resources and looks of `base`'s page; none
// when the added objects cannot be told apart. Throws where PDFium's writing cannot be taken alone.
std::optional<std::string> with_added_drawn(std::string_view base, const std::string& content,
                                            const std::map<std::string, ContentAlpha>& added,
                                            const std::map<std::string, FontCopy>& fonts, const AddedDrawing& drawn) {
  QPDF from;
  read_qpdf(from, base);
  QPDF q;
  read_qpdf(q, drawn.page);
  auto own = QPDFPageDocumentHelper(from).getAllPages();
  auto pages = QPDFPageDocumentHelper(q).getAllPages();
  if (own.size() != 1 || pages.size() != 1) return std::nullopt;
  Handle resources = own[0].getAttribute("/Resources", false);
  resources = resources.isDictionary() ? foreign_copy(q, resources).shallowCopy() : Handle::newDictionary();
  const std::string with_parts = with_regenerated(content, pages[0], drawn.regenerated, resources);
  std::optional<Handle> contents = Handle::newStream(&q, with_parts);
  if (drawn.objects) contents = contents_with_added(q, pages[0], own[0], with_parts, *drawn.objects, resources);
  if (!contents) return std::nullopt;
  Handle page = pages[0].getObjectHandle();
  page.replaceKey("/Contents", *contents);
  page.replaceKey("/Resources", with_live_additions(resources, added, fonts));
  page.replaceKey("/Annots", foreign_copy(q, own[0].getObjectHandle().getKey("/Annots")));
  Handle layers = from.getRoot().getKey("/OCProperties");
  if (layers.isDictionary()) q.getRoot().replaceKey("/OCProperties", foreign_copy(q, layers));
  return write_qpdf(q);
}

}  // namespace

std::optional<LiveView> open_live_view(std::string_view base, const std::string& content,
                                       const std::map<std::string, ContentAlpha>& added,
                                       const std::map<std::string, FontCopy>& fonts, const pdf::PdfiumLock& lock,
                                       const AddedDrawing* drawn) {
  LiveView view;
  try {
    if (drawn) {
      auto bytes = with_added_drawn(base, content, added, fonts, *drawn);
      if (!bytes) return std::nullopt;
      view.bytes.bytes = std::move(*bytes);
    } else {
      QPDF q;
      read_qpdf(q, base);
      auto pages = QPDFPageDocumentHelper(q).getAllPages();
      if (pages.size() != 1) return std::nullopt;
      Handle page = pages[0].getObjectHandle();
      page.replaceKey("/Contents", Handle::newStream(&q, content));
      if (!added.empty() || !fonts.empty())
        page.replaceKey("/Resources", with_live_additions(page.getKey("/Resources"), added, fonts));
      view.bytes.bytes = write_qpdf(q);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // PDFium reads the bytes in place: on the heap, where a move leaves them.
  view.bytes.bytes.reserve(64);
  auto opened = open_from_bytes(view.bytes, std::nullopt, lock);
  if (!opened) return std::nullopt;
  view.document = std::move(opened->document);
  view.page = pdf::load_page(view.document.get(), 0, lock);
  if (!view.page) return std::nullopt;
  return view;
}

}  // namespace quorvan::core
