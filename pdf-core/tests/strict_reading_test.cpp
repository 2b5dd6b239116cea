// The strict reading that judges written files: small files with one fault each, files kept in object
// streams (with a cross-reference stream, and hybrid), and the corpus, whose files qpdf passes must pass.

#include "pdf-core/save/strict_reading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/text/text_format.h"
#include "pdf-core/syntax/flate.h"
#include "pdf-core/syntax/raw_objects.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/raw_xref.h"
#include "pdf-core/syntax/rotation_scan.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

namespace fs = std::filesystem;
using testkit::pdf_of_objects;
using testkit::pdf_stream;

const std::string kContent = "BT /F1 12 Tf 10 10 Td (Hi) Tj ET";
const std::string kLength = std::to_string(kContent.size());

// Catalog, pages, one page with its content and a note, and a number object 6 for an indirect /Length.
std::vector<std::string> one_page_objects() {
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
      pdf_stream(kContent),
      "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) >>",
      kLength,
  };
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The one-page file with object `n` (from 1) written as `text`.
std::string with_object(int n, const std::string& text) {
  auto objects = one_page_objects();
  objects[n - 1] = text;
  return pdf_of_objects(objects);
}

// Where the table of a file written by pdf_of_objects starts.
std::size_t table_at(const std::string& pdf) { return pdf.rfind("\nxref\n") + 1; }

// The table row of object `n` in a file written by pdf_of_objects of one_page_objects.
std::string row_of(const std::string& pdf, int n) {
  return pdf.substr(table_at(pdf) + std::string("xref\n0 7\n").size() + 20 * static_cast<std::size_t>(n), 20);
}

struct Row {
  int type;
  std::uint64_t field2;
  std::uint32_t field3;
};

// A file whose objects (1...) stand in one object stream, found through a cross-reference stream, or with
// `hybrid` through a table that marks them free and names the stream by /XRefStm. `rows` may change the
// stream's rows before they are written; `level` is zlib's for the object stream.
std::string object_stream_pdf(const std::vector<std::string>& objects, bool hybrid,
                              const std::function<void(std::vector<Row>&)>& change = {}, int level = 9) {
  const std::size_t k = objects.size();
  const std::size_t stream_number = k + 1, xref_number = k + 2;
  std::string head, body;
  for (std::size_t i = 0; i < k; ++i) {
    head += base::fill("{} {} ", i + 1, body.size());
    body += objects[i] + "\n";
  }
  const std::string packed = *deflated(head + body, level);
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<Row> rows{{0, 0, 65535}};
  for (std::size_t i = 0; i < k; ++i) rows.push_back({2, stream_number, static_cast<std::uint32_t>(i)});
  rows.push_back({1, out.size(), 0});
  out += base::fill("{} 0 obj\n<< /Type /ObjStm /N {} /First {} /Filter /FlateDecode /Length {} >>\nstream\n",
                    stream_number, k, head.size(), packed.size()) +
         packed + "\nendstream\nendobj\n";
  const std::size_t xref_at = out.size();
  rows.push_back({1, xref_at, 0});
  if (change) change(rows);
  std::string data;
  for (const Row& r : rows) {
    data.push_back(static_cast<char>(r.type));
    for (int b = 3; b >= 0; --b) data.push_back(static_cast<char>((r.field2 >> (8 * b)) & 0xff));
    for (int b = 1; b >= 0; --b) data.push_back(static_cast<char>((r.field3 >> (8 * b)) & 0xff));
  }
  out += base::fill("{} 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] /Root 1 0 R /Length {} >>\nstream\n", xref_number,
                    rows.size(), data.size()) +
         data + "\nendstream\nendobj\n";
  if (!hybrid) return out + base::fill("startxref\n{}\n%%EOF\n", xref_at);
  const std::size_t table_at = out.size();
  out += base::fill("xref\n0 {}\n0000000000 65535 f \n", rows.size());
  for (std::size_t n = 1; n < rows.size(); ++n) {
    out += rows[n].type == 1 ? base::fill("{:010} 00000 n \n", rows[n].field2) : "0000000000 00000 f \n";
  }
  return out + base::fill("trailer\n<< /Size {} /Root 1 0 R /XRefStm {} >>\nstartxref\n{}\n%%EOF\n", rows.size(),
                          xref_at, table_at);
}

