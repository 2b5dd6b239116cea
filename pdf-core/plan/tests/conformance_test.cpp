// Every kind of save over every file the project carries, judged by readers that repair nothing: qpdf's check
// no worse than the source's, poppler's and mupdf's page counts, the pages the plan did not change drawn by both
// as the source's were, the catalog's entries and the source's protection kept. One table of cases; the faults
// still open stand in one table of expectations, each with its reason.
//
// The largest files, and a fixture the readers are slow over, run a few kinds here; QUORVAN_CONFORMANCE_FULL=1
// runs every kind over them. Of the fixtures made for faults, one the other readers misread is read by them as
// its twin that PDFium's reading matches, and one mupdf takes minutes over is drawn from the source by poppler
// alone (the outputs by both); mupdf runs bounded in time, so that no file hangs the harness.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "pdf-core/plan/tests/plan_test_support.h"
#include "pdf-core/reading/objects.h"

namespace quorvan::plan::test {
namespace {

enum class Kind {
  Delete,
  Reorder,
  MergeTwo,
  MergeThree,
  PartialMerge,
  Rotate,
  Fill,
  Highlight,
  Underline,
  Strike,
  Note,
  Ink,
  Cover,
  NumberingCrop,
  Stamp,
  AddText,
  LiveEdit,
  DeleteHighlight,
  MergeParts,
};

constexpr std::string_view kind_name(Kind k) {
  constexpr std::string_view names[] = {
      "delete",    "reorder",          "merge2",     "merge3", "partial_merge", "rotate",         "fill",  "highlight",
      "underline", "strike",           "note",       "ink",    "cover",         "numbering_crop", "stamp", "add_text",
      "live_edit", "delete_highlight", "merge_parts"};
  return names[static_cast<int>(k)];
}

constexpr Kind kAllKinds[] = {Kind::Delete,       Kind::Reorder,         Kind::MergeTwo,  Kind::MergeThree,
                              Kind::PartialMerge, Kind::Rotate,          Kind::Fill,      Kind::Highlight,
                              Kind::Underline,    Kind::Strike,          Kind::Note,      Kind::Ink,
                              Kind::Cover,        Kind::NumberingCrop,   Kind::Stamp,     Kind::AddText,
                              Kind::LiveEdit,     Kind::DeleteHighlight, Kind::MergeParts};
// What the largest files run in `make test`.
constexpr Kind kLargeKinds[] = {Kind::Delete, Kind::Highlight, Kind::PartialMerge};
constexpr int kLargePages = 100;
// What a fixture the readers are slow over runs in `make test`: the byte copy, the byte merge and the update
// after its bytes, the roads that read its cross-reference sections themselves.
constexpr Kind kSlowFixtureKinds[] = {Kind::Delete, Kind::MergeTwo, Kind::Highlight, Kind::DeleteHighlight};

// A row of the corpus's manifest that the harness needs.
struct SourceFile {
  std::string name;
  fs::path path;
  std::optional<std::string> password;  // the user password, else the owner's when only that is set
  int pages = 0;                        // 0: as poppler counts them (none when no reader opens the file)
  // The same pages as the other readers read them, where they misread the file itself.
  std::optional<fs::path> read_as;
  // Why mupdf is not asked about the source, when it cannot answer in a test's time.
  std::string_view mupdf_skips_source;
  // Each kind a test of its own, as for the largest files: the readers take seconds over each output.
  bool test_per_kind = false;
};

// The fixtures made for the faults of the saves, with what the readers cannot tell of them.
struct Quirk {
  std::string_view name;
  int pages = 0;
  std::string_view read_as = {};
  std::string_view mupdf_skips_source = {};
  bool test_per_kind = false;
};
constexpr Quirk kQuirks[] = {
    {"gen1-pages.pdf"},
    {"gen2-pages.pdf"},
    {"objstm-self-length.pdf"},
    {"outline-compact.pdf"},
    {"far-xref-rows.pdf", 0, {}, "mupdf takes minutes over it: 60 updates under a /Size of 8388600", true},
    // The others read the last trailer only and find no /Encrypt; its first revision is what PDFium reads.
    {"encrypt-dropped-trailer.pdf", 3, "encrypt-kept-trailer.pdf"},
    {"inherited-boxes.pdf"},
    {"tagged-3p.pdf"},
    {"hidden-layer.pdf"},
    {"attached-file-3p.pdf"},
};

std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, by)) out.push_back(cell);
  return out;
}

