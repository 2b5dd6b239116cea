#pragma once
// The pages whose live edits the save writes into their content as read (live_content.h), through qpdf's
// library over the saved file: each such page's content becomes its source's content with the edits made
// in it, and its resources what that content names. PDFium renames the resources of a page it regenerates
// (a font /F1 becomes /FX1 and the old name goes), so each name the content uses is given the saved
// file's own copy of the source's resource under it where the file has one, a copy of the source's
// otherwise; a layer (a marked content's /Properties) only the file's own, which /OCProperties lists.
// Nothing here calls PDFium.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf-core/editing/added_objects_write.h"
#include "pdf-core/editing/content_ops.h"
#include "pdf-core/editing/regenerated_text.h"
#include "pdf-core/save/pass_warnings.h"

namespace quorvan::core {

struct LiveRewrite {
  std::uint32_t page = 0;  // in the saved file
  std::size_t source = 0;  // among the sources given beside
  std::uint32_t source_page = 0;
  std::string content;
  std::map<std::string, ContentAlpha> states;  // the /ExtGState resources it adds to the source's
  std::optional<AddedObjects> added;           // drawn after the content
  // Where set, the content takes the place of the saved page's first so many streams alone, which read
  // `own_joined` (a line break between two): those after them (the covers and shapes the save drew in,
  // markups.cpp) stay after it, with what they name.
  std::optional<std::size_t> own_streams;
  std::string own_joined;
  std::map<std::string, FontCopy> fonts;  // the font copies it adds to the source's /Font
  RegeneratedObjects regenerated;         // PDFium's writing of them put where their markers stand
};

// The bytes a source was opened from, with its password.
struct LiveSource {
  std::string bytes;
  std::optional<std::string> password;
};

// Why a live-edited page keeps the content PDFium regenerated.
enum class LiveFall {
  Content,  // its content does not draw PDFium's objects, or cannot take the change
  Edit,     // an edit only PDFium makes: a text in a font that cannot show its words
  Drawn,    // a cover or a shape is drawn into it too
  Added,    // the objects added to it cannot be told apart in PDFium's content
};

struct RebuiltPage {
  std::uint32_t page = 0;  // in the saved file
  LiveFall why = LiveFall::Content;
};

// What a save writes so: the pages, and the sources they name; and the live-edited pages that keep PDFium's
// content.
struct LivePages {
  std::vector<LiveRewrite> rewrites;
  std::vector<LiveSource> sources;
  std::vector<RebuiltPage> rebuilt;
};

// The warning of a save whose live edits of page `page` (from 1) went PDFium's road.
std::string warning_live_rebuilt_page(std::uint64_t page, LiveFall why);

// `saved` (read with `password`) with every rewrite made. A page whose resources cannot be given so, or a
// file qpdf cannot read, keeps what PDFium wrote, and `warnings` says so.
std::string with_live_rewrites(std::string saved, const LivePages& live, const std::optional<std::string>& password,
                               PassWarnings* warnings);

}  // namespace quorvan::core
