#pragma once
// The pages whose live edits the save writes into their content as read (live_content.h), through qpdf's
// library over the saved file: each such page's content becomes its source's content with the edits made
// in it, and its resources what that content names. PDFium renames the resources of a page it regenerates
// (a font /F1 becomes /FX1 and the old name goes), so each name the content uses is given the saved
// file's own copy of the source's resource under it where the file has one, a copy of the source's
// otherwise; a layer (a marked content's /Properties) only the file's own, which /OCProperties lists.
// Nothing here calls PDFium.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf-core/save/pass_warnings.h"

namespace quorvan::core {

struct LiveRewrite {
  std::uint32_t page = 0;  // in the saved file
  std::size_t source = 0;  // among the sources given beside
  std::uint32_t source_page = 0;
  std::string content;
};

// The bytes a source was opened from, with its password.
struct LiveSource {
  std::string bytes;
  std::optional<std::string> password;
};

// What a save writes so: the pages, and the sources they name.
struct LivePages {
  std::vector<LiveRewrite> rewrites;
  std::vector<LiveSource> sources;
};

// `saved` (read with `password`) with every rewrite made. A page whose resources cannot be given so, or a
// file qpdf cannot read, keeps what PDFium wrote, and `warnings` says so.
std::string with_live_rewrites(std::string saved, const LivePages& live, const std::optional<std::string>& password,
                               PassWarnings* warnings);

}  // namespace quorvan::core
