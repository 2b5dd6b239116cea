#pragma once
// The page content that covers change in place, read and written through qpdf's library: the content of
// a page as its saved bytes hold it (to find the operators of the objects a cover reaches), and, over the
// saved file, the page's own streams replaced by their rewritten content (content_ops.h) wrapped in q/Q,
// with the blanked copies of images beside the originals. Nothing here calls PDFium.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/editing/content_ops.h"
#include "pdf-core/editing/font_codes.h"

namespace quorvan::core {

// A blanked copy of an image: 8-bit RGB rows from the top, and an 8-bit alpha plane when it has a mask.
struct CoverImage {
  std::string name;  // its name among the page's /XObject resources
  std::uint32_t width = 0, height = 0;
  std::string rgb;
  std::string alpha;
};

// One page's content after its covers: the first `streams` of its /Contents, whose data joined read
// `original`, become `content`.
struct CoverRewrite {
  std::uint32_t page = 0;
  std::size_t streams = 0;
  std::string original;
  std::string content;
  std::vector<CoverImage> images;
};

// A page's content as saved: its streams' data joined, and what its /XObject resources draw.
struct PageContent {
  std::size_t streams = 0;
  std::string joined;
  XObjectKindOf kind_of;
  std::set<std::string> names;  // of the /XObject resources, "/Im1"
  // Whether the image of a name has a mask of any kind (/SMask, /Mask, /ImageMask).
  std::function<bool(std::string_view)> masked;
  // The codes of the /Font resources that give them ("/F1"; font_codes.h), where asked for.
  std::map<std::string, FontCodes> fonts;
  // The opacities its /ExtGState resources set ("/GS0").
  std::map<std::string, ContentAlpha> alphas;
};

// Saved bytes opened for reading page contents; they stay in it.
class SavedPages {
 public:
  // None when qpdf cannot read the bytes (with `password` when encrypted).
  static std::unique_ptr<SavedPages> read(std::string bytes, const std::optional<std::string>& password) noexcept;
  ~SavedPages();
  // None when the page is missing or one of its streams cannot be decoded. Its fonts' codes only with
  // `fonts`: an embedded font's are read from its program.
  std::optional<PageContent> page(std::uint32_t index, bool fonts = false) noexcept;

 private:
  struct Impl;
  explicit SavedPages(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// `saved` with every rewrite made. The XObjects the original content drew and the new one no longer draws
// leave the page's resources (the page gets its own copy of them). Malformed when a page's streams are
// not what its rewrite was made from, or the bytes cannot be read: the covered content would stay.
Result<std::string> with_cover_rewrites(std::string_view saved, std::span<const CoverRewrite> rewrites,
                                        const std::optional<std::string>& password) noexcept;

// The message of a cover whose content could not be taken out of the saved file.
CoreError error_cover_not_written();

}  // namespace quorvan::core
