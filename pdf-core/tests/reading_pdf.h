#pragma once
// Small hand-made PDFs for the reading tests: numbered objects, a correct cross-reference table, and a
// few shortcuts for pages, fonts and streams. Also what the corpus tests share: opening files, the
// manifest's list of files that open, qpdf's JSON, and a probe on PDFium's text pages.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/pdf/pdfium_api.h"
#include "tests/kit/testkit.h"

namespace quorvan::core::pdf {
PdfiumApi& mutable_api(const PdfiumLock& held);  // the bound table, for TextPageProbe
}  // namespace quorvan::core::pdf

namespace quorvan::core::reading_test {

class PdfBuilder {
 public:
  // Reserves object number n (1-based) to be filled later.
  int reserve() {
    objects_.emplace_back();
    return static_cast<int>(objects_.size());
  }
  int add(std::string body) {
    objects_.push_back(std::move(body));
    return static_cast<int>(objects_.size());
  }
  void set(int n, std::string body) { objects_.at(n - 1) = std::move(body); }
  static std::string stream(const std::string& data, const std::string& dict_extra = "") {
    return testkit::pdf_stream(data, dict_extra);
  }
  static std::string ref(int n) { return std::to_string(n) + " 0 R"; }

  std::string build(int root, const std::string& trailer_extra = "", const std::string& version = "1.7") const {
    return testkit::pdf_of_objects(objects_, root, trailer_extra, version);
  }

 private:
  std::vector<std::string> objects_;
};

// A document of `contents.size()` pages 612 x 792 whose resources hold /F1 (Helvetica) plus
// `resources_extra`; `catalog_extra` goes into the catalog. Objects: 1 catalog, 2 pages, 3 font, then
// page and content per page; further objects come after them (first free number: 4 + 2 * pages).
struct SimpleDoc {
  PdfBuilder b;
  std::vector<int> page_objects;
  int catalog = 0;

  explicit SimpleDoc(const std::vector<std::string>& contents, const std::string& resources_extra = "",
                     const std::vector<std::string>& page_extra = {}) {
    catalog = b.reserve();
    const int pages = b.reserve();
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const int page = b.reserve();
      const int content = b.add(PdfBuilder::stream(contents[i]));
      const std::string extra = i < page_extra.size() ? page_extra[i] : "";
      b.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                      PdfBuilder::ref(font) + " >> " + resources_extra + " >> /Contents " + PdfBuilder::ref(content) +
                      " " + extra + " >>");
      page_objects.push_back(page);
      kids += PdfBuilder::ref(page) + " ";
    }
    b.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  }
  std::string build(const std::string& catalog_extra = "", const std::string& trailer_extra = "",
                    const std::string& version = "1.7") {
    b.set(catalog, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
    return b.build(catalog, trailer_extra, version);
  }
};

inline std::unique_ptr<OwnedDocument> open_bytes(const std::string& bytes) {
  auto d = open_document_bytes({bytes, "test.pdf"});
  EXPECT_TRUE(d) << (d ? "" : core_error_display(d.error()));
  return d ? std::move(*d) : nullptr;
}

inline std::unique_ptr<OwnedDocument> open_corpus(const std::string& name) {
  auto d = open_document_file(testkit::corpus(name), std::nullopt);
  EXPECT_TRUE(d) << name << ": " << (d ? "" : core_error_display(d.error()));
  return d ? std::move(*d) : nullptr;
}

// The manifest's row of a corpus file: column title to value (empty when the file is not listed).
inline std::map<std::string, std::string> manifest_row(const std::string& file) {
  std::ifstream in(testkit::fixtures_dir() / "corpus" / "MANIFEST.tsv");
  auto split = [](const std::string& line) {
    std::vector<std::string> cols;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) {
      cols.push_back(line.substr(at, tab - at));
    }
    cols.push_back(line.substr(at));
    return cols;
  };
  std::string line;
  std::getline(in, line);
  const auto titles = split(line);
  std::map<std::string, std::string> row;
  while (std::getline(in, line)) {
    const auto cols = split(line);
    if (cols.empty() || cols[0] != file) continue;
    for (std::size_t i = 0; i < cols.size() && i < titles.size(); ++i) row[titles[i]] = cols[i];
  }
  return row;
}

// Corpus files that open without a password (the manifest's page counts are numbers, no password).
inline std::vector<std::string> openable_corpus() {
  std::ifstream in(testkit::fixtures_dir() / "corpus" / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);
  std::vector<std::string> out;
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) {
      cols.push_back(line.substr(at, tab - at));
    }
    cols.push_back(line.substr(at));
    if (cols.size() < 9) continue;
    const bool needs_password = !cols[7].empty() && cols[7].find("user=(empty)") == std::string::npos;
    if (needs_password || cols[8].find("fail") != std::string::npos) continue;
    out.push_back(cols[0]);
  }
  return out;
}

// While it lives, counts the calls that open text pages and that ask which object a character belongs
// to, and can make PDFium refuse every text page.
class TextPageProbe {
 public:
  explicit TextPageProbe(bool refuse) {
    refuse_ = refuse;
    loads_ = owner_queries_ = 0;
    auto& t = pdf::mutable_api(pdf::PdfiumLock());
    load_ = std::exchange(t.FPDFText_LoadPage, &load);
    owner_ = std::exchange(t.FPDFText_GetTextObject, &owner);
  }
  ~TextPageProbe() {
    auto& t = pdf::mutable_api(pdf::PdfiumLock());
    t.FPDFText_LoadPage = load_;
    t.FPDFText_GetTextObject = owner_;
  }
  int loads() const { return loads_; }
  int owner_queries() const { return owner_queries_; }

 private:
  static pdf::FPDF_TEXTPAGE load(pdf::FPDF_PAGE page) {
    ++loads_;
    return refuse_ ? nullptr : load_(page);
  }
  static pdf::FPDF_PAGEOBJECT owner(pdf::FPDF_TEXTPAGE tp, int i) {
    ++owner_queries_;
    return owner_(tp, i);
  }
  static inline bool refuse_ = false;
  static inline int loads_ = 0, owner_queries_ = 0;
  static inline decltype(pdf::PdfiumApi::FPDFText_LoadPage) load_ = nullptr;
  static inline decltype(pdf::PdfiumApi::FPDFText_GetTextObject) owner_ = nullptr;
};

// qpdf's JSON (version 2) of a corpus file, or null when qpdf is missing or refuses it.
inline nlohmann::json qpdf_json(const std::string& file, const std::string& keys) {
  auto r = testkit::run_tool("qpdf --json=2 " + keys + " " + testkit::quote(testkit::corpus(file)) + " 2>/dev/null");
  if (r.out.empty()) return nullptr;
  return nlohmann::json::parse(r.out, nullptr, false);
}

}  // namespace quorvan::core::reading_test
