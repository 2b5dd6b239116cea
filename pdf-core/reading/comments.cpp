/*
 * Reads notes and callouts out of a PDF's bytes with qpdf. One walk over the pages fills the list
 * and sets aside the review replies, each with the object number it answers. A second loop then
 * writes those states onto the listed entries, through a map from object number to list position.
 * comment_source_of gathers the bytes and password that comments_in_bytes needs, so the scan
 * itself works without the open document.
 */
#include "pdf-core/reading/comments.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "pdf-core/annotations/review_marks.h"
#include "pdf-core/document/owned_document.h"
#include "pdf-core/document/pdf_date.h"
#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;
constexpr Color kGrey{128, 128, 128};

// Only a /C of exactly three numbers counts as a colour; another length or a single unreadable
// part makes the whole result grey.
Color color_of(Handle dict) {
  Handle c = dict.getKey("/C");
  if (!c.isArray() || c.getArrayNItems() != 3) return kGrey;
  Color out{};
  for (int i = 0; i < 3; ++i) {
    double v = 0;
    if (!c.getArrayItem(i).getValueAsNumber(v) || !std::isfinite(v)) return kGrey;
    // Clamping comes before scaling so the byte cast cannot wrap: 1.7 gives 255, -0.2 gives 0, and
    // 0.5 gives lround(127.5) = 128.
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  }
  return out;
}

}  // namespace

std::vector<DocumentComment> comments_in_bytes(std::string_view bytes, const std::optional<std::string>& password) {
  std::vector<DocumentComment> out;
  try {
    QPDF q;
    read_qpdf(q, bytes, password);
    std::map<QPDFObjGen, std::size_t> by_object;  // comment -> its entry
    struct State {
      QPDFObjGen comment;
      bool completed;
      std::optional<std::uint64_t> at;
    };
    std::vector<State> states;
    const auto pages = QPDFPageDocumentHelper(q).getAllPages();
    for (std::size_t p = 0; p < pages.size() && out.size() < kMaxCommentsListed; ++p) {
      Handle page = pages[p].getObjectHandle();
      Handle annots = page.getKey("/Annots");
      if (!annots.isArray()) continue;
      const int n = annots.getArrayNItems();
      for (int i = 0; i < n && out.size() < kMaxCommentsListed; ++i) {
        Handle a = annots.getArrayItem(i);
        if (!a.isDictionary()) continue;
        Handle subtype = a.getKey("/Subtype");
        const bool note = subtype.isNameAndEquals("/Text"), callout = subtype.isNameAndEquals("/FreeText");
        if (Handle irt = a.getKey("/IRT"); irt.isIndirect()) {
          if (string_value_of(a, "/StateModel") == kReviewStateModel) {
            const auto state = string_value_of(a, "/State");
            const auto when = string_value_of(a, "/M");
            states.push_back({irt.getObjGen(), state == kReviewCompleted, when ? pdf_date_ms(*when) : std::nullopt});
          }
          continue;
        }
        if (!note && !callout) continue;
        // Must run before the push, while out.size() is still the position the new entry will
        // take. If one object is listed twice, emplace keeps the first entry.
        if (a.isIndirect()) by_object.emplace(a.getObjGen(), out.size());
        out.push_back({static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(i), note ? "note" : "callout",
                       string_value_of(a, "/Contents").value_or(std::string()), string_value_of(a, "/T"), color_of(a),
                       false, std::nullopt, string_value_of(a, "/NM")});
      }
    }
    // Replies may come on any page, before or after the comment; the last one in the file's order holds.
    for (const State& s : states) {
      auto it = by_object.find(s.comment);
      if (it == by_object.end()) continue;
      out[it->second].done = s.completed;
      // Completed followed by a reply with another state leaves done false and clears the time as
      // well.
      out[it->second].done_at = s.completed ? s.at : std::nullopt;
    }
  } catch (const std::exception&) {
    // Entries gathered before the failure are dropped too, so no partial list is returned.
    return {};
  }
  return out;
}

Result<CommentSource> comment_source_of(OwnedDocument& doc) {
  auto bytes = opened_bytes_of(doc);
  if (!bytes) return fail(bytes.error());
  return CommentSource{std::move(*bytes), doc.password};
}

}  // namespace quorvan::core
