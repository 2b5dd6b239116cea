#pragma once
// The installed-font scan: walks font folders, reads each TrueType/OpenType file's family name and
// Cyrillic coverage, and answers one entry per family. Never fails, keeps nothing between calls,
// takes no lock and calls no PDFium function.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json/json_write.h"

namespace quorvan::core {

struct FontEntry {
  std::string name;                  // family name from the naming table (UTF-8)
  std::optional<std::string> style;  // from the file name; absent for the family's plain face
  std::string path;                  // folder joined with the file name, bytes as listed
  bool cyrillic = false;
};

// Folder levels scanned below a font folder (the folder itself is level 0).
inline constexpr std::uint8_t kFontFolderDepth = 3;
inline constexpr std::uint64_t kNameTableReadLimit = 1 << 20;
inline constexpr std::uint64_t kCmapTableReadLimit = 4 << 20;

// Folders already listed in one scan, by device and inode: a folder reached again through a link
// (a loop, or two roots naming one folder) is not listed twice.
using FolderSet = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// Reads one environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The font folders of this system, in scan order: /usr/share/fonts, /usr/local/share/fonts,
// $XDG_DATA_HOME/fonts (an unset, empty or relative value means ~/.local/share/fonts), ~/.fonts.
// The folders under the home folder are left out when HOME is unset or empty.
std::vector<std::string> system_font_dirs(const EnvLookup& env);
std::vector<std::string> system_font_dirs();  // from the process environment

// The fonts of `dirs` (or of system_font_dirs()), sorted and one per family name.
std::vector<FontEntry> collect_system_fonts(const std::vector<std::string>& dirs);
std::vector<FontEntry> collect_system_fonts();

// Appends the fonts of `folder` and, depth first, of its subfolders (links followed) while the level
// stays within kFontFolderDepth. Folders already in `visited` are skipped; listed ones are added.
void scan_system_fonts(const std::string& folder, std::uint8_t level, std::vector<FontEntry>& out, FolderSet& visited);

// One font file read in a few positioned pieces; none when it is not a regular file, is too short,
// has 0 or more than 512 tables, or has no naming table with a family name. The extension is not
// checked here.
std::optional<FontEntry> read_font_entry(const std::string& path);

// The style text left of the file stem once the family name (or the family name without its blanks)
// is taken off its start, as often as it repeats there; case counts.
std::optional<std::string> style_from_file_name(std::string_view path, std::string_view family);

// Paths compared component by component, each component as bytes.
bool path_less(std::string_view a, std::string_view b);

// Sorts by family name (bytes), then entries without a style first, then by path, and keeps the
// first entry of each family name.
void sort_font_entries(std::vector<FontEntry>& entries);

}  // namespace quorvan::core

namespace quorvan::json {

template <>
struct Fields<core::FontEntry> {
  static constexpr auto list =
      std::make_tuple(field("name", &core::FontEntry::name), field("style", &core::FontEntry::style, Empty::Omit),
                      field("path", &core::FontEntry::path), field("cyrillic", &core::FontEntry::cyrillic));
};

}  // namespace quorvan::json
