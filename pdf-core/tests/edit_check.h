#pragma once
// What the editing tests share: saving into memory, the independent tools that judge the saved file
// (qpdf, pdftotext, pdftoppm, mutool), and a raw PDF writer for fixtures tiny_pdf cannot express.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pdf-core/core_error.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/save/save_bytes.h"
#include "tests/kit/testkit.h"

namespace quorvan::core::edit_check {

inline std::unique_ptr<OwnedDocument> open_bytes(std::string bytes, const std::string& name = "t.pdf") {
  auto d = open_document_bytes({std::move(bytes), name});
  EXPECT_TRUE(d) << (d ? "" : core_error_display(d.error()));
  return d ? std::move(*d) : nullptr;
}

// Saves the document and writes the bytes to `path`; the caller holds PDFIUM_LOCK.
inline void save_to(const pdf::PdfDocument& doc, const std::filesystem::path& path, const pdf::PdfiumLock& lock) {
  auto bytes = save_to_bytes(doc, lock);
  ASSERT_TRUE(bytes) << core_error_display(bytes.error());
  testkit::write_file(path, *bytes);
}

// `qpdf --check` must find nothing wrong (warnings included).
inline void expect_qpdf_clean(const std::filesystem::path& path) {
  auto r = testkit::run_tool("qpdf --check " + testkit::quote(path) + " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("No syntax or stream encoding errors found"), std::string::npos) << r.out;
}

inline int tool_page_count(const std::filesystem::path& path) {
  auto r = testkit::run_tool("qpdf --show-npages " + testkit::quote(path) + " 2>/dev/null");
  return r.exit_code == 0 ? std::stoi(r.out) : -1;
}

// White space squeezed to single blanks and trimmed.
inline std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The text pdftotext finds on one page (1-based), white space squeezed to single spaces and trimmed.
inline std::string page_text(const std::filesystem::path& path, int page) {
  auto r = testkit::run_tool("pdftotext -q -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                             testkit::quote(path) + " -");
  return squeezed(r.out);
}

// Every page's text from one pdftotext run (it ends each page with a form feed).
inline std::vector<std::string> page_texts(const std::filesystem::path& path) {
  auto r = testkit::run_tool("pdftotext -q " + testkit::quote(path) + " -");
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t ff; (ff = r.out.find('\f', at)) != std::string::npos; at = ff + 1) {
    out.push_back(squeezed(r.out.substr(at, ff - at)));
  }
  return out;
}

// The page dictionaries as qpdf's JSON shows them, in page order.
inline std::vector<nlohmann::json> qpdf_page_dicts(const std::filesystem::path& path) {
  auto r = testkit::run_tool("qpdf --json=2 --json-key=pages --json-key=qpdf " + testkit::quote(path));
  std::vector<nlohmann::json> out;
  auto j = nlohmann::json::parse(r.out, nullptr, false);
  if (j.is_discarded()) {
    ADD_FAILURE() << "qpdf gave no JSON";
    return out;
  }
  const auto& objects = j["qpdf"][1];
  for (const auto& p : j["pages"]) {
    out.push_back(objects["obj:" + p["object"].get<std::string>()]["value"]);
  }
  return out;
}

// Each page's annotation dictionaries as qpdf's JSON shows them (references resolved), in page order.
inline std::vector<std::vector<nlohmann::json>> qpdf_page_annotations(const std::filesystem::path& path) {
  auto r = testkit::run_tool("qpdf --json=2 --json-key=pages --json-key=qpdf " + testkit::quote(path));
  std::vector<std::vector<nlohmann::json>> out;
  auto j = nlohmann::json::parse(r.out, nullptr, false);
  if (j.is_discarded()) {
    ADD_FAILURE() << "qpdf gave no JSON";
    return out;
  }
  const auto& objects = j["qpdf"][1];
  auto resolve = [&](const nlohmann::json& v) -> nlohmann::json {
    if (v.is_string() && objects.contains("obj:" + v.get<std::string>()))
      return objects["obj:" + v.get<std::string>()]["value"];
    return v;
  };
  for (const auto& p : j["pages"]) {
    const auto page = objects["obj:" + p["object"].get<std::string>()]["value"];
    std::vector<nlohmann::json> annots;
    if (page.contains("/Annots")) {
      for (const auto& a : resolve(page["/Annots"])) annots.push_back(resolve(a));
    }
    out.push_back(std::move(annots));
  }
  return out;
}

// The decoded data of the stream object `ref` ("6 0 R").
inline std::string qpdf_stream_data(const std::filesystem::path& path, const std::string& ref) {
  const std::string number = ref.substr(0, ref.find(' '));
  return testkit::run_tool("qpdf --show-object=" + number + " --filtered-stream-data " + testkit::quote(path)).out;
}

inline std::vector<float> json_numbers(const nlohmann::json& array) {
  std::vector<float> out;
  for (const auto& v : array) out.push_back(v.get<float>());
  return out;
}

inline std::vector<float> json_box(const nlohmann::json& dict, const char* key) {
  std::vector<float> out;
  if (!dict.contains(key)) return out;
  for (const auto& v : dict[key]) out.push_back(v.get<float>());
  return out;
}

struct Raster {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows from the top
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  bool white(int x, int y) const {
    auto p = at(x, y);
    return p[0] > 245 && p[1] > 245 && p[2] > 245;
  }
};

inline Raster read_ppm(const std::string& bytes) {
  Raster r;
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || r.width <= 0 || r.height <= 0) return {};
  r.rgb.resize(static_cast<std::size_t>(r.width) * r.height * 3);
  in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
  if (in.gcount() != static_cast<std::streamsize>(r.rgb.size())) return {};
  return r;
}

// Page `page` (1-based) drawn at 72 dpi (one pixel per point) by poppler or MuPDF.
inline Raster render_with(const std::string& tool, const std::filesystem::path& path, int page,
                          const testkit::TempDir& dir) {
  const auto out = dir / ("r-" + tool + "-" + std::to_string(page));
  std::string cmd;
  if (tool == "pdftoppm") {
    cmd = "pdftoppm -q -cropbox -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile " +
          testkit::quote(path) + " " + testkit::quote(out);
  } else {
    cmd = "mutool draw -q -r 72 -c rgb -F pnm -o " + testkit::quote(out.string() + ".ppm") + " " +
          testkit::quote(path) + " " + std::to_string(page) + " 2>/dev/null";
  }
  auto r = testkit::run_tool(cmd);
  EXPECT_EQ(r.exit_code, 0) << cmd;
  return read_ppm(testkit::read_file(out.string() + ".ppm"));
}

// Pages `first` .. `last` (1-based; 0 for the last page) drawn at 72 dpi by one run of poppler or MuPDF.
inline std::vector<Raster> render_all_with(const std::string& tool, const std::filesystem::path& path,
                                           const testkit::TempDir& dir, int first = 1, int last = 0) {
  const int n = tool_page_count(path);
  if (last == 0) last = n;
  const auto out = dir / ("all-" + tool);
  const std::string range = std::to_string(first) + "-" + std::to_string(last);
  std::string cmd;
  if (tool == "pdftoppm") {
    cmd = "pdftoppm -q -cropbox -r 72 -f " + std::to_string(first) + " -l " + std::to_string(last) + " " +
          testkit::quote(path) + " " + testkit::quote(out);
  } else {
    cmd = "mutool draw -q -r 72 -c rgb -F pnm -o " + testkit::quote(out.string() + "-%d.ppm") + " " +
          testkit::quote(path) + " " + range + " 2>/dev/null";
  }
  auto r = testkit::run_tool(cmd);
  EXPECT_EQ(r.exit_code, 0) << cmd;
  std::vector<Raster> pages;
  const std::size_t digits = std::to_string(n).size();
  for (int k = first; k <= last; ++k) {
    std::string number = std::to_string(k);
    // pdftoppm pads page numbers to the width of the document's last one.
    if (tool == "pdftoppm") number.insert(0, digits - number.size(), '0');
    pages.push_back(read_ppm(testkit::read_file(out.string() + "-" + number + ".ppm")));
  }
  return pages;
}

}  // namespace quorvan::core::edit_check