std::vector<std::string> packed_page_objects() {
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (a (nested) note) >>",
  };
}

std::string text_of(const std::optional<StrictProblem>& p) { return p ? p->text : std::string("(none)"); }

TEST(StrictReading, CleanSmallFilesPass) {
  const std::map<std::string, std::string> files{
      {"a classic table", pdf_of_objects(one_page_objects())},
      {"an object stream with a cross-reference stream", object_stream_pdf(packed_page_objects(), false)},
      {"a hybrid table with /XRefStm", object_stream_pdf(packed_page_objects(), true)},
      {"a page tree two levels deep",
       pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>",
                       "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 >>",
                       "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 9 9] >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Rotate -90 /UserUnit 1.5 >>",
                       "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 9 9] /Info << /A#20B true /C -.5 >> >>"})},
      {"an indirect /Length and a comment",
       [] {
         auto objects = one_page_objects();
         objects[0] = "<< /Type /Catalog % the tree\n/Pages 2 0 R >>";
         objects[3] = "<< /Length 6 0 R >>\nstream\n" + kContent + "\nendstream";
         return pdf_of_objects(objects);
       }()},
  };
  for (const auto& [name, pdf] : files) EXPECT_FALSE(strict_check(pdf)) << name << ": " << text_of(strict_check(pdf));
}

struct FaultCase {
  const char* name;
  std::string pdf;
  ProblemKind kind;
  std::string says;
};

