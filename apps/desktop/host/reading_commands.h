#pragma once
// The commands that read an open document without changing it: the text runs and links of a page,
// the outline, the properties, the signature entries and the comments, and the page objects.
//
// Each body holds `registry` from the look-up of `docId` until the engine's answer is made; the
// engine takes the PDFium lock (and a cached page's lock) itself. A `docId` that is not open fails
// with Malformed "документ {} уже закрыт"; a page that cannot be loaded with NoSuchPage.

#include <optional>
#include <vector>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/command_args.h"
#include "apps/desktop/host/reply.h"
#include "pdf-core/document/meta.h"
#include "pdf-core/reading/comments.h"
#include "pdf-core/reading/links.h"
#include "pdf-core/reading/objects.h"
#include "pdf-core/reading/outline.h"
#include "pdf-core/reading/signatures.h"
#include "pdf-core/reading/text_runs.h"

namespace quorvan::host {

Reply<std::vector<core::TextRun>> page_text(AppState& s, const DocPageArgs& a);
Reply<std::vector<core::PageLink>> page_links(AppState& s, const DocPageArgs& a);
Reply<std::vector<core::OutlineEntry>> document_outline(AppState& s, const DocArgs& a);
Reply<core::DocumentMeta> document_meta(AppState& s, const DocArgs& a);
Reply<std::vector<core::SignatureInfo>> document_signatures(AppState& s, const DocArgs& a);
// The notes and callouts the file holds, each with its done mark; the file is read without the registry held.
Reply<std::vector<core::DocumentComment>> document_comments(AppState& s, const DocArgs& a);

// Every object of the page; the brief listing when `brief` is true.
Reply<std::vector<core::ObjectInfo>> list_objects(AppState& s, const ListObjectsArgs& a);
// The object at `index` in full, or null when the page has none there.
Reply<std::optional<core::ObjectInfo>> object_info(AppState& s, const ObjectInfoArgs& a);
// The objects at `indices` in the order asked, repeats kept, indices naming no object left out.
Reply<std::vector<core::ObjectInfo>> objects_info(AppState& s, const ObjectsInfoArgs& a);

}  // namespace quorvan::host
