/*
 * Lists the links of a page with their areas and targets, and writes a target as JSON.
 * page_links_of takes the lock and opens the page, then links_of_page walks the links and resolves
 * each through its action or, failing that, its destination. Results hold plain numbers and their
 * own strings, so they stay usable after the page is closed.
 */
#include "pdf-core/reading/links.h"

#include <optional>

#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/pdf/rect.h"
#include "pdf-core/reading/reading_text.h"

namespace quorvan::core {
namespace {

constexpr unsigned long kActionGoTo = 1;
constexpr unsigned long kActionUri = 3;

// A null destination, or one PDFium cannot tie to a page (a negative index), gives no target.
std::optional<LinkTarget> page_of(pdf::FPDF_DOCUMENT doc, pdf::FPDF_DEST dest, const pdf::PdfiumLock& lock) {
  if (!dest) return std::nullopt;
  const int index = pdf::api(lock).FPDFDest_GetDestPageIndex(doc, dest);
  if (index < 0) return std::nullopt;
  return LinkToPage{static_cast<std::uint32_t>(index)};
}

// Only go-to and URI actions can give a target. Other types, and URIs that are unreadable or
// blank, give none, which lets the caller try the link's own destination.
std::optional<LinkTarget> action_target(pdf::FPDF_DOCUMENT doc, pdf::FPDF_ACTION action, const pdf::PdfiumLock& lock) {
  switch (pdf::api(lock).FPDFAction_GetType(action)) {
    case kActionGoTo:
      return page_of(doc, pdf::api(lock).FPDFAction_GetDest(doc, action), lock);
    case kActionUri: {
      auto bytes = pdf::read_length_first<char>(
          [&](void* buf, unsigned long len) { return pdf::api(lock).FPDFAction_GetURIPath(doc, action, buf, len); });
      if (!bytes) return std::nullopt;
      auto uri = strict_zero_terminated(*bytes);
      if (!uri || is_blank(*uri)) return std::nullopt;
      return LinkToUri{std::move(*uri)};
    }
    default:
      return std::nullopt;
  }
}

std::vector<PageLink> links_of_page(pdf::FPDF_DOCUMENT doc, pdf::FPDF_PAGE page, const pdf::PdfiumLock& lock) {
  std::vector<PageLink> out;
  const Point origin = visible_origin(page, lock);
  // PDFium's place in the enumeration; it has to carry over from one turn to the next, or the same
  // link would come back.
  int pos = 0;
  pdf::FPDF_LINK link = nullptr;
  // Counts links looked at, not links returned, so skipped ones use up the limit too.
  for (int examined = 0; examined < kMaxLinksExamined; ++examined) {
    link = nullptr;
    if (!pdf::api(lock).FPDFLink_Enumerate(page, &pos, &link) || !link) break;
    pdf::FS_RECTF raw{};
    if (!pdf::api(lock).FPDFLink_GetAnnotRect(link, &raw)) continue;
    const pdf::Rect r = pdf::normalized(raw.left, raw.bottom, raw.right, raw.top);
    std::optional<LinkTarget> target;
    if (auto action = pdf::api(lock).FPDFLink_GetAction(link)) target = action_target(doc, action, lock);
    // The destination is tried when there is no action and also when the action led nowhere.
    if (!target) target = page_of(doc, pdf::api(lock).FPDFLink_GetDest(doc, link), lock);
    if (!target) continue;
    // Sides are already in order here, so width and height are not negative. A left side of 100
    // with a visible origin at 20 gives x = 80.
    out.push_back({r.left - origin.x, r.bottom - origin.y, r.right - r.left, r.top - r.bottom, std::move(*target)});
  }
  return out;
}

}  // namespace

void write_json(json::Writer& w, const LinkTarget& t) {
  w.begin_object();
  w.key("kind");
  if (const auto* p = std::get_if<LinkToPage>(&t)) {
    w.string("page");
    w.key("page");
    w.unsigned_integer(p->page);
  } else {
    w.string("uri");
    w.key("uri");
    w.string(std::get<LinkToUri>(t).uri);
  }
  w.end_object();
}

Result<std::vector<PageLink>> page_links_of(OwnedDocument& doc, std::uint32_t page) {
  pdf::PdfiumLock lock;
  return read_page<std::vector<PageLink>>(doc, lock, page, [&](pdf::Page& p) -> Result<std::vector<PageLink>> {
    return links_of_page(doc.document.get(), p.get(), lock);
  });
}

}  // namespace quorvan::core
