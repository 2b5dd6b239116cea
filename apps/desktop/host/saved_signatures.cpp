/*
 * Stores each saved signature as two files named by its key: a picture and a JSON record with the
 * name and time. A key is checked before it becomes part of a path. Saving writes the picture,
 * removes the key's pictures of other types and writes the record last; listing shows only keys
 * for which both files can be read. Records are parsed by MetaSax, which refuses duplicates and
 * wrong types as the events arrive.
 */
#include "apps/desktop/host/saved_signatures.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "apps/desktop/host/file_store.h"
#include "apps/desktop/host/image_decode.h"
#include "base/io/whole_file.h"
#include "base/text/text_format.h"

namespace quorvan::host {

namespace fs = std::filesystem;
using core::CoreError;
using core::fail;

// Allows 1 to 64 ASCII letters, digits, underscores and hyphens. With no dot or slash allowed, a
// key such as "../a" cannot lead out of the folder.
bool signature_key_valid(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string signature_meta_json(const SignatureMeta& meta) { return json::to_text(meta); }

namespace {

// Event reader for the metadata file: duplicate keys and fractional or negative times must be
// refused, which a parsed tree can no longer tell.
class MetaSax {
 public:
  using json_t = nlohmann::json;
  // Empty until the field is seen, which lets take() notice a repeat and close() a missing field.
  std::optional<std::string> name;
  std::optional<std::uint64_t> added_at;
  bool done = false;

  // As in the other handlers, returning false stops the parse and makes sax_parse fail.
  bool null() { return scalar(Kind::Other); }
  bool boolean(bool) { return scalar(Kind::Other); }
  bool number_integer(std::int64_t v) {
    // A negative number is refused only as a name or time; under an unknown key it passes.
    if (v < 0) return scalar(Kind::Other);
    pending_uint_ = static_cast<std::uint64_t>(v);
    return scalar(Kind::Uint);
  }
  bool number_unsigned(std::uint64_t v) {
    pending_uint_ = v;
    return scalar(Kind::Uint);
  }
  // 5.0 lands here too, as does an integer too large for 64 bits, so neither is accepted as a
  // time.
  bool number_float(double, const std::string&) { return scalar(Kind::Other); }
  bool string(std::string& s) {
    pending_string_ = std::move(s);
    return scalar(Kind::String);
  }
  bool binary(json_t::binary_t&) { return scalar(Kind::Other); }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool key(std::string& k) {
    // Only the record's own keys choose a slot: in {"x": {"name": "a"}} the inner name changes
    // nothing.
    if (depth_ == 1) {
      current_ = k == "name" ? Slot::Name : k == "addedAt" ? Slot::AddedAt : Slot::Ignored;
    }
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Kind { String, Uint, Other };
  enum class Slot { Name, AddedAt, Ignored };

  // A value at the record's own level: where it goes depends on the key or the position.
  bool take(Kind kind) {
    Slot slot = current_;
    // An array record goes by position: ["Ann", 5] fills the name, then the time, and a third
    // element is refused.
    if (!in_object_) {
      slot = position_ == 0 ? Slot::Name : position_ == 1 ? Slot::AddedAt : Slot::Ignored;
      if (position_ >= 2) return false;
      ++position_;
    }
    switch (slot) {
      case Slot::Name:
        if (kind != Kind::String || name) return false;
        name = std::move(pending_string_);
        return true;
      case Slot::AddedAt:
        if (kind != Kind::Uint || added_at) return false;
        added_at = pending_uint_;
        return true;
      case Slot::Ignored:
        return true;
    }
    return false;
  }
  bool scalar(Kind kind) {
    if (depth_ == 0) return false;  // the record must be an object or an array
    if (depth_ == 1) return take(kind);
    return true;  // inside an ignored value
  }
  bool open(bool object) {
    if (depth_ == 0) {
      in_object_ = object;
    } else if (depth_ == 1) {
      // A nested object or array is itself a value of the record, so it is refused as a name or
      // time and passes under an unknown key.
      if (!take(Kind::Other)) return false;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 0) {
      // The record is complete only with both fields: {"name": "Ann", "addedAt": 5} sets done,
      // while {} fails the parse.
      if (!name || !added_at) return false;
      done = true;
    }
    return true;
  }

  // 0 outside the record, 1 directly inside it, 2 or more inside an ignored value.
  int depth_ = 0;
  bool in_object_ = false;
  int position_ = 0;
  Slot current_ = Slot::Ignored;
  // Handlers fill the pending value before calling scalar(), because take() reads it from here.
  std::string pending_string_;
  std::uint64_t pending_uint_ = 0;
};

// Every extension a picture file may have; the listing takes the first one present.
constexpr std::string_view kPictureExtensions[] = {".png", ".jpg", ".gif", ".bmp", ".tif", ".webp"};

fs::path picture_path(const fs::path& dir, std::string_view key, std::string_view ext) {
  return dir / (std::string(key) + std::string(ext));
}

// The key is checked first, so a bad one fails before signatures_dir creates any folder.
core::Result<fs::path> checked_key_dir(const ServiceFolders& folders, std::string_view key) {
  if (!signature_key_valid(key)) return fail(CoreError::malformed(kBadSignatureKeyText));
  return signatures_dir(folders);
}

}  // namespace

std::optional<SignatureMeta> parse_signature_meta(std::string_view text) {
  MetaSax sax;
  bool ok = false;
  try {
    // The last two arguments make text after the record an error and keep comments disallowed.
    ok = nlohmann::json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true, false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!ok || !sax.done) return std::nullopt;
  return SignatureMeta{std::move(*sax.name), *sax.added_at};
}

std::string_view signature_picture_extension(std::span<const std::uint8_t> bytes) {
  switch (sniff_picture_format(bytes)) {
    case PictureFormat::Jpeg:
      return ".jpg";
    case PictureFormat::Gif:
      return ".gif";
    case PictureFormat::Bmp:
      return ".bmp";
    case PictureFormat::Tiff:
      return ".tif";
    case PictureFormat::WebP:
      return ".webp";
    // PNG and unrecognised bytes both end up here; nothing is refused.
    default:
      return ".png";
  }
}

core::Result<fs::path> signatures_dir(const ServiceFolders& folders) {
  if (!folders.roaming_app_dir) {
    return fail(CoreError::malformed(base::fill(kNoAppDataDirText, folders.roaming_missing_text)));
  }
  fs::path dir = *folders.roaming_app_dir / "signatures";
  // Runs on each call, so even listing creates the folder.
  if (auto st = create_folders(dir); !st) return fail(st.error());
  return dir;
}

core::Result<std::vector<SavedSignature>> list_saved_signatures(const ServiceFolders& folders) {
  auto dir = signatures_dir(folders);
  if (!dir) return fail(dir.error());
  std::vector<SavedSignature> out;
  DIR* listing = ::opendir(dir->c_str());
  // A folder that cannot be opened gives an empty list, not an error.
  if (!listing) return out;
  constexpr std::string_view ext = ".json";
  while (dirent* entry = ::readdir(listing)) {
    // This view and the key cut from it point into the directory entry, which the next readdir may
    // overwrite, so the key is copied when the signature is added.
    std::string_view file(entry->d_name);
    // A file named just ".json" is skipped, as its key would be empty.
    if (file.size() <= ext.size() || !file.ends_with(ext)) continue;
    std::string_view key = file.substr(0, file.size() - ext.size());
    // The key rule comes first: nothing is joined to the folder before it holds.
    if (!signature_key_valid(key)) continue;
    auto meta_text = base::read_whole_file(*dir / file);
    // An unreadable or malformed entry is skipped so that the others are still listed.
    if (!meta_text) continue;
    auto meta = parse_signature_meta(*meta_text);
    if (!meta) continue;
    std::optional<std::string> picture;
    for (std::string_view pic_ext : kPictureExtensions) {
      if (auto read = base::read_whole_file(picture_path(*dir, key, pic_ext))) {
        picture = std::move(*read);
        break;
      }
    }
    if (!picture) continue;
    out.push_back({std::string(key), std::move(meta->name), std::vector<std::uint8_t>(picture->begin(), picture->end()),
                   meta->added_at});
  }
  ::closedir(listing);
  // Newest first; signatures with equal times keep the order the folder gave them.
  std::stable_sort(out.begin(), out.end(),
                   [](const SavedSignature& a, const SavedSignature& b) { return a.added_at > b.added_at; });
  return out;
}

core::Status save_signature_file(const ServiceFolders& folders, std::string_view key, std::string_view name,
                                 std::span<const std::uint8_t> bytes, std::uint64_t added_at) {
  auto dir = checked_key_dir(folders, key);
  if (!dir) return fail(dir.error());
  // Each file replaces its old contents whole; the picture goes first, so a signature whose metadata
  // could not be written has its picture in place and stays out of the list.
  const std::string_view ext = signature_picture_extension(bytes);
  if (auto st = replace_file(picture_path(*dir, key, ext), bytes); !st) return st;
  // An older picture of the key under another type would be listed before the new one.
  for (std::string_view other : kPictureExtensions) {
    if (other != ext) ::unlink(picture_path(*dir, key, other).c_str());
  }
  const std::string meta = signature_meta_json({std::string(name), added_at});
  return replace_file(*dir / (std::string(key) + ".json"), byte_span(meta));
}

core::Status delete_signature_file(const ServiceFolders& folders, std::string_view key) {
  auto dir = checked_key_dir(folders, key);
  if (!dir) return fail(dir.error());
  // Files that are absent do not matter, so deleting an unknown key succeeds. Pictures go before
  // the record, and a record left without a picture is not listed.
  for (std::string_view ext : kPictureExtensions) ::unlink(picture_path(*dir, key, ext).c_str());
  ::unlink((*dir / (std::string(key) + ".json")).c_str());
  return {};
}

}  // namespace quorvan::host