std::vector<SourceFile> corpus_files() {
  std::vector<SourceFile> out;
  std::ifstream manifest(testkit::corpus("MANIFEST.tsv"));
  std::string line;
  std::getline(manifest, line);
  const auto head = split(line, '\t');
  const auto column = [&](std::string_view name) {
    for (std::size_t i = 0; i < head.size(); ++i)
      if (head[i].starts_with(name)) return i;
    return head.size();
  };
  const std::size_t file = column("file"), password = column("password"), pages = column("pages");
  while (std::getline(manifest, line)) {
    const auto cells = split(line, '\t');
    if (cells.size() <= std::max({file, password, pages})) continue;
    SourceFile f{cells[file], testkit::corpus(cells[file]), std::nullopt, std::atoi(cells[pages].c_str())};
    // "user=view; owner=master" or "user=(empty); owner=master"
    const std::string& p = cells[password];
    if (const auto u = p.find("user="); u != std::string::npos) {
      std::string user = p.substr(u + 5, p.find(';', u) - u - 5);
      if (user != "(empty)") f.password = user;
    }
    out.push_back(std::move(f));
  }
  const fs::path quirks = testkit::fixtures_dir() / "quirks";
  for (const Quirk& q : kQuirks) {
    SourceFile f{std::string(q.name), quirks / q.name, std::nullopt, q.pages};
    if (!q.read_as.empty()) f.read_as = quirks / q.read_as;
    f.mupdf_skips_source = q.mupdf_skips_source;
    f.test_per_kind = q.test_per_kind;
    out.push_back(std::move(f));
  }
  return out;
}

// One test: a file and the kinds it runs. The largest files run each kind as a test of its own, so that no one
// test holds several saves of them.
struct FileCase {
  SourceFile file;
  std::vector<Kind> kinds;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file.name; }

std::vector<FileCase> file_cases() {
  const bool full = std::getenv("QUORVAN_CONFORMANCE_FULL") != nullptr;
  std::vector<FileCase> out;
  for (SourceFile& f : corpus_files()) {
    const std::vector<Kind> all(std::begin(kAllKinds), std::end(kAllKinds));
    if (f.pages >= kLargePages) {
      for (Kind k : full ? all : std::vector<Kind>(std::begin(kLargeKinds), std::end(kLargeKinds)))
        out.push_back({f, {k}});
    } else if (f.test_per_kind) {
      for (Kind k : full ? all : std::vector<Kind>(std::begin(kSlowFixtureKinds), std::end(kSlowFixtureKinds)))
        out.push_back({f, {k}});
    } else {
      out.push_back({f, all});
    }
  }
  return out;
}

// Faults still open, by kind and file ("*" for any) and the words the fault's report holds: such a fault is
// reported with its reason and passes, any other fault of the same case fails.
struct Expectation {
  std::string_view kind;
  std::string_view file;
  std::string_view fault;
  std::string_view reason;
};
constexpr Expectation kExpected[] = {
    {"*", "bad-header-then-eof.pdf", "does not open", "no reader opens it"},
    {"*", "bad-truncated-half.pdf", "does not open", "no reader opens it whole"},
    {"live_edit", "annot-stamp.pdf", "unlike the source's", "a live edit regenerates the page's whole content"},
    {"live_edit", "font-type3-google-docs.pdf", "Type3", "refused: PDFium loses Type3 text when it rebuilds a page"},
};

// The reason a fault of `kind` over `file` is still expected, if it is.
const Expectation* expected_fault(Kind kind, const std::string& file, const std::string& fault) {
  for (const Expectation& e : kExpected)
    if ((e.kind == "*" || e.kind == kind_name(kind)) && (e.file == "*" || e.file == file) &&
        fault.find(e.fault) != std::string::npos)
      return &e;
  return nullptr;
}

