/*
 * Walks the page tree depth first with a stack of its own and gives each page the boxes and turn
 * it has or inherits. For every object `read` marks its slot and picks out its entries; a node
 * then goes through `enter`, which checks it and pushes a frame with the values it hands down,
 * while a page is added to the result. A node's /Count is checked when its frame is left, once its
 * pages are known. The first thing that does not fit ends the walk with none, so no partial list
 * comes out.
 */
#include "pdf-core/syntax/raw_page_boxes.h"

#include <charconv>
#include <string_view>

#include "pdf-core/syntax/raw_objects.h"
#include "pdf-core/syntax/raw_page_tree.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core::raw {
namespace {

using std::string_view;

// The entries of one page or node that the walk reads.
struct Entries {
  // Views into the dictionary's text, not copies; an entry that is not written stays empty.
  std::optional<string_view> type, media, crop, rotate, parent, kids, count;
};

bool usable_value(string_view v) { return v != "null" && !reference_in(v); }

// None on an entry written twice, a key with a #-escape, or a box or turn that is a reference or null.
std::optional<Entries> entries_of(string_view dict) {
  Entries e;
  bool ok = true;
  const bool read = for_each_entry(dict, [&](string_view key, string_view value) {
    // An escaped key can spell one of the names below, as /Medi#61Box does /MediaBox, and
    // comparing the raw text would miss it.
    if (key.find('#') != string_view::npos) return ok = false;
    std::optional<string_view>* slot = key == "/Type"       ? &e.type
                                       : key == "/MediaBox" ? &e.media
                                       : key == "/CropBox"  ? &e.crop
                                       : key == "/Rotate"   ? &e.rotate
                                       : key == "/Parent"   ? &e.parent
                                       : key == "/Kids"     ? &e.kids
                                       : key == "/Count"    ? &e.count
                                                            : nullptr;
    // Other keys pass unread, so one of those written twice does not refuse the page.
    if (!slot) return true;
    if (*slot) return ok = false;
    *slot = value;
    return true;
  });
  if (!read || !ok) return std::nullopt;
  for (auto* v : {&e.media, &e.crop, &e.rotate}) {
    if (*v && !usable_value(**v)) return std::nullopt;
  }
  return e;
}

// A plain integer within kMaxRawRotate.
std::optional<std::int32_t> rotate_value(string_view v) {
  // The sign is not counted among the digits, of which one to seven are allowed. That is enough
  // for the bound itself and always fits 32 bits, so `from_chars` cannot overflow; 9999999 gets
  // past here and fails the range check below.
  const std::size_t digits = v.starts_with('-') ? 1 : 0;
  if (v.size() == digits || v.size() > digits + 7) return std::nullopt;
  for (std::size_t i = digits; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') return std::nullopt;
  }
  std::int32_t out = 0;
  std::from_chars(v.data(), v.data() + v.size(), out);
  if (out > kMaxRawRotate || out < -kMaxRawRotate) return std::nullopt;
  return out;
}

// What a page or node hands down: its own entries over its parent's.
PageBoxes inherit(const PageBoxes& above, const Entries& e, bool& ok) {
  // Starts from the parent's values, so an entry the page lacks keeps what was handed down. `ok`
  // is only ever cleared here, and the callers must check it before using the result.
  PageBoxes out = above;
  if (e.media) out.media.assign(*e.media);
  if (e.crop) out.crop.assign(*e.crop);
  if (e.rotate) {
    auto r = rotate_value(*e.rotate);
    if (!r)
      ok = false;
    else
      out.rotate = *r;
  }
  return out;
}

}  // namespace

int quarters_of_rotate(std::int32_t rotate) {
  // Division and remainder both drop toward zero, so a negative turn needs 4 added: 450 gives 5,
  // then 1; -90 gives -1, then 3; -45 gives 0.
  const int q = (rotate / 90) % 4;
  return q < 0 ? q + 4 : q;
}

