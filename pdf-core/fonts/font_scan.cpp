/*
 * Builds the list of installed fonts, one entry per family. collect_system_fonts passes each root
 * folder to scan_system_fonts, which recurses into subfolders and hands files with a font
 * extension to read_font_entry; that reads only the table directory, the naming table and the
 * cmap. One FolderSet is shared by all roots of a scan. The order in which folders list their
 * files does not matter for which face is kept, because sort_font_entries orders the entries
 * before it drops the repeated families. A folder or file that cannot be read is skipped without
 * an error.
 */
#include "pdf-core/fonts/font_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "pdf-core/fonts/font_file.h"
#include "base/text/unicode.h"

namespace quorvan::core {

namespace {

// Owns a descriptor, so every early return in read_font_entry closes it; copying is barred because
// two owners would close it twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Owns an open folder stream in the same way. The recursion keeps one open per level, at most four
// at a time with a depth of 3.
class Dir {
 public:
  explicit Dir(DIR* d) : d_(d) {}
  ~Dir() {
    if (d_) ::closedir(d_);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  DIR* get() const { return d_; }

 private:
  DIR* d_;
};

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 as a plain
  // int would reach the sign bit.
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// "fonts/a.ttf//" gives "a.ttf"; "/" and ".." give an empty name.
std::string_view file_name_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  return name;
}

// The text after the last "."; none for a name without one, ".name" and "..".
std::optional<std::string_view> extension_of(std::string_view name) {
  // The last dot of ".." is at index 1, so the test for a leading dot below would let it through.
  if (name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Only the last extension goes: "a.b.ttf" gives "a.b", while ".ttf" stays whole.
std::string_view stem_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Folds A to Z only, whatever the locale; other bytes must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_font_file_name(std::string_view name) {
  const auto ext = extension_of(name);
  if (!ext || !base::is_valid_utf8(*ext)) return false;
  return ascii_iequal(*ext, "ttf") || ascii_iequal(*ext, "otf") || ascii_iequal(*ext, "ttc");
}

// The reason of a failed read is dropped, as the callers merely skip the font or its cmap.
std::optional<std::vector<std::uint8_t>> piece(int fd, std::uint64_t offset, std::uint64_t n) {
  auto r = read_at(fd, offset, n);
  if (!r) return std::nullopt;
  return std::move(*r);
}

// The first table record tagged `tag`, as (offset, length).
std::optional<std::pair<std::uint64_t, std::uint64_t>> table_record(std::span<const std::uint8_t> records,
                                                                    const char* tag) {
  for (std::size_t at = 0; at + 16 <= records.size(); at += 16) {
    if (std::memcmp(records.data() + at, tag, 4) == 0) return std::pair{u32(records, at + 8), u32(records, at + 12)};
  }
  return std::nullopt;
}

// Empty parts vanish: "/a//b/" gives "a" and "b" with rooted set. The views point into p, which
// must outlive them.
std::vector<std::string_view> components(std::string_view p, bool& rooted) {
  rooted = !p.empty() && p.front() == '/';
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < p.size()) {
    const std::size_t j = std::min(p.find('/', i), p.size());
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

// The folders need not exist; scan_system_fonts returns quietly from one it cannot open.
std::vector<std::string> system_font_dirs(const EnvLookup& env) {
  std::vector<std::string> dirs = {"/usr/share/fonts", "/usr/local/share/fonts"};
  const auto home = env("HOME");
  const bool has_home = home && !home->empty();
  const auto data = env("XDG_DATA_HOME");
  if (data && !data->empty() && data->front() == '/') {
    dirs.push_back(join(*data, "fonts"));
  } else if (has_home) {
    dirs.push_back(join(*home, ".local/share/fonts"));
  }
  if (has_home) dirs.push_back(join(*home, ".fonts"));
  return dirs;
}

std::vector<std::string> system_font_dirs() {
  return system_font_dirs([](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    // Copied at once, because a later change to the environment may invalidate the pointer from
    // getenv.
    return std::string(v);
  });
}

std::optional<FontEntry> read_font_entry(const std::string& path) {
  // Non-blocking, so a FIFO planted under a font name cannot stall the scan; it is refused below.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

  auto head = piece(fd.get(), 0, 12);
  if (!head) return std::nullopt;
  std::uint64_t face = 0;
  // In a collection the directory does not start at byte 0: bytes 12 to 15 hold the offset of the
  // first face, and the 12-byte head is read again from there.
  if (std::memcmp(head->data(), "ttcf", 4) == 0) {
    const auto first = piece(fd.get(), 12, 4);
    if (!first) return std::nullopt;
    face = u32(*first, 0);
    head = piece(fd.get(), face, 12);
    if (!head) return std::nullopt;
  }
  const std::uint16_t tables = u16(*head, 4);
  // Keeps the next read small: at most 512 * 16 = 8192 bytes.
  if (tables < 1 || tables > 512) return std::nullopt;
  const auto records = piece(fd.get(), face + 12, std::uint64_t{tables} * 16);
  if (!records) return std::nullopt;

  const auto name_rec = table_record(*records, "name");
  if (!name_rec) return std::nullopt;
  // Table offsets count from the start of the file, not from the face, so face is not added. If
  // the limit cuts off a name that is needed, font_family_name gives none and the font is skipped.
  const auto name_table = piece(fd.get(), name_rec->first, std::min(name_rec->second, kNameTableReadLimit));
  if (!name_table) return std::nullopt;
  auto family = font_family_name(*name_table);
  if (!family) return std::nullopt;

  // Unlike the name, the cmap is optional: when it is absent or unreadable the font is still
  // listed, with cyrillic false.
  bool cyrillic = false;
  if (const auto cmap_rec = table_record(*records, "cmap")) {
    if (const auto cmap = piece(fd.get(), cmap_rec->first, std::min(cmap_rec->second, kCmapTableReadLimit))) {
      cyrillic = font_has_cyrillic(*cmap);
    }
  }
  FontEntry e;
  // Must run before the family is moved into e.name on the next line.
  e.style = style_from_file_name(path, *family);
  e.name = std::move(*family);
  e.path = path;
  e.cyrillic = cyrillic;
  return e;
}

void scan_system_fonts(const std::string& folder, std::uint8_t level, std::vector<FontEntry>& out, FolderSet& visited) {
  if (level > kFontFolderDepth) return;
  Dir dir(::opendir(folder.c_str()));
  if (!dir.get()) return;
  struct stat st {};
  if (::fstat(::dirfd(dir.get()), &st) != 0) return;
  // Identity comes from the opened folder itself, not its path, so a link that leads back to a
  // parent stops here.
  if (!visited.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}).second) {
    return;
  }
  while (const dirent* ent = ::readdir(dir.get())) {
    const std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = join(folder, name);
    struct stat kind {};
    // stat follows links, so a linked folder is entered too. If it fails, the name goes on to the
    // file test, and read_font_entry refuses what it cannot open.
    if (::stat(full.c_str(), &kind) == 0 && S_ISDIR(kind.st_mode)) {
      scan_system_fonts(full, static_cast<std::uint8_t>(level + 1), out, visited);
      continue;
    }
    if (!is_font_file_name(name)) continue;
    if (auto e = read_font_entry(full)) out.push_back(std::move(*e));
  }
}

std::vector<FontEntry> collect_system_fonts(const std::vector<std::string>& dirs) {
  std::vector<FontEntry> out;
  FolderSet visited;
  for (const auto& d : dirs) scan_system_fonts(d, 0, out, visited);
  sort_font_entries(out);
  return out;
}

std::vector<FontEntry> collect_system_fonts() { return collect_system_fonts(system_font_dirs()); }

std::optional<std::string> style_from_file_name(std::string_view path, std::string_view family) {
  const std::string_view name = file_name_of(path);
  if (name.empty()) return std::nullopt;
  std::string_view rest = stem_of(name);
  if (!base::is_valid_utf8(rest)) return std::nullopt;
  // File names here usually drop the blanks of the family ("DejaVuSans-Bold" for "DejaVu Sans"),
  // so the family is also matched without them; otherwise every face of such a family would carry
  // a style and the plain face would lose to the bold one.
  std::string compact;
  for (char c : family) {
    if (c != ' ') compact += c;
  }
  // "DejaVuSans-Bold" with family "DejaVu Sans" loses "DejaVuSans" and leaves "-Bold", then "Bold"
  // below. The emptiness tests are needed to end the loop: every string starts with an empty one.
  for (;;) {
    if (!family.empty() && rest.starts_with(family)) {
      rest.remove_prefix(family.size());
    } else if (!compact.empty() && rest.starts_with(compact)) {
      rest.remove_prefix(compact.size());
    } else {
      break;
    }
  }
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '-' || rest.front() == '_')) {
    rest.remove_prefix(1);
  }
  rest = base::trim_white_space(rest);
  // "Regular" counts as no style, so such a file ranks as the plain face in sort_font_entries.
  if (rest.empty() || ascii_iequal(rest, "regular")) return std::nullopt;
  return std::string(rest);
}

bool path_less(std::string_view a, std::string_view b) {
  bool ra = false;
  bool rb = false;
  const auto ca = components(a, ra);
  const auto cb = components(b, rb);
  // A root sorts before any named component.
  if (ra != rb) return ra;
  // Differs from comparing whole strings: "/a/b" comes before "/a-b" here because "a" is a prefix
  // of "a-b", though the byte "-" is lower than "/".
  return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

void sort_font_entries(std::vector<FontEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const FontEntry& x, const FontEntry& y) {
    if (x.name != y.name) return x.name < y.name;
    if (x.style.has_value() != y.style.has_value()) return !x.style.has_value();
    return path_less(x.path, y.path);
  });
  // unique drops only neighbours, so it relies on the sort by name above; what stays is the plain
  // face if there is one, else the lowest path.
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const FontEntry& x, const FontEntry& y) { return x.name == y.name; }),
                entries.end());
}

}  // namespace quorvan::core