// Independent readers' views of a file.
std::string password_arg(const char* flag, const std::optional<std::string>& password) {
  return password ? std::string(flag) + testkit::quote(*password) + " " : std::string();
}

// 0 clean, 1 warnings, 2 errors (qpdf --check's exit codes 0, 3 and 2).
int qpdf_check_level(const fs::path& pdf, const std::optional<std::string>& password) {
  const int rc = testkit::run_tool("qpdf " + password_arg("--password=", password) + "--check " + testkit::quote(pdf) +
                                   " >/dev/null 2>&1")
                     .exit_code;
  return rc == 0 ? 0 : rc == 3 ? 1 : 2;
}

int poppler_pages(const fs::path& pdf, const std::optional<std::string>& password) {
  const auto r = testkit::run_tool("pdfinfo " + password_arg("-upw ", password) + testkit::quote(pdf) + " 2>/dev/null");
  const auto at = r.out.find("\nPages:");
  return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + 7);
}

// mupdf bounded in time: a file it cannot finish reports a fault (no pages, no drawing), never a hang.
constexpr std::string_view kMutool = "timeout -k 10 150 mutool ";

int mupdf_pages(const fs::path& pdf, const std::optional<std::string>& password) {
  const auto r = testkit::run_tool(std::string(kMutool) + "pages " + password_arg("-p ", password) +
                                   testkit::quote(pdf) + " 2>/dev/null");
  int n = 0;
  for (std::size_t at = r.out.find("<page "); at != std::string::npos; at = r.out.find("<page ", at + 1)) ++n;
  return n;
}

// A page drawn small by each reader, as a grey picture (1-based page).
std::optional<Ppm> draw(bool poppler, const fs::path& pdf, int page, const std::optional<std::string>& password,
                        const fs::path& out) {
  const std::string n = std::to_string(page);
  if (poppler) {
    testkit::run_tool("pdftoppm -r 18 -gray -cropbox -singlefile " + password_arg("-upw ", password) + "-f " + n +
                      " -l " + n + " " + testkit::quote(pdf) + " " + testkit::quote(out) + " 2>/dev/null");
    return read_ppm(out.string() + ".pgm");
  }
  testkit::run_tool(std::string(kMutool) + "draw -q -r 18 -c gray " + password_arg("-p ", password) + "-o " +
                    testkit::quote(out.string() + ".pgm") + " " + testkit::quote(pdf) + " " + n + " 2>/dev/null");
  return read_ppm(out.string() + ".pgm");
}

// The share of pixels that differ by more than a little, outside `skip` (fractions of the page as shown, y from
// the bottom, widened by two pixels): 0 for the same drawing.
double drawn_difference(const Ppm& a, const Ppm& b, const std::optional<Area>& skip = std::nullopt) {
  if (a.width != b.width || a.height != b.height) return 1.0;
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  if (skip) {
    x0 = static_cast<int>(skip->x * a.width) - 2;
    x1 = static_cast<int>((skip->x + skip->width) * a.width) + 2;
    y0 = static_cast<int>((1 - skip->y - skip->height) * a.height) - 2;
    y1 = static_cast<int>((1 - skip->y) * a.height) + 2;
  }
  std::size_t differ = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (x >= x0 && x <= x1 && y >= y0 && y <= y1) continue;
      const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 3;
      if (std::abs(static_cast<unsigned char>(a.rgb[i]) - static_cast<unsigned char>(b.rgb[i])) > 48) ++differ;
    }
  }
  return static_cast<double>(differ) / (static_cast<double>(a.width) * a.height);
}

// The catalog entries the readers rely on that a save keeps, as qpdf shows the catalog.
constexpr std::string_view kCarried[] = {"/Outlines",     "/StructTreeRoot",    "/MarkInfo",   "/Lang",
                                         "/Metadata",     "/ViewerPreferences", "/PageLabels", "/PageMode",
                                         "/OCProperties", "/OutputIntents",     "/AcroForm"};

