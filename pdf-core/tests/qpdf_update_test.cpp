// Update sections appended by hand: the bytes before them stay as they were (signatures over them stay
// valid), and qpdf, poppler and mupdf all read the new revision, whichever kind of cross-reference the file
// ended with.

#include "pdf-core/save/qpdf_update.h"

#include <gtest/gtest.h>

#include <set>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/syntax/raw_objects.h"
#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_xref.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {

// Pixels of a PPM (P6) file close to pure red.
int red_pixels(const std::filesystem::path& ppm) {
  const std::string b = testkit::read_file(ppm);
  std::size_t pos = 0;
  for (int fields = 0; fields < 4 && pos < b.size(); ++fields) {
    while (pos < b.size() && std::isspace(static_cast<unsigned char>(b[pos]))) ++pos;
    while (pos < b.size() && !std::isspace(static_cast<unsigned char>(b[pos]))) ++pos;
  }
  int n = 0;
  for (std::size_t i = pos + 1; i + 2 < b.size(); i += 3) {
    const auto r = static_cast<unsigned char>(b[i]), g = static_cast<unsigned char>(b[i + 1]),
               bl = static_cast<unsigned char>(b[i + 2]);
    if (r > 200 && g < 60 && bl < 60) ++n;
  }
  return n;
}

