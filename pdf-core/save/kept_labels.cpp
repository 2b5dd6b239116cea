#include "pdf-core/save/kept_labels.h"

#include <vector>

#include "pdf-core/save/catalog_joins.h"
#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/qpdf_update.h"

namespace quorvan::core {

std::optional<std::string> with_kept_labels(std::string_view written, std::string_view source,
                                            std::span<const std::uint32_t> kept,
                                            const std::optional<std::string>& password) noexcept {
  try {
    QPDF from;
    read_qpdf(from, source, password);
    if (!from.getRoot().hasKey("/PageLabels")) return std::nullopt;
    std::vector<QPDFObjectHandle> labels;
    for (std::uint32_t page : kept) labels.push_back(joins::label_of(from, page));
    QPDFObjectHandle tree = joins::joined_page_labels(labels);
    return update_with(
        written,
        [&](QPDF& q, NewObjects& made, std::vector<QPDFObjGen>& changed) {
          QPDFObjectHandle root = q.getRoot();
          const std::string before = root.getKey("/PageLabels").unparseResolved();
          if (tree.isNull()) {
            if (!root.hasKey("/PageLabels")) return false;
            root.removeKey("/PageLabels");
          } else {
            if (before == tree.unparseResolved()) return false;
            root.replaceKey("/PageLabels", made.object(tree));
          }
          changed.push_back(root.getObjGen());
          return true;
        },
        password);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvan::core