std::set<std::string> catalog_keys(const fs::path& pdf, const std::optional<std::string>& password) {
  const std::string pw = password_arg("--password=", password);
  const auto trailer =
      testkit::run_tool("qpdf " + pw + "--show-object=trailer " + testkit::quote(pdf) + " 2>/dev/null").out;
  const auto root = trailer.find("/Root ");
  std::set<std::string> out;
  if (root == std::string::npos) return out;
  const int id = std::atoi(trailer.c_str() + root + 6);
  const auto catalog = testkit::run_tool("qpdf " + pw + "--show-object=" + std::to_string(id) + " " +
                                         testkit::quote(pdf) + " 2>/dev/null")
                           .out;
  for (std::string_view key : kCarried) {
    // A key followed by a delimiter, not a longer name.
    for (auto at = catalog.find(key); at != std::string::npos; at = catalog.find(key, at + 1)) {
      const char next = at + key.size() < catalog.size() ? catalog[at + key.size()] : ' ';
      if (!std::isalnum(static_cast<unsigned char>(next))) {
        out.insert(std::string(key));
        break;
      }
    }
  }
  return out;
}

int attachments(const fs::path& pdf, const std::optional<std::string>& password) {
  const auto r = testkit::run_tool("qpdf " + password_arg("--password=", password) + "--list-attachments " +
                                   testkit::quote(pdf) + " 2>/dev/null");
  int n = 0;
  for (std::size_t at = r.out.find(" -> "); at != std::string::npos; at = r.out.find(" -> ", at + 1)) ++n;
  return n;
}

bool encrypted(const fs::path& pdf, const std::optional<std::string>& password) {
  const auto r = testkit::run_tool("qpdf " + password_arg("--password=", password) + "--show-encryption " +
                                   testkit::quote(pdf) + " 2>&1");
  return r.out.find("not encrypted") == std::string::npos;
}

// The first text field's full name, by qpdf.
std::optional<std::string> first_text_field(const fs::path& pdf, const std::optional<std::string>& password) {
  const auto r = testkit::run_tool("qpdf " + password_arg("--password=", password) + "--json --json-key=acroform " +
                                   testkit::quote(pdf) + " 2>/dev/null");
  const auto j = nlohmann::json::parse(r.out, nullptr, false);
  if (j.is_discarded() || !j.contains("acroform")) return std::nullopt;
  for (const auto& f : j["acroform"]["fields"])
    if (f.value("fieldtype", "") == "/Tx" && f.contains("fullname")) return f["fullname"].get<std::string>();
  return std::nullopt;
}

// The plan of a case over `doc` of `pages` pages (with `other`, a 4-page file, for the merges), and which output
// page shows which source page untouched: {output page, source (0 = the file, 1 = other), source page}.
struct Planned {
  EditPlan plan;
  std::vector<std::array<int, 3>> untouched;
  // Output page 1, source page 1, changed only inside this area (fractions of the page as shown).
  std::optional<Area> changed;
  int pages = 0;
  bool single_source = true;
};

