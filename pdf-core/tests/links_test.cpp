/*
 * Checks which links page_links_of reports for a page: where each lies and what it leads to. The
 * first tests build small PDFs in memory from raw annotation text and compare the result with
 * values written out by hand. The last one reads corpus files twice, once through page_links_of
 * and once through qpdf's JSON, and compares the two link by link in annotation order. The
 * hand-built documents refer to pages by fixed object numbers, so those numbers must match the
 * layout SimpleDoc produces for three pages.
 */
#include "pdf-core/document/owned_document.h"
#include "pdf-core/reading/links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "base/json/json_write.h"
#include "pdf-core/document/page_geometry.h"
#include "pdf-core/tests/reading_pdf.h"

namespace quorvan::core {
namespace {
using namespace reading_test;
using nlohmann::json;

class Links : public ::testing::Test {
 protected:
  // gtest runs this once, before the first test of the suite, so the call is made before any
  // document is opened.
  static void SetUpTestSuite() { testkit::use_dev_pdfium(); }
};

// A three-page document whose first page carries `annots` (annotation dictionaries, written inline
// as objects of their own), plus `page_extra` on that page.
std::string with_annots(const std::vector<std::string>& annots, const std::string& page_extra = "") {
  // The pages are laid out here, before the annotations are added, so their object numbers do not
  // depend on how many annotations follow.
  SimpleDoc d({"", "", ""});
  std::string refs;
  for (const auto& a : annots) refs += PdfBuilder::ref(d.b.add(a)) + " ";
  // This replaces the first page's whole dictionary, so parent, size and contents must be given
  // again. A page's content stream is the object right after it: page object 4 has its contents in
  // 5.
  d.b.set(d.page_objects[0], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                 PdfBuilder::ref(d.page_objects[0] + 1) + " /Annots [" + refs + "] " + page_extra +
                                 " >>");
  // The name "third" leads to the last page, index 2, which gives the tests a destination to reach
  // by name.
  return d.build("/Names << /Dests << /Names [(third) [" + PdfBuilder::ref(d.page_objects[2]) + " /Fit]] >> >>");
}

// `rect` is four numbers naming two opposite corners, in either order; `rest` is raw PDF text,
// normally the /A or /Dest entry.
std::string link(const std::string& rect, const std::string& rest) {
  return "<< /Type /Annot /Subtype /Link /Rect [" + rect + "] " + rest + " >>";
}

// Object numbers of the three pages of with_annots (a SimpleDoc of three pages).
constexpr int kPage[] = {4, 6, 8};
std::string page_ref(int i) { return PdfBuilder::ref(kPage[i]); }

// Eleven links stand among the widgets and six are expected, in annotation order. The widgets show
// that other kinds of annotation are passed over without ending the list or disturbing its order.
TEST_F(Links, TargetsResolveFromTheActionThenTheLinkDestination) {
  const std::string widget = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (w) /Rect [0 0 10 10] >>";
  auto doc = open_bytes(with_annots({
      widget,
      link("10 20 110 40", "/A << /S /URI /URI (https://example.org/a b) >>"),
      widget,
      link("10 50 110 70", "/A << /S /GoTo /D [" + page_ref(2) + " /Fit] >>"),
      link("10 80 110 90", "/A << /S /GoTo /D (third) >>"),
      // Corners given the other way round.
      link("300 400 100 200", "/Dest [" + page_ref(1) + " /XYZ 0 0 0]"),
      // A blank address falls back to the link's own destination; without one the link is left out.
      link("0 0 5 5", "/A << /S /URI /URI (   ) >> /Dest [" + page_ref(0) + " /Fit]"),
      link("0 0 6 6", "/A << /S /URI /URI () >>"),
      // A zero byte inside the address, an action into another file, a launch: the destination decides.
      link("0 0 7 7", "/A << /S /URI /URI (http://a\\000b) >>"),
      link("0 0 8 8", "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> /Dest [" + page_ref(1) + " /Fit]"),
      link("0 0 9 9", "/A << /S /Launch /F (run.exe) >>"),
      // A destination that names no page of the document.
      link("0 0 9 9", "/Dest [999 0 R /Fit]"),
      link("0 0 9 9", "/A << /S /GoTo /D (nowhere) >>"),
      widget,
  }));
  ASSERT_TRUE(doc);
  auto links = page_links_of(*doc, 0);
  ASSERT_TRUE(links);
  // Parsed JSON compares objects without regard to key order, so this checks values and the order
  // of links; the text comparison below covers the order of keys.
  EXPECT_EQ(json::parse(::quorvan::json::to_text(*links)), json::parse(R"([
    {"x":10.0,"y":20.0,"width":100.0,"height":20.0,"target":{"kind":"uri","uri":"https://example.org/a b"}},
    {"x":10.0,"y":50.0,"width":100.0,"height":20.0,"target":{"kind":"page","page":2}},
    {"x":10.0,"y":80.0,"width":100.0,"height":10.0,"target":{"kind":"page","page":2}},
    {"x":100.0,"y":200.0,"width":200.0,"height":200.0,"target":{"kind":"page","page":1}},
    {"x":0.0,"y":0.0,"width":5.0,"height":5.0,"target":{"kind":"page","page":0}},
    {"x":0.0,"y":0.0,"width":8.0,"height":8.0,"target":{"kind":"page","page":1}}
  ])"));
  // Keys in their own order.
  EXPECT_EQ(
      ::quorvan::json::to_text(links->front()),
      R"({"x":10.0,"y":20.0,"width":100.0,"height":20.0,"target":{"kind":"uri","uri":"https://example.org/a b"}})");
}

// The crop box starts at (50, 60), so the corner (60, 80) is reported as (10, 20), while the size
// stays 160 - 60 by 100 - 80.
TEST_F(Links, RectanglesAreRelativeToTheVisibleOrigin) {
  auto doc =
      open_bytes(with_annots({link("60 80 160 100", "/Dest [" + page_ref(1) + " /Fit]")}, "/CropBox [50 60 600 700]"));
  ASSERT_TRUE(doc);
  auto links = page_links_of(*doc, 0);
  ASSERT_TRUE(links);
  ASSERT_EQ(links->size(), 1u);
  EXPECT_FLOAT_EQ(links->front().x, 10);
  EXPECT_FLOAT_EQ(links->front().y, 20);
  EXPECT_FLOAT_EQ(links->front().width, 100);
  EXPECT_FLOAT_EQ(links->front().height, 20);
}

// The limit counts links looked at, not links listed. With 150 unresolved ones in front of 2000
// good ones, the first 2000 hold 1850 that resolve, and only those are listed.
TEST_F(Links, AtMost2000LinksAreExamined) {
  struct Case {
    int unresolved, resolved;
    std::size_t listed;
  } cases[] = {{0, 2100, 2000}, {150, 2000, 1850}, {0, 1999, 1999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unresolved);
    std::vector<std::string> annots;
    // The unresolved links must come first: placed after the good ones they would fall beyond the
    // limit and use up none of it.
    for (int i = 0; i < c.unresolved; ++i) annots.push_back(link("0 0 1 1", "/Dest [999 0 R /Fit]"));
    for (int i = 0; i < c.resolved; ++i) annots.push_back(link("0 0 1 1", "/Dest [" + page_ref(i % 3) + " /Fit]"));
    auto doc = open_bytes(with_annots(annots));
    ASSERT_TRUE(doc);
    auto links = page_links_of(*doc, 0);
    ASSERT_TRUE(links);
    EXPECT_EQ(links->size(), c.listed);
  }
}

// Page indices start at 0, so in a two-page document 1 is the last page and 2 the first beyond it.
// An empty list is a success; a missing page is an error carrying the index asked for and the page
// count.
TEST_F(Links, PageWithoutLinksAndPagePastTheEnd) {
  auto doc = open_bytes(SimpleDoc({"", ""}).build());
  ASSERT_TRUE(doc);
  auto none = page_links_of(*doc, 1);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto past = page_links_of(*doc, 2);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind, ErrorKind::NoSuchPage);
  EXPECT_EQ(past.error().page, 2u);
  EXPECT_EQ(past.error().count, 2u);
}

// The link annotations of a file as qpdf's JSON shows them, with their targets resolved by the same
// rules: the action's page or address first, then the link's own destination; named destinations
// are looked up in the catalog's name tree and its /Dests dictionary.
class QpdfLinks {
 public:
  explicit QpdfLinks(const std::string& file) : j_(qpdf_json(file, "--json-key=qpdf --json-key=pages")) {
    if (j_.is_null() || j_.is_discarded()) return;
    // qpdf's JSON holds a two-element array here, with the objects and the trailer in the second.
    // This must be set before the first deref, which looks references up through it.
    objects_ = &j_["qpdf"][1];
    // The right side is evaluated before the new key is inserted, so the size is the zero-based
    // page index: 0 for the first page, 1 for the next.
    for (const auto& p : j_["pages"]) pages_[p["object"].get<std::string>()] = static_cast<int>(pages_.size());
    const json& root = deref(get(get(get(*objects_, "trailer"), "value"), "/Root"));
    const json& names = deref(get(root, "/Names"));
    if (names.is_object()) collect_tree(deref(get(names, "/Dests")), 0);
    const json& dests = deref(get(root, "/Dests"));
    if (dests.is_object()) {
      // Keys here are PDF names, which qpdf writes with a leading slash, while strings from the
      // name tree start with "u:" or "b:". The two kinds therefore share one map without
      // colliding.
      for (const auto& [k, v] : dests.items()) named_[k] = v;
    }
  }
  bool ok() const { return objects_ != nullptr; }

