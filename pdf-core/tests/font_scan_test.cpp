/*
 * Checks how font files are found, read and thinned to one entry per family. The naming, sorting
 * and folder rules are tested on plain values; reading is tested on small font files put together
 * in memory and written to a temporary folder that goes away with the test. Reading one file gives
 * a FontEntry or nothing, a walk gathers entries from a tree, and collecting over several roots
 * gives a sorted list without repeated names. Two tests use the installed DejaVu fonts and are
 * skipped where those are absent.
 */
#include "pdf-core/fonts/font_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "pdf-core/tests/font_builder.h"

namespace quorvan::core {
namespace {

using namespace testfont;
namespace fs = std::filesystem;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Owns one new folder, removed with the object, so keep it in place and do not copy it. Names
// passed in are relative to that folder.
class TempTree {
 public:
  TempTree() {
    // mkdtemp overwrites the six X in this buffer and returns a pointer into it, so the string
    // must be writable and root_ must take its copy before tmpl goes.
    std::string tmpl = (fs::temp_directory_path() / "quorvan-fonts-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
  }
  ~TempTree() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do. It removes symbolic links themselves and does not follow them, so looping trees can be
    // cleared.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const std::string& root() const { return root_; }
  std::string path(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  void file(std::string_view rel, const Bytes& bytes) const {
    const fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // when the caller reads it.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void folder(std::string_view rel) const { fs::create_directories(path(rel)); }
  // The target is stored as given: a relative one such as ".." counts from the folder that holds
  // the link, not from the working directory.
  void link(std::string_view rel, const std::string& target) const {
    fs::create_directories(fs::path(path(rel)).parent_path());
    fs::create_directory_symlink(target, path(rel));
  }

 private:
  std::string root_;
};

// Keeps order and repeats, so that callers can check both.
std::vector<std::string> names_of(const std::vector<FontEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.name);
  return out;
}

// Returns the first match as a pointer into v, or null; it holds only while the vector lives
// unchanged.
const FontEntry* find(const std::vector<FontEntry>& v, std::string_view name) {
  for (const auto& e : v) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

TEST(FontScan, StyleFromFileName) {
  using S = std::optional<std::string>;
  // An empty want means a plain face. The family is cut from the stem with its case respected,
  // also with its blanks taken out: "DejaVu Sans" leaves "Condensed" of DejaVuSansCondensed, while
  // "Arial" leaves arialbd whole. Blanks, dashes and underscores around the rest go, and "Regular"
  // in either case counts as no style.
  struct Case {
    const char* path;
    const char* family;
    S want;
  } cases[] = {
      {"/f/Roboto-Bold.ttf", "Roboto", "Bold"},
      {"/f/Roboto-Regular.ttf", "Roboto", std::nullopt},
      {"/f/Roboto.ttf", "Roboto", std::nullopt},
      {"/f/Roboto_ Light .ttf", "Roboto", "Light"},
      {"/f/arialbd.ttf", "Arial", "arialbd"},
      {"/f/RobotoRoboto-Italic.ttf", "Roboto", "Italic"},
      {"/f/Roboto -_ Thin Italic.otf", "Roboto", "Thin Italic"},
      {"/f/Mono-REGULAR.ttf", "Mono", std::nullopt},
      {"/f/Mono-Book\u00A0.ttf", "Mono", "Book"},
      {"/f/Font.Bold.ttf", "Font", ".Bold"},
      {"/f/.hidden.ttf", "x", ".hidden"},
      {"/f/Sans Bold", "Sans", "Bold"},
      {"/f/DejaVuSans-Bold.ttf", "DejaVu Sans", "Bold"},
      {"/f/DejaVuSans.ttf", "DejaVu Sans", std::nullopt},
      {"/f/LiberationSans-Regular.ttf", "Liberation Sans", std::nullopt},
      {"/f/DejaVuSansCondensed.ttf", "DejaVu Sans", "Condensed"},
      {"/f/Dejavusans-Bold.ttf", "DejaVu Sans", "Dejavusans-Bold"},
      {"/f/\xFF\xFE.ttf", "x", std::nullopt},
      {"/f/..", "x", std::nullopt},
  };
  // None of these files exists; the answer comes from the text of the path alone.
  for (const auto& c : cases) EXPECT_EQ(style_from_file_name(c.path, c.family), c.want) << c.path;
}

// Which entry of a family survives: one without a style wins, even from a later path, as
// /z/Roboto.ttf does over /a/Roboto-Bold.ttf. Where all have a style the lowest path wins, not the
// lowest style: Noto keeps Light although Bold sorts first as a word.
TEST(FontScan, SortKeepsOneEntryPerFamily) {
  const auto e = [](std::string name, std::optional<std::string> style, std::string path) {
    return FontEntry{std::move(name), std::move(style), std::move(path), false};
  };
  std::vector<FontEntry> list = {
      e("Roboto", "Bold", "/a/Roboto-Bold.ttf"),     e("arial", std::nullopt, "/a/arial.ttf"),
      e("Roboto", std::nullopt, "/z/Roboto.ttf"),    e("Noto", "Bold", "/f/z/Noto-Bold.ttf"),
      e("Noto", "Italic", "/f/a-b/Noto-Italic.ttf"), e("Noto", "Light", "/f/a/b/Noto-Light.ttf"),
      e("Zed", std::nullopt, "/a/Zed.ttf"),
  };
  // Sorts and drops in place: seven entries go in, four stay.
  sort_font_entries(list);
  // Byte order puts every upper-case initial first; "/f/a/b" sorts before "/f/a-b" by component.
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"Noto", "Roboto", "Zed", "arial"}));
  EXPECT_EQ(list[0].path, "/f/a/b/Noto-Light.ttf");
  EXPECT_EQ(list[1].path, "/z/Roboto.ttf");