std::optional<Planned> plan_case(Kind kind, std::uint32_t doc, int pages, std::uint32_t other,
                                 const std::optional<std::string>& field,
                                 const std::optional<core::ObjectInfo>& first_object, float page_width_pt,
                                 float page_height_pt) {
  Planned p;
  auto whole = [&](std::uint32_t id, int n) {
    for (int i = 0; i < n; ++i) p.plan.pages.push_back(page_of(id, static_cast<std::uint32_t>(i)));
  };
  const auto keep_all_but_first = [&] {
    for (int i = 1; i < pages; ++i) p.untouched.push_back({i, 0, i});
  };
  switch (kind) {
    case Kind::Delete:
      if (pages < 2) return std::nullopt;
      for (int i = 1; i < pages; ++i) p.plan.pages.push_back(page_of(doc, static_cast<std::uint32_t>(i)));
      p.untouched = {{0, 0, 1}, {pages - 2, 0, pages - 1}};
      break;
    case Kind::DeleteHighlight: {
      // The last page dropped and the first marked: the copy of the kept pages with an update after it.
      if (pages < 2) return std::nullopt;
      for (int i = 0; i + 1 < pages; ++i) p.plan.pages.push_back(page_of(doc, static_cast<std::uint32_t>(i)));
      Annotation a;
      a.kind = AnnotationKind::Highlight;
      a.x = 0.2f, a.y = 0.6f, a.width = 0.3f, a.height = 0.03f;
      a.color = {250, 220, 40};
      a.opacity = 0.45f;
      p.plan.annotations.push_back(a);
      p.changed = Area{a.x, a.y, a.width, a.height};
      if (pages > 2) p.untouched = {{pages - 2, 0, pages - 2}};
      break;
    }
    case Kind::MergeParts: {
      // Runs of pages that leave some out, one file taken twice: each run's copy of its pages, merged.
      const int from = pages > 1 ? 1 : 0;
      p.plan.pages = {page_of(other, 1), page_of(other, 2)};
      for (int i = from; i < pages; ++i) p.plan.pages.push_back(page_of(doc, static_cast<std::uint32_t>(i)));
      p.plan.pages.push_back(page_of(other, 0));
      const int last = static_cast<int>(p.plan.pages.size()) - 1;
      p.untouched = {{0, 1, 1}, {1, 1, 2}, {2, 0, from}, {last, 1, 0}};
      p.single_source = false;
      break;
    }
    case Kind::Reorder:
      if (pages < 2) return std::nullopt;
      p.plan.pages = {page_of(doc, 1), page_of(doc, 0)};
      for (int i = 2; i < pages; ++i) p.plan.pages.push_back(page_of(doc, static_cast<std::uint32_t>(i)));
      p.untouched = {{0, 0, 1}, {1, 0, 0}};
      break;
    case Kind::MergeTwo:
    case Kind::MergeThree:
      whole(doc, pages);
      whole(other, 4);
      p.untouched = {{0, 0, 0}, {pages, 1, 0}};
      if (kind == Kind::MergeThree) {
        whole(doc, pages);
        p.untouched.push_back({pages + 4 + pages - 1, 0, pages - 1});
      }
      p.single_source = false;
      break;
    case Kind::PartialMerge:
      p.plan.pages = {page_of(other, 1), page_of(doc, static_cast<std::uint32_t>(pages - 1)), page_of(other, 2)};
      p.untouched = {{0, 1, 1}, {1, 0, pages - 1}, {2, 1, 2}};
      p.single_source = false;
      break;
    case Kind::Rotate:
      whole(doc, pages);
      p.plan.pages[0].rotation_deg = 90;
      keep_all_but_first();
      break;
    case Kind::Fill:
      if (!field) return std::nullopt;
      whole(doc, pages);
      p.plan.fills.push_back({*field, "Проверка 42"});
      break;
    case Kind::Highlight:
    case Kind::Underline:
    case Kind::Strike:
    case Kind::Note: {
      whole(doc, pages);
      Annotation a;
      a.kind = kind == Kind::Highlight   ? AnnotationKind::Highlight
               : kind == Kind::Underline ? AnnotationKind::Underline
               : kind == Kind::Strike    ? AnnotationKind::Strikeout
                                         : AnnotationKind::Note;
      a.x = 0.2f, a.y = 0.6f, a.width = 0.3f, a.height = 0.03f;
      a.color = {250, 220, 40};
      a.opacity = 0.45f;
      if (kind == Kind::Note) a.contents = "Заметка";
      p.plan.annotations.push_back(a);
      // A note's icon stands at its corner, in its own size.
      p.changed = kind == Kind::Note ? Area{0.2f, 0.5f, 0.15f, 0.13f} : Area{a.x, a.y, a.width, a.height};
      keep_all_but_first();
      break;
    }
    case Kind::Ink: {
      whole(doc, pages);
      Ink ink;
      ink.strokes = {{{0.2f, 0.2f}, {0.3f, 0.25f}, {0.4f, 0.2f}, {0.3f, 0.3f}}};
      ink.color = {200, 30, 30};
      ink.width = 2;
      p.plan.inks.push_back(ink);
      p.changed = Area{0.19f, 0.19f, 0.22f, 0.12f};
      keep_all_but_first();
      break;
    }
    case Kind::Cover: {
      whole(doc, pages);
      Markup m;
      m.kind = MarkupKind::Cover;
      m.x = 0.0f, m.y = 0.0f, m.width = 0.02f, m.height = 0.02f;
      m.color = {0, 0, 0};
      m.opacity = 1;
      p.plan.markups.push_back(m);
      p.changed = Area{m.x, m.y, m.width, m.height};
      keep_all_but_first();
      break;
    }
    case Kind::NumberingCrop: {
      whole(doc, pages);
      Numbering n;
      n.place = NumberPlace::BottomCenter;
      n.format = "{n} / {всего}";
      n.start = 1;
      n.to = static_cast<std::uint64_t>(pages - 1);
      n.size_pt = 10;
      n.margin_pt = 20;
      p.plan.numbering = n;
      Crop c;
      c.left = c.right = c.top = c.bottom = 0.05f;
      c.to = static_cast<std::uint64_t>(pages - 1);
      p.plan.crop = c;
      break;
    }
    case Kind::Stamp: {
      whole(doc, pages);
      Stamp s;
      s.signature = 1;
      s.x = 0.6f, s.y = 0.1f, s.width = 0.2f, s.opacity = 1;
      p.plan.stamps.push_back(s);
      // Wherever the picture's corner is taken from, it stays inside this.
      p.changed = Area{0.38f, 0.0f, 0.62f, 0.4f};
      keep_all_but_first();
      break;
    }
    case Kind::AddText: {
      whole(doc, pages);
      Callout c;
      c.x = 0.1f, c.y = 0.8f, c.width = 0.4f, c.height = 0.05f;
      c.color = {20, 20, 120};
      c.contents = "Добавленный текст";
      c.size_pt = 12;
      p.plan.callouts.push_back(c);
      p.changed = Area{c.x - 0.03f, c.y - 0.03f, c.width + 0.06f, c.height + 0.06f};
      keep_all_but_first();
      break;
    }
    case Kind::LiveEdit: {
      if (!first_object || page_width_pt <= 0 || page_height_pt <= 0) return std::nullopt;
      whole(doc, pages);
      // The object's box before and after the move.
      p.changed = Area{(first_object->x - 1) / page_width_pt, (first_object->y - 5) / page_height_pt,
                       (first_object->width + 6) / page_width_pt, (first_object->height + 6) / page_height_pt};
      ObjectEdit e;
      e.page = 0;
      e.object = 0;
      e.op.edit = ObjectOp::Move{4, -4};
      p.plan.objects.push_back(e);
      keep_all_but_first();
      break;
    }
  }
  // The pages judged by drawing: the first and last few that the plan did not change.
  if (p.untouched.size() > 2) p.untouched = {p.untouched.front(), p.untouched.back()};
  p.pages = static_cast<int>(p.plan.pages.size());
  return p;
}

