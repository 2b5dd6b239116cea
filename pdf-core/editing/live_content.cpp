#include "pdf-core/editing/live_content.h"

#include <algorithm>
#include <cmath>

#include "pdf-core/document/document_registry.h"
#include "pdf-core/editing/added_objects.h"
#include "pdf-core/editing/cover_content.h"

namespace quorvan::core {
namespace {

// A move back by what the floats PDFium keeps lose (about a hundredth of a point) counts as none.
bool is_identity(const PageMatrix& m) {
  constexpr double kScale = 1e-5, kShift = 1e-2;
  return std::abs(m[0] - 1) < kScale && std::abs(m[1]) < kScale && std::abs(m[2]) < kScale &&
         std::abs(m[3] - 1) < kScale && std::abs(m[4]) < kShift && std::abs(m[5]) < kShift;
}

constexpr PageMatrix kIdentity{1, 0, 0, 1, 0, 0};

ContentPaint content_paint(const LivePaint& p) {
  ContentPaint out;
  if (p.color) out.rgb = std::array<double, 3>{(*p.color)[0] / 255.0, (*p.color)[1] / 255.0, (*p.color)[2] / 255.0};
  if (p.alpha) out.alpha = *p.alpha / 255.0;
  if (p.width) out.width = *p.width;
  return out;
}

// PDFium keeps a width as a float.
bool same_width(float a, float b) { return std::abs(a - b) <= 1e-4f * std::max(1.0f, std::abs(a)); }

// The paint `was` (as read) becomes `color` at `alpha`, with `width` for a stroke: what differs from it, or
// none when nothing does.
void repaint(std::optional<LivePaint>& paint, const ObjectPaint& was, std::array<std::uint8_t, 3> color,
             std::uint8_t alpha, std::optional<float> width) {
  LivePaint p;
  if (color[0] != was.rgba[0] || color[1] != was.rgba[1] || color[2] != was.rgba[2]) p.color = color;
  if (alpha != was.rgba[3]) p.alpha = alpha;
  if (width && !same_width(*width, was.width)) p.width = *width;
  paint.reset();
  if (p.color || p.alpha || p.width) paint = p;
}

}  // namespace

std::vector<ContentObject> kinds_of(const pdf::Page& page, const pdf::PdfiumLock& lock) {
  std::vector<ContentObject> out;
  const int count = pdf::api(lock).FPDFPage_CountObjects(page.get());
  for (int i = 0; i < count; ++i) {
    pdf::FPDF_PAGEOBJECT o = pdf::api(lock).FPDFPage_GetObject(page.get(), i);
    out.push_back(static_cast<ContentObject>(o ? pdf::api(lock).FPDFPageObj_GetType(o) : 0));
  }
  return out;
}

namespace {

XObjectKindOf kind_of(const LiveContent& c) {
  return [&c](std::string_view name) -> std::optional<ContentObject> {
    auto it = c.xobjects.find(std::string(name));
    if (it == c.xobjects.end()) return std::nullopt;
    return it->second;
  };
}

// The record as the content read from the document's bytes gives it; fallen when it cannot be read or
// does not draw `kinds`.
LiveContent read_live_content(OwnedDocument& doc, std::uint32_t index, std::vector<ContentObject> kinds) {
  LiveContent out;
  out.fallen = true;
  auto bytes = opened_bytes_of(doc);
  if (!bytes) return out;
  const std::string saved_bytes = *bytes;
  auto saved = SavedPages::read(std::move(*bytes), doc.password);
  if (!saved) return out;
  auto page = saved->page(index, true);
  if (!page) return out;
  for (const std::string& name : page->names)
    if (auto kind = page->kind_of(name)) out.xobjects.emplace(name, *kind);
  out.joined = std::move(page->joined);
  out.fonts = std::move(page->fonts);
  out.alphas = std::move(page->alphas);
  out.kinds = std::move(kinds);
  out.objects.assign(out.kinds.size(), LiveObject{});
  auto fonts = text_fonts(out.joined, out.kinds, kind_of(out));
  out.fallen = !fonts || !rewrite_content(out.joined, out.kinds, {}, kind_of(out));
  if (fonts) out.text_fonts = std::move(*fonts);
  if (auto base = one_page_copy(saved_bytes, doc.password, index)) {
    out.base = std::move(*base);
  } else {
    out.fallen = true;
  }
  return out;
}

// The /Font name of the copy of `font` that text object `object` is shown in: one of no other font's.
std::string fresh_font_name(const LiveContent& c, const std::string& font, std::size_t object) {
  std::string name = font + "_w" + std::to_string(object);
  while (c.fonts.contains(name) || std::find(c.text_fonts.begin(), c.text_fonts.end(), name) != c.text_fonts.end())
    name += "_";
  return name;
}

// The changes the record makes, with the objects of `deleted` gone; none when an object is hidden and
// `hidden_go` is not set (the save must delete it). A text whose codes want widths its font's /W lacks is
// shown in a copy of the font given them, added to `copies`.
std::optional<std::map<std::size_t, ContentChange>> changes_of(const LiveContent& c,
                                                               const std::set<std::uint32_t>& deleted, bool hidden_go,
                                                               std::map<std::string, FontCopy>& copies) {
  std::map<std::size_t, ContentChange> changes;
  for (std::size_t i = 0; i < c.objects.size(); ++i) {
    const LiveObject& o = c.objects[i];
    if (deleted.contains(static_cast<std::uint32_t>(i)) || (o.hidden && hidden_go)) {
      const bool path = c.kinds[i] == ContentObject::Path;
      changes[i] = {path ? ContentChange::Kind::Unpaint : ContentChange::Kind::Drop, {}, {}};
    } else if (o.hidden) {
      return std::nullopt;
    } else if (o.regenerated) {
      // PDFium's object holds its moves and paints too.
      changes[i] = {ContentChange::Kind::Regenerate};
      changes[i].placed = regenerated_marker(i);
    } else if (!is_identity(o.matrix) || o.fill || o.stroke || o.text) {
      ContentChange change{
          ContentChange::Kind::Transform, {}, is_identity(o.matrix) ? kIdentity : o.matrix, {}, {}, o.text};
      if (o.fill) change.fill = content_paint(*o.fill);
      if (o.stroke) change.stroke = content_paint(*o.stroke);
      // PDFium draws a form at its fill's opacity, strokes and all.
      if (o.fill && c.kinds[i] == ContentObject::Form) change.stroke = ContentPaint{{}, {}, change.fill->alpha};
      if (o.text && !o.text->widths.empty()) {
        if (i >= c.text_fonts.size() || c.text_fonts[i].empty()) return std::nullopt;
        change.font = fresh_font_name(c, c.text_fonts[i], i);
        copies[change.font] = FontCopy{c.text_fonts[i], o.text->widths};
      }
      changes[i] = change;
    }
  }
  return changes;
}

bool any_regenerated(const LiveContent& c) {
  return std::any_of(c.objects.begin(), c.objects.end(), [](const LiveObject& o) { return o.regenerated; });
}

// The objects of `now`, PDFium's page, once the `deleted` ones go, and the index among them of each object
// PDFium's writing of replaces the record's (a hidden one's none where `hidden_go`, as in changes_of).
RegeneratedObjects regenerated_of(const LiveContent& c, const std::vector<ContentObject>& now,
                                  const std::set<std::uint32_t>& deleted, bool hidden_go) {
  RegeneratedObjects out;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (deleted.contains(static_cast<std::uint32_t>(i))) continue;
    const bool regenerated = i < c.objects.size() && c.objects[i].regenerated;
    if (regenerated && !(hidden_go && c.objects[i].hidden)) {
      const LiveObject& o = c.objects[i];
      out.objects[i] = {out.kinds.size(), !o.fill || !o.fill->color, !o.stroke || !o.stroke->color};
    }
    out.kinds.push_back(now[i]);
  }
  return out;
}

}  // namespace

