#pragma once
// Helpers shared by the plan tests: a registry with open corpus files, output checks through qpdf,
// poppler and mupdf, and small PDFs written for exact cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf-core/document/document_registry.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/editing/signature_image.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/reading/render.h"
#include "tests/kit/testkit.h"

namespace quorvan::plan::test {
namespace fs = std::filesystem;

struct Session {
  core::DocumentRegistry registry;
  std::map<std::uint32_t, core::SignatureImage> library;

  std::uint32_t open(const fs::path& path) {
    auto doc = core::open_document_file(path, std::nullopt);
    EXPECT_TRUE(doc.has_value()) << path;
    if (!doc) return 0;
    return registry.insert(std::move(*doc));
  }
  // `plain` encrypted by qpdf into `locked` (`how`: --encrypt's arguments, e.g. "secret owner 256"), opened with
  // `password`; 0 when either fails.
  std::uint32_t open_encrypted(const fs::path& plain, const fs::path& locked, const std::string& how,
                               const std::optional<std::string>& password) {
    const auto made = testkit::run_tool("qpdf --allow-weak-crypto --encrypt " + how + " -- " + testkit::quote(plain) +
                                        " " + testkit::quote(locked) + " 2>&1");
    EXPECT_EQ(made.exit_code, 0) << made.out;
    if (made.exit_code != 0) return 0;
    auto doc = core::open_document_file(locked, password);
    EXPECT_TRUE(doc.has_value()) << (doc ? std::string() : core::core_error_display(doc.error()));
    if (!doc) return 0;
    return registry.insert(std::move(*doc));
  }
  core::Result<PlanResult> apply(const EditPlan& plan, const fs::path& target) {
    return apply_plan(registry, library, plan, target.string());
  }
};

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The rows of pdffonts that name `family`.
inline std::vector<std::string> font_rows(const fs::path& pdf, const std::string& family) {
  std::vector<std::string> out;
  std::istringstream rows(testkit::run_tool("pdffonts " + testkit::quote(pdf) + " 2>&1").out);
  for (std::string row; std::getline(rows, row);)
    if (row.find(family) != std::string::npos) out.push_back(row);
  return out;
}

inline PlannedPage page_of(std::uint32_t source, std::uint32_t index, std::uint16_t rot = 0) {
  return PlannedPage{source, index, rot};
}

// A solid RGBA picture.
inline core::SignatureImage solid_image(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                                        std::uint8_t b) {
  core::SignatureImage img;
  img.width = w;
  img.height = h;
  for (std::uint32_t i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
  return img;
}

// The rotation of every page by qpdf's JSON (an inherited /Rotate followed up the page tree).
inline std::vector<int> qpdf_rotations(const fs::path& pdf) {
  auto r = testkit::run_tool("qpdf --json --json-key=pages --json-key=qpdf " + testkit::quote(pdf));
  auto j = nlohmann::json::parse(r.out);
  const auto& objects = j["qpdf"][1];
  std::vector<int> out;
  for (const auto& p : j["pages"]) {
    std::string ref = p["object"].get<std::string>();
    int rot = 0;
    for (int depth = 0; depth < 20; ++depth) {
      const auto& dict = objects["obj:" + ref]["value"];
      if (dict.contains("/Rotate")) {
        rot = dict["/Rotate"].get<int>();
        break;
      }
      if (!dict.contains("/Parent")) break;
      ref = dict["/Parent"].get<std::string>();
    }
    out.push_back(((rot % 360) + 360) % 360);
  }
  return out;
}

// The annotation dictionaries of a page by qpdf's JSON (indirect ones resolved).
inline std::vector<nlohmann::json> qpdf_annotations(const fs::path& pdf, std::size_t page) {
  auto j = nlohmann::json::parse(
      testkit::run_tool("qpdf --json --json-key=pages --json-key=qpdf " + testkit::quote(pdf)).out);
  const auto& objects = j["qpdf"][1];
  auto resolve = [&](const nlohmann::json& v) -> nlohmann::json {
    if (v.is_string() && v.get<std::string>().ends_with(" R")) {
      const auto& o = objects["obj:" + v.get<std::string>()];
      return o.contains("value") ? o["value"] : o;
    }
    return v;
  };
  std::vector<nlohmann::json> out;
  if (page >= j["pages"].size()) return out;
  const auto& dict = objects["obj:" + j["pages"][page]["object"].get<std::string>()]["value"];
  if (!dict.contains("/Annots")) return out;
  for (const auto& a : resolve(dict["/Annots"])) out.push_back(resolve(a));
  return out;
}

// The page's annotations as qpdf's JSON gives them, each with its own reference ("8 0 R"; empty for one
// written inline).
inline std::vector<std::pair<std::string, nlohmann::json>> annotations_with_refs(const fs::path& pdf,
                                                                                 std::size_t page) {
  auto j = nlohmann::json::parse(
      testkit::run_tool("qpdf --json --json-key=pages --json-key=qpdf " + testkit::quote(pdf)).out);
  const auto& objects = j["qpdf"][1];
  auto value = [&](const std::string& ref) {
    const auto& o = objects["obj:" + ref];
    return o.contains("value") ? o["value"] : o;
  };
  const auto dict = value(j["pages"][page]["object"].get<std::string>());
  std::vector<std::pair<std::string, nlohmann::json>> out;
  if (!dict.contains("/Annots")) return out;
  const auto annots = dict["/Annots"].is_string() ? value(dict["/Annots"].get<std::string>()) : dict["/Annots"];
  for (const auto& a : annots) {
    if (a.is_string())
      out.emplace_back(a.get<std::string>(), value(a.get<std::string>()));
    else
      out.emplace_back("", a);
  }
  return out;
}

using testkit::qpdf_check_ok;

inline std::string pdftotext_page(const fs::path& pdf, int page_from1) {
  auto p = std::to_string(page_from1);
  return testkit::run_tool("pdftotext -f " + p + " -l " + p + " " + testkit::quote(pdf) + " - 2>/dev/null").out;
}

// A P6 picture read from a file: rows from the top, 3 bytes a pixel.
struct Ppm {
  int width = 0, height = 0;
  std::string rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
  // The pixel at fractions of the picture (y from the bottom, as the plan places things).
  std::array<int, 3> at_fraction(float fx, float fy) const {
    return at(std::min(width - 1, static_cast<int>(fx * width)),
              std::min(height - 1, static_cast<int>((1 - fy) * height)));
  }
};
// Small tools over the outputs.
// A P6 (colour) or P5 (grey, widened to three bytes a pixel) picture.
inline std::optional<Ppm> read_ppm(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  std::string bytes = testkit::read_file(file);
  // Magic, width, height, maximum, each separated by white space, then one white space byte.
  std::size_t pos = 0;
  auto token = [&]() {
    while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    std::size_t start = pos;
    while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    return bytes.substr(start, pos - start);
  };
  const std::string magic = token();
  if (magic != "P6" && magic != "P5") return std::nullopt;
  Ppm p;
  p.width = std::stoi(token());
  p.height = std::stoi(token());
  token();
  ++pos;
  const std::size_t pixels = static_cast<std::size_t>(p.width) * p.height;
  if (magic == "P6") {
    p.rgb = bytes.substr(pos);
  } else {
    for (std::size_t i = 0; i < pixels && pos + i < bytes.size(); ++i) p.rgb.append(3, bytes[pos + i]);
  }
  if (p.rgb.size() < pixels * 3) return std::nullopt;
  return p;
}

// A rectangle in fractions of the page as shown, x from the left, y from the bottom.
struct Area {
  float x = 0, y = 0, width = 0, height = 0;
};

// How many pixels of the area lie within `tolerance` of the colour in every channel.
inline int pixels_near(const Ppm& p, const Area& a, std::array<int, 3> color, int tolerance = 40) {
  const int x0 = std::clamp(static_cast<int>(a.x * p.width), 0, p.width - 1);
  const int x1 = std::clamp(static_cast<int>((a.x + a.width) * p.width), x0 + 1, p.width);
  const int y0 = std::clamp(static_cast<int>((1 - a.y - a.height) * p.height), 0, p.height - 1);
  const int y1 = std::clamp(static_cast<int>((1 - a.y) * p.height), y0 + 1, p.height);
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      auto c = p.at(x, y);
      if (std::abs(c[0] - color[0]) <= tolerance && std::abs(c[1] - color[1]) <= tolerance &&
          std::abs(c[2] - color[2]) <= tolerance) {
        ++n;
      }
    }
  }
  return n;
}

