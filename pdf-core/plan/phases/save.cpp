#include "pdf-core/plan/phases/phases.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "pdf-core/annotations/annotation_fonts.h"
#include "pdf-core/plan/fault_hook.h"
#include "pdf-core/annotations/annotations.h"
#include "pdf-core/annotations/file_comment_edits.h"
#include "pdf-core/annotations/markup_blending.h"
#include "pdf-core/save/object_streams.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"
#include "pdf-core/document/covered_structure.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/save/save_bytes.h"
#include "pdf-core/forms/button_fields.h"
#include "pdf-core/forms/button_state_repair.h"
#include "pdf-core/forms/field_appearance.h"
#include "pdf-core/forms/pageless_fields.h"
#include "pdf-core/pdf/pdf_failure.h"

namespace quorvan::plan {
namespace pdf = core::pdf;
using core::CoreError;
using core::fail;
using core::Status;

namespace {

// PDFium ends the update of a file with cross-reference streams with a stream object that lacks /Type /XRef
// and its "endobj"; readers other than poppler then take the file as damaged. The object is the last one
// and its start is where startxref points, so both are added in place without moving any offset.
// qpdf cannot do this job: it reads a file through its last cross-reference section, this very one, so it
// takes the file for damaged and rebuilds its table from the objects it finds (or gives up, finding no
// trailer); and its writer writes whole files only, where an update must keep the signed bytes before it. So
// the section is mended here, before the passes' qpdf session reads the file. A section of a layout this does
// not know is named in `warnings`.
void mend_update_cross_reference(std::string& bytes, std::size_t kept, core::PassWarnings* warnings) {
  const auto last = core::raw::last_startxref(bytes);
  if (!last || last->keyword < kept) return;
  const std::size_t sx = last->keyword;
  const std::size_t at = static_cast<std::size_t>(last->offset);
  if (at < kept || at >= sx) return;
  // A table is written whole.
  if (bytes.compare(at, 4, "xref") == 0) return;
  const std::size_t obj = bytes.find(" obj", at);
  const std::size_t dict = bytes.find("<<", at);
  const std::size_t stream = bytes.find("stream", at);
  const std::size_t endstream = bytes.rfind("endstream", sx);
  if (obj == std::string::npos || dict == std::string::npos || stream == std::string::npos ||
      endstream == std::string::npos || !(obj < dict && dict < stream && stream < endstream)) {
    if (warnings) {
      warnings->note("Раздел перекрёстных ссылок, дописанный PDFium, не исправлен: его устройство незнакомо");
    }
    return;
  }
  if (bytes.find("endobj", endstream) > sx) bytes.insert(endstream + 9, "\nendobj");
  // Its own entry is missing too: with plain (unfiltered) rows it is appended to the rows and the index.
  const std::string head = bytes.substr(dict, stream - dict);
  std::uint64_t number = 0;
  const char* n = bytes.data() + at;
  const std::size_t w = head.find("/W[");
  const std::size_t index = head.find("/Index[");
  const std::size_t length = head.find("/Length ");
  int widths[3] = {0, 0, 0};
  bool plain = head.find("/Filter") == std::string::npos && w != std::string::npos && index != std::string::npos &&
               length != std::string::npos && std::from_chars(n, n + 20, number).ec == std::errc();
  if (plain) {
    const char* q = head.data() + w + 3;
    for (int& v : widths) {
      while (*q == ' ') ++q;
      plain = plain && std::from_chars(q, head.data() + head.size(), v).ec == std::errc() && v >= 0 && v <= 8;
      while (*q >= '0' && *q <= '9') ++q;
    }
  }
  std::size_t old_length = 0;
  if (plain) {
    const char* q = head.data() + length + 8;
    plain = std::from_chars(q, head.data() + head.size(), old_length).ec == std::errc() &&
            stream + 6 + old_length < endstream;
  }
  if (plain) {
    std::string row;
    if (widths[0] > 0) row.append(static_cast<std::size_t>(widths[0] - 1), '\0').push_back('\1');
    for (int i = widths[1] - 1; i >= 0; --i) row.push_back(static_cast<char>((at >> (8 * i)) & 0xff));
    row.append(static_cast<std::size_t>(widths[2]), '\0');
    // Rows first (after the dictionary), then the dictionary's numbers, so earlier positions stay put.
    std::size_t data = stream + 6;
    if (data < bytes.size() && bytes[data] == '\r') ++data;
    if (data < bytes.size() && bytes[data] == '\n') ++data;
    bytes.insert(data + old_length, row);
    // The entry closes the index (rows and subsections go in the same order); the later edit first.
    const std::size_t index_end = dict + head.find(']', index);
    const std::size_t length_at = dict + length + 8;
    auto set_length = [&] {
      bytes.replace(length_at, std::to_string(old_length).size(), std::to_string(old_length + row.size()));
    };
    auto add_entry = [&] { bytes.insert(index_end, " " + std::to_string(number) + " 1"); };
    if (index_end > length_at) {
      add_entry();
      set_length();
    } else {
      set_length();
      add_entry();
    }
  }
  if (bytes.substr(dict, stream - dict).find("/Type") == std::string::npos) bytes.insert(dict + 2, "/Type/XRef");
}

// The saved bytes with the passes of this save run over them, in one qpdf session: the filled text fields
// drawn anew, the states of translucent annotations given, the fonts of added text annotations given, the
// structure tree's texts for covered content taken away, the fields of dropped pages taken away, the
// comments marked done given their replies; on a whole save then what the file takes from its sources
// (SaveMends::finishing). A pass that changes nothing leaves the bytes as they are; one qpdf fails in is left
// out and named among the warnings. Over an update (after the first `kept` bytes) what the passes change goes
// into one update section. A whole file whose every step may go into an update (QpdfStep::appendable), when
// `may_append`, is packed here and what they change appended to it, which `packed` then says: a rewrite would
// read and write every object again for a change of one or two.
std::string mended(std::string saved, const ButtonFills& fills, const SaveMends& mends, bool update, std::size_t kept,
                   bool may_append, bool& packed) {
  const bool fonts = !fills.text_fields.empty() || mends.text_annotations;
  const std::string font = fonts ? core::callout_font_file() : std::string();
  const std::span<const std::uint8_t> font_bytes(reinterpret_cast<const std::uint8_t*>(font.data()), font.size());
  auto take = [&](std::optional<std::string> changed) {
    if (changed) saved = std::move(*changed);
  };
  core::PassWarnings* w = mends.warnings;
  // The passes run over one reading of the bytes: an update's write one section after them, a whole file's
  // write it once.
  const std::optional<std::size_t> boundary = update ? std::optional<std::size_t>(kept) : std::nullopt;
  std::vector<core::QpdfStep> steps;
  if (!fills.text_fields.empty()) steps.push_back(core::text_fields_step(fills.text_fields, font_bytes));
  if (auto blending = core::blending_step(saved, boundary)) steps.push_back(std::move(*blending));
  if (mends.text_annotations) steps.push_back(core::annotation_fonts_step(boundary, font_bytes, saved));
  if (!update && !mends.covered.empty()) steps.push_back(core::covered_structure_step(mends.covered));
  if (!update && mends.pageless_fields) steps.push_back(core::pageless_fields_step());
  if (!mends.done.empty()) steps.push_back(core::review_marks_step(mends.done));
  if (!update && mends.finishing) {
    for (core::QpdfStep& step : mends.finishing(saved)) steps.push_back(std::move(step));
  }
  if (steps.empty()) return saved;
  if (!update && may_append && core::all_appendable(steps)) {
    // The steps read `saved` (the version it names, its trailer) while they run over its packing.
    std::optional<std::string> base = core::pack_object_streams(saved);
    const std::string_view under = base ? std::string_view(*base) : std::string_view(saved);
    std::optional<std::string> appended = core::update_with_steps(under, steps, mends.password, w);
    packed = true;
    if (appended) return std::move(*appended);
    return base ? std::move(*base) : saved;
  }
  take(update ? core::update_with_steps(saved, steps, mends.password, w)
              : core::rewrite_with_steps(saved, steps, mends.password, w));
  return saved;
}

// A full save goes out packed into object streams when it can, unless `packed` already; an update keeps the
// signed bytes it extends. The file's comments are changed last, after the review marks of new annotations
// found them by index.
Status write_saved(OutputFile& file, std::string buffer, const SaveMends& mends, bool update, bool packed,
                   std::string* unpacked) {
  if (packed) return file.write(std::move(buffer));
  if (!mends.file_comments.empty()) {
    auto changed = core::with_file_comment_edits(buffer, mends.file_comments, mends.comment_mark, mends.password);
    if (!changed) return fail(changed.error());
    buffer = std::move(*changed);
  }
  if (!update) {
    if (auto packed = core::pack_object_streams(buffer)) {
      auto st = file.write(std::move(*packed));
      if (unpacked) *unpacked = std::move(buffer);
      return st;
    }
  }
  return file.write(std::move(buffer));
}

}  // namespace

Status save_to_writer(const pdf::PdfDocument& document, const ByteSink& sink, const pdf::PdfiumLock& lock,
                      bool update) {
  constexpr pdf::FPDF_DWORD kIncremental = 1;
  if (update) return core::save_into(document.get(), std::nullopt, kIncremental, sink, lock);
  return core::save_into(document.get(), document.output_version(), 0, sink, lock);
}

Status write_output(const pdf::PdfDocument& output, const ButtonFills& buttons, const SaveMends& mends,
                    OutputFile& file, std::optional<std::uint64_t> update_after, const pdf::PdfiumLock& lock,
                    std::string* unpacked, bool* overlays_refused) {
  const bool update = update_after.has_value();
  std::string buffer;
  auto st = save_to_writer(
      output,
      [&](std::string_view block) -> Status {
        buffer.append(block);
        return {};
      },
      lock, update);
  if (!st) return st;
  // Pages with live edits get their own content back, with only the edits made in it.
  if (!update && mends.live)
    buffer = core::with_live_rewrites(std::move(buffer), *mends.live, mends.password, mends.warnings);
  // Covers changed their pages' content in place: without the change the covered content stays.
  if (!mends.cover_rewrites.empty()) {
    auto rewritten = core::with_cover_rewrites(buffer, mends.cover_rewrites, mends.password);
    if (!rewritten) return fail(rewritten.error());
    buffer = std::move(*rewritten);
  }
  // In an update the source's own bytes are signed: only what PDFium appended is repaired.
  const std::size_t kept = update ? static_cast<std::size_t>(std::min<std::uint64_t>(*update_after, buffer.size())) : 0;
  if (update) mend_update_cross_reference(buffer, kept, mends.warnings);
  if (!update && !mends.overlays.empty()) {
    // The hook stands for a page tree qpdf reads otherwise than PDFium.
    auto drawn = fault_at("overlays")
                     ? std::nullopt
                     : core::with_page_overlays(
                           buffer, mends.overlays,
                           static_cast<std::uint64_t>(pdf::api(lock).FPDF_GetPageCount(output.get())), mends.password);
    if (!drawn) {
      if (overlays_refused) *overlays_refused = true;
      return fail(pdf::pdfium_refused());
    }
    buffer = std::move(*drawn);
  }
  // The steps' update goes after the packing, before which the file's comments are changed and whose input a
  // carry after the save reads: neither takes one.
  const bool may_append = mends.file_comments.empty() && unpacked == nullptr;
  bool packed = false;
  if (!buttons.any) {
    std::string out = mended(std::move(buffer), buttons, mends, update, kept, may_append, packed);
    return write_saved(file, std::move(out), mends, update, packed, unpacked);
  }
  core::fix_button_states(std::span<char>(buffer).subspan(kept));
  std::vector<std::uint64_t> filled;
  if (auto settled = core::settle_button_fields(buffer, buttons.radios, &filled); !settled) return settled;
  // Only the buttons this save filled are judged: a box left alone keeps whatever its source held.
  for (const core::UnresolvedButton& b : core::unresolved_buttons(buffer)) {
    if (std::find(filled.begin(), filled.end(), b.number) != filled.end()) {
      return fail(core::error_unresolved_button(b.name));
    }
  }
  std::string out = mended(std::move(buffer), buttons, mends, update, kept, may_append, packed);
  return write_saved(file, std::move(out), mends, update, packed, unpacked);
}

}  // namespace quorvan::plan
