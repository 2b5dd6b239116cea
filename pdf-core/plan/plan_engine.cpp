#include "pdf-core/plan/plan_engine.h"

#include "pdf-core/annotations/annotations.h"
#include "pdf-core/annotations/file_comment_edits.h"
#include "pdf-core/editing/crop_numbering.h"
#include "pdf-core/plan/fault_hook.h"
#include "pdf-core/plan/phases/phases.h"

namespace quorvan::plan {
using core::fail;
using core::Status;
namespace pdf = core::pdf;

Status add_page_edits(const EditPlan& plan, pdf::PdfDocument& output, const SignatureSet& signatures,
                      const pdf::PdfiumLock& lock, core::PageOverlays* overlays, std::string_view pages_file,
                      bool* all_left_to_save) {
  auto phase = [&](std::string_view step, auto&& run) -> Status {
    if (fault_at(step)) return fail(injected_fault(step));
    return run();
  };
  const std::uint64_t n = plan.pages.size();
  core::PageFrames frames;
  // Left to the save, the edits need only each page's frame: pages still turned and boxed as the file has
  // them share the frame of their kind, read from the file's bytes as the save read them.
  if (overlays && (plan.crop || plan.numbering || !plan.stamps.empty())) {
    std::vector<bool> unchanged(plan.pages.size());
    for (std::size_t i = 0; i < plan.pages.size(); ++i) unchanged[i] = plan.pages[i].rotation_deg == 0;
    core::add_frames_by_kind(output, pages_file, unchanged, frames, lock);
  }
  if (all_left_to_save) {
    bool all = overlays && !(plan.crop && plan.crop->by_content) && frames.size() >= n;
    for (std::size_t i = 0; all && i < n; ++i) all = frames[i].has_value();
    *all_left_to_save = all;
  }
  // The crop comes first so that the numbers stand inside the page as cropped, where they can be seen (and a
  // crop to the content does not take them for content). The frames it leaves spare the numbers loading the
  // pages again.
  if (plan.crop) {
    auto crop = [&] { return core::crop_pages(output, *plan.crop, n, lock, &frames, overlays); };
    if (auto st = phase("crop", crop); !st) return st;
  }
  if (plan.numbering) {
    auto numbers = [&] { return core::number_pages(output, *plan.numbering, n, lock, overlays, &frames); };
    if (auto st = phase("numbering", numbers); !st) return st;
  }
  if (!plan.stamps.empty()) {
    auto stamps = [&] { return place_stamps(output, plan.stamps, signatures, lock, overlays, &frames); };
    if (auto st = phase("stamps", stamps); !st) return st;
  }
  return {};
}

Status apply_edit_plan(const EditPlan& plan, pdf::PdfDocument& output, const SignatureSet& signatures, OutputFile& file,
                       const pdf::PdfiumLock& lock, const OutputKind& kind) {
  auto phase = [&](std::string_view step, auto&& run) -> Status {
    if (fault_at(step)) return fail(injected_fault(step));
    return run();
  };
  if (auto st = phase("rotation", [&] { return rotate_pages(output, plan.pages, lock); }); !st) return st;
  // While the indexes still name the file's own annotations: covers take some away, and new ones come after.
  const std::string comment_mark = plan.file_comments.empty() ? std::string() : core::new_file_comment_mark();
  if (!plan.file_comments.empty()) {
    auto comments = [&] { return core::tag_file_comments(output, plan.file_comments, comment_mark, lock); };
    if (auto st = phase("file comments", comments); !st) return st;
  }
  ButtonFills buttons;
  if (!plan.fills.empty()) {
    auto st = phase("fills", [&]() -> Status {
      auto r = fill_fields(output, plan.fills, lock);
      if (!r) return fail(r.error());
      buttons = std::move(*r);
      return {};
    });
    if (!st) return st;
  }
  if (!plan.objects.empty()) {
    if (auto st = phase("objects", [&] { return apply_object_edits(output, plan.objects, lock); }); !st) return st;
  }
  SaveMends mends;
  mends.file_comments = plan.file_comments;
  mends.comment_mark = comment_mark;
  mends.pageless_fields = kind.dropped_form_pages;
  mends.password = kind.password;
  mends.warnings = kind.warnings;
  mends.live = kind.live;
  mends.finishing = kind.finishing;
  if (!plan.markups.empty()) {
    auto markups = [&] { return apply_markups(output, plan.markups, lock, mends); };
    if (auto st = phase("markups", markups); !st) return st;
  }
  if (!plan.annotations.empty()) {
    if (auto st = phase("annotations", [&] { return add_annotations(output, plan.annotations, lock, &mends.done); });
        !st) {
      return st;
    }
  }
  if (!plan.inks.empty()) {
    if (auto st = phase("inks", [&] { return core::add_ink_annotations(output, plan.inks, lock); }); !st) {
      return st;
    }
  }
  if (!plan.callouts.empty()) {
    auto callouts = [&] { return core::add_freetext_annotations(output, plan.callouts, lock, &mends.done); };
    if (auto st = phase("callouts", callouts); !st) return st;
    mends.text_annotations = true;
  }
  // Crop, numbers and stamps, left to the save (`overlays`) or made by PDFium in the pages.
  auto add = [&](core::PageOverlays* overlays) -> Status {
    return add_page_edits(plan, output, signatures, lock, overlays, kind.pages_file);
  };
  bool overlays_refused = false;
  auto save = [&] {
    return phase("save", [&] {
      return write_output(output, buttons, mends, file, kind.update_after, lock, kind.unpacked, &overlays_refused);
    });
  };
  // A full save leaves each page's own content untouched; an update of signed bytes has PDFium write them.
  if (auto st = add(kind.update_after ? nullptr : &mends.overlays); !st) return st;
  auto st = save();
  if (st || !overlays_refused) return st;
  // A page tree qpdf reads otherwise than PDFium (a damaged one): PDFium makes them in the pages after all. The
  // crop PDFium made already stays; the boxes left to the save are set now.
  const std::vector<core::OverlayCrop> crops = std::move(mends.overlays.crops);
  mends.overlays = {};
  // What PDFium draws into the pages is in PDFium's content, which those pages then keep; a page whose
  // markups were made in its live content keeps that, with PDFium's streams after it (markups.cpp).
  if (mends.live) std::erase_if(mends.live->rewrites, [](const core::LiveRewrite& r) { return !r.own_streams; });
  if (auto st = core::set_crop_boxes(output, crops, lock); !st) return st;
  EditPlan uncropped = plan;
  uncropped.crop.reset();
  if (auto added = add_page_edits(uncropped, output, signatures, lock, nullptr, {}); !added) return added;
  return save();
}

}  // namespace quorvan::plan