ObjectLook object_look(pdf::FPDF_PAGEOBJECT object, const pdf::PdfiumLock& lock) {
  ObjectLook out;
  if (!object) return out;
  pdf::FS_MATRIX m{};
  if (pdf::api(lock).FPDFPageObj_GetMatrix(object, &m)) out.matrix = PageMatrix{m.a, m.b, m.c, m.d, m.e, m.f};
  ObjectPaint fill, stroke;
  auto& f = fill.rgba;
  if (pdf::api(lock).FPDFPageObj_GetFillColor(object, &f[0], &f[1], &f[2], &f[3])) out.fill = fill;
  auto& s = stroke.rgba;
  if (pdf::api(lock).FPDFPageObj_GetStrokeColor(object, &s[0], &s[1], &s[2], &s[3]) &&
      pdf::api(lock).FPDFPageObj_GetStrokeWidth(object, &stroke.width)) {
    out.stroke = stroke;
  }
  return out;
}

LiveContent& live_content_for(OwnedDocument& doc, std::uint32_t index, const pdf::Page& page, bool first_edit,
                              const pdf::PdfiumLock& lock) {
  auto& slot = doc.live_contents[index];
  if (!slot) {
    slot = std::make_shared<LiveContent>();
    if (first_edit) {
      *slot = read_live_content(doc, index, kinds_of(page, lock));
    } else {
      slot->fallen = true, slot->why = LiveFall::Edit;
    }
  }
  return *slot;
}