TEST(QpdfUpdate, ANewRevisionIsReadByEveryReaderAndTheSignedBytesStay) {
  for (const char* tool : {"qpdf", "pdfsig", "pdftoppm", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  struct Case {
    const char* file;
    const char* ends_with;  // the kind of the file's last cross-reference
    bool pack;              // the page dictionary goes into an object stream of the section
  } cases[] = {
      {"sig-certified-docmdp.pdf", "a table", false},
      {"sig-certified-docmdp.pdf", "a table, packing asked for", true},
      {"sig-single-detached.pdf", "a stream", false},
      {"sig-single-detached.pdf", "a stream, packed", true},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    const std::string before = testkit::read_file(testkit::corpus(c.file));
    std::optional<std::string> after;
    std::string page_entry;  // the page's object number, as qpdf's cross-reference listing starts its line
    {
      QPDF q;
      read_qpdf(q, before);
      QPDFPageObjectHelper page = QPDFPageDocumentHelper(q).getAllPages().front();
      QPDFObjectHandle square = q.newStream("q 1 0 0 rg 20 20 60 60 re f Q");
      page.addPageContents(square, false);
      const QPDFObjGen og = page.getObjectHandle().getObjGen();
      page_entry = std::to_string(og.getObj()) + "/" + std::to_string(og.getGen()) + ": ";
      after = append_update(before, q, {og, square.getObjGen()}, c.pack);
    }
    ASSERT_TRUE(after) << c.file;
    EXPECT_EQ(after->substr(0, before.size()), before) << c.file;
    const auto out = dir / c.file;
    testkit::write_file(out, *after);

    EXPECT_EQ(testkit::run_tool("qpdf --check " + testkit::quote(out) + " >/dev/null 2>&1").exit_code, 0) << c.file;
    // Only an update over a cross-reference stream can hold object streams.
    const std::string xref = "\n" + testkit::run_tool("qpdf --show-xref " + testkit::quote(out)).out;
    const std::size_t line = xref.find("\n" + page_entry);
    ASSERT_NE(line, std::string::npos) << c.ends_with;
    const bool packed = xref.compare(line + 1 + page_entry.size(), 10, "compressed") == 0;
    EXPECT_EQ(packed, c.pack && std::string_view(c.ends_with).starts_with("a stream")) << c.ends_with;
    const std::string signatures = testkit::run_tool("pdfsig " + testkit::quote(out) + " 2>&1").out;
    EXPECT_NE(signatures.find("Signature is Valid"), std::string::npos) << c.ends_with << ": " << signatures;
    const auto poppler = dir / "poppler", mupdf = dir / "mupdf.ppm";
    auto drawn = testkit::run_tool("pdftoppm -r 36 -singlefile -f 1 -l 1 " + testkit::quote(out) + " " +
                                   testkit::quote(poppler) + " 2>&1");
    EXPECT_EQ(drawn.exit_code, 0) << c.file << ": " << drawn.out;
    EXPECT_GT(red_pixels(poppler.string() + ".ppm"), 200) << c.ends_with << " in poppler";
    drawn =
        testkit::run_tool("mutool draw -q -r 36 -o " + testkit::quote(mupdf) + " " + testkit::quote(out) + " 1 2>&1");
    EXPECT_EQ(drawn.out.find("error"), std::string::npos) << c.file << ": " << drawn.out;
    EXPECT_GT(red_pixels(mupdf), 200) << c.ends_with << " in mupdf";
  }

  // A file without startxref cannot be extended.
  {
    const std::string plain = testkit::read_file(testkit::corpus("sig-certified-docmdp.pdf"));
    QPDF q;
    read_qpdf(q, plain);
    const std::string cut = plain.substr(0, plain.find("startxref"));
    EXPECT_FALSE(append_update(cut, q, {}));
  }
}

// Over an encrypted file the section's strings and streams are encrypted as the file's own are, by its
// method: every reader opens the new revision with the file's password and reads the new text as written.
TEST(QpdfUpdate, AnEncryptedFileGetsItsUpdateEncryptedAsItIs) {
  for (const char* tool : {"qpdf", "pdftoppm", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  struct Case {
    const char* name;
    const char* source;   // a corpus file
    const char* encrypt;  // qpdf's --encrypt arguments for a copy; null: the corpus file as it is
    const char* password;
  } cases[] = {
      {"RC4 40 bits", "sig-certified-docmdp.pdf", "user owner 40 --", "user"},
      {"RC4 128 bits", "sig-certified-docmdp.pdf", "user owner 128 --use-aes=n --", "user"},
      {"AES 128 bits, object streams", "sig-single-detached.pdf", "user owner 128 --use-aes=y --", "user"},
      {"AES 256 bits, no password to open", "sig-single-detached.pdf", "'' owner 256 --", ""},
      {"a corpus file, RC4", "enc-rc4-user-openpassword.pdf", nullptr, "openpassword"},
      {"a corpus file, AES 256", "enc-aes256-user-view.pdf", nullptr, "view"},
  };
  const std::string note = "\u041f\u0440\u043e\u0432\u0435\u0440\u043a\u0430 (1)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = testkit::corpus(c.source);
    if (c.encrypt) {
      source = dir / "locked.pdf";
      const std::string extra =
          std::string_view(c.name).find("object streams") != std::string_view::npos ? " --object-streams=generate" : "";
      ASSERT_EQ(testkit::run_tool(std::string("qpdf") + extra + " --allow-weak-crypto --encrypt " + c.encrypt + " " +
                                  testkit::quote(testkit::corpus(c.source)) + " " + testkit::quote(source))
                    .exit_code,
                0);
    }
    const std::string before = testkit::read_file(source);
    std::optional<std::string> after;
    int note_number = 0;
    {
      QPDF q;
      read_qpdf(q, before, std::string(c.password));
      QPDFPageObjectHelper page = QPDFPageDocumentHelper(q).getAllPages().front();
      QPDFObjectHandle square = q.newStream("q 1 0 0 rg 20 20 60 60 re f Q");
      page.addPageContents(square, false);
      QPDFObjectHandle text = q.makeIndirectObject(
          QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /F 4 >>"));
      text.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(note));
      note_number = text.getObjectID();
      QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
      if (annots.isArray()) {
        annots.appendItem(text);
      } else {
        page.getObjectHandle().replaceKey("/Annots", QPDFObjectHandle::newArray({text}));
      }
      std::vector<QPDFObjGen> changed{page.getObjectHandle().getObjGen(), square.getObjGen(), text.getObjGen()};
      if (annots.isIndirect()) changed.push_back(annots.getObjGen());
      after = append_update(before, q, changed, true);
    }
    ASSERT_TRUE(after);
    EXPECT_EQ(after->substr(0, before.size()), before);
    // The note's text is not written in clear (the hex string qpdf would write for it).
    EXPECT_EQ(after->find("feff041f0440", before.size()), std::string::npos);
    const auto out = dir / "out.pdf";
    testkit::write_file(out, *after);
    const std::string pw = testkit::quote(c.password);

    EXPECT_EQ(testkit::run_tool("qpdf --password=" + pw + " --check " + testkit::quote(out) + " 2>&1").exit_code, 0);
    // The note's text, decrypted by qpdf and by mupdf.
    const std::string json =
        testkit::run_tool("qpdf --password=" + pw + " --json --json-key=qpdf " + testkit::quote(out)).out;
    EXPECT_NE(json.find("\"u:" + note + "\""), std::string::npos);
    const std::string shown =
        testkit::run_tool("mutool show -p " + pw + " " + testkit::quote(out) + " " + std::to_string(note_number)).out;
    EXPECT_NE(shown.find("/Subtype /Text"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("error"), std::string::npos) << shown;
    // The new content stream draws in both renderers.
    const auto poppler = dir / "poppler", mupdf = dir / "mupdf.ppm";
    auto drawn = testkit::run_tool("pdftoppm -upw " + pw + " -r 36 -singlefile -f 1 -l 1 " + testkit::quote(out) + " " +
                                   testkit::quote(poppler) + " 2>&1");
    EXPECT_EQ(drawn.exit_code, 0) << drawn.out;
    EXPECT_GT(red_pixels(poppler.string() + ".ppm"), 200) << "poppler";
    drawn = testkit::run_tool("mutool draw -q -p " + pw + " -r 36 -o " + testkit::quote(mupdf) + " " +
                              testkit::quote(out) + " 1 2>&1");
    EXPECT_EQ(drawn.out.find("error"), std::string::npos) << drawn.out;
    EXPECT_GT(red_pixels(mupdf), 200) << "mupdf";
  }
}

// The passes of one update session over one reading: what they make takes numbers after every object the
// file had (its own objects stay as they were), what they change lands in one section, and a pass qpdf
// fails in is named while the others' work is written without its half-done change.
TEST(QpdfUpdate, OneSessionWritesEveryPassInOneSectionAndLeavesOutAFailedOne) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  struct Case {
    const char* file;
    bool fails;  // the second pass throws after changing the catalog
  } cases[] = {
      {"text-latex-4pages.pdf", false},           // a table
      {"sig-single-detached.pdf", false},         // a stream
      {"outline-page-labels-30p.pdf", false},     // a table whose objects are all loose
      {"text-pdf20-incremental-save.pdf", true},  // an update chain already
      {"sig-single-detached.pdf", true},
  };
  testkit::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.fails ? ", a pass failing" : ""));
    const std::string before = testkit::read_file(testkit::corpus(c.file));
    int size_before = 0;
    {
      QPDF q;
      read_qpdf(q, before);
      size_before = static_cast<int>(q.getTrailer().getKey("/Size").getIntValue());
    }
    const UpdateStep steps[] = {
        {"первый",
         [](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
           QPDFObjectHandle note = made.stream("BT ET");
           note.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
           q.getRoot().replaceKey("/QuorvanFirst", made.object(QPDFObjectHandle::parse("<< /Made [1 2 3] >>")));
           q.getRoot().getKey("/QuorvanFirst").replaceKey("/Note", note);
           changed.push_back(q.getRoot().getObjGen());
           return true;
         }},
        {"второй",
         [&c](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
           q.getRoot().replaceKey("/QuorvanSecond", made.object(QPDFObjectHandle::newInteger(2)));
           if (c.fails) throw std::runtime_error("qpdf: no");
           changed.push_back(q.getRoot().getObjGen());
           return true;
         }},
    };
    PassWarnings w;
    const auto after = update_with_steps(before, steps, std::nullopt, &w);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->starts_with(before));
    // One section: one more startxref than before.
    auto count = [](std::string_view s) {
      std::size_t k = 0;
      for (std::size_t at = s.find("startxref"); at != std::string_view::npos; at = s.find("startxref", at + 1)) ++k;
      return k;
    };
    EXPECT_EQ(count(*after), count(before) + 1);
    EXPECT_EQ(w.texts, c.fails ? std::vector<std::string>{"Файл сохранён без шага «второй»: qpdf: no"}
                               : std::vector<std::string>());
    const auto out = dir.path() / ("session" + std::to_string(n++) + ".pdf");
    testkit::write_file(out, *after);
    EXPECT_TRUE(testkit::qpdf_check_ok(out));
    QPDF q;
    read_qpdf(q, *after);
    QPDFObjectHandle first = q.getRoot().getKey("/QuorvanFirst");
    ASSERT_TRUE(first.isDictionary());
    EXPECT_GE(first.getObjectID(), size_before);
    EXPECT_EQ(first.getKey("/Made").unparse(), "[ 1 2 3 ]");
    ASSERT_TRUE(first.getKey("/Note").isStream());
    EXPECT_GE(first.getKey("/Note").getObjectID(), size_before);
    EXPECT_EQ(first.getKey("/Note").getStreamData(qpdf_dl_generalized)->getSize(), 5u);
    EXPECT_EQ(q.getRoot().hasKey("/QuorvanSecond"), !c.fails);
    EXPECT_EQ(QPDFPageDocumentHelper(q).getAllPages().size(), [&] {
      QPDF b;
      read_qpdf(b, before);
      return QPDFPageDocumentHelper(b).getAllPages().size();
    }());
  }
}

}  // namespace
}  // namespace quorvan::core

