#pragma once
// The link areas of a page and where each leads.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/json/json_write.h"
#include "pdf-core/core_error.h"
#include "pdf-core/document/document_registry.h"

namespace quorvan::core {

struct LinkToPage {
  std::uint32_t page = 0;  // 0-based, not checked against the page count
  bool operator==(const LinkToPage&) const = default;
};
struct LinkToUri {
  std::string uri;  // as stored, any scheme, untrimmed
  bool operator==(const LinkToUri&) const = default;
};
using LinkTarget = std::variant<LinkToPage, LinkToUri>;

// {"kind": "page", "page": n} or {"kind": "uri", "uri": text}.
void write_json(json::Writer& w, const LinkTarget& t);

struct PageLink {
  float x = 0, y = 0, width = 0, height = 0;  // relative to the visible origin, unrotated page space
  LinkTarget target;
};

inline constexpr int kMaxLinksExamined = 2000;

// The page's link annotations whose target resolves, in annotation order; at most 2000 are examined.
// Takes PDFIUM_LOCK itself and reaches the page by the page access rule. Errors: NoSuchPage.
Result<std::vector<PageLink>> page_links_of(OwnedDocument& doc, std::uint32_t page);

}  // namespace quorvan::core

template <>
struct quorvan::json::Fields<quorvan::core::PageLink> {
  using T = quorvan::core::PageLink;
  static constexpr auto list = std::make_tuple(field("x", &T::x), field("y", &T::y), field("width", &T::width),
                                               field("height", &T::height), field("target", &T::target));
};