void record_live_edit(LiveContent& content, std::uint32_t object, const LiveOp& op, const ObjectLook& before,
                      const ObjectLook& after) {
  if (content.fallen) return;
  // Whatever falls from here on is an edit the content cannot say.
  content.why = LiveFall::Edit;
  if (object >= content.objects.size()) {
    // An added object's edits are PDFium's alone, made in its own object.
    content.fallen = object >= content.objects.size() + content.added;
    return;
  }
  LiveObject& o = content.objects[object];
  if (const auto* h = std::get_if<live_op::SetHidden>(&op)) {
    o.hidden = h->hidden;
    return;
  }
  const ContentObject kind = content.kinds[object];
  const bool paintable = kind == ContentObject::Text || kind == ContentObject::Path;
  if (const auto* f = std::get_if<live_op::SetFill>(&op)) {
    // An image, a form or a shading takes a fill's opacity, not its colour; PDFium may give it no fill, nor
    // the opacity it was drawn at, so the opacity is said whatever it was.
    if (!o.fill_was) o.fill_was = paintable ? before.fill : before.fill.value_or(ObjectPaint{});
    content.fallen = !o.fill_was;
    if (content.fallen) return;
    repaint(o.fill, *o.fill_was, f->color, f->alpha, std::nullopt);
    if (!paintable) {
      if (!o.fill) o.fill = LivePaint{};
      o.fill->alpha = f->alpha;
      content.fallen = o.fill->color.has_value();
    }
    return;
  }
  if (const auto* s = std::get_if<live_op::SetStroke>(&op)) {
    if (!o.stroke_was) o.stroke_was = before.stroke;
    content.fallen = !paintable || !o.stroke_was;
    if (!content.fallen) repaint(o.stroke, *o.stroke_was, s->color, s->alpha, s->width);
    return;
  }
  if (const auto* t = std::get_if<live_op::SetText>(&op)) {
    if (!o.text_was) o.text_was = before.text;
    // The words read again: the text shows its own string, kerning and all.
    if (o.text_was && *o.text_was == t->text) {
      o.text.reset();
      o.regenerated = false;
      return;
    }
    auto font = kind == ContentObject::Text && object < content.text_fonts.size()
                    ? content.fonts.find(content.text_fonts[object])
                    : content.fonts.end();
    auto codes = font != content.fonts.end() ? encode_text(font->second, t->text) : std::nullopt;
    // Codes whose widths the font's /W lacks are shown in a copy of the font given them (changes_of); words
    // the font has no codes of ours for, in PDFium's writing of the object.
    if (!codes || std::all_of(codes->runs.begin(), codes->runs.end(), [](const std::string& r) { return r.empty(); }))
      codes.reset();
    content.fallen = kind != ContentObject::Text;
    o.regenerated = !codes;
    o.text = std::move(codes);
    return;
  }
  if (!std::holds_alternative<live_op::Move>(op) && !std::holds_alternative<live_op::Resize>(op)) {
    content.fallen = true;
    return;
  }
  const auto undo = before.matrix ? matrix_inverse(*before.matrix) : std::nullopt;
  if (!undo || !after.matrix) {
    content.fallen = true;
    return;
  }
  o.matrix = matrix_product(o.matrix, matrix_product(*undo, *after.matrix));
}

