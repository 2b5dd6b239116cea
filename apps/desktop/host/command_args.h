#pragma once
// The arguments of every command, one struct each, with the keys in the order they are read.
//
// A command body takes (AppState&, const XxxArgs&) and returns a Reply (reply.h); its row in the
// dispatcher's table is `command<&body>("name")`.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "apps/desktop/host/args.h"

namespace quorvan::host {

// A font file as the page sends it.
struct FontInput {
  std::string name;
  Bytes bytes;
};
Read read_value(jv::Span v, FontInput& out);

// A picture as RGBA pixels.
struct ImageInput {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgba;
};
Read read_value(jv::Span v, ImageInput& out);

struct NoArgs {
  static constexpr auto keys() { return std::tuple<>(); }
};

struct DocArgs {
  std::uint32_t doc_id = 0;
  static constexpr auto keys() { return std::make_tuple(arg("docId", &DocArgs::doc_id)); }
};

struct DocPageArgs {
  std::uint32_t doc_id = 0;
  std::uint32_t page = 0;
  static constexpr auto keys() {
    return std::make_tuple(arg("docId", &DocPageArgs::doc_id), arg("page", &DocPageArgs::page));
  }
};

struct PathArgs {
  std::string path;
  static constexpr auto keys() { return std::make_tuple(arg("path", &PathArgs::path)); }
};

struct OpenDocumentArgs {
  std::string path;
  std::optional<std::string> password;
  static constexpr auto keys() {
    return std::make_tuple(arg("path", &OpenDocumentArgs::path), arg("password", &OpenDocumentArgs::password));
  }
};

struct OpenBlankArgs {
  std::optional<float> width;
  std::optional<float> height;
  static constexpr auto keys() {
    return std::make_tuple(arg("width", &OpenBlankArgs::width), arg("height", &OpenBlankArgs::height));
  }
};

struct RenderPageArgs {
  std::uint32_t doc_id = 0, index = 0, width = 0;
  static constexpr auto keys() {
    using A = RenderPageArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("index", &A::index), arg("width", &A::width));
  }
};

struct RenderRegionArgs {
  std::uint32_t doc_id = 0, index = 0, full_width = 0;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  // The pixels as a PNG instead of the raw rows (see png_encode.h).
  std::optional<bool> png;
  static constexpr auto keys() {
    using A = RenderRegionArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("index", &A::index), arg("fullWidth", &A::full_width),
                           arg("x", &A::x), arg("y", &A::y), arg("width", &A::width), arg("height", &A::height),
                           arg("png", &A::png));
  }
};

struct SearchTextArgs {
  std::uint32_t doc_id = 0;
  std::string query;
  core::SearchOptions options;
  std::uint64_t limit = 0;
  // The page side searches a long document in spans of pages, so its first hits come early.
  std::optional<std::uint64_t> from_page, page_count;
  static constexpr auto keys() {
    using A = SearchTextArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("query", &A::query), arg("options", &A::options),
                           arg("limit", &A::limit), arg("fromPage", &A::from_page), arg("pageCount", &A::page_count));
  }
};

struct ListObjectsArgs {
  std::uint32_t doc_id = 0, page = 0;
  std::optional<bool> brief;
  static constexpr auto keys() {
    using A = ListObjectsArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("page", &A::page), arg("brief", &A::brief));
  }
};

struct ObjectInfoArgs {
  std::uint32_t doc_id = 0, page = 0, index = 0;
  static constexpr auto keys() {
    using A = ObjectInfoArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("page", &A::page), arg("index", &A::index));
  }
};

struct ObjectsInfoArgs {
  std::uint32_t doc_id = 0, page = 0;
  std::vector<std::uint32_t> indices;
  static constexpr auto keys() {
    using A = ObjectsInfoArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("page", &A::page), arg("indices", &A::indices));
  }
};

