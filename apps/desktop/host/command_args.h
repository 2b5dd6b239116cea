/*
 * Pairs one plain struct per command with a compile-time table that ties JSON keys to its members.
 * read_args in args.h creates the struct with its defaults, walks the table's tuple from first to
 * last and stops at the first refusal, so the row order decides which of several faults is
 * reported. A member without a row would silently keep its default. The small input records are
 * shared by several commands and have tables of their own, which carry a type name as well.
 */
#pragma once
// The arguments of every command, one struct each, and their field tables below: the keys in the order
// they are read (a row `.or_absent()` may be left out or null).
//
// A command body takes (AppState&, const XxxArgs&) and returns a Reply (reply.h); its row in the
// dispatcher's table is `run<&body>` under the command's name (commands.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "apps/desktop/host/args.h"
#include "pdf-core/plan/edit_plan.h"

namespace quorvan::host {

// A font file as the page sends it.
struct FontInput {
  std::string name;
  // A fault inside a nested record is reported under the outer argument: bad font bytes in
  // AddTextArgs are refused as `font`, not as `bytes`.
  Bytes bytes;
};

// A picture as RGBA pixels.
struct ImageInput {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Four bytes per pixel, so a 2 x 3 picture takes 24. The reader converts the three fields
  // separately and does not compare them.
  Bytes rgba;
};

struct NoArgs {};

struct DocArgs {
  // The zero does not stand for a missing key: docId is required, so its absence refuses the
  // request before a command body sees the struct. Document ids of a run start at 1.
  std::uint32_t doc_id = 0;
};

struct DocPageArgs {
  std::uint32_t doc_id = 0;
  std::uint32_t page = 0;
};

struct PathArgs {
  std::string path;
};

struct OpenDocumentArgs {
  std::string path;
  // A missing key and an explicit null both arrive as nullopt, so a command body cannot tell them
  // apart.
  std::optional<std::string> password;
};

struct OpenBlankArgs {
  // The two are independent: one may be given without the other.
  std::optional<float> width;
  std::optional<float> height;
};

struct RenderPageArgs {
  std::uint32_t doc_id = 0, index = 0, width = 0;
  // The page's annotations left out of the drawing, by their place in /Annots: comments a save removes.
  std::optional<std::vector<std::uint32_t>> hide;
};

struct RenderRegionArgs {
  std::uint32_t doc_id = 0, index = 0, full_width = 0;
  // Signed, unlike the sizes, so an offset such as -20 passes the reader.
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  // The pixels as a PNG instead of the raw rows (see png_encode.h).
  std::optional<bool> png;
  // An empty list arrives as a present but empty vector, distinct from nullopt for a missing key.
  std::optional<std::vector<std::uint32_t>> hide;
};

struct SearchTextArgs {
  std::uint32_t doc_id = 0;
  std::string query;
  // Read through its own field table in args.h. The key itself is required, as are matchCase and
  // wholeWord inside it.
  core::SearchOptions options;
  std::uint64_t limit = 0;
  // The page side searches a long document in spans of pages, so its first hits come early.
  std::optional<std::uint64_t> from_page, page_count;
};

struct ListObjectsArgs {
  std::uint32_t doc_id = 0, page = 0;
  // Has three states: absent, false and true. Test for presence before using the value.
  std::optional<bool> brief;
};

struct ObjectInfoArgs {
  std::uint32_t doc_id = 0, page = 0, index = 0;
};

struct ObjectsInfoArgs {
  std::uint32_t doc_id = 0, page = 0;
  std::vector<std::uint32_t> indices;
};

struct EditObjectArgs {
  std::uint32_t doc_id = 0, page = 0, object = 0;
  // The "kind" key selects the operation, and the remaining keys follow that operation's table:
  // {"kind":"move","dx":5,"dy":0} is a Move.
  core::LiveOp op;
};

struct RedactionBlockedArgs {
  std::uint32_t doc_id = 0, page = 0;
  float x = 0, y = 0, width = 0, height = 0;
};

struct AddTextArgs {
  std::uint32_t doc_id = 0, page_index = 0;
  std::string text;
  FontInput font;
  float size_pt = 0, x = 0, y = 0;
  // The braces zero the colour until its row is read; the row is required.
  core::Color color{};
  // The turn the plan gives the page beyond its /Rotate: the text stands upright on the page so shown.
  std::optional<std::int32_t> turn_deg;
};

struct RetypeTextArgs {
  std::uint32_t doc_id = 0, page_index = 0, object = 0;
  std::string text;
  FontInput font;
};

struct AddImageArgs {
  std::uint32_t doc_id = 0, page_index = 0;
  ImageInput image;
  float x = 0, y = 0, width = 0, height = 0;
  std::optional<std::int32_t> turn_deg;  // as AddTextArgs's
};

struct DocumentFontsArgs {
  std::uint32_t doc_id = 0, max_pages = 0;
};

struct MissingGlyphsArgs {
  Bytes font;
  std::string text;
};

struct AddSignatureArgs {
  std::uint32_t width = 0, height = 0;
  Bytes rgba;
};

struct SignatureIdArgs {
  // Zero is a real id here, since the signature library numbers from 0, so it cannot serve as a
  // "none" marker.
  std::uint32_t id = 0;
};

struct SaveSignatureFileArgs {
  std::string key, name;
  Bytes bytes;
  std::uint64_t added_at = 0;
};

struct SignatureKeyArgs {
  std::string key;
};

struct UrlArgs {
  std::string url;
};

struct LineArgs {
  std::string line;
};

struct BytesArgs {
  Bytes bytes;
};

struct ApplyPlanArgs {
  // Converted by the plan's own reader from the raw text of the argument, not by a field table in
  // this header.
  plan::EditPlan plan;
  std::string path;
};

}  // namespace quorvan::host

