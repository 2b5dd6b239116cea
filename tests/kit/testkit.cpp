/*
 * Gives the test programs file access, shell commands and small PDFs built in memory. The tool
 * checks all go through run_tool and judge a command by its exit code or its output. tiny_pdf only
 * lays out numbered object bodies; pdf_of_objects then turns such a list into a file, recording
 * byte offsets as it appends.
 */
#include "tests/kit/testkit.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/io/whole_file.h"

namespace quorvan::testkit {
namespace fs = std::filesystem;

fs::path fixtures_dir() { return fs::path(QUORVAN_FIXTURES); }
fs::path corpus(const std::string& name) { return fixtures_dir() / "corpus" / name; }

// A file that can't be read gives an empty string, the same as an empty file.
std::string read_file(const fs::path& p) { return base::read_whole_file(p).value_or(std::string()); }

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so the template must be a writable string, and it
  // holds the real folder name afterwards.
  std::string tmpl = (fs::temp_directory_path() / "quorvan-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal in ec instead of throwing out of the
  // destructor.
  fs::remove_all(path_, ec);
}

ToolResult run_tool(const std::string& command) {
  ToolResult r;
  FILE* p = popen(command.c_str(), "r");
  // With no pipe the result keeps exit code -1, the value a command killed by a signal also gets.
  if (!p) return r;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string quote(const fs::path& p) {
  std::string s = "'";
  for (char c : p.string()) {
    // Single quotes can't be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: a'b becomes 'a'\''b'.
    if (c == '\'')
      s += "'\\''";
    else
      s += c;
  }
  return s + "'";
}

bool tool_available(const std::string& name) {
  return run_tool("command -v " + name + " >/dev/null 2>&1 && echo yes").out.find("yes") == 0;
}

bool qpdf_check_ok(const fs::path& pdf) {
  return run_tool("qpdf --check " + quote(pdf) + " >/dev/null 2>&1").exit_code == 0;
}

namespace {
std::string num(float v) {
  std::ostringstream ss;
  // The classic locale keeps the decimal point a point, as PDF syntax needs, whatever the global
  // locale is.
  ss.imbue(std::locale::classic());
  ss << v;
  return ss.str();
}
}  // namespace

std::string tiny_pdf(const std::vector<TinyPage>& pages, const std::string&) {
  std::vector<std::string> objects;  // object i+1
  const int n = static_cast<int>(pages.size());
  // 1: catalog, 2: pages, 3: font, then per page: page, content.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 4 + 2i and its content 5 + 2i, so page 1 is object 6 with content 7; the
  // pushes below must keep this order.
  for (int i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < n; ++i) {
    const auto& p = pages[i];
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(p.width) + " " + num(p.height) + "]";
    if (p.crop_box) {
      page += " /CropBox [";
      for (float v : *p.crop_box) page += num(v) + " ";
      page += "]";
    }
    if (p.rotate) page += " /Rotate " + std::to_string(p.rotate);
    page += " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) + " 0 R " +
            p.extra_page_entries + " >>";
    objects.push_back(page);
    objects.push_back(pdf_stream(p.content));
  }
  return pdf_of_objects(objects);
}

std::string pdf_of_objects(const std::vector<std::string>& objects, int root, const std::string& trailer_extra,
                           const std::string& version) {
  std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so the offset points at its "N 0 obj" line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    // Each entry must be exactly 20 bytes, the space before the newline included, because readers
    // find entries by multiplying.
    snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(root) + " 0 R" +
         (trailer_extra.empty() ? "" : " " + trailer_extra) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string pdf_stream(const std::string& data, const std::string& dict_extra) {
  // /Length counts the data alone, not the newline put before endstream.
  return "<< /Length " + std::to_string(data.size()) + (dict_extra.empty() ? "" : " " + dict_extra) + " >>\nstream\n" +
         data + "\nendstream";
}

void use_dev_pdfium() {
  // A path already set in the environment wins over the development copy.
  if (!getenv("QUORVAN_PDFIUM_LIB")) setenv("QUORVAN_PDFIUM_LIB", QUORVAN_PDFIUM_DEV_LIB, 1);
}

}  // namespace quorvan::testkit
