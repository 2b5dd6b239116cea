#pragma once
// Shared helpers for the test programs: fixtures, temporary folders, independent tools, tiny PDFs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvan::testkit {

std::filesystem::path fixtures_dir();
// A corpus file carried in tests/fixtures/corpus.
std::filesystem::path corpus(const std::string& name);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

// A fresh folder, removed with everything in it when the object ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct ToolResult {
  int exit_code = -1;
  std::string out;  // standard output (standard error is discarded unless merged in the command)
};
// Runs a shell command line built by the test from fixed parts and quoted paths.
ToolResult run_tool(const std::string& command);
std::string quote(const std::filesystem::path& p);
bool tool_available(const std::string& name);
// Whether `qpdf --check` finds nothing wrong with the file.
bool qpdf_check_ok(const std::filesystem::path& pdf);

// One page of a tiny PDF written by `tiny_pdf`.
struct TinyPage {
  float width = 612, height = 792;
  int rotate = 0;                              // written as /Rotate when not 0
  std::optional<std::vector<float>> crop_box;  // [l b r t]
  std::string content;                         // page content stream (uses font /F1 = Helvetica)
  std::string extra_page_entries;              // raw dictionary text added to the page
};
// A small, valid PDF with a correct cross-reference table.
std::string tiny_pdf(const std::vector<TinyPage>& pages, const std::string& extra_objects_note = "");

// A PDF of the given objects (object i + 1 is objects[i]) with a correct cross-reference table;
// `trailer_extra` is raw text added to the trailer dictionary.
std::string pdf_of_objects(const std::vector<std::string>& objects, int root = 1, const std::string& trailer_extra = "",
                           const std::string& version = "1.7");
// A stream object of `data`; `dict_extra` is raw text added to its dictionary.
std::string pdf_stream(const std::string& data, const std::string& dict_extra = "");

// Makes PDFium available for the test process (points QUORVAN_PDFIUM_LIB at the development copy).
void use_dev_pdfium();

}  // namespace quorvan::testkit
