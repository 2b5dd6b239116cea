// The byte roads over a file's own bytes: the copy that keeps some of its pages and the merge of whole files
// (the file after itself, and a small plain file after it). The first byte picks the pages kept and the page
// count the roads are told; the rest is the file. Whatever a road writes is judged as the save judges it:
// - a file whose source reads strictly whole must read strictly whole itself (save/strict_reading.h);
// - a file that reads strictly whole must read in qpdf without its recovery, every object and every page
//   of it, with the pages the road was asked for; the input itself too, when it reads strictly whole (the
//   judge passes no file qpdf cannot read).
// A road that answers none (the PDFium road takes the file then) is no finding.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "fuzz/fuzz_target.h"
#include "pdf-core/save/kept_pages_copy.h"
#include "pdf-core/save/merged_copy.h"
#include "pdf-core/save/strict_reading.h"

namespace {

namespace core = quorvan::core;

[[noreturn]] void finding(const char* road, const std::string& what) {
  std::fprintf(stderr, "byte road %s: %s\n", road, what.c_str());
  std::abort();
}

// A plain one-page file of the oldest layout the merge reads.
std::string plain_file() {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> at;
  const char* objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
  };
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    at.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 4\n0000000000 65535 f \n";
  for (std::size_t a : at) {
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", a);
    out += row;
  }
  out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Every value below `h`, references followed once each: what a reader meets walking the file.
void walk(QPDFObjectHandle h, std::set<QPDFObjGen>& seen, int depth) {
  if (depth > 200) return;
  if (h.isIndirect() && !seen.insert(h.getObjGen()).second) return;
  if (h.isArray()) {
    for (auto& item : h.getArrayAsVector()) walk(item, seen, depth + 1);
  } else if (h.isDictionary() || h.isStream()) {
    QPDFObjectHandle dict = h.isStream() ? h.getDict() : h;
    for (const auto& key : dict.getKeys()) walk(dict.getKey(key), seen, depth + 1);
    if (h.isStream()) (void)h.getRawStreamData();
  }
}

// Why qpdf, reading `pdf` without recovery, cannot read every object and page of it or finds other than
// `pages` pages; empty when it reads it all.
std::string qpdf_strict_fault(std::string_view pdf, std::optional<std::size_t> pages) {
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    q.setAttemptRecovery(false);
    q.processMemoryFile("written", pdf.data(), pdf.size());
    // The judge reads an encrypted file's framing alone, its object streams not decrypted: nor does this.
    if (q.isEncrypted()) return {};
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle o : q.getAllObjects()) walk(o, seen, 0);
    walk(q.getTrailer(), seen, 0);
    const auto all = q.getAllPages();
    for (QPDFObjectHandle page : all) walk(page, seen, 0);
    if (pages && all.size() != *pages)
      return std::to_string(all.size()) + " pages instead of " + std::to_string(*pages);
    if (q.anyWarnings()) return std::string("qpdf warns: ") + q.getWarnings().front().what();
  } catch (const QPDFExc& e) {
    // An encrypted file under a password not known here.
    if (e.getErrorCode() == qpdf_e_password) return {};
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

void judge(const char* road, std::string_view source, const std::optional<std::string>& written, std::size_t pages) {
  if (!written) return;
  const auto source_problem = core::strict_check(source);
  const auto problem = core::strict_check(*written);
  if (!source_problem && problem) finding(road, "a whole source written with a problem: " + problem->text);
  if (problem) return;
  if (const std::string fault = qpdf_strict_fault(*written, pages); !fault.empty())
    finding(road, "read strictly whole, but qpdf without recovery: " + fault);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view pdf(reinterpret_cast<const char*>(data + 1), size - 1);
  // The pages the roads are told the file holds (PDFium's count in the program), 1 to 8; the pages kept: the
  // bits of the first byte, the first page when none is set.
  const std::size_t pages = 1 + (data[0] >> 5);
  std::vector<std::uint32_t> keep;
  for (std::uint32_t i = 0; i < pages; ++i)
    if ((data[0] >> (i % 5)) & 1) keep.push_back(i);
  if (keep.empty()) keep.push_back(0);
  if (!core::strict_check(pdf)) {
    if (const std::string fault = qpdf_strict_fault(pdf, std::nullopt); !fault.empty())
      finding("none (the input)", "read strictly whole, but qpdf without recovery: " + fault);
  }
  judge("kept-pages", pdf, core::copy_keeping_pages(pdf, keep, pages), keep.size());
  const core::MergedSource twice[] = {{pdf, pages}, {pdf, pages}};
  judge("merged (twice)", pdf, core::merge_whole_documents(twice), 2 * pages);
  static const std::string plain = plain_file();
  const core::MergedSource with_plain[] = {{pdf, pages}, {plain, 1}};
  judge("merged (with a plain file)", pdf, core::merge_whole_documents(with_plain), pages + 1);
  return 0;
}