  // Corners are sorted but still in the page's own coordinates; the caller subtracts the visible
  // origin.
  struct Link {
    float left, bottom, right, top;
    LinkTarget target;
  };
  // Lists the page's links in annotation order, leaving out those without a target or a
  // four-number rectangle. An index that matches no page gives an empty list.
  std::vector<Link> of_page(int index) const {
    std::vector<Link> out;
    json page_ref;
    for (const auto& [ref, i] : pages_) {
      if (i == index) page_ref = ref;
    }
    const json& annots = deref(get(deref(page_ref), "/Annots"));
    if (!annots.is_array()) return out;
    for (const auto& a : annots) {
      const json& annot = deref(a);
      if (get(annot, "/Subtype") != "/Link") continue;
      const json& rect = deref(get(annot, "/Rect"));
      if (!rect.is_array() || rect.size() != 4) continue;
      std::optional<LinkTarget> target = action_target(deref(get(annot, "/A")));
      // The fallback also runs when an action exists but yields nothing, such as a blank address
      // or a launch.
      if (!target) target = dest_target(get(annot, "/Dest"));
      if (!target) continue;
      const float x0 = rect[0].get<float>(), y0 = rect[1].get<float>(), x1 = rect[2].get<float>(),
                  y1 = rect[3].get<float>();
      out.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), *target});
    }
    return out;
  }

 private:
  // Returns a static null for a missing key or a value that is no dictionary, so lookups can be
  // chained and the reference stays valid after the call.
  static const json& get(const json& dict, const char* key) {
    static const json null;
    if (!dict.is_object() || !dict.contains(key)) return null;
    return dict[key];
  }
  // An indirect reference "n 0 R" resolved to the object's value; anything else as it is.
  const json& deref(const json& v) const {
    static const json null;
    if (!v.is_string()) return v;
    const std::string s = v.get<std::string>();
    // The shortest reference, such as "4 0 R", has five characters.
    if (s.size() < 5 || s.compare(s.size() - 2, 2, " R") != 0) return v;
    const std::string key = "obj:" + s;
    if (!objects_->contains(key)) return null;
    const json& o = (*objects_)[key];
    // qpdf lists a stream under "stream" instead of "value", so a reference to one gives null
    // here.
    return o.contains("value") ? o["value"] : null;
  }
  // Leaves hold keys and values in turn, and an odd key at the end is ignored. The depth limit
  // ends the walk when /Kids leads back to an ancestor.
  void collect_tree(const json& node, int depth) {
    if (!node.is_object() || depth > 32) return;
    const json& names = deref(get(node, "/Names"));
    if (names.is_array()) {
      for (std::size_t i = 0; i + 1 < names.size(); i += 2) named_[names[i].get<std::string>()] = names[i + 1];
    }
    const json& kids = deref(get(node, "/Kids"));
    if (kids.is_array()) {
      for (const auto& k : kids) collect_tree(deref(k), depth + 1);
    }
  }
  // Follows a name to its entry, then a dictionary to its /D, and expects an array at the end. `d`
  // moves between values that outlive the call, so nothing is copied on the way.
  std::optional<LinkTarget> dest_target(const json& raw) const {
    const json* d = &deref(raw);
    if (d->is_string() && named_.count(d->get<std::string>())) d = &deref(named_.at(d->get<std::string>()));
    if (d->is_object()) d = &deref(get(*d, "/D"));
    if (!d->is_array() || d->empty()) return std::nullopt;
    const json& first = (*d)[0];
    // An integer in place of a page reference is taken as the page index itself, without a check
    // against the page count.
    if (first.is_number_integer()) return LinkToPage{first.get<std::uint32_t>()};
    if (!first.is_string() || !pages_.count(first.get<std::string>())) return std::nullopt;
    return LinkToPage{static_cast<std::uint32_t>(pages_.at(first.get<std::string>()))};
  }
  std::optional<LinkTarget> action_target(const json& action) const {
    const json& kind = get(action, "/S");
    if (kind == "/GoTo") return dest_target(get(action, "/D"));
    if (kind == "/URI") {
      const json& uri = deref(get(action, "/URI"));
      // qpdf marks text strings with "u:", and the two characters are cut off below. A string in
      // its binary form counts as no address.
      if (!uri.is_string() || uri.get<std::string>().rfind("u:", 0) != 0) return std::nullopt;
      const std::string text = uri.get<std::string>().substr(2);
      if (text.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
      return LinkToUri{text};
    }
    return std::nullopt;
  }

  json j_;
  // Points into j_, so it is valid only while j_ stays in place.
  const json* objects_ = nullptr;
  std::map<std::string, int> pages_;
  std::map<std::string, json> named_;
};