struct EditObjectArgs {
  std::uint32_t doc_id = 0, page = 0, object = 0;
  core::LiveOp op;
  static constexpr auto keys() {
    using A = EditObjectArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("page", &A::page), arg("object", &A::object),
                           arg("op", &A::op));
  }
};

struct RedactionBlockedArgs {
  std::uint32_t doc_id = 0, page = 0;
  float x = 0, y = 0, width = 0, height = 0;
  static constexpr auto keys() {
    using A = RedactionBlockedArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("page", &A::page), arg("x", &A::x), arg("y", &A::y),
                           arg("width", &A::width), arg("height", &A::height));
  }
};

struct AddTextArgs {
  std::uint32_t doc_id = 0, page_index = 0;
  std::string text;
  FontInput font;
  float size_pt = 0, x = 0, y = 0;
  Colour color{};
  static constexpr auto keys() {
    using A = AddTextArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("pageIndex", &A::page_index), arg("text", &A::text),
                           arg("font", &A::font), arg("sizePt", &A::size_pt), arg("x", &A::x), arg("y", &A::y),
                           arg("color", &A::color));
  }
};

struct RetypeTextArgs {
  std::uint32_t doc_id = 0, page_index = 0, object = 0;
  std::string text;
  FontInput font;
  static constexpr auto keys() {
    using A = RetypeTextArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("pageIndex", &A::page_index), arg("object", &A::object),
                           arg("text", &A::text), arg("font", &A::font));
  }
};

struct AddImageArgs {
  std::uint32_t doc_id = 0, page_index = 0;
  ImageInput image;
  float x = 0, y = 0, width = 0, height = 0;
  static constexpr auto keys() {
    using A = AddImageArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("pageIndex", &A::page_index), arg("image", &A::image),
                           arg("x", &A::x), arg("y", &A::y), arg("width", &A::width), arg("height", &A::height));
  }
};

struct DocumentFontsArgs {
  std::uint32_t doc_id = 0, max_pages = 0;
  static constexpr auto keys() {
    using A = DocumentFontsArgs;
    return std::make_tuple(arg("docId", &A::doc_id), arg("maxPages", &A::max_pages));
  }
};

struct MissingGlyphsArgs {
  Bytes font;
  std::string text;
  static constexpr auto keys() {
    using A = MissingGlyphsArgs;
    return std::make_tuple(arg("font", &A::font), arg("text", &A::text));
  }
};

struct AddSignatureArgs {
  std::uint32_t width = 0, height = 0;
  Bytes rgba;
  static constexpr auto keys() {
    using A = AddSignatureArgs;
    return std::make_tuple(arg("width", &A::width), arg("height", &A::height), arg("rgba", &A::rgba));
  }
};

struct SignatureIdArgs {
  std::uint32_t id = 0;
  static constexpr auto keys() { return std::make_tuple(arg("id", &SignatureIdArgs::id)); }
};

struct SaveSignatureFileArgs {
  std::string key, name;
  Bytes bytes;
  std::uint64_t added_at = 0;
  static constexpr auto keys() {
    using A = SaveSignatureFileArgs;
    return std::make_tuple(arg("key", &A::key), arg("name", &A::name), arg("bytes", &A::bytes),
                           arg("addedAt", &A::added_at));
  }
};

struct SignatureKeyArgs {
  std::string key;
  static constexpr auto keys() { return std::make_tuple(arg("key", &SignatureKeyArgs::key)); }
};

struct UrlArgs {
  std::string url;
  static constexpr auto keys() { return std::make_tuple(arg("url", &UrlArgs::url)); }
};

struct LineArgs {
  std::string line;
  static constexpr auto keys() { return std::make_tuple(arg("line", &LineArgs::line)); }
};

struct BytesArgs {
  Bytes bytes;
  static constexpr auto keys() { return std::make_tuple(arg("bytes", &BytesArgs::bytes)); }
};

}  // namespace quorvan::host