namespace quorvan::json {

template <>
struct Fields<host::FontInput> {
  using T = host::FontInput;
  static constexpr std::string_view name = "struct FontInput";
  static constexpr auto list = std::make_tuple(key("name", &T::name), key("bytes", &T::bytes));
};

template <>
struct Fields<host::ImageInput> {
  using T = host::ImageInput;
  static constexpr std::string_view name = "struct ImageInput";
  static constexpr auto list =
      std::make_tuple(key("width", &T::width), key("height", &T::height), key("rgba", &T::rgba));
};

template <>
struct Fields<host::NoArgs> {
  // With no rows, read_args looks up nothing and succeeds for whatever text came, even one that is
  // not a JSON object.
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<host::DocArgs> {
  using T = host::DocArgs;
  // The quoted name is what the page sends and what a refusal shows; the member pointer is
  // internal. Renaming the member is free, but changing the string breaks callers.
  static constexpr auto list = std::make_tuple(key("docId", &T::doc_id));
};

template <>
struct Fields<host::DocPageArgs> {
  using T = host::DocPageArgs;
  static constexpr auto list = std::make_tuple(key("docId", &T::doc_id), key("page", &T::page));
};

template <>
struct Fields<host::PathArgs> {
  using T = host::PathArgs;
  static constexpr auto list = std::make_tuple(key("path", &T::path));
};

template <>
struct Fields<host::OpenDocumentArgs> {
  using T = host::OpenDocumentArgs;
  // Without .or_absent(), a request that leaves out the password would be refused for a missing
  // required key.
  static constexpr auto list = std::make_tuple(key("path", &T::path), key("password", &T::password).or_absent());
};

template <>
struct Fields<host::OpenBlankArgs> {
  using T = host::OpenBlankArgs;
  // Both rows may be absent, so {} is a complete request and yields two empty optionals.
  static constexpr auto list =
      std::make_tuple(key("width", &T::width).or_absent(), key("height", &T::height).or_absent());
};

template <>
struct Fields<host::RenderPageArgs> {
  using T = host::RenderPageArgs;
  // A request that lacks docId and also has an unreadable width is refused for docId, because that
  // row comes first.
  static constexpr auto list = std::make_tuple(key("docId", &T::doc_id), key("index", &T::index),
                                               key("width", &T::width), key("hide", &T::hide).or_absent());
};

template <>
struct Fields<host::RenderRegionArgs> {
  using T = host::RenderRegionArgs;
  static constexpr auto list =
      std::make_tuple(key("docId", &T::doc_id), key("index", &T::index), key("fullWidth", &T::full_width),
                      key("x", &T::x), key("y", &T::y), key("width", &T::width), key("height", &T::height),
                      key("png", &T::png).or_absent(), key("hide", &T::hide).or_absent());
};

template <>
struct Fields<host::SearchTextArgs> {
  using T = host::SearchTextArgs;
  // Each row is looked up by name, so the page may send the keys in any order; the order here
  // affects only which refusal comes first.
  static constexpr auto list = std::make_tuple(
      key("docId", &T::doc_id), key("query", &T::query), key("options", &T::options), key("limit", &T::limit),
      key("fromPage", &T::from_page).or_absent(), key("pageCount", &T::page_count).or_absent());
};

template <>
struct Fields<host::ListObjectsArgs> {
  using T = host::ListObjectsArgs;
  static constexpr auto list =
      std::make_tuple(key("docId", &T::doc_id), key("page", &T::page), key("brief", &T::brief).or_absent());
};

template <>
struct Fields<host::ObjectInfoArgs> {
  using T = host::ObjectInfoArgs;
  static constexpr auto list =
      std::make_tuple(key("docId", &T::doc_id), key("page", &T::page), key("index", &T::index));
};

template <>
struct Fields<host::ObjectsInfoArgs> {
  using T = host::ObjectsInfoArgs;
  static constexpr auto list =
      std::make_tuple(key("docId", &T::doc_id), key("page", &T::page), key("indices", &T::indices));
};

template <>
struct Fields<host::EditObjectArgs> {
  using T = host::EditObjectArgs;
  static constexpr auto list =
      std::make_tuple(key("docId", &T::doc_id), key("page", &T::page), key("object", &T::object), key("op", &T::op));
};

template <>
struct Fields<host::RedactionBlockedArgs> {
  using T = host::RedactionBlockedArgs;
  static constexpr auto list = std::make_tuple(key("docId", &T::doc_id), key("page", &T::page), key("x", &T::x),
                                               key("y", &T::y), key("width", &T::width), key("height", &T::height));
};

template <>
struct Fields<host::AddTextArgs> {
  using T = host::AddTextArgs;
  // The page number goes by "pageIndex" here, by "page" in the object listing commands and by
  // "index" in the rendering ones. The names are not interchangeable: the wrong one counts as a
  // missing key.
  static constexpr auto list =
      std::make_tuple(key("docId", &T::doc_id), key("pageIndex", &T::page_index), key("text", &T::text),
                      key("font", &T::font), key("sizePt", &T::size_pt), key("x", &T::x), key("y", &T::y),
                      key("color", &T::color), key("turnDeg", &T::turn_deg).or_absent());
};

template <>
struct Fields<host::RetypeTextArgs> {
  using T = host::RetypeTextArgs;
  static constexpr auto list = std::make_tuple(key("docId", &T::doc_id), key("pageIndex", &T::page_index),
                                               key("object", &T::object), key("text", &T::text), key("font", &T::font));
};

template <>
struct Fields<host::AddImageArgs> {
  using T = host::AddImageArgs;
  // turnDeg is read as a signed 32-bit number, so -90 is readable, while 90.5 is refused as the
  // wrong type.
  static constexpr auto list = std::make_tuple(
      key("docId", &T::doc_id), key("pageIndex", &T::page_index), key("image", &T::image), key("x", &T::x),
      key("y", &T::y), key("width", &T::width), key("height", &T::height), key("turnDeg", &T::turn_deg).or_absent());
};

template <>
struct Fields<host::DocumentFontsArgs> {
  using T = host::DocumentFontsArgs;
  static constexpr auto list = std::make_tuple(key("docId", &T::doc_id), key("maxPages", &T::max_pages));
};

template <>
struct Fields<host::MissingGlyphsArgs> {
  using T = host::MissingGlyphsArgs;
  static constexpr auto list = std::make_tuple(key("font", &T::font), key("text", &T::text));
};

template <>
struct Fields<host::AddSignatureArgs> {
  using T = host::AddSignatureArgs;
  static constexpr auto list =
      std::make_tuple(key("width", &T::width), key("height", &T::height), key("rgba", &T::rgba));
};

template <>
struct Fields<host::SignatureIdArgs> {
  using T = host::SignatureIdArgs;
  static constexpr auto list = std::make_tuple(key("id", &T::id));
};

template <>
struct Fields<host::SaveSignatureFileArgs> {
  using T = host::SaveSignatureFileArgs;
  // The outer key(...) is the row-building function, the quoted "key" the JSON name and T::key the
  // member; the three do not clash.
  static constexpr auto list = std::make_tuple(key("key", &T::key), key("name", &T::name), key("bytes", &T::bytes),
                                               key("addedAt", &T::added_at));
};

template <>
struct Fields<host::SignatureKeyArgs> {
  using T = host::SignatureKeyArgs;
  static constexpr auto list = std::make_tuple(key("key", &T::key));
};

template <>
struct Fields<host::UrlArgs> {
  using T = host::UrlArgs;
  static constexpr auto list = std::make_tuple(key("url", &T::url));
};

template <>
struct Fields<host::LineArgs> {
  using T = host::LineArgs;
  static constexpr auto list = std::make_tuple(key("line", &T::line));
};

template <>
struct Fields<host::BytesArgs> {
  using T = host::BytesArgs;
  static constexpr auto list = std::make_tuple(key("bytes", &T::bytes));
};

template <>
struct Fields<host::ApplyPlanArgs> {
  using T = host::ApplyPlanArgs;
  // The plan is converted before the path is looked up, so a faulty plan is reported even when the
  // path is missing too.
  static constexpr auto list = std::make_tuple(key("plan", &T::plan), key("path", &T::path));
};

}  // namespace quorvan::json