TEST_F(Links, CorpusLinksAgreeWithQpdf) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  std::size_t total = 0, uris = 0;
  for (const auto& file : openable_corpus()) {
    SCOPED_TRACE(file);
    auto doc = open_corpus(file);
    ASSERT_TRUE(doc);
    const int pages = std::min(40, doc->document.page_count(pdf::PdfiumLock()));
    // The manifest holds qpdf's count of annotations by kind: files without links are not asked again.
    if (manifest_row(file)["annotations(qpdf json)"].find("Link:") == std::string::npos) {
      for (int p = 0; p < pages; ++p) EXPECT_TRUE(page_links_of(*doc, static_cast<std::uint32_t>(p))->empty()) << p;
      continue;
    }
    // qpdf's JSON of the 2415-page manual takes longer than a test may.
    if (std::filesystem::file_size(testkit::corpus(file)) > 2'000'000) continue;
    QpdfLinks tool(file);
    ASSERT_TRUE(tool.ok());
    for (int p = 0; p < pages; ++p) {
      SCOPED_TRACE(p);
      auto ours = page_links_of(*doc, static_cast<std::uint32_t>(p));
      ASSERT_TRUE(ours);
      const auto expected = tool.of_page(p);
      // A fatal check, because the loop below indexes both lists by the same position.
      ASSERT_EQ(ours->size(), expected.size());
      Point origin;
      {
        // The lock is declared before the page, so the page is closed while the lock is still
        // held.
        pdf::PdfiumLock lock;
        pdf::Page page = pdf::load_page(doc->document.get(), p, lock);
        origin = visible_origin(page.get(), lock);
      }
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const PageLink& l = (*ours)[i];
        const auto& e = expected[i];
        EXPECT_EQ(l.target, e.target) << i;
        EXPECT_NEAR(l.x, e.left - origin.x, 1e-3) << i;
        EXPECT_NEAR(l.y, e.bottom - origin.y, 1e-3) << i;
        EXPECT_NEAR(l.width, e.right - e.left, 1e-3) << i;
        EXPECT_NEAR(l.height, e.top - e.bottom, 1e-3) << i;
        uris += std::holds_alternative<LinkToUri>(l.target);
      }
      total += expected.size();
    }
  }
  // Files and pages may be skipped above, so these floors make sure that enough links, web
  // addresses among them, were really compared.
  EXPECT_GT(total, 100u);
  EXPECT_GT(uris, 2u);
}

}  // namespace
}  // namespace quorvan::core