// A word of the page as pdftotext finds it, in points of the page as shown from its top-left corner.
struct Word {
  std::string text;
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};
struct PageWords {
  float width = 0, height = 0;
  std::vector<Word> words;
  // The word's box as fractions of the shown page, y from the bottom.
  Area area_of(const Word& w) const {
    return Area{w.x_min / width, 1 - w.y_max / height, (w.x_max - w.x_min) / width, (w.y_max - w.y_min) / height};
  }
  const Word* find(std::string_view text) const {
    for (const Word& w : words)
      if (w.text == text) return &w;
    return nullptr;
  }
};

inline float attribute(const std::string& line, const std::string& name) {
  const std::size_t k = line.find(name + "=\"");
  if (k == std::string::npos) return 0;
  return std::stof(line.substr(k + name.size() + 2));
}

// A word as pdftotext's XML writes it, read back.
inline std::string xml_unescaped(std::string s) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  for (const auto& [entity, c] : kEntities)
    for (std::size_t at = s.find(entity); at != std::string::npos; at = s.find(entity, at + 1))
      s.replace(at, std::string_view(entity).size(), 1, c);
  return s;
}

inline PageWords pdftotext_words(const fs::path& pdf, int page_from1) {
  auto p = std::to_string(page_from1);
  auto r = testkit::run_tool("pdftotext -bbox -f " + p + " -l " + p + " " + testkit::quote(pdf) + " - 2>/dev/null");
  PageWords out;
  std::size_t pos = 0;
  while (pos < r.out.size()) {
    std::size_t end = r.out.find('\n', pos);
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(pos, end - pos);
    pos = end + 1;
    if (line.find("<page ") != std::string::npos) {
      out.width = attribute(line, "width");
      out.height = attribute(line, "height");
    } else if (line.find("<word ") != std::string::npos) {
      const std::size_t open = line.find('>'), close = line.rfind("</word>");
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      out.words.push_back(Word{xml_unescaped(line.substr(open + 1, close - open - 1)), attribute(line, "xMin"),
                               attribute(line, "yMin"), attribute(line, "xMax"), attribute(line, "yMax")});
    }
  }
  // The words stand on the page as shown, the page's size is given unturned.
  auto info = testkit::run_tool("pdfinfo -f " + p + " -l " + p + " " + testkit::quote(pdf) + " 2>/dev/null").out;
  const std::size_t rot = info.find(" rot:");
  if (rot != std::string::npos) {
    const int degrees = std::atoi(info.c_str() + rot + 5);
    if (degrees % 180 == 90) std::swap(out.width, out.height);
  }
  return out;
}