namespace quorvan::core {
namespace {

// A session that makes more objects than the numbers set aside by default, with enough set aside for them and
// without: every one gets a number of its own after the file's, and the update reads whole.
TEST(QpdfUpdate, ManyNewObjectsEachGetANumberOfTheirOwn) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  constexpr int kMade = 300;
  testkit::TempDir dir;
  for (const char* file : {"text-latex-4pages.pdf", "sig-single-detached.pdf"}) {
    for (std::size_t set_aside : {kSetAside, std::size_t{kMade + 10}}) {
      SCOPED_TRACE(std::string(file) + ", " + std::to_string(set_aside) + " set aside");
      const std::string before = testkit::read_file(testkit::corpus(file));
      int size_before = 0;
      {
        QPDF q;
        read_qpdf(q, before);
        size_before = static_cast<int>(q.getTrailer().getKey("/Size").getIntValue());
      }
      const UpdateStep steps[] = {{"много", [](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
                                     QPDFObjectHandle list = QPDFObjectHandle::newArray();
                                     for (int i = 0; i < kMade; ++i) list.appendItem(made.stream(std::to_string(i)));
                                     q.getRoot().replaceKey("/QuorvanMany", list);
                                     changed.push_back(q.getRoot().getObjGen());
                                     return true;
                                   }}};
      const auto after = update_with_steps(before, steps, std::nullopt, nullptr, set_aside);
      ASSERT_TRUE(after);
      EXPECT_TRUE(after->starts_with(before));
      const auto out = dir.path() / ("many-" + std::to_string(set_aside) + "-" + file);
      testkit::write_file(out, *after);
      EXPECT_TRUE(testkit::qpdf_check_ok(out));
      QPDF q;
      read_qpdf(q, *after);
      QPDFObjectHandle list = q.getRoot().getKey("/QuorvanMany");
      ASSERT_TRUE(list.isArray());
      ASSERT_EQ(list.getArrayNItems(), kMade);
      std::set<int> numbers;
      for (int i = 0; i < kMade; ++i) {
        QPDFObjectHandle s = list.getArrayItem(i);
        ASSERT_TRUE(s.isStream()) << i;
        EXPECT_GE(s.getObjectID(), size_before) << i;
        numbers.insert(s.getObjectID());
        auto data = s.getStreamData(qpdf_dl_generalized);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), std::to_string(i));
      }
      EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kMade));
    }
  }
}

}  // namespace
}  // namespace quorvan::core

