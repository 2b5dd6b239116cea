/*
 * Answers read-only questions about an open document. Each command names a document and passes a
 * small piece of engine work to read_document, which runs it inside with_document and turns an
 * engine error into the reply's error. Comments take a second step outside that call, and
 * object_info is built on objects_info.
 */
#include "apps/desktop/host/reading_commands.h"

namespace quorvan::host {
namespace {

// Runs `work` on the open document `id` (with_document); its engine result (a value or a CoreError)
// becomes the Reply.
template <class T, class Work>
Reply<T> read_document(AppState& s, std::uint32_t id, Work work) {
  return with_document(s, id, [&](core::OwnedDocument& doc) -> Reply<T> {
    // Chosen at compile time: work whose result has error() is unwrapped or turned into a failure,
    // and work that returns a plain value goes straight into the reply. The requires expression
    // does not run the work.
    if constexpr (requires { work(doc).error(); }) {
      auto result = work(doc);
      if (!result) return failure(result.error());
      return T(std::move(*result));
    } else {
      return T(work(doc));
    }
  });
}

}  // namespace

Reply<std::vector<core::TextRun>> page_text(AppState& s, const DocPageArgs& a) {
  return read_document<std::vector<core::TextRun>>(
      s, a.doc_id, [&](core::OwnedDocument& doc) { return core::page_text_of(doc, a.page); });
}

Reply<std::vector<core::PageLink>> page_links(AppState& s, const DocPageArgs& a) {
  return read_document<std::vector<core::PageLink>>(
      s, a.doc_id, [&](core::OwnedDocument& doc) { return core::page_links_of(doc, a.page); });
}

Reply<std::vector<core::OutlineEntry>> document_outline(AppState& s, const DocArgs& a) {
  return read_document<std::vector<core::OutlineEntry>>(
      s, a.doc_id, [](core::OwnedDocument& doc) { return core::document_outline_of(doc); });
}

Reply<core::DocumentMeta> document_meta(AppState& s, const DocArgs& a) {
  return read_document<core::DocumentMeta>(s, a.doc_id,
                                           [](core::OwnedDocument& doc) { return core::document_meta_of(doc); });
}

Reply<std::vector<core::SignatureInfo>> document_signatures(AppState& s, const DocArgs& a) {
  return read_document<std::vector<core::SignatureInfo>>(
      s, a.doc_id, [](core::OwnedDocument& doc) { return core::document_signatures_of(doc); });
}

Reply<std::vector<core::DocumentComment>> document_comments(AppState& s, const DocArgs& a) {
  auto source = read_document<core::CommentSource>(
      s, a.doc_id, [](core::OwnedDocument& doc) { return core::comment_source_of(doc); });
  // The error is already a CommandError, so it is passed on without failure(); only the reply's
  // value type changes.
  if (!source) return std::unexpected(std::move(source.error()));
  // Read after the registry is let go: renders go on meanwhile.
  return core::comments_in_bytes(source->bytes, source->password);
}

Reply<std::vector<core::ObjectInfo>> list_objects(AppState& s, const ListObjectsArgs& a) {
  // A missing brief counts as false and gives the full listing.
  const bool full = !a.brief.value_or(false);
  return read_document<std::vector<core::ObjectInfo>>(
      s, a.doc_id, [&](core::OwnedDocument& doc) { return core::list_objects_of(doc, a.page, full); });
}

// Asks for a list of one index. An index that names no object yields an empty list, which becomes
// a successful empty optional and not an error.
Reply<std::optional<core::ObjectInfo>> object_info(AppState& s, const ObjectInfoArgs& a) {
  auto list = objects_info(s, ObjectsInfoArgs{a.doc_id, a.page, {a.index}});
  if (!list) return std::unexpected(std::move(list.error()));
  if (list->empty()) return std::optional<core::ObjectInfo>();
  return std::optional<core::ObjectInfo>(std::move(list->front()));
}

// object_info relies on indices without an object being left out here.
Reply<std::vector<core::ObjectInfo>> objects_info(AppState& s, const ObjectsInfoArgs& a) {
  return read_document<std::vector<core::ObjectInfo>>(
      s, a.doc_id, [&](core::OwnedDocument& doc) { return core::objects_info_of(doc, a.page, a.indices); });
}

}  // namespace quorvan::host