// What the readers make of the source, asked once for all of a file's kinds.
class SourceView {
 public:
  SourceView(const SourceFile& file, fs::path dir)
      : path_(file.path),
        read_path_(file.read_as.value_or(file.path)),
        password_(file.password),
        dir_(std::move(dir)),
        mupdf_draws_(file.mupdf_skips_source.empty()) {}
  const fs::path& path() const { return path_; }
  bool mupdf_reads() const { return mupdf_draws_; }
  const std::optional<std::string>& password() const { return password_; }
  int check_level() {
    return cached(check_, [&] { return qpdf_check_level(path_, password_); });
  }
  // What the pages are, their protection and their drawings: as the other readers read the file, or its twin.
  int pages() {
    return cached(pages_, [&] { return poppler_pages(read_path_, password_); });
  }
  const std::set<std::string>& catalog() {
    return cached(catalog_, [&] { return catalog_keys(path_, password_); });
  }
  int attachment_count() {
    return cached(attachments_, [&] { return attachments(path_, password_); });
  }
  bool is_encrypted() {
    return cached(encrypted_, [&] { return encrypted(read_path_, password_); });
  }
  const std::optional<Ppm>& drawn(bool poppler, int page) {
    const auto key = std::make_pair(poppler, page);
    if (!drawn_.contains(key)) {
      const fs::path file = dir_ / ((poppler ? "source-poppler-" : "source-mupdf-") + std::to_string(page));
      drawn_[key] = poppler || mupdf_draws_ ? draw(poppler, read_path_, page, password_, file) : std::nullopt;
    }
    return drawn_[key];
  }

