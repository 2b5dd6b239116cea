#pragma once
// The signatures the user keeps between runs: a folder of <key>.<type> (the picture as the page sent
// it, named by the type its first bytes show) and <key>.json ({"name","addedAt"}). No state in memory; every call reads
// or writes the folder. Runs on the command thread and takes no lock.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/host/service_folders.h"
#include "base/json/json_write.h"
#include "pdf-core/core_error.h"

namespace quorvan::host {

inline constexpr const char* kBadSignatureKeyText = "недопустимый ключ подписи";
inline constexpr const char* kNoAppDataDirText = "не найден каталог данных приложения: {}";

struct SignatureMeta {
  std::string name;
  std::uint64_t added_at = 0;
};

struct SavedSignature {
  std::string key;
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::uint64_t added_at = 0;
};

// 1 to 64 characters, each an ASCII letter, a digit, "_" or "-".
bool signature_key_valid(std::string_view key);

// The metadata file's text: compact {"name":…,"addedAt":…}.
std::string signature_meta_json(const SignatureMeta& meta);
// The lenient reading: an object with `name` and `addedAt` exactly once each (other keys ignored),
// or the array [name, addedAt]; nothing but white space after it. None when it does not parse.
std::optional<SignatureMeta> parse_signature_meta(std::string_view text);

// The picture file's extension for these bytes: ".png", ".jpg", ".gif", ".bmp", ".tif" or ".webp"
// by the first bytes, ".png" when none of them (the pad's pictures are PNG).
std::string_view signature_picture_extension(std::span<const std::uint8_t> bytes);

// The roaming folder joined with "signatures", created with its parents.
core::Result<std::filesystem::path> signatures_dir(const ServiceFolders& folders);

// list_saved_signatures: every complete entry, newest first (stable for equal times).
core::Result<std::vector<SavedSignature>> list_saved_signatures(const ServiceFolders& folders);

// save_signature_file: the picture, then the metadata, each written under a temporary name and moved
// over the old file; a picture of the key under another type goes. A failed metadata write leaves
// the new picture, invisible to the list.
core::Status save_signature_file(const ServiceFolders& folders, std::string_view key, std::string_view name,
                                 std::span<const std::uint8_t> bytes, std::uint64_t added_at);

// delete_signature_file: removes the metadata and the picture of every type, ignoring every failure of the removal
// itself.
core::Status delete_signature_file(const ServiceFolders& folders, std::string_view key);

}  // namespace quorvan::host

namespace quorvan::json {

template <>
struct Fields<host::SignatureMeta> {
  static constexpr auto list =
      std::make_tuple(field("name", &host::SignatureMeta::name), field("addedAt", &host::SignatureMeta::added_at));
};

template <>
struct Fields<host::SavedSignature> {
  static constexpr auto list =
      std::make_tuple(field("key", &host::SavedSignature::key), field("name", &host::SavedSignature::name),
                      field("bytes", &host::SavedSignature::bytes), field("addedAt", &host::SavedSignature::added_at));
};

}  // namespace quorvan::json