std::optional<LiveRewritten> live_content_rewrite(OwnedDocument& doc, std::uint32_t index,
                                                  const std::set<std::uint32_t>& deleted, const pdf::PdfiumLock& lock) {
  auto it = doc.live_contents.find(index);
  if (it == doc.live_contents.end() || !it->second || it->second->fallen) return std::nullopt;
  const LiveContent& c = *it->second;
  // Objects added since (a text, a picture) come after the page's own (added_objects.h).
  pdf::Page page = pdf::load_page_at(doc.document.get(), index, lock);
  if (!page) return std::nullopt;
  const auto now = kinds_of(page, lock);
  if (now.size() != c.kinds.size() + c.added || !std::equal(c.kinds.begin(), c.kinds.end(), now.begin()))
    return std::nullopt;
  std::map<std::string, FontCopy> copies;
  const auto changes = changes_of(c, deleted, false, copies);
  if (!changes) return std::nullopt;
  ContentStates states{c.alphas, {}};
  auto content = rewrite_content(c.joined, c.kinds, *changes, kind_of(c), nullptr, &states);
  if (!content) return std::nullopt;
  return LiveRewritten{std::move(*content), std::move(states.added), std::move(copies),
                       regenerated_of(c, now, deleted, false)};
}

void refresh_live_view(OwnedDocument& doc, std::uint32_t index, const pdf::PdfiumLock& lock) {
  auto it = doc.live_contents.find(index);
  if (it == doc.live_contents.end() || !it->second) return;
  LiveContent& c = *it->second;
  c.view.reset();
  if (c.fallen) return;
  std::map<std::string, FontCopy> copies;
  const auto changes = changes_of(c, {}, true, copies);
  if (!changes) return;
  ContentStates states{c.alphas, {}};
  auto content = rewrite_content(c.joined, c.kinds, *changes, kind_of(c), nullptr, &states);
  if (!content) return;
  const bool regenerated = any_regenerated(c);
  if (c.added == 0 && !regenerated) {
    c.view = open_live_view(c.base, *content, states.added, copies, lock);
    return;
  }
  // Without them drawn after it, or PDFium's writing put in it, PDFium's page is drawn.
  std::optional<AddedDrawing> drawn;
  if (c.added > 0) {
    drawn = added_drawing_of(doc, index, *content, lock);
  } else if (auto page = pdfium_page_copy(doc, index, lock)) {
    drawn = AddedDrawing{std::move(*page), std::nullopt, {}};
  }
  if (!drawn) return;
  if (regenerated) {
    pdf::Page page = pdf::load_page_at(doc.document.get(), index, lock);
    if (!page) return;
    drawn->regenerated = regenerated_of(c, kinds_of(page, lock), {}, true);
  }
  c.view = open_live_view(c.base, *content, states.added, copies, lock, &*drawn);
}

void live_content_falls(OwnedDocument& doc, std::uint32_t index, const pdf::PdfiumLock&) {
  auto& slot = doc.live_contents[index];
  if (!slot) slot = std::make_shared<LiveContent>();
  if (!slot->fallen) slot->why = LiveFall::Edit;
  slot->fallen = true;
  slot->view.reset();
}

LiveFall live_content_fall(const OwnedDocument& doc, std::uint32_t index) {
  auto it = doc.live_contents.find(index);
  if (it == doc.live_contents.end() || !it->second) return LiveFall::Content;
  // A text PDFium's writing of could not take its place.
  if (!it->second->fallen) return any_regenerated(*it->second) ? LiveFall::Edit : LiveFall::Content;
  return it->second->why;
}

pdf::Page* live_view_page(OwnedDocument& doc, std::uint32_t index, const pdf::PdfiumLock&) {
  auto it = doc.live_contents.find(index);
  if (it == doc.live_contents.end() || !it->second || !it->second->view) return nullptr;
  return &it->second->view->page;
}

}  // namespace quorvan::core
