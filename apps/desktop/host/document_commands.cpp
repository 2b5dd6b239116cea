/*
 * Opens documents from a path, a generated sample or a blank page, and runs commands on those
 * already open. A newly opened document goes through register_opened, which gives it the id that
 * later requests carry; with_document turns that id back into the document for rendering,
 * searching and editing. Engine errors become reply errors through failure(). The registry lock is
 * taken late when opening, but apply_plan_command holds it for the whole save.
 */
#include "apps/desktop/host/document_commands.h"

#include "apps/desktop/host/app_dirs.h"
#include "apps/desktop/host/file_store.h"
#include "apps/desktop/host/png_encode.h"
#include "apps/desktop/host/start_opening.h"
#include "pdf-core/document/open.h"
#include "pdf-core/document/sample.h"
#include "pdf-core/editing/live_edit.h"
#include "pdf-core/reading/render.h"
#include "pdf-core/reading/render_buffers.h"

namespace quorvan::host {
namespace {

// Describes a document that is not in the registry yet, then inserts it. A failure drops it: no
// half-made document is ever registered.
Reply<OpenedDocument> register_opened(AppState& s, std::unique_ptr<core::OwnedDocument> doc) {
  // Done before the lock is taken, so the registry is not held while the document is being
  // described.
  auto info = core::document_info_of(*doc);
  if (!info) return failure(info.error());
  std::lock_guard lock(s.registry_mutex);
  // Ownership passes to the registry here; afterwards the document is reached by its id.
  const std::uint32_t id = s.registry.insert(std::move(doc));
  return OpenedDocument{id, std::move(*info)};
}

// Shared by both render commands; they differ in the target, and only a region can ask for PNG.
Reply<RawBytes> render(AppState& s, std::uint32_t id, std::uint32_t index, const core::RenderTarget& target,
                       const std::optional<std::vector<std::uint32_t>>& hide, bool png = false) {
  auto made = with_document(s, id, [&](core::OwnedDocument& doc) -> Reply<core::RenderedBitmap> {
    // An absent hide list becomes an empty span, so nothing is hidden.
    auto bitmap =
        core::render_page_bitmap(doc, index, target, hide ? std::span(*hide) : std::span<const std::uint32_t>());
    if (!bitmap) return failure(bitmap.error());
    return std::move(*bitmap);
  });
  if (!made) return std::unexpected(made.error());
  // Here the pixel buffer leaves with the answer, so it must not be given back to the pool yet.
  if (!png) return RawBytes{std::move(made->bytes)};
  // Compressed outside the document's lock: the pixels are the answer's own.
  auto encoded = png_of_rgba(made->pixels(), made->width, made->height);
  // Comes after the encoder, which reads these pixels, and before the error check, so the buffer
  // returns to the pool even when encoding fails.
  core::render_buffers().give_back(std::move(made->bytes));
  if (!encoded) return failure(core::CoreError::pdfium(encoded.error()));
  return RawBytes{std::move(*encoded)};
}

}  // namespace

Reply<OpenedDocument> open_file(AppState& s, const std::filesystem::path& path,
                                const std::optional<std::string>& password) {
  auto doc = core::open_document_file(path, password);
  if (!doc) return failure(doc.error());
  return register_opened(s, std::move(*doc));
}

Reply<OpenedDocument> open_document(AppState& s, const OpenDocumentArgs& a) {
  // Only a request without a password may take a document already opened at start; with one, the
  // file is opened anew using that password. When nothing is ready, the normal path below runs.
  if (!a.password) {
    if (auto ready = take_opened_at_start(s, a.path)) return std::move(*ready);
  }
  auto path = system_path(a.path);
  if (!path) return failure(path.error());
  return open_file(s, *path, a.password);
}

Reply<OpenedDocument> open_sample(AppState& s, const NoArgs&) {
  const std::filesystem::path dir = app_dirs().private_temp();
  // The folder must exist before the sample can be written into it.
  if (auto st = make_private_folder(dir); !st) return failure(st.error());
  const std::filesystem::path path = dir / kSampleFileName;
  // A sample still open reads the old file through its own descriptor: the new one replaces the name
  // only, and a link planted under that name is replaced, not followed.
  const std::vector<std::uint8_t> bytes = core::build_sample_document();
  if (auto st = replace_file(path, bytes); !st) return failure(st.error());
  return open_file(s, path, std::nullopt);
}

Reply<OpenedDocument> open_blank(AppState& s, const OpenBlankArgs& a) {
  // Both sizes are needed: a width of 300 with no height is ignored and the page becomes 595 by
  // 842.
  const bool sized = a.width && a.height;
  const std::vector<std::uint8_t> pdf =
      core::blank_page_pdf(sized ? *a.width : kBlankWidth, sized ? *a.height : kBlankHeight);
  // This document comes from memory and has no file behind it, so it is given a fixed name.
  auto doc = core::open_document_bytes(core::DocumentBytes{std::string(pdf.begin(), pdf.end()), kBlankName});
  if (!doc) return failure(doc.error());
  return register_opened(s, std::move(*doc));
}

Reply<bool> close_document(AppState& s, const DocArgs& a) {
  std::lock_guard lock(s.registry_mutex);
  return s.registry.remove(a.doc_id);
}

Reply<RawBytes> render_page(AppState& s, const RenderPageArgs& a) {
  return render(s, a.doc_id, a.index, core::WidthTarget{a.width}, a.hide);
}

Reply<RawBytes> render_region(AppState& s, const RenderRegionArgs& a) {
  // The page receives the part of a region beyond the page white.
  return render(s, a.doc_id, a.index, core::RegionTarget{a.full_width, a.x, a.y, a.width, a.height, 0xFFFFFFFF}, a.hide,
                a.png.value_or(false));
}

Reply<std::vector<std::string>> take_pending_files(AppState& s, const NoArgs&) {
  // The list is read and emptied under one lock, so each path is handed out once and none added
  // meanwhile is lost. A second call straight after gets an empty list.
  std::lock_guard lock(s.pending_files.mutex);
  return std::exchange(s.pending_files.paths, {});
}

Reply<plan::PlanResult> apply_plan_command(AppState& s, const ApplyPlanArgs& a) {
  // The engine takes the path as it came; a NUL in it is refused here, before anything is locked.
  if (auto path = system_path(a.path); !path) return failure(path.error());
  // Registry first, then signature library: code that needs both must lock in this order, or two
  // threads could each wait for the other. Both stay held through apply_plan, which reads from the
  // two of them.
  std::lock_guard registry(s.registry_mutex);
  std::lock_guard library(s.signature_library_mutex);
  auto saved = plan::apply_plan(s.registry, s.signature_library.images, a.plan, a.path);
  if (!saved) return failure(saved.error());
  return std::move(*saved);
}

Reply<std::vector<core::SearchHit>> search_text(AppState& s, const SearchTextArgs& a) {
  return with_document(s, a.doc_id, [&](core::OwnedDocument& doc) -> Reply<std::vector<core::SearchHit>> {
    // Missing bounds widen the search: no from_page starts at 0, and no page_count leaves the end
    // open. A request with only from_page 4 gives the span {4, UINT64_MAX}.
    const core::PageSpan span{a.from_page.value_or(0), a.page_count.value_or(UINT64_MAX)};
    return core::search_document(doc, a.query, a.options, a.limit, span);
  });
}

Reply<Null> edit_object(AppState& s, const EditObjectArgs& a) {
  return with_document(s, a.doc_id, [&](core::OwnedDocument& doc) -> Reply<Null> {
    if (auto st = core::edit_object_live(doc, a.page, a.object, a.op); !st) return failure(st.error());
    return Null{};
  });
}

Reply<bool> redaction_blocked(AppState& s, const RedactionBlockedArgs& a) {
  return with_document(s, a.doc_id, [&](core::OwnedDocument& doc) -> Reply<bool> {
    // The result has three outcomes: an error, true or false. The test below looks for the error
    // only, so "not blocked" is still a successful answer.
    auto blocked = core::redaction_blocked(doc, a.page, a.x, a.y, a.width, a.height);
    if (!blocked) return failure(blocked.error());
    return *blocked;
  });
}

Reply<std::vector<core::FormField>> form_fields(AppState& s, const DocArgs& a) {
  return with_document(s, a.doc_id, [&](core::OwnedDocument& doc) -> Reply<std::vector<core::FormField>> {
    // Returned directly, with no failure() step; the lambda's stated return type wraps it as a
    // reply.
    return core::form_fields_of(doc);
  });
}

}  // namespace quorvan::host