std::optional<std::vector<PageBoxes>> page_boxes(string_view pdf) {
  auto xref = read_raw_xref(pdf);
  if (!xref) return std::nullopt;
  RawObjects src(pdf, std::move(*xref));
  return page_boxes(src);
}

std::optional<std::vector<PageBoxes>> page_boxes(RawObjects& src) {
  if (src.xref().hybrid_or_encrypted) return std::nullopt;
  auto root = catalog_pages(src);
  if (!root) return std::nullopt;

  // One walk reads each node and page once, checking the tree as it goes: every object reached once, every
  // kid a page or a node, the depth bounded, a node's /Count its pages and each /Parent the node above.
  struct Frame {
    std::uint32_t number;
    // Kept for the /Count check made when the frame is left.
    string_view dict;
    std::vector<string_view> kids;
    std::size_t next;
    std::size_t first_page;  // the pages before this node's
    PageBoxes boxes;
  };
  std::vector<bool> seen(src.count(), false);
  std::vector<Frame> stack;
  std::vector<PageBoxes> pages;
  bool ok = true;
  struct Read {
    string_view dict;
    Entries entries;
  };
  auto read = [&](std::uint32_t n) -> std::optional<Read> {
    const std::size_t slot = src.slot(n);
    if (slot == RawObjects::npos || seen[slot]) return std::nullopt;
    // Marked before the object is read, and for nodes and pages alike, so a kid that leads back to
    // a node above it finds its slot taken.
    seen[slot] = true;
    auto o = src.object(n);
    if (!o || o->stream) return std::nullopt;
    auto e = entries_of(o->value);
    if (!e) return std::nullopt;
    return Read{o->value, *e};
  };
  auto enter = [&](std::uint32_t n, const Read& r, const PageBoxes& above, std::optional<std::uint32_t> parent) {
    const Entries& e = r.entries;
    if (stack.size() >= kMaxTreeDepth || !e.kids || !e.count) return false;
    // A node below the root must name the node above it as /Parent; the root, entered without a
    // parent, must have no such entry at all.
    if (parent ? (!e.parent || reference_in(*e.parent) != *parent) : e.parent.has_value()) return false;
    auto kids = array_items(*e.kids);
    if (!kids) return false;
    stack.push_back({n, r.dict, std::move(*kids), 0, pages.size(), inherit(above, e, ok)});
    return ok;
  };
  auto top = read(root->pages);
  if (!top || top->entries.type != "/Pages" || !enter(root->pages, *top, PageBoxes{}, std::nullopt)) {
    return std::nullopt;
  }
  while (!stack.empty()) {
    // Valid only until `enter` pushes another frame, which can move the whole stack; both branches
    // therefore end the round without touching `f` again.
    Frame& f = stack.back();
    if (f.next == f.kids.size()) {
      // If 3 pages came before the node and there are 8 now, its /Count must be 5. A missing count
      // compares unequal and is refused; an empty /Kids with /Count 0 passes.
      if (integer_value(f.dict, "/Count") != pages.size() - f.first_page) return std::nullopt;
      stack.pop_back();
      continue;
    }
    // `next` moves on before the kid is entered, so the walk resumes at the following kid once
    // that one's frame is gone.
    auto kid = reference_in(f.kids[f.next++]);
    auto r = kid ? read(*kid) : std::nullopt;
    if (!r) return std::nullopt;
    const Entries& e = r->entries;
    if (e.type == "/Pages") {
      const PageBoxes above = f.boxes;
      if (!enter(*kid, *r, above, f.number)) return std::nullopt;
      continue;
    }
    // A kid without a /Type ends here as well, since an empty optional equals neither name.
    if (e.type != "/Page" || e.kids || !e.parent || reference_in(*e.parent) != f.number) return std::nullopt;
    pages.push_back(inherit(f.boxes, e, ok));
    if (!ok) return std::nullopt;
  }
  // A tree without pages gives an empty list, which is not the same answer as none.
  return pages;
}

}  // namespace quorvan::core::raw