 private:
  template <class T, class F>
  const T& cached(std::optional<T>& slot, F make) {
    if (!slot) slot = make();
    return *slot;
  }
  fs::path path_, read_path_;
  std::optional<std::string> password_;
  fs::path dir_;
  bool mupdf_draws_ = true;
  std::optional<int> check_, pages_, attachments_;
  std::optional<bool> encrypted_;
  std::optional<std::set<std::string>> catalog_;
  std::map<std::pair<bool, int>, std::optional<Ppm>> drawn_;
};

// The faults other readers find in one kind's output; empty when there are none.
std::vector<std::string> judge_kind(Kind kind, const SourceFile& file, SourceView& source, SourceView& other,
                                    Session& s, std::uint32_t doc, std::uint32_t other_doc, const fs::path& dir,
                                    bool& applies) {
  std::vector<std::string> faults;
  const auto judge = [&](bool ok, const std::string& what) {
    if (!ok) faults.push_back(what);
  };
  const int pages = file.pages > 0 ? file.pages : source.pages();
  const auto field = kind == Kind::Fill ? first_text_field(file.path, file.password) : std::nullopt;
  std::optional<core::ObjectInfo> first_object;
  float width_pt = 0, height_pt = 0;
  if (kind == Kind::LiveEdit) {
    auto opened = s.registry.get(doc);
    if (opened) {
      auto objects = core::list_objects_of(**opened, 0, false);
      if (objects && !objects->empty()) first_object = objects->front();
    }
    // The shown page's size from poppler's drawing at 18 dpi: four points a pixel.
    if (const auto& drawn = source.drawn(true, 1)) {
      width_pt = drawn->width * 4.0f;
      height_pt = drawn->height * 4.0f;
    }
  }
  const auto planned = plan_case(kind, doc, pages, other_doc, field, first_object, width_pt, height_pt);
  applies = planned.has_value();
  if (!planned) return faults;

  const fs::path out = dir / (std::string(kind_name(kind)) + ".pdf");
  const auto saved = s.apply(planned->plan, out);
  if (!saved) return {"the save failed: " + core::core_error_display(saved.error())};
  // A merge writes the pages as given; a single-source save keeps the source's protection.
  const std::optional<std::string> pw = planned->single_source ? file.password : std::nullopt;
  judge(qpdf_check_level(out, pw) <= source.check_level(), "qpdf --check is worse than the source's");
  const int poppler = poppler_pages(out, pw);
  judge(poppler == planned->pages,
        "poppler counts " + std::to_string(poppler) + " pages of " + std::to_string(planned->pages));
  // An update after the source's bytes keeps what mupdf takes minutes over; a file written anew it reads.
  if (source.mupdf_reads() || !testkit::read_file(out).starts_with(testkit::read_file(source.path()))) {
    const int mupdf = mupdf_pages(out, pw);
    judge(mupdf == planned->pages,
          "mupdf counts " + std::to_string(mupdf) + " pages of " + std::to_string(planned->pages));
  }
  if (planned->changed) {
    for (bool by_poppler : {true, false}) {
      const auto& before = source.drawn(by_poppler, 1);
      if (!before) continue;
      const std::string reader = by_poppler ? "poppler" : "mupdf";
      const auto after = draw(by_poppler, out, 1, pw, dir / (std::string(kind_name(kind)) + "-" + reader + "-changed"));
      judge(after && drawn_difference(*before, *after, planned->changed) < 0.005,
            reader + " draws page 1 unlike the source's outside what the plan changed");
    }
  }
  for (const auto& [output_page, from, source_page] : planned->untouched) {
    SourceView& view = from == 0 ? source : other;
    for (bool by_poppler : {true, false}) {
      const auto& before = view.drawn(by_poppler, source_page + 1);
      if (!before) continue;  // a page the reader cannot draw in the source either
      const std::string reader = by_poppler ? "poppler" : "mupdf";
      const auto after = draw(by_poppler, out, output_page + 1, pw,
                              dir / (std::string(kind_name(kind)) + "-" + reader + "-" + std::to_string(output_page)));
      judge(after && drawn_difference(*before, *after) < 0.01,
            reader + " draws output page " + std::to_string(output_page + 1) + " unlike source page " +
                std::to_string(source_page + 1));
    }
  }
  // Entries of the first source's catalog: a merge starts from it; a part of other files is not judged so.
  if (kind != Kind::PartialMerge) {
    const auto has = catalog_keys(out, pw);
    for (const std::string& key : source.catalog()) judge(has.contains(key), "the catalog lost " + key);
    judge(attachments(out, pw) >= source.attachment_count(), "attachments were lost");
  }
  if (planned->single_source && source.is_encrypted()) judge(encrypted(out, pw), "the protection was lost");
  return faults;
}