  // As plain text "-" (0x2D) comes before "/" (0x2F) and the order would be reversed; by
  // component, "a" is shorter than "a-b" and comes first.
  EXPECT_TRUE(path_less("/f/a/b", "/f/a-b"));
  EXPECT_FALSE(path_less("/f/a-b", "/f/a/b"));
  EXPECT_TRUE(path_less("/f/a", "/f/a/b"));
  EXPECT_TRUE(path_less("/z", "a"));
  // A doubled slash makes no difference. Neither path is less than the other, so a sort sees them
  // as equal.
  EXPECT_FALSE(path_less("/f//a", "/f/a"));
  EXPECT_FALSE(path_less("/f/a", "/f//a"));
}

TEST(FontScan, SystemFontDirsFromEnvironment) {
  using Env = std::map<std::string, std::string>;
  // Order matters in want: the shared folders come first, then the user's. An empty HOME counts as
  // missing, but an absolute XDG_DATA_HOME still adds its folder without it.
  struct Case {
    const char* label;
    Env env;
    std::vector<std::string> want;
  } cases[] = {
      {"home only",
       {{"HOME", "/home/u"}},
       {"/usr/share/fonts", "/usr/local/share/fonts", "/home/u/.local/share/fonts", "/home/u/.fonts"}},
      {"data home set",
       {{"HOME", "/home/u/"}, {"XDG_DATA_HOME", "/data"}},
       {"/usr/share/fonts", "/usr/local/share/fonts", "/data/fonts", "/home/u/.fonts"}},
      {"relative data home ignored",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}},
       {"/usr/share/fonts", "/usr/local/share/fonts", "/home/u/.local/share/fonts", "/home/u/.fonts"}},
      {"no home", {}, {"/usr/share/fonts", "/usr/local/share/fonts"}},
      {"empty home, data home set",
       {{"HOME", ""}, {"XDG_DATA_HOME", "/d"}},
       {"/usr/share/fonts", "/usr/local/share/fonts", "/d/fonts"}},
  };
  for (const auto& c : cases) {
    // The lookup is passed in, so the test leaves the real environment alone. It keeps "not set"
    // (no value) apart from "set but empty".
    const auto dirs = system_font_dirs([&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(dirs, c.want) << c.label;
  }
}

TEST(FontScan, ReadsDejaVuSans) {
  if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const auto e = read_font_entry(kDejaVuSans);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "DejaVu Sans");
  // The family has a blank and the file name has none; they still match, so no style is left over.
  EXPECT_EQ(e->style, std::nullopt);
  EXPECT_EQ(e->path, kDejaVuSans);
  EXPECT_TRUE(e->cyrillic);
}

TEST(FontScan, DejaVuFolderListsThePlainFaces) {
  const std::string folder = fs::path(kDejaVuSans).parent_path();
  if (!fs::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const auto fonts = collect_system_fonts({folder});
  const auto names = names_of(fonts);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Looking at neighbours is enough to rule out repeats because the list is sorted.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // The first pair fixes the element type; the bare braces after it are converted to that type.
  for (const auto& [family, file] : {std::pair{"DejaVu Sans", "DejaVuSans.ttf"},
                                     {"DejaVu Serif", "DejaVuSerif.ttf"},
                                     {"DejaVu Sans Mono", "DejaVuSansMono.ttf"}}) {
    const FontEntry* e = find(fonts, family);
    if (!e) continue;  // fonts-dejavu-core alone has no serif; fonts-dejavu-extra adds faces
    EXPECT_EQ(e->path, folder + "/" + file) << family;
    EXPECT_EQ(e->style, std::nullopt) << family;
    EXPECT_TRUE(e->cyrillic) << family;
  }
  // The loop passes over missing families, so this makes sure that at least one was really
  // checked.
  ASSERT_TRUE(find(fonts, "DejaVu Sans"));
}

TEST(FontScan, ReadFontEntryOfCraftedFiles) {
  TempTree t;
  const Bytes cmap_cyr = cmap({format4_ranges(kLatinCyrillic)});
  Bytes ttc_past_end = ttc({{"name", family(u"C")}});
  // Byte 12 of a collection holds the offset of its first font, here moved far past the end.
  set32(ttc_past_end, 12, 0x7FFFFFF0);
  Bytes zero_tables = font(u"Z", kLatin);
  // Bytes 4 and 5 are the big-endian count of tables.
  zero_tables[4] = 0, zero_tables[5] = 0;
  Bytes too_many = font(u"M", kLatin);
  too_many[4] = 0x02, too_many[5] = 0x01;  // 513
  Bytes huge_name = sfnt({{"name", family(u"H")}});
  // The table records start at byte 12, and the length field lies 12 bytes into a record.
  set32(huge_name, 12 + 12, 0xFFFFFFFF);  // longer than the file; the read is cut to 1 MiB and fails
  Bytes huge_cmap = sfnt({{"name", family(u"Big Map")}, {"cmap", cmap_cyr}});
  // One record of 16 bytes further on: the length of the second table, the character map.
  set32(huge_cmap, 12 + 16 + 12, 0xFFFFFFFF);
  // No name means that the file is refused, and cyrillic is then not compared. A missing or broken
  // character map costs just the Cyrillic flag; a missing or broken name costs the whole entry.
  struct Case {
    const char* file;
    Bytes bytes;
    std::optional<std::string> name;
    bool cyrillic;
  } cases[] = {
      {"Both-Bold.ttf", sfnt({{"cmap", cmap_cyr}, {"name", family(u"Both")}}), "Both", true},
      {"NoMap.ttf", sfnt({{"name", family(u"No Map")}}), "No Map", false},
      {"BadMap.ttf", sfnt({{"name", family(u"Bad Map")}, {"cmap", {0, 0}}}), "Bad Map", false},
      {"NoName.ttf", sfnt({{"cmap", cmap_cyr}}), std::nullopt, false},
      {"Coll.ttc", ttc({{"cmap", cmap_cyr}, {"name", family(u"Coll")}}), "Coll", true},
      {"PastEnd.ttc", ttc_past_end, std::nullopt, false},
      {"ShortColl.ttc", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1}, std::nullopt, false},
      {"Zero.ttf", zero_tables, std::nullopt, false},
      {"TooMany.ttf", too_many, std::nullopt, false},
      {"HugeName.ttf", huge_name, std::nullopt, false},
      {"HugeMap.ttf", huge_cmap, "Big Map", false},
      {"Short.ttf", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}, std::nullopt, false},
      {"Text.ttf", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', '!', '!'}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    t.file(c.file, c.bytes);
    const auto e = read_font_entry(t.path(c.file));
    EXPECT_EQ(e ? std::optional(e->name) : std::nullopt, c.name) << c.file;
    if (e) {
      EXPECT_EQ(e->cyrillic, c.cyrillic) << c.file;
    }
  }
  // Needs the file that the loop above wrote.
  EXPECT_EQ(read_font_entry(t.path("Both-Bold.ttf"))->style, "Bold");

  // Not regular files: a FIFO must not block the reader, a folder is refused.
  ASSERT_EQ(::mkfifo(t.path("Pipe.ttf").c_str(), 0600), 0);
  EXPECT_FALSE(read_font_entry(t.path("Pipe.ttf")));
  t.folder("Dir.ttf");
  EXPECT_FALSE(read_font_entry(t.path("Dir.ttf")));
  EXPECT_FALSE(read_font_entry(t.path("Absent.ttf")));
}

TEST(FontScan, WalksATreeWithLinksLoopsAndDepth) {
  TempTree t;
  TempTree outside;
  t.file("ARIAL.TTF", font(u"Arial", kLatin));
  t.file("arialbd.ttf", font(u"Arial", kLatin));
  t.file(".ttf", font(u"Hidden", kLatin));
  t.file("x.woff", font(u"Woff", kLatin));
  t.file("noext", font(u"No Ext", kLatin));
  t.file("a.OtF", font(u"Otf Font", kLatinCyrillic));
  t.file("coll.ttc", ttc({{"cmap", cmap({format4_ranges(kLatin)})}, {"name", family(u"Collected")}}));
  t.file("garbage.ttf", Bytes(100, 'x'));
  ASSERT_EQ(::mkfifo(t.path("pipe.ttf").c_str(), 0600), 0);
  // The root is level 0, so deep3 lies at level 3, the last one read, and deep4 one too far down.
  t.file("l1/l2/l3/deep3.ttf", font(u"Level Three", kLatin));
  t.file("l1/l2/l3/l4/deep4.ttf", font(u"Level Four", kLatin));
  // A folder whose name looks like a font file is still walked as a folder.
  t.file("dir.ttf/Inner.ttf", font(u"Inner", kLatin));
  t.link("l1/loop", "..");
  t.link("l1/l2/root", t.root());
  t.link("l1/l2/l3/again", t.path("l1"));
  outside.file("Outside.ttf", font(u"Outside", kLatinCyrillic));
  t.link("linked", outside.root());

  std::vector<FontEntry> raw;
  FolderSet visited;
  // The walk starts at level 0 with an empty set of visited folders. Without that set l1/loop
  // would lead back to the root at level 2 and its files would be read again.
  scan_system_fonts(t.root(), 0, raw, visited);
  // The loops are cut at the first return: every file is read once.
  EXPECT_EQ(std::count_if(raw.begin(), raw.end(), [](const FontEntry& e) { return e.name == "Arial"; }), 2);
  // Two Arial files, Otf Font, Collected, Level Three, Inner and Outside.
  EXPECT_EQ(raw.size(), 7u);

  const auto fonts = collect_system_fonts({t.root()});
  EXPECT_EQ(names_of(fonts),
            (std::vector<std::string>{"Arial", "Collected", "Inner", "Level Three", "Otf Font", "Outside"}));
  ASSERT_TRUE(find(fonts, "Arial"));
  // Neither stem contains "Arial" in that case, so both files have a style and the path decides:
  // "A" sorts before "a".
  EXPECT_EQ(find(fonts, "Arial")->path, t.path("ARIAL.TTF"));
  EXPECT_EQ(find(fonts, "Arial")->style, "ARIAL");  // case counts; the path decides between the two
  EXPECT_TRUE(find(fonts, "Otf Font")->cyrillic);
  EXPECT_FALSE(find(fonts, "Collected")->cyrillic);
  // The path runs through the link and not to the folder it points to.
  EXPECT_EQ(find(fonts, "Outside")->path, t.path("linked/Outside.ttf"));
  EXPECT_EQ(find(fonts, "Level Three")->path, t.path("l1/l2/l3/deep3.ttf"));
}

TEST(FontScan, DepthLimitOnAChainOfFolders) {
  TempTree t;
  std::string rel;
  for (int level = 0; level <= 6; ++level) {
    // rel grows after the file is written, so file n lies n folders down: level 2 is d/d/f2.ttf.
    // One character holds the level, which therefore must stay below 10.
    t.file(rel + "f" + std::to_string(level) + ".ttf", font(u"Level " + std::u16string(1, u'0' + level), kLatin));
    rel += "d/";
  }
  EXPECT_EQ(names_of(collect_system_fonts({t.root()})),
            (std::vector<std::string>{"Level 0", "Level 1", "Level 2", "Level 3"}));
}

TEST(FontScan, SeveralRootsOneFamily) {
  TempTree a;
  TempTree b;
  a.file("Fam-Bold.ttf", font(u"Fam", kLatin));
  a.file("Solo-Italic.ttf", font(u"Solo", kLatin));
  b.file("Fam.ttf", font(u"Fam", kLatin));
  // The first root comes twice, the second time with a slash at its end, and the last one does not
  // exist; neither adds an entry or makes the call fail.
  const auto fonts = collect_system_fonts({a.root(), b.root(), a.root() + "/", "/nonexistent/quorvan"});
  ASSERT_EQ(fonts.size(), 2u);
  // Fam.ttf wins by having no style, so the random folder names cannot change the result.
  EXPECT_EQ(fonts[0].path, b.path("Fam.ttf"));
  EXPECT_EQ(fonts[1].style, "Italic");
}

// An entry without a style leaves the key out instead of writing null, and Cyrillic names stay as
// UTF-8 text without escapes.
TEST(FontScan, JsonForm) {
  EXPECT_EQ(json::to_text(FontEntry{"Roboto", "Bold", "/f/Roboto-Bold.ttf", true}),
            R"({"name":"Roboto","style":"Bold","path":"/f/Roboto-Bold.ttf","cyrillic":true})");
  EXPECT_EQ(json::to_text(std::vector<FontEntry>{{"Шрифт", std::nullopt, "/f/a.ttf", false}}),
            R"([{"name":"Шрифт","path":"/f/a.ttf","cyrillic":false}])");
}

}  // namespace
}  // namespace quorvan::core