// Every object of the file, those no page refers to included, with its streams decoded (mutool clean
// keeps unreferenced objects unless asked to collect them).
inline std::string uncompressed(const fs::path& pdf) {
  const fs::path out = pdf.string() + ".decoded.pdf";
  testkit::run_tool("mutool clean -d " + testkit::quote(pdf) + " " + testkit::quote(out) + " 2>/dev/null");
  std::string bytes = fs::exists(out) ? testkit::read_file(out) : std::string();
  fs::remove(out);
  return bytes;
}

// The first two pictures pdfimages finds in the file, in its order; none when it finds fewer.
inline std::optional<std::pair<Ppm, Ppm>> first_two_images(const fs::path& pdf, const fs::path& dir) {
  if (testkit::run_tool("pdfimages " + testkit::quote(pdf) + " " + testkit::quote(dir / "img")).exit_code != 0) {
    return std::nullopt;
  }
  auto first = read_ppm(dir / "img-000.ppm");
  auto second = read_ppm(dir / "img-001.ppm");
  if (!first || !second) return std::nullopt;
  return std::pair{std::move(*first), std::move(*second)};
}

inline std::optional<Ppm> render_poppler(const fs::path& pdf, int page, const fs::path& dir) {
  fs::path root = dir / ("poppler-" + std::to_string(page));
  auto n = std::to_string(page);
  testkit::run_tool("pdftoppm -r 72 -cropbox -singlefile -f " + n + " -l " + n + " " + testkit::quote(pdf) + " " +
                    testkit::quote(root) + " 2>/dev/null");
  return read_ppm(root.string() + ".ppm");
}

inline std::optional<Ppm> render_mupdf(const fs::path& pdf, int page, const fs::path& dir) {
  fs::path out = dir / ("mupdf-" + std::to_string(page) + ".ppm");
  testkit::run_tool("mutool draw -q -r 72 -o " + testkit::quote(out) + " " + testkit::quote(pdf) + " " +
                    std::to_string(page) + " 2>/dev/null");
  return read_ppm(out);
}

// The widget rectangle of a field (its first widget) as fractions of its page, by qpdf.
inline Area widget_area(const fs::path& pdf, const std::string& field) {
  auto j = nlohmann::json::parse(
      testkit::run_tool("qpdf --json --json-key=acroform --json-key=pages --json-key=qpdf " + testkit::quote(pdf)).out);
  for (const auto& f : j["acroform"]["fields"]) {
    if (f["fullname"] != field) continue;
    const auto& widget = j["qpdf"][1]["obj:" + f["annotation"]["object"].get<std::string>()]["value"];
    const auto& page =
        j["qpdf"][1]["obj:" + j["pages"][f["pageposfrom1"].get<int>() - 1]["object"].get<std::string>()]["value"];
    const auto& box = page["/MediaBox"];
    const float pw = box[2].get<float>() - box[0].get<float>(), ph = box[3].get<float>() - box[1].get<float>();
    const auto& r = widget["/Rect"];
    const float l = std::min(r[0].get<float>(), r[2].get<float>()), b = std::min(r[1].get<float>(), r[3].get<float>());
    const float w = std::abs(r[2].get<float>() - r[0].get<float>()),
                h = std::abs(r[3].get<float>() - r[1].get<float>());
    return Area{(l - box[0].get<float>()) / pw, (b - box[1].get<float>()) / ph, w / pw, h / ph};
  }
  return {};
}

// This program's own render of a page as a picture.
inline std::optional<Ppm> render_own(const fs::path& pdf, std::uint32_t page) {
  auto doc = core::open_document_file(pdf, std::nullopt);
  if (!doc) return std::nullopt;
  auto bitmap = core::render_page_bitmap(**doc, page, core::WidthTarget{612});
  if (!bitmap) return std::nullopt;
  Ppm p;
  p.width = static_cast<int>(bitmap->width);
  p.height = static_cast<int>(bitmap->height);
  for (std::size_t i = 0; i < static_cast<std::size_t>(p.width) * p.height; ++i) {
    p.rgb.append(reinterpret_cast<const char*>(bitmap->pixels()) + i * 4, 3);
  }
  return p;
}

inline std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace quorvan::plan::test
