/*
 * Carries the labels of the kept pages over to a copy, where the same pages sit at new positions.
 * The source's labels are read from its bytes first, and by qpdf when that reading gives no answer
 * or a password is given. The list of kept pages is walked in order, so the place of a label in
 * the result is the page's index in the copy. The outcome leaves either as text for a catalog
 * entry or as a step that edits an open QPDF. Throughout, "nothing to change" is kept apart from
 * "the entry must go".
 */
#include "pdf-core/save/kept_labels.h"

#include "pdf-core/save/catalog_joins.h"
#include "pdf-core/save/qpdf_update.h"
#include "pdf-core/syntax/raw_page_labels.h"
#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core {
namespace {

// The /PageLabels tree giving pages `kept` of `from` the labels they had there; null when they need none.
QPDFObjectHandle kept_labels_tree(QPDF& from, std::span<const std::uint32_t> kept) {
  // One label per kept page, in the copy's order: with pages 0 and 4 kept, the second label is the
  // one page 4 had and goes to the copy's page 1.
  std::vector<QPDFObjectHandle> labels;
  labels.reserve(kept.size());
  for (std::uint32_t page : kept) labels.push_back(joins::label_of(from, page));
  return joins::joined_page_labels(labels);
}

// The labels pages `kept` had, read from the bytes: the tree's text (empty when they need none) and whether
// the source's own tree gives them already.
struct RawKept {
  // Empty text is an answer in itself: the entry is to be removed, not left alone.
  std::string text;
  bool as_source = false;
};

// None inside when the source has no labels; none outside when its labels do not read plainly in its bytes.
std::optional<std::optional<RawKept>> raw_kept_labels(raw::RawObjects& src, std::span<const std::uint32_t> kept) {
  // An encrypted file's strings are not its labels' text.
  if (src.xref().hybrid_or_encrypted) return std::nullopt;
  auto catalog = raw::catalog_pages(src);
  if (!catalog) return std::nullopt;
  auto ranges = raw::read_page_labels(src, catalog->catalog_dict);
  if (!ranges) return std::nullopt;
  const auto entry = raw::dict_value(catalog->catalog_dict, "/PageLabels");
  // A null value counts as no entry, which is a finished answer and must not send the caller on to
  // qpdf.
  if (!entry || *entry == "null") return std::optional<RawKept>();
  std::vector<raw::PageLabel> labels;
  labels.reserve(kept.size());
  for (std::uint32_t page : kept) labels.push_back(raw::label_of_page(*ranges, page));
  const std::vector<raw::LabelRange> joined = raw::joined_ranges(labels);
  // Sameness is judged on the ranges rather than the text, so a source tree spelled differently
  // can still count as giving these labels.
  return std::optional<RawKept>(RawKept{raw::page_labels_text(joined), raw::same_labels(joined, *ranges)});
}

// The same over a plain file's bytes, read here.
std::optional<std::optional<RawKept>> raw_kept_labels(std::string_view source, std::span<const std::uint32_t> kept) {
  auto xref = raw::read_raw_xref(source);
  if (!xref) return std::nullopt;
  // The reader lives only for this call; the result owns its text and does not depend on it.
  raw::RawObjects src(source, std::move(*xref));
  return raw_kept_labels(src, kept);
}

// Answers in the same three ways as entry_of(), and turns an exception into an error text because
// its callers are noexcept.
std::expected<std::optional<std::string>, std::string> qpdf_kept_labels_entry(std::string_view source,
                                                                              std::span<const std::uint32_t> kept) {
  try {
    QPDF from;
    read_qpdf(from, source);
    QPDFObjectHandle root = from.getRoot();
    if (!root.hasKey("/PageLabels")) return std::nullopt;
    QPDFObjectHandle tree = kept_labels_tree(from, kept);
    if (tree.isNull()) return std::string();
    std::string text = tree.unparse();
    // The source's entry may be a reference, so it is resolved before the comparison. The
    // comparison is by text: equal labels laid out in another way count as a change.
    if (text == root.getKey("/PageLabels").unparseResolved()) return std::nullopt;
    return text;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Folds the two cases that leave the catalog alone, no labels and labels already right, into none.
// Empty text passes through and means removal.
std::expected<std::optional<std::string>, std::string> entry_of(const std::optional<RawKept>& kept) {
  if (!kept || kept->as_source) return std::nullopt;
  return kept->text;
}

}  // namespace

QpdfStep kept_labels_step(std::string_view source, std::vector<std::uint32_t> kept,
                          const std::optional<std::string>& password) {
  return {"метки страниц, как в исходном файле",
          [source, kept = std::move(kept), password](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
            QPDFObjectHandle tree;
            // With a password the bytes are not tried at all, and qpdf opens the source instead.
            const auto raw = password ? std::nullopt : raw_kept_labels(source, kept);
            if (raw) {
              // The source was read and has no labels, so the step reports that it changed
              // nothing.
              if (!*raw) return false;
              tree = (*raw)->text.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse((*raw)->text);
            } else {
              QPDF from;
              read_qpdf(from, source, password);
              if (!from.getRoot().hasKey("/PageLabels")) return false;
              tree = kept_labels_tree(from, kept);
            }
            QPDFObjectHandle root = q.getRoot();
            if (tree.isNull()) {
              if (!root.hasKey("/PageLabels")) return false;
              root.removeKey("/PageLabels");
            } else {
              // The tree is compared with what the open copy holds now, not with the source, so
              // as_source plays no part here.
              if (root.getKey("/PageLabels").unparseResolved() == tree.unparseResolved()) return false;
              root.replaceKey("/PageLabels", made.object(tree));
            }
            // Both branches above edit the catalog itself, so it is the object reported as
            // changed.
            changed.push_back(root.getObjGen());
            return true;
          },
          {},
          true};
}

std::optional<std::string> with_kept_labels(std::string_view written, std::string_view source,
                                            std::span<const std::uint32_t> kept,
                                            const std::optional<std::string>& password,
                                            PassWarnings* warnings) noexcept {
  const UpdateStep steps[] = {kept_labels_step(source, {kept.begin(), kept.end()}, password)};
  return update_with_steps(written, steps, password, warnings);
}

std::expected<std::optional<std::string>, std::string> kept_labels_entry(std::string_view source,
                                                                         std::span<const std::uint32_t> kept) noexcept {
  // Only an unreadable result falls through to qpdf; a source found to have no labels is answered
  // here.
  if (auto raw = raw_kept_labels(source, kept)) return entry_of(*raw);
  return qpdf_kept_labels_entry(source, kept);
}

std::expected<std::optional<std::string>, std::string> kept_labels_entry(raw::RawObjects& src,
                                                                         std::span<const std::uint32_t> kept) noexcept {
  if (auto raw = raw_kept_labels(src, kept)) return entry_of(*raw);
  return qpdf_kept_labels_entry(src.bytes(), kept);
}

}  // namespace quorvan::core
