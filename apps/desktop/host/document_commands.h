#pragma once
// The commands that open, describe, draw, save and close documents, and the other commands that address
// one open document (search, page objects and live edits, form fields).
//
// Each body locks what it needs (AppState's lock order), calls the engine and returns its Reply.

#include <cstdint>
#include <string>
#include <vector>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/command_args.h"
#include "apps/desktop/host/reply.h"
#include "pdf-core/document/document_info.h"
#include "pdf-core/forms/form_fields.h"
#include "pdf-core/plan/apply_plan.h"
#include "pdf-core/reading/search.h"

namespace quorvan::host {

inline constexpr const char* kSampleFileName = "Quorvan-пример.pdf";
inline constexpr const char* kBlankName = "Новый.pdf";
inline constexpr float kBlankWidth = 595, kBlankHeight = 842;

struct OpenedDocument {
  std::uint32_t doc_id = 0;
  core::DocumentInfo info;
};

Reply<OpenedDocument> open_document(AppState& s, const OpenDocumentArgs& a);
// Writes the sample into the temporary folder (a new file renamed over the old name) and opens it.
Reply<OpenedDocument> open_sample(AppState& s, const NoArgs& a);
Reply<OpenedDocument> open_blank(AppState& s, const OpenBlankArgs& a);
Reply<bool> close_document(AppState& s, const DocArgs& a);
Reply<RawBytes> render_page(AppState& s, const RenderPageArgs& a);
Reply<RawBytes> render_region(AppState& s, const RenderRegionArgs& a);
Reply<std::vector<std::string>> take_pending_files(AppState& s, const NoArgs& a);
// The plan saved to `path` (plan/apply_plan.h), with the registry and then the signature library held until
// the file is written.
Reply<plan::PlanResult> apply_plan_command(AppState& s, const ApplyPlanArgs& a);

Reply<std::vector<core::SearchHit>> search_text(AppState& s, const SearchTextArgs& a);
Reply<Null> edit_object(AppState& s, const EditObjectArgs& a);
Reply<bool> redaction_blocked(AppState& s, const RedactionBlockedArgs& a);
Reply<std::vector<core::FormField>> form_fields(AppState& s, const DocArgs& a);

// Opens the file at `path` as open_document does, for the commands that open a file they wrote.
Reply<OpenedDocument> open_file(AppState& s, const std::filesystem::path& path,
                                const std::optional<std::string>& password);

}  // namespace quorvan::host

template <>
struct quorvan::json::Fields<quorvan::host::OpenedDocument> {
  using T = quorvan::host::OpenedDocument;
  static constexpr auto list = std::make_tuple(field("docId", &T::doc_id), field("info", &T::info));
};
