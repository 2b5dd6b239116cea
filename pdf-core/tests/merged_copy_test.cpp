#include "pdf-core/save/merged_copy.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf-core/save/object_streams.h"
#include "tests/kit/testkit.h"

namespace quorvan::core {
namespace {
namespace fs = std::filesystem;
using testkit::quote;
using testkit::run_tool;

std::string content(const char* word) {
  return testkit::pdf_stream(std::string("BT /F1 24 Tf 20 100 Td (") + word + ") Tj ET");
}

// Three pages, Alpha and Bravo under a node that gives them 300 x 400, Charlie 500 x 200; the root gives
// the font. A link on Alpha names "bravo"; the name tree has two leaves; Charlie holds a text field whose
// form names Helvetica as /Helv. Bravo's page names object 31, which it lacks (the second source has one).
std::string first_source(const std::string& old = "") {
  return testkit::pdf_of_objects({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /Names << /Dests 13 0 R >> /AcroForm 17 0 R " +
          (old.empty() ? "" : "/Dests << " + old + " [5 0 R /Fit] >> ") + "/PageLabels << /Nums [0 << /S /r >>] >> >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /Resources << /Font << /F1 20 0 R >> >> >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 400] >>",
      "<< /Type /Page /Parent 3 0 R /Contents 7 0 R /Annots [12 0 R] >>",
      "<< /Type /Page /Parent 3 0 R /Contents 8 0 R /Annots [31 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 200] /Contents 9 0 R /Annots [16 0 R] >>",
      content("Alpha"),
      content("Bravo"),
      content("Charlie"),
      "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>",
      "<< /Title (A to Bravo) /Parent 10 0 R /Dest [5 0 R /XYZ 0 400 0] >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest (bravo) >>",
      "<< /Kids [14 0 R 15 0 R] >>",
      "<< /Limits [(alpha) (alpha)] /Names [(alpha) [4 0 R /Fit]] >>",
      "<< /Limits [(bravo) (bravo)] /Names [(bravo) 18 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (first) /V (one) /Rect [10 10 100 30] /P 6 0 R "
      "/DA (/Helv 10 Tf 0 g) >>",
      "<< /Fields [16 0 R] /DR << /Font << /Helv 19 0 R >> >> /DA (/Helv 0 Tf 0 g) /NeedAppearances true >>",
      "[5 0 R /XYZ 0 400 0]",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
}

// Two pages of 200 x 200 turned by their root. Its outline has two entries, one by name; its link names a
// destination in hex; its form names Courier as /Helv and adds /ZaDb. `zulu` is the name of its second
// destination (Delta's page), `link` the name its link leads by, `old` its /Dests entry; `spare` objects
// nothing refers to follow its own, so that it may hold more objects than the first source.
std::string second_source(const std::string& zulu = "(zulu)", const std::string& link = "<6563686f>",
                          const std::string& old = "", std::size_t spare = 0) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /Names << /Dests 9 0 R >> " +
          (old.empty() ? "" : "/Dests << " + old + " [4 0 R /Fit] >> ") +
          "/AcroForm << /Fields [10 0 R] /DR << /Font << /Helv 11 0 R /ZaDb 12 0 R >> >> "
          "/DA (/Helv 12 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] /Rotate 90 "
      "/Resources << /Font << /F1 13 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 14 0 R /Annots [10 0 R 8 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 15 0 R >>",
      "<< /Producer (second) >>",
      "<< /Type /Outlines /First 7 0 R /Last 16 0 R /Count 2 >>",
      "<< /Title (B to Echo) /Parent 6 0 R /Next 16 0 R /Dest (echo) >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 100 50 150] /A << /S /GoTo /D " + link + " >> >>",
      "<< /Names [<6563686f> [4 0 R /Fit] " + zulu + " [3 0 R /Fit]] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (second) /V (two) /Rect [10 10 100 30] /P 3 0 R "
      "/DA (/Helv 10 Tf 0 g) >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      content("Delta"),
      content("Echo"),
      "<< /Title (B to Delta) /Parent 6 0 R /Prev 7 0 R /Dest [3 0 R /Fit] >>",
  };
  objects.insert(objects.end(), spare, "<< /Spare true >>");
  return testkit::pdf_of_objects(objects, 1, "/Info 5 0 R");
}

std::string packed(const std::string& pdf) { return pack_object_streams(pdf).value_or(""); }

std::optional<std::string> merged(const std::vector<std::pair<std::string, std::size_t>>& sources) {
  std::vector<MergedSource> in;
  for (const auto& [pdf, pages] : sources) in.push_back({pdf, pages});
  return merge_whole_documents(in);
}

// Named destination -> page, as poppler lists them.
std::map<std::string, int> poppler_dests(const fs::path& pdf) {
  std::map<std::string, int> out;
  std::istringstream in(run_tool("pdfinfo -dests " + quote(pdf) + " 2>/dev/null").out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t open = line.find('"'), close = line.rfind('"');
    if (open != std::string::npos && close > open)
      out.emplace(line.substr(open + 1, close - open - 1), std::atoi(line.c_str()));
  }
  return out;
}

// How many references mutool shows at `path` of the file.
std::size_t references(const fs::path& pdf, const std::string& path) {
  const std::string shown = run_tool("mutool show " + quote(pdf) + " " + path + " 2>&1").out;
  std::size_t n = 0;
  for (std::size_t at = shown.find(" R"); at != std::string::npos; at = shown.find(" R", at + 2)) ++n;
  return n;
}

// What every reader needs to say of the merge of the two sources, whichever way each is stored.
TEST(MergedCopy, JoinsPagesOutlinesDestinationsAndForms) {
  for (const char* tool : {"qpdf", "pdfinfo", "pdftotext", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  struct Case {
    const char* name;
    std::string first, second;
  } cases[] = {
      {"loose objects", first_source(), second_source()},
      {"object streams", packed(first_source()), packed(second_source())},
      {"object streams, then loose objects", packed(first_source()), second_source()},
      {"loose objects, then object streams", first_source(), packed(second_source())},
      // The second keeps its numbers, the first's are written anew (its lacking object 31 among them).
      {"more objects in the second", first_source(), second_source("(zulu)", "<6563686f>", "", 30)},
      {"more objects in the second, in object streams", packed(first_source()),
       packed(second_source("(zulu)", "<6563686f>", "", 30))},
  };
  const char* words[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
  for (const auto& c : cases) {
    ASSERT_FALSE(c.first.empty() || c.second.empty()) << c.name;
    auto out = merged({{c.first, 3}, {c.second, 2}});
    ASSERT_TRUE(out) << c.name;
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    const auto check = run_tool("qpdf --check " + quote(file) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << c.name << "\n" << check.out;
    for (int i = 0; i < 5; ++i) {
      const std::string page = std::to_string(i + 1);
      EXPECT_TRUE(run_tool("pdftotext -f " + page + " -l " + page + " " + quote(file) + " -").out.starts_with(words[i]))
          << c.name << ", page " << page;
      EXPECT_NE(run_tool("mutool draw -q -F txt " + quote(file) + " " + page + " 2>&1").out.find(words[i]),
                std::string::npos)
          << c.name << ", page " << page;
    }
    // What the pages inherit stays: sizes from the node and the roots, the second root's turn.
    EXPECT_EQ(
        run_tool("pdfinfo -f 1 -l 5 " + quote(file) + " | awk '/^Page .* size:/ {print $4 \"x\" $6}' | tr '\\n' ' '")
            .out,
        "300x400 300x400 500x200 200x200 200x200 ")
        << c.name;
    EXPECT_EQ(run_tool("pdfinfo -f 1 -l 5 " + quote(file) + " | awk '/^Page .* rot:/ {print $4}' | tr '\\n' ' '").out,
              "0 0 0 90 90 ")
        << c.name;
    EXPECT_EQ(run_tool("mutool show " + quote(file) + " outline 2>&1").out,
              "|\t\"A to Bravo\"\t#page=2&zoom=100,0,0\n|\t\"B to Echo\"\t#page=5&view=Fit\n"
              "|\t\"B to Delta\"\t#page=4&view=Fit\n")
        << c.name;
    EXPECT_EQ(poppler_dests(file), (std::map<std::string, int>{{"alpha", 1}, {"bravo", 2}, {"echo", 5}, {"zulu", 4}}))
        << c.name;
    auto j = nlohmann::json::parse(run_tool("qpdf --json --json-key=acroform --json-key=pages " + quote(file)).out);
    std::map<std::string, std::pair<std::string, int>> fields;
    for (const auto& f : j["acroform"]["fields"])
      fields[f["fullname"].get<std::string>()] = {f["value"].get<std::string>(), f["pageposfrom1"].get<int>()};
    EXPECT_EQ(fields,
              (std::map<std::string, std::pair<std::string, int>>{{"first", {"u:one", 3}}, {"second", {"u:two", 4}}}))
        << c.name;
    // The first source's resource of a name wins; the other names join it.
    const std::string fonts = run_tool("mutool show " + quote(file) + " trailer/Root/AcroForm/DR/Font 2>&1").out;
    EXPECT_NE(fonts.find("/Helv"), std::string::npos) << c.name << fonts;
    EXPECT_NE(fonts.find("/ZaDb"), std::string::npos) << c.name << fonts;
    EXPECT_NE(
        run_tool("mutool show " + quote(file) + " trailer/Root/AcroForm/DR/Font/Helv 2>&1").out.find("/Helvetica"),
        std::string::npos)
        << c.name;
    EXPECT_NE(run_tool("mutool show " + quote(file) + " trailer/Root/AcroForm/NeedAppearances 2>&1").out.find("true"),
              std::string::npos)
        << c.name;
    // Bravo's page names nothing the second source holds.
    std::vector<std::size_t> annots;
    for (int page = 1; page <= 5; ++page)
      annots.push_back(references(file, "pages/" + std::to_string(page) + "/Annots"));
    EXPECT_EQ(annots, (std::vector<std::size_t>{1, 0, 1, 2, 0})) << c.name;
    // The first source's pages keep their roman labels, the second's are numbered from 1 again.
    const auto labels =
        nlohmann::json::parse(run_tool("qpdf --json --json-key=pagelabels " + quote(file)).out)["pagelabels"];
    ASSERT_EQ(labels.size(), 2u) << c.name << labels.dump();
    EXPECT_EQ(labels[0]["index"], 0) << c.name;
    EXPECT_EQ(labels[0]["label"]["/S"], "/r") << c.name;
    EXPECT_EQ(labels[1]["index"], 3) << c.name;
    EXPECT_EQ(labels[1]["label"]["/S"], "/D") << c.name;
    EXPECT_EQ(labels[1]["label"].value("/St", 1), 1) << c.name;
    EXPECT_EQ(run_tool("pdfinfo " + quote(file)).out.find("Producer"), std::string::npos) << c.name;
  }
}

// What this pass does not join is left to the PDFium road, whole.
TEST(MergedCopy, RefusesWhatItDoesNotKnow) {
  const std::string first = first_source(), second = second_source();
  std::string tree_loop = second;
  tree_loop.replace(tree_loop.find("/Kids [3 0 R 4 0 R]"), 19, "/Kids [3 0 R 2 0 R]");
  std::string shared = second;
  shared.replace(shared.find("/Kids [3 0 R 4 0 R]"), 19, "/Kids [3 0 R 3 0 R]");
  std::string broken_outline = second;
  broken_outline.replace(broken_outline.find("/Next 16 0 R"), 12, "/Next 40 0 R");
  std::string encrypted = packed(second);
  encrypted.insert(encrypted.rfind("/Root"), "/Encrypt 30 0 R");
  std::string hybrid = second;
  hybrid.insert(hybrid.rfind("/Root"), "/XRefStm 10 ");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::size_t>> sources;
  } cases[] = {
      {"one source", {{first, 3}}},
      {"a /Dests key both define", {{first_source("/old"), 3}, {second_source("(zulu)", "<6563686f>", "/old"), 2}}},
      {"a page tree with a loop", {{first, 3}, {tree_loop, 2}}},
      {"a page tree with a shared node", {{first, 3}, {shared, 2}}},
      {"an outline that leads nowhere", {{first, 3}, {broken_outline, 2}}},
      {"encrypted", {{first, 3}, {encrypted, 2}}},
      {"hybrid", {{first, 3}, {hybrid, 2}}},
      {"not the pages PDFium counts", {{first, 3}, {second, 3}}},
      {"cut short", {{first, 3}, {second.substr(0, second.size() / 2), 2}}},
      {"no PDF", {{first, 3}, {"%!PS-Adobe-3.0\n", 2}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(merged(c.sources)) << c.name;
  EXPECT_TRUE(merged({{first, 3}, {second, 2}}));
}

// A name both sources define leads to the first's target; the second's link by that name leads to its own.
// Old-style /Dests join too.
TEST(MergedCopy, NamesBothDefineLeadEachSourceToItsOwnTarget) {
  for (const char* tool : {"qpdf", "pdfinfo", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  // With more objects the second keeps its numbers, and its link by the shared name is still written anew.
  for (const std::size_t spare : {std::size_t{0}, std::size_t{30}}) {
    auto out = merged({{first_source("/old"), 3}, {second_source("<627261766f>", "(bravo)", "/older", spare), 2}});
    ASSERT_TRUE(out) << spare;
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    const auto check = run_tool("qpdf --check " + quote(file) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << spare << "\n" << check.out;
    EXPECT_EQ(poppler_dests(file),
              (std::map<std::string, int>{{"alpha", 1}, {"bravo", 2}, {"echo", 5}, {"old", 2}, {"older", 5}}))
        << spare;
    auto j = nlohmann::json::parse(run_tool("qpdf --json --json-key=pages " + quote(file)).out);
    const std::string delta = j["pages"][3]["object"].get<std::string>();
    EXPECT_EQ(run_tool("mutool show " + quote(file) + " pages/4/Annots/2/A/D 2>&1").out, "[ " + delta + " /Fit ]\n")
        << spare;
    EXPECT_EQ(run_tool("mutool show " + quote(file) + " pages/1/Annots/1/Dest 2>&1").out, "(bravo)\n") << spare;
  }
}

// A name a source's own tree lists twice, once in hex, leads where its first entry does, and the source's
// link by that name stays a link by name.
TEST(MergedCopy, ANameOneSourceRepeatsLeadsWhereItsFirstEntryDoes) {
  for (const char* tool : {"qpdf", "pdfinfo", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  for (const std::size_t spare : {std::size_t{0}, std::size_t{30}}) {
    auto out = merged({{first_source(), 3}, {second_source("(echo)", "<6563686f>", "", spare), 2}});
    ASSERT_TRUE(out) << spare;
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    const auto check = run_tool("qpdf --check " + quote(file) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << spare << "\n" << check.out;
    EXPECT_EQ(poppler_dests(file), (std::map<std::string, int>{{"alpha", 1}, {"bravo", 2}, {"echo", 5}})) << spare;
    EXPECT_EQ(run_tool("mutool show " + quote(file) + " pages/4/Annots/2/A/D 2>&1").out, "(echo)\n") << spare;
  }
}

// An outline's /Count is a 32-bit number: the joined outline's stays one, however large the parts' counts.
TEST(MergedCopy, TheJoinedOutlineCountStaysA32BitNumber) {
  if (!testkit::tool_available("qpdf")) GTEST_SKIP() << "qpdf missing";
  testkit::TempDir dir;
  auto one_entry = [](const std::string& count) {
    return testkit::pdf_of_objects({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count " + count + " >>",
        "<< /Title (Entry) /Parent 4 0 R /Dest [3 0 R /Fit] >>",
    });
  };
  for (const char* count : {"2147483647", "9223372036854775807"}) {
    auto out = merged({{one_entry(count), 1}, {one_entry(count), 1}});
    ASSERT_TRUE(out) << count;
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    const auto j = nlohmann::json::parse(run_tool("qpdf --json --json-key=qpdf " + quote(file)).out);
    const auto& objects = j["qpdf"][1];
    const auto root = objects["obj:" + objects["trailer"]["value"]["/Root"].get<std::string>()]["value"];
    const auto outlines = objects["obj:" + root["/Outlines"].get<std::string>()]["value"];
    EXPECT_EQ(outlines["/Count"].get<long long>(), 2147483647) << count;
  }
}

// Corpus files of both layouts: each page reads as its source's does, in poppler and mupdf.
TEST(MergedCopy, CorpusFilesReadTheSameInEveryReader) {
  for (const char* tool : {"qpdf", "pdftotext", "mutool"})
    if (!testkit::tool_available(tool)) GTEST_SKIP() << tool << " missing";
  testkit::TempDir dir;
  const std::vector<std::vector<const char*>> sets = {
      {"cjk-ctex-manual-175p.pdf", "cyrillic-ugost2008-28p.pdf"},
      {"outline-latex-with-links.pdf", "form-filled-values-3p.pdf", "text-latex-4pages.pdf"},
  };
  // A tagged file's structure tree is joined on PDFium's road, which this pass leaves it to.
  {
    const std::string tagged = testkit::read_file(testkit::corpus("form-all-field-types.pdf"));
    const std::string plain = testkit::read_file(testkit::corpus("text-latex-4pages.pdf"));
    const std::vector<MergedSource> in = {
        {plain, 4},
        {tagged, std::stoul(run_tool("qpdf --show-npages " + quote(testkit::corpus("form-all-field-types.pdf"))).out)}};
    EXPECT_FALSE(merge_whole_documents(in));
  }
  for (const auto& names : sets) {
    std::vector<std::string> bytes;
    std::vector<std::size_t> counts;
    std::vector<MergedSource> in;
    for (const char* name : names) {
      bytes.push_back(testkit::read_file(testkit::corpus(name)));
      counts.push_back(std::stoul(run_tool("qpdf --show-npages " + quote(testkit::corpus(name))).out));
    }
    std::size_t size = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      in.push_back({bytes[i], counts[i]});
      size += bytes[i].size();
    }
    auto out = merge_whole_documents(in);
    ASSERT_TRUE(out) << names[0];
    EXPECT_LE(out->size(), size) << names[0];
    const fs::path file = dir / "out.pdf";
    testkit::write_file(file, *out);
    const auto check = run_tool("qpdf --check " + quote(file) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << names[0] << "\n" << check.out;
    std::size_t at = 0;
    for (std::size_t s = 0; s < names.size(); ++s) {
      const fs::path source = testkit::corpus(names[s]);
      for (std::size_t page : {std::size_t{1}, counts[s]}) {
        const std::string from = std::to_string(page), to = std::to_string(at + page);
        EXPECT_EQ(run_tool("pdftotext -f " + to + " -l " + to + " " + quote(file) + " -").out,
                  run_tool("pdftotext -f " + from + " -l " + from + " " + quote(source) + " -").out)
            << names[s] << ", page " << from;
        EXPECT_EQ(run_tool("mutool draw -q -F txt " + quote(file) + " " + to).out,
                  run_tool("mutool draw -q -F txt " + quote(source) + " " + from).out)
            << names[s] << ", page " << from;
      }
      at += counts[s];
    }
  }
}

}  // namespace
}  // namespace quorvan::core