// Small files with one fault each, what the reading finds and a piece of what it says.
std::vector<FaultCase> fault_cases() {
  const std::string clean = pdf_of_objects(one_page_objects());
  const std::string length = "/Length " + kLength + " ";
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R ";
  return {
      {"a key run into its value",
       with_object(5, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Dnull /Contents (note) >>"),
       ProblemKind::Syntax, "the dictionary key '/Dnull' runs into the value 'null'"},
      {"a key without its value", with_object(3, page + "/Annots [5 0 R] /Rotate >>"), ProblemKind::Syntax,
       "object 3 0: the dictionary key '/Rotate' has no value"},
      {"a control byte in a name",
       with_object(5, std::string("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Transpar\x0bncy true >>")),
       ProblemKind::Syntax, "the name '/Transpar"},
      {"a value in a key's place", with_object(5, "<< /Type /Annot 12 /Subtype /Text >>"), ProblemKind::Syntax,
       "the dictionary key '12' is not a name"},
      {"an array left open", with_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200 /Annots [5 0 R] >>"),
       ProblemKind::Syntax, "'>>' stands where a value belongs"},
      {"an unterminated string", with_object(6, "(no end"), ProblemKind::Syntax, "object 6 0: a string is not closed"},
      {"a hex string with another byte",
       with_object(5, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents <4E6G> >>"), ProblemKind::Syntax,
       "no hex digit"},
      {"an unknown keyword", with_object(6, "nul"), ProblemKind::Syntax, "'nul' is no number or keyword"},
      {"no endobj", replaced(clean, kLength + "\nendobj", kLength + "\nendobk"), ProblemKind::Syntax,
       "object 6 0: no endobj"},
      {"a /Length short of the data", replaced(clean, length, "/Length 10 "), ProblemKind::Stream,
       "object 4 0: /Length 10 does not end at endstream"},
      {"an indirect /Length of another count",
       with_object(4, "<< /Length 6 0 R >>\nstream\n" + kContent + "XY\nendstream"), ProblemKind::Stream,
       "/Length " + kLength + " does not end at endstream"},
      {"a /Length past the end", with_object(4, "<< /Length 4000 >>\nstream\n" + kContent + "\nendstream"),
       ProblemKind::Stream, "/Length 4000 runs past the next object or the end of the file"},
      {"\"stream\" without an end of line", replaced(clean, ">>\nstream\n", ">>\nstream "), ProblemKind::Stream,
       "\"stream\" is not followed by an end of line"},
      {"a reference to generation 1 of an object of generation 0",
       replaced(clean, "/Contents 4 0 R", "/Contents 4 1 R"), ProblemKind::Reference,
       "object 3 0 refers to 4 1 R, stored as generation 0"},
      {"a reference to an absent object", with_object(3, page + "/Annots [5 0 R 9 0 R] >>"), ProblemKind::Reference,
       "object 3 0 refers to 9 0 R, which is absent"},
      {"a reference to a free object", replaced(clean, row_of(clean, 5), "0000000000 00001 f \n"),
       ProblemKind::Reference, "object 3 0 refers to 5 0 R, which is free"},
      {"a reference in the trailer to an absent object", replaced(clean, "/Root 1 0 R", "/Root 1 0 R /Info 7 0 R"),
       ProblemKind::Reference, "the trailer refers to 7 0 R, which is absent"},
      {"a row pointing at another object",
       replaced(clean, row_of(clean, 3) + row_of(clean, 4), row_of(clean, 4) + row_of(clean, 3)),
       ProblemKind::ObjectPlace, "the row of object 3 0 points at object 4 0"},
      {"a row one byte off",
       replaced(clean, row_of(clean, 5), base::fill("{:010} 00000 n \n", clean.find("5 0 obj") + 1)),
       ProblemKind::ObjectPlace, "the row of object 5 0 points at no \"n g obj\""},
      {"a page tree that loops", with_object(2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>"),
       ProblemKind::PageTree, "the page tree comes back to object 2"},
      {"a /Count other than the leaves", with_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>"),
       ProblemKind::PageTree, "the page tree node 2 counts 2 pages and holds 1"},
      {"a page whose /Parent is another node", replaced(clean, "/Parent 2 0 R", "/Parent 1 0 R"), ProblemKind::PageTree,
       "the /Parent of page tree object 3"},
      {"a kid that is no page", with_object(2, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>"), ProblemKind::PageTree,
       "object 5 is neither /Pages nor /Page"},
      {"a root that is no catalog", replaced(clean, "/Root 1 0 R", "/Root 5 0 R"), ProblemKind::PageTree,
       "the /Root object 5 is no catalog"},
      {"a truncated file", clean.substr(0, clean.size() / 2), ProblemKind::Frame, "no %%EOF"},
      {"an update cut short after %%EOF", clean + "7 0 obj\n<< /Type /Annot", ProblemKind::Frame,
       "bytes follow the last %%EOF"},
      {"no header", clean.substr(5), ProblemKind::Frame, "does not start with %PDF-"},
      {"a startxref beside its table",
       replaced(clean, base::fill("startxref\n{}", table_at(clean)), base::fill("startxref\n{}", table_at(clean) + 1)),
       ProblemKind::CrossReference, "no cross-reference section at offset"},
      {"a /Prev back to its own table",
       replaced(clean, "/Root 1 0 R", base::fill("/Root 1 0 R /Prev {}", table_at(clean))), ProblemKind::CrossReference,
       "the /Prev chain comes back"},
      {"a broken trailer", replaced(clean, "/Root 1 0 R", "/Root 1 0 R /ID [<00> <01>"), ProblemKind::CrossReference,
       "the cross-reference section at offset"},
      {"an object not at its index in the object stream",
       object_stream_pdf(packed_page_objects(), false, [](std::vector<Row>& rows) { rows[4].field3 = 2; }),
       ProblemKind::ObjectPlace, "object 4 0 is not at index 2 of object stream 5"},
      {"an object stream that is no stream",
       object_stream_pdf(packed_page_objects(), false, [](std::vector<Row>& rows) { rows[4].field2 = 3; }),
       ProblemKind::ObjectPlace, "object 4 0 is in object stream 3, which is no object at an offset"},
      // Its own row free, the stream is read by the chain alone (a file the byte-road fuzzing found).
      {"a cross-reference stream outside its rows with data past its /Length",
       replaced(object_stream_pdf(packed_page_objects(), false,
                                  [](std::vector<Row>& rows) {
                                    rows.back() = {0, 0, 0};
                                  }),
                "\nendstream\nendobj\nstartxref", "XYZW\nendstream\nendobj\nstartxref"),
       ProblemKind::CrossReference, "the cross-reference stream at offset"},
      // Its /Filter lost, the stream's deflated bytes stand where the header's numbers belong (fuzzing found
      // the reading passing it, the stream taken for one of a kind not read here).
      {"an object stream without its filter",
       replaced(object_stream_pdf(packed_page_objects(), false), "/Filter /FlateDecode ", "/Filtre /FlateDecode "),
       ProblemKind::ObjectPlace, "object stream 5"},
      {"an object stream under a filter of no name the format knows",
       replaced(object_stream_pdf(packed_page_objects(), false), "/Filter /FlateDecode ", "/Filter /FleteDecode "),
       ProblemKind::Stream, "names the filter /FleteDecode, which no reader decodes"},
      {"a packed reference to generation 1",
       object_stream_pdf({"<< /Type /Catalog /Pages 2 1 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, true),
       ProblemKind::Reference, "object 1 0 refers to 2 1 R, stored as generation 0"},
  };
}

TEST(StrictReading, EachFaultIsFoundAndNamed) {
  for (const FaultCase& c : fault_cases()) {
    const auto problem = strict_check(c.pdf);
    ASSERT_TRUE(problem) << c.name;
    EXPECT_EQ(problem->kind, c.kind) << c.name << ": " << problem->text;
    EXPECT_NE(problem->text.find(c.says), std::string::npos) << c.name << ": " << problem->text;
    EXPECT_TRUE(problem->kinds & kind_bit(c.kind)) << c.name;
  }
}

// A reading of `pdf` that has read each of its object streams.
raw::RawObjects reading_of(const std::string& pdf) {
  auto xref = raw::read_raw_xref(pdf);
  EXPECT_TRUE(xref);
  raw::RawObjects objects(pdf, xref ? std::move(*xref) : raw::RawXref{});
  for (std::size_t slot = 0; slot < objects.count(); ++slot) {
    if (objects.row(slot).type == 2) objects.stream(static_cast<std::uint32_t>(objects.row(slot).field2));
  }
  return objects;
}

// A source's reading lends the judge of a copy its inflated object streams: every fault is found as without
// it, the ones that keep the source's stored bytes under another dictionary or other rows among them.
TEST(StrictReading, StreamsTakenFromASourcesReadingAreJudgedAsStrictly) {
  const std::string packed = object_stream_pdf(packed_page_objects(), false);
  const std::string other =
      object_stream_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, false);
  const raw::RawObjects a = reading_of(packed), b = reading_of(other);
  ASSERT_TRUE(a.stream_if_read(5));
  ASSERT_TRUE(b.stream_if_read(3));
  const std::vector<const raw::RawObjects*> known{&a, &b};
  std::vector<FaultCase> cases = fault_cases();
  // The header's count or its first offset changed over the same stored bytes.
  cases.push_back({"an object stream counting one object more", replaced(packed, "/N 4 ", "/N 5 "),
                   ProblemKind::ObjectPlace, "object stream 5"});
  cases.push_back({"an object stream whose objects start later", replaced(packed, "/First ", "/First 1"),
                   ProblemKind::ObjectPlace, ""});
  for (const FaultCase& f : cases) {
    const auto alone = strict_check(f.pdf);
    const auto helped = strict_check(f.pdf, known);
    ASSERT_TRUE(alone) << f.name;
    ASSERT_TRUE(helped) << f.name;
    EXPECT_EQ(helped->kind, alone->kind) << f.name;
    EXPECT_EQ(helped->text, alone->text) << f.name;
    EXPECT_EQ(helped->kinds, alone->kinds) << f.name;
    EXPECT_NE(helped->text.find(f.says), std::string::npos) << f.name << ": " << helped->text;
  }
  const std::string hybrid = object_stream_pdf(packed_page_objects(), true);
  for (const std::string* pdf : {&packed, &hybrid, &other}) EXPECT_FALSE(strict_check(*pdf, known));
}

// What a stream inflates to is taken from another reading only for the same stored bytes, and only within
// this file's own budget for inflating.
TEST(StrictReading, AStreamIsTakenFromAnotherReadingOnlyForTheSameBytesAndBudget) {
  const std::string packed = object_stream_pdf(packed_page_objects(), false);
  const raw::RawObjects source = reading_of(packed);
  ASSERT_TRUE(source.stream_if_read(5));
  {
    raw::RawObjects copy(packed, *raw::read_raw_xref(packed));
    copy.inflate_like({&source});
    const raw::ObjectStream* taken = copy.stream(5);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->data.data(), source.stream_if_read(5)->data.data());
  }
  {
    // The same objects stored by zlib's level 0: other stored bytes, inflated here.
    const std::string repacked = object_stream_pdf(packed_page_objects(), false, {}, 0);
    raw::RawObjects copy(repacked, *raw::read_raw_xref(repacked));
    copy.inflate_like({&source});
    const raw::ObjectStream* own = copy.stream(5);
    ASSERT_TRUE(own);
    EXPECT_NE(own->data.data(), source.stream_if_read(5)->data.data());
    EXPECT_EQ(own->data, source.stream_if_read(5)->data);
  }
  {
    // An object stream inflating past a small file's budget, which a larger file with the same stream may
    // inflate: the small file's stream still does not read.
    std::vector<std::string> objects = packed_page_objects();
    objects[3] = "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (" +
                 std::string(inflate_budget(0) + (1u << 20), ' ') + ") >>";
    const std::string small = object_stream_pdf(objects, false);
    const std::string large = small + "%" + std::string(1u << 20, 'x') + "\n";
    const raw::RawObjects roomy = reading_of(large);
    ASSERT_TRUE(roomy.stream_if_read(5));
    const auto alone = strict_check(small);
    ASSERT_TRUE(alone);
    const auto helped = strict_check(small, {&roomy});
    ASSERT_TRUE(helped);
    EXPECT_EQ(helped->text, alone->text);
  }
}

TEST(StrictReading, KindsCoverTheWholeFile) {
  // Two faults: the reference is found first, the count after it, and both are kinds of the file.
  std::string both = replaced(pdf_of_objects(one_page_objects()), "/Contents 4 0 R", "/Contents 4 1 R");
  both = replaced(both, "/Count 1 ", "/Count 3 ");
  const auto problem = strict_check(both);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->kind, ProblemKind::Reference);
  EXPECT_EQ(problem->kinds, kind_bit(ProblemKind::Reference) | kind_bit(ProblemKind::PageTree));
  EXPECT_TRUE(has_kind_beyond(*problem, kind_bit(ProblemKind::Reference)));
  EXPECT_FALSE(has_kind_beyond(*problem, problem->kinds));
  // Past a chain that does not read nothing was seen: every kind may be there.
  const std::string clean = pdf_of_objects(one_page_objects());
  const auto cut = strict_check(clean.substr(0, clean.size() - 10));
  ASSERT_TRUE(cut);
  EXPECT_TRUE(has_kind_beyond(*cut, ~kind_bit(ProblemKind::Syntax)));
  EXPECT_FALSE(has_kind_beyond(*cut, ~0u));
}

// A file of many objects in an object stream, judged over runs of them at once, tells the fault of the lowest
// object first whichever kind it is and whichever run finds it, and every kind found.
TEST(StrictReading, ManyPackedObjectsTellTheFirstFaultByTheirOrder) {
  constexpr int kObjects = 20000;
  const auto objects = [](std::map<int, std::string> changed) {
    std::vector<std::string> out = packed_page_objects();
    for (int n = static_cast<int>(out.size()) + 1; n <= kObjects; ++n) out.push_back(base::fill("<< /Filler {} >>", n));
    for (const auto& [n, text] : changed) out[static_cast<std::size_t>(n - 1)] = text;
    return out;
  };
  const std::string absent = "<< /Filler 1 /R 99999 0 R >>", open = "<< /Filler (open >>";
  const auto at_index = [](int n) {
    return [n](std::vector<Row>& rows) { rows[static_cast<std::size_t>(n)].field3 += 1; };
  };
  const struct {
    const char* what;
    std::string pdf;
    std::optional<ProblemKind> first;
    std::string names;  // what the first problem's text names
    std::uint32_t kinds;
  } cases[] = {
      {"none", object_stream_pdf(objects({}), false), std::nullopt, "", 0},
      {"a reference early, a string late", object_stream_pdf(objects({{6000, absent}, {18000, open}}), false),
       ProblemKind::Reference, "object 6000 0", kind_bit(ProblemKind::Reference) | kind_bit(ProblemKind::Syntax)},
      {"a string early, a reference late", object_stream_pdf(objects({{6000, open}, {18000, absent}}), false),
       ProblemKind::Syntax, "object 6000 0", kind_bit(ProblemKind::Reference) | kind_bit(ProblemKind::Syntax)},
      {"a string early, a wrong index late", object_stream_pdf(objects({{3000, open}}), false, at_index(15000)),
       ProblemKind::Syntax, "object 3000 0", kind_bit(ProblemKind::ObjectPlace) | kind_bit(ProblemKind::Syntax)},
      {"a wrong index early, a string late", object_stream_pdf(objects({{15000, open}}), false, at_index(3000)),
       ProblemKind::ObjectPlace, "object 3000 0", kind_bit(ProblemKind::ObjectPlace) | kind_bit(ProblemKind::Syntax)},
  };
  for (const auto& c : cases) {
    const auto problem = strict_check(c.pdf);
    ASSERT_EQ(problem.has_value(), c.first.has_value()) << c.what << ": " << text_of(problem);
    if (!problem) continue;
    EXPECT_EQ(problem->kind, *c.first) << c.what << ": " << problem->text;
    EXPECT_NE(problem->text.find(c.names), std::string::npos) << c.what << ": " << problem->text;
    EXPECT_EQ(problem->kinds, c.kinds) << c.what << ": " << problem->text;
  }
}

// The user passwords of the corpus's files that need one, for qpdf's check.
const std::map<std::string, std::string> kUserPasswords{
    {"enc-aes256-user-view.pdf", "view"},
    {"enc-rc4-user-openpassword.pdf", "openpassword"},
};

// The corpus's damaged files and what the strict reading finds first in each.
const std::map<std::string, ProblemKind> kDamaged{
    {"annot-square-highlight-popup.pdf", ProblemKind::ObjectPlace},  // a row at offset 0
    {"bad-header-then-eof.pdf", ProblemKind::Frame},
    {"bad-no-startxref-recoverable.pdf", ProblemKind::Frame},
    {"bad-pages-loop.pdf", ProblemKind::PageTree},
    {"bad-truncated-half.pdf", ProblemKind::Frame},
    {"outline-pdf20-utf8.pdf", ProblemKind::CrossReference},  // its binary bytes were rewritten as UTF-8
};

TEST(StrictReading, CorpusFilesQpdfPassesPassAndTheDamagedOnesFail) {
  ASSERT_TRUE(testkit::tool_available("qpdf"));
  int passed_by_qpdf = 0;
  for (const auto& entry : fs::directory_iterator(testkit::corpus(""))) {
    const fs::path path = entry.path();
    if (path.extension() != ".pdf") continue;
    const std::string name = path.filename().string();
    const auto password = kUserPasswords.find(name);
    const std::string pass = password == kUserPasswords.end() ? "" : " --password=" + password->second;
    const std::string check = "qpdf --check" + pass + " " + testkit::quote(path) + " >/dev/null 2>&1";
    const bool qpdf_ok = testkit::run_tool(check).exit_code == 0;
    const auto problem = strict_check(testkit::read_file(path));
    if (qpdf_ok) {
      ++passed_by_qpdf;
      EXPECT_FALSE(problem) << name << ": " << text_of(problem);
    }
    if (auto damaged = kDamaged.find(name); damaged != kDamaged.end()) {
      ASSERT_TRUE(problem) << name;
      EXPECT_EQ(problem->kind, damaged->second) << name << ": " << problem->text;
    }
  }
  EXPECT_GT(passed_by_qpdf, 0);
}

}  // namespace
}  // namespace quorvan::core