class Conformance : public ::testing::TestWithParam<FileCase> {};

TEST_P(Conformance, OtherReadersFindWhatTheSourceHadAndEveryKindOfSaveMade) {
  testkit::use_dev_pdfium();
  const SourceFile& file = GetParam().file;
  testkit::TempDir dir;
  Session s;
  s.library[1] = solid_image(40, 20, 30, 90, 200);
  const fs::path other_path = testkit::corpus("text-latex-4pages.pdf");
  const std::uint32_t other_doc = s.open(other_path);
  SourceView source(file, dir.path());
  SourceView other(SourceFile{other_path.filename().string(), other_path}, dir.path() / "other");
  fs::create_directories(dir.path() / "other");

  auto opened = core::open_document_file(file.path, file.password);
  const bool readable = opened.has_value() && (file.pages > 0 || source.pages() > 0);
  std::uint32_t doc = 0;
  if (readable) doc = s.registry.insert(std::move(*opened));
  std::string table;
  for (Kind kind : GetParam().kinds) {
    std::vector<std::string> faults;
    bool applies = true;
    if (readable) {
      faults = judge_kind(kind, file, source, other, s, doc, other_doc, dir.path(), applies);
    } else {
      faults = {opened ? "poppler finds no pages" : "does not open: " + core::core_error_display(opened.error())};
    }
    std::string row = std::string(kind_name(kind)) + ": ";
    if (!applies) row += "does not apply";
    if (applies && faults.empty()) row += "pass";
    std::string unexpected;
    std::set<std::string_view> reasons;
    for (const std::string& f : faults) {
      if (const Expectation* e = expected_fault(kind, file.name, f)) {
        reasons.insert(e->reason);
      } else {
        unexpected += "; " + f;
      }
    }
    if (!unexpected.empty()) {
      row += "FAIL" + unexpected;
      ADD_FAILURE() << kind_name(kind) << " of " << file.name << unexpected;
    }
    for (std::string_view r : reasons)
      row += std::string(unexpected.empty() && r == *reasons.begin() ? "" : "; ") + "known: " + std::string(r);
    table += "\n  " + row;
  }
  const std::string skipped = file.mupdf_skips_source.empty()
                                  ? ""
                                  : " (mupdf not asked about the source, nor an update after its bytes: " +
                                        std::string(file.mupdf_skips_source) + ")";
  std::printf("%s%s:%s\n", file.name.c_str(), skipped.c_str(), table.c_str());
}

std::string case_name(const ::testing::TestParamInfo<FileCase>& info) {
  std::string name = info.param.file.name;
  if (info.param.kinds.size() == 1) name += "_" + std::string(kind_name(info.param.kinds.front()));
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Conformance, ::testing::ValuesIn(file_cases()), case_name);

}  // namespace
}  // namespace quorvan::plan::test