namespace quorvan::core {
namespace {

// Objects read ahead are read from their copies, and of them only what the session changed is written: a page
// whose copy it changed goes into the update as the copy read, one it only read stays in its object stream.
TEST(QpdfUpdate, ObjectsReadAheadAreReadFromTheirCopiesAndOnlyTheChangedOnesWritten) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  const std::string before = testkit::read_file(testkit::corpus("large-r-refman-2415p.pdf"));
  auto xref = raw::read_raw_xref(before);
  ASSERT_TRUE(xref);
  raw::RawObjects src(before, std::move(*xref));
  const auto catalog = raw::catalog_pages(src);
  ASSERT_TRUE(catalog);
  const auto tree = raw::read_tree(src, catalog->pages, {});
  ASSERT_TRUE(tree && tree->leaves.size() > 2);
  const std::uint32_t changed_page = tree->leaves[0], read_page = tree->leaves[2];
  for (std::uint32_t n : {changed_page, read_page}) ASSERT_EQ(src.row_of(n)->type, 2) << n;
  // The copy of the page to change carries a mark of its own, which shows where it was read from.
  std::string marked(src.object(changed_page)->value);
  marked.insert(marked.rfind(">>"), " /QuorvanCopy true ");
  const std::vector<LooseCopy> copies{{changed_page, marked}, {read_page, std::string(src.object(read_page)->value)}};
  const UpdateStep steps[] = {{"страницы", [&](QPDF& q, NewObjects&, std::vector<QPDFObjGen>& changed) {
                                 QPDFObjectHandle read = q.getObjectByID(static_cast<int>(read_page), 0);
                                 if (!read.isDictionary() || !read.hasKey("/Type")) return false;
                                 QPDFObjectHandle page = q.getObjectByID(static_cast<int>(changed_page), 0);
                                 page.replaceKey("/QuorvanChanged", QPDFObjectHandle::newBool(true));
                                 changed.push_back(page.getObjGen());
                                 return true;
                               }}};
  const auto after = update_with_steps(before, steps, std::nullopt, nullptr, kSetAside, copies);
  ASSERT_TRUE(after);
  ASSERT_TRUE(after->starts_with(before));
  const std::string section = after->substr(before.size());
  auto objects_numbered = [&](std::uint32_t n) {
    std::size_t k = 0;
    const std::string head = "\n" + std::to_string(n) + " 0 obj";
    for (std::size_t at = section.find(head); at != std::string::npos; at = section.find(head, at + 1)) ++k;
    return k + (section.starts_with(head.substr(1)) ? 1 : 0);
  };
  EXPECT_EQ(objects_numbered(changed_page), 1u);
  EXPECT_EQ(objects_numbered(read_page), 0u);
  testkit::TempDir dir;
  testkit::write_file(dir.path() / "ahead.pdf", *after);
  EXPECT_TRUE(testkit::qpdf_check_ok(dir.path() / "ahead.pdf"));
  QPDF q;
  read_qpdf(q, *after);
  QPDFObjectHandle page = q.getObjectByID(static_cast<int>(changed_page), 0);
  EXPECT_TRUE(page.getKey("/QuorvanChanged").isBool());
  EXPECT_TRUE(page.getKey("/QuorvanCopy").isBool());
  EXPECT_FALSE(q.getObjectByID(static_cast<int>(read_page), 0).hasKey("/QuorvanCopy"));
  EXPECT_EQ(QPDFPageDocumentHelper(q).getAllPages().size(), tree->leaves.size());
}

}  // namespace
}  // namespace quorvan::core
