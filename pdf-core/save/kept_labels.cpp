#include "pdf-core/save/kept_labels.h"

#include "pdf-core/save/catalog_joins.h"
#include "pdf-core/save/qpdf_update.h"

namespace quorvan::core {
namespace {

// The /PageLabels tree giving pages `kept` of `from` the labels they had there; null when they need none.
QPDFObjectHandle kept_labels_tree(QPDF& from, std::span<const std::uint32_t> kept) {
  std::vector<QPDFObjectHandle> labels;
  labels.reserve(kept.size());
  for (std::uint32_t page : kept) labels.push_back(joins::label_of(from, page));
  return joins::joined_page_labels(labels);
}

}  // namespace

QpdfStep kept_labels_step(std::string_view source, std::vector<std::uint32_t> kept,
                          const std::optional<std::string>& password) {
  return {"метки страниц, как в исходном файле",
          [source, kept = std::move(kept), password](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
            QPDF from;
            read_qpdf(from, source, password);
            if (!from.getRoot().hasKey("/PageLabels")) return false;
            QPDFObjectHandle tree = kept_labels_tree(from, kept);
            QPDFObjectHandle root = q.getRoot();
            if (tree.isNull()) {
              if (!root.hasKey("/PageLabels")) return false;
              root.removeKey("/PageLabels");
            } else {
              if (root.getKey("/PageLabels").unparseResolved() == tree.unparseResolved()) return false;
              root.replaceKey("/PageLabels", made.object(tree));
            }
            changed.push_back(root.getObjGen());
            return true;
          }};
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
  try {
    QPDF from;
    read_qpdf(from, source);
    QPDFObjectHandle root = from.getRoot();
    if (!root.hasKey("/PageLabels")) return std::nullopt;
    QPDFObjectHandle tree = kept_labels_tree(from, kept);
    if (tree.isNull()) return std::string();
    std::string text = tree.unparse();
    if (text == root.getKey("/PageLabels").unparseResolved()) return std::nullopt;
    return text;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace quorvan::core
