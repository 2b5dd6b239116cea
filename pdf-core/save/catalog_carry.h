#pragma once
// What hangs off the pages of a composed document, carried over from the documents its pages came from:
// PDFium's page import copies the pages alone, so a composed document's catalog holds /Pages and nothing
// else. This pass reads the composed bytes and every source with qpdf's library and gives the composed
// document back with
// - the outline of each source, in the order the sources first appear: entries whose target pages
//   survive, pointing at the first place each page now has; an entry whose target is gone leaves its
//   surviving entries in its place;
// - the named destinations whose pages survive (a name two sources share keeps the first source's target;
//   links and entries of the other sources that use it point at their own target directly);
// - the interactive form: the fields whose widgets survive, the form's /DR, /DA, /NeedAppearances;
// - the links, popups and widgets of every page joined again to what they name;
// - for one source saved whole and in order, every further catalog entry and the information dictionary.
// Nothing here calls PDFium or takes a lock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pdf-core/save/pass_warnings.h"

namespace quorvan::core {

// The step's name in a save's warnings when the carry cannot run.
inline constexpr std::string_view kCarryStep = "оглавление, ссылки и форма исходных файлов";

struct CarrySource {
  std::string_view bytes;  // the bytes the source was opened from
  std::optional<std::string> password;
};

// Output page i is page `page` of sources[source].
struct CarriedPage {
  std::size_t source = 0;
  std::uint32_t page = 0;
};

// The composed document with its catalog carried over: `composed` as it is, followed by an update section
// (qpdf_update.h) with the catalog, the objects made and the annotations joined again, so that the pass
// costs what it adds and not a rewrite of every page. None when there is nothing to carry (no source
// catalog holds more than its pages), or when the composed bytes or a source cannot be read, which
// `warnings` then names (kCarryStep): the save goes on with what PDFium composed.
// `unpacked`, when not empty: `composed` as it was before its objects were packed into object streams (the
// same objects under the same numbers, the same trailer entries). It is what is read, since qpdf reads a
// plain object alone and an object stream whole; the section still goes after `composed`.
std::optional<std::string> carry_catalog(std::string_view composed, std::span<const CarrySource> sources,
                                         std::span<const CarriedPage> pages, std::string_view unpacked = {},
                                         PassWarnings* warnings = nullptr) noexcept;

// A source whose bytes are read on the carry's worker.
struct CarryRead {
  std::function<std::optional<std::string_view>()> bytes;  // none: the source cannot be read; else valid
                                                           // until the carry is gone
  std::optional<std::string> password;
};

// The same carry, with what it needs of the sources alone (their bytes, catalogs, page trees, outlines,
// destinations and the annotations of the pages taken) read on a worker thread from the start, while
// PDFium composes and saves under its lock: none of it waits for the composed bytes. What the carry read
// is dropped on a worker too; the destructor waits for both. The readers of `sources` must stay valid
// until then.
class CarryAhead {
 public:
  CarryAhead(std::vector<CarryRead> sources, std::vector<CarriedPage> pages);
  ~CarryAhead();
  CarryAhead(const CarryAhead&) = delete;
  CarryAhead& operator=(const CarryAhead&) = delete;

  // As carry_catalog above, once; a second call answers none.
  std::optional<std::string> carry(std::string_view composed, std::string_view unpacked = {}) noexcept;
  // The same carry begun on the worker, for carry() to answer with the same bytes; they must stay as they
  // are until then.
  void start(std::string_view composed, std::string_view unpacked = {}) noexcept;
  // Why the carry that carry() answered none for could not run, put on `warnings`; nothing when it ran or
  // had nothing to carry.
  void report(PassWarnings& warnings) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
  std::thread worker_;
  std::optional<std::string> failure_;
};

}  // namespace quorvan::core
