#include "pdf-core/editing/content_ops.h"

#include "pdf-core/save/qpdf_bytes.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvan::core {
namespace {

using T = QPDFTokenizer;

struct Tok {
  T::token_type_e type;
  std::string raw;
  std::string value;
};

bool ignorable(const Tok& t) { return t.type == T::tt_space || t.type == T::tt_comment; }

// One operator with its operands: tokens first .. last; an inline image runs from BI to EI.
struct Op {
  std::size_t first = 0, last = 0;
  std::string name;
  std::vector<std::size_t> operands;  // the tokens before the operator, ignorable ones left out
  std::optional<std::size_t> object;  // the page object it draws
};

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::optional<std::vector<Tok>> tokens_of(std::string_view content) {
  auto input = std::make_shared<BufferInputSource>("content", std::string(content));
  QPDFTokenizer tok;
  tok.allowEOF();
  tok.includeIgnorable();
  std::vector<Tok> out;
  std::string joined;
  for (;;) {
    T::Token t = tok.readToken(input, "content", true);
    if (t.getType() == T::tt_eof) break;
    if (t.getType() == T::tt_bad) return std::nullopt;
    joined += t.getRawValue();
    out.push_back({t.getType(), t.getRawValue(), t.getValue()});
    if (t.getType() == T::tt_word && t.getValue() == "ID") tok.expectInlineImage(input);
  }
  // What is written back must be what was read.
  if (joined != content) return std::nullopt;
  return out;
}

std::vector<Op> ops_of(const std::vector<Tok>& toks) {
  std::vector<Op> ops;
  std::size_t first = kNone;
  std::vector<std::size_t> operands;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Tok& t = toks[i];
    if (ignorable(t)) continue;
    if (first == kNone) first = i;
    if (t.type != T::tt_word) {
      operands.push_back(i);
      continue;
    }
    Op op{first, i, t.value, std::move(operands), std::nullopt};
    if (t.value == "BI") {
      // Through the image's data to its EI.
      std::size_t j = i + 1;
      while (j < toks.size() && !(toks[j].type == T::tt_word && toks[j].value == "EI")) ++j;
      op.last = std::min(j, toks.size() - 1);
      i = op.last;
    }
    ops.push_back(std::move(op));
    operands.clear();
    first = kNone;
  }
  return ops;
}

bool is_string(const Tok& t) { return t.type == T::tt_string; }

// The page objects the operators draw, as PDFium's content parser makes them.
std::vector<ContentObject> draw_objects(std::vector<Op>& ops, const std::vector<Tok>& toks,
                                        const XObjectKindOf& xobject_kind) {
  std::vector<ContentObject> out;
  std::vector<bool> fonts;  // whether a font was set, by graphics state
  bool font = false;
  std::size_t points = 0;
  bool last_move = false;
  auto add = [&](Op& op, ContentObject kind) {
    op.object = out.size();
    out.push_back(kind);
  };
  for (Op& op : ops) {
    const std::string& n = op.name;
    const std::size_t argc = op.operands.size();
    if (n == "q") {
      fonts.push_back(font);
    } else if (n == "Q") {
      if (!fonts.empty()) font = fonts.back(), fonts.pop_back();
    } else if (n == "Tf") {
      if (argc >= 2) font = true;
    } else if (n == "Tj" || n == "'" || n == "\"") {
      if (n == "\"" && argc != 3) continue;
      if (font && argc > 0 && is_string(toks[op.operands.back()]) && !toks[op.operands.back()].value.empty()) {
        add(op, ContentObject::Text);
      }
    } else if (n == "TJ") {
      bool any = false;
      for (std::size_t k : op.operands) any = any || is_string(toks[k]);
      if (font && any) add(op, ContentObject::Text);
    } else if (n == "m") {
      if (!last_move) ++points;
      last_move = true;
    } else if (n == "l" || n == "c" || n == "v" || n == "y" || n == "re") {
      points += n == "l" ? 1 : n == "re" ? 5 : 3;
      last_move = false;
    } else if (n == "S" || n == "s" || n == "f" || n == "F" || n == "f*" || n == "B" || n == "B*" || n == "b" ||
               n == "b*") {
      if (points > 1) add(op, ContentObject::Path);
      points = 0, last_move = false;
    } else if (n == "n") {
      points = 0, last_move = false;
    } else if (n == "Do") {
      if (argc > 0 && toks[op.operands.back()].type == T::tt_name) {
        if (auto kind = xobject_kind(toks[op.operands.back()].value)) add(op, *kind);
      }
    } else if (n == "BI") {
      add(op, ContentObject::Image);
    } else if (n == "sh") {
      add(op, ContentObject::Shading);
    }
  }
  return out;
}

bool moves_text_line(const std::string& n) {
  return n == "Td" || n == "TD" || n == "Tm" || n == "T*" || n == "'" || n == "\"" || n == "BT" || n == "ET";
}

// Whether the text drawn after the text-showing operator `at` starts where the operator's line does, so
// that the operator can go without moving it.
bool text_after_stays(const std::vector<Op>& ops, std::size_t at, const std::map<std::size_t, ContentChange>& changes) {
  for (std::size_t k = at + 1; k < ops.size(); ++k) {
    const Op& op = ops[k];
    if (moves_text_line(op.name)) return true;
    if (op.name != "Tj" && op.name != "TJ") continue;
    if (!op.object) continue;  // draws nothing; its move is relative too
    auto c = changes.find(*op.object);
    if (c == changes.end()) return false;
    if (c->second.kind != ContentChange::Kind::Drop && c->second.kind != ContentChange::Kind::Regenerate) return false;
  }
  return true;
}

using Matrix = ContentMatrix;
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};
Matrix times(const Matrix& a, const Matrix& b) { return matrix_product(a, b); }
std::optional<Matrix> inverse(const Matrix& m) { return matrix_inverse(m); }

std::optional<double> number_of(const Tok& t) {
  if (t.type != T::tt_integer && t.type != T::tt_real) return std::nullopt;
  const double v = std::strtod(t.value.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The operator's operands as `count` numbers; none when they are not.
std::optional<std::vector<double>> numbers_of(const Op& op, const std::vector<Tok>& toks, std::size_t count) {
  if (op.operands.size() != count) return std::nullopt;
  std::vector<double> out;
  for (std::size_t i : op.operands) {
    auto v = number_of(toks[i]);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

std::string number_text(double v) {
  if (std::abs(v) < 5e-10) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string matrix_text(const Matrix& m) {
  std::string s;
  for (double v : m) s += (s.empty() ? "" : " ") + number_text(v);
  return s;
}

// The operators that set the paint in force, as written (a colour space's `cs` and its colour's `sc` apart,
// since `cs` alone sets a colour too), so that they can be said again after an object painted otherwise.
struct PaintState {
  std::string fill_space = "0 g", fill_colour;
  std::string stroke_space = "0 G", stroke_colour;
  std::string width = "1 w";

  std::string fill() const { return fill_colour.empty() ? fill_space : fill_space + " " + fill_colour; }
  std::string stroke() const { return stroke_colour.empty() ? stroke_space : stroke_space + " " + stroke_colour; }
};

// What an operator meets of the graphics and text state, as far as a transform around it needs.
struct OpState {
  std::optional<Matrix> ctm;   // none once a cm could not be followed
  std::optional<Matrix> line;  // the text line matrix; none outside a text object or once not followed
  bool in_text = false;
  bool line_fresh = false;  // nothing was shown since the line was set
  PaintState paint;
  // The opacities in force, as the /ExtGState names set them; none once a name not known set them.
  std::optional<double> fill_alpha = 1.0, stroke_alpha = 1.0;
  std::string font, font_size;  // the Tf in force, as written; none once not followed
};

// Follows the opacities an `/name gs` sets, by the page's states `read`.
void follow_alpha(const Op& op, const std::vector<Tok>& toks, const std::map<std::string, ContentAlpha>& read,
                  OpState& st) {
  if (op.name != "gs") return;
  auto it = op.operands.size() == 1 && toks[op.operands[0]].type == T::tt_name ? read.find(toks[op.operands[0]].value)
                                                                               : read.end();
  if (it == read.end()) {
    st.fill_alpha.reset(), st.stroke_alpha.reset();
    return;
  }
  if (it->second.fill) st.fill_alpha = it->second.fill;
  if (it->second.stroke) st.stroke_alpha = it->second.stroke;
}

std::string raw_of(const std::vector<Tok>& toks, std::size_t a, std::size_t b) {
  std::string s;
  for (std::size_t i = a; i <= b; ++i) s += toks[i].raw;
  return s;
}

// Follows the paint operators of `op` in `paint`.
void follow_paint(const Op& op, const std::vector<Tok>& toks, PaintState& paint) {
  const std::string& n = op.name;
  if (n == "cs" || n == "CS" || n == "sc" || n == "SC" || n == "scn" || n == "SCN" || n == "g" || n == "G" ||
      n == "rg" || n == "RG" || n == "k" || n == "K" || n == "w") {
    std::string raw = raw_of(toks, op.first, op.last);
    if (n == "cs" || n == "g" || n == "rg" || n == "k") {
      paint.fill_space = std::move(raw), paint.fill_colour.clear();
    } else if (n == "CS" || n == "G" || n == "RG" || n == "K") {
      paint.stroke_space = std::move(raw), paint.stroke_colour.clear();
    } else if (n == "sc" || n == "scn") {
      paint.fill_colour = std::move(raw);
    } else if (n == "SC" || n == "SCN") {
      paint.stroke_colour = std::move(raw);
    } else {
      paint.width = std::move(raw);
    }
  }
}

std::vector<OpState> states_of(const std::vector<Op>& ops, const std::vector<Tok>& toks,
                               const std::map<std::string, ContentAlpha>& read) {
  std::vector<OpState> out;
  out.reserve(ops.size());
  OpState st{kIdentity, std::nullopt, false, false, {}};
  std::vector<OpState> saved;
  std::optional<double> leading = 0.0;
  auto move_line = [&](std::optional<double> tx, std::optional<double> ty) {
    if (st.line && tx && ty) {
      st.line = times(Matrix{1, 0, 0, 1, *tx, *ty}, *st.line);
    } else {
      st.line.reset();
    }
    st.line_fresh = true;
  };
  for (const Op& op : ops) {
    out.push_back(st);
    const std::string& n = op.name;
    follow_paint(op, toks, st.paint);
    follow_alpha(op, toks, read, st);
    if (n == "q") {
      saved.push_back(st);
    } else if (n == "Q") {
      if (!saved.empty()) {
        const OpState& was = saved.back();
        st.ctm = was.ctm, st.paint = was.paint, st.fill_alpha = was.fill_alpha, st.stroke_alpha = was.stroke_alpha;
        st.font = was.font, st.font_size = was.font_size;
        saved.pop_back();
      }
    } else if (n == "cm") {
      auto m = numbers_of(op, toks, 6);
      if (st.ctm && m) {
        st.ctm = times(Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}, *st.ctm);
      } else {
        st.ctm.reset();
      }
    } else if (n == "BT") {
      st.in_text = true, st.line = kIdentity, st.line_fresh = true;
    } else if (n == "ET") {
      st.in_text = false, st.line.reset(), st.line_fresh = false;
    } else if (n == "Td" || n == "TD") {
      auto v = numbers_of(op, toks, 2);
      if (n == "TD") leading = v ? std::optional<double>(-(*v)[1]) : std::nullopt;
      move_line(v ? std::optional((*v)[0]) : std::nullopt, v ? std::optional((*v)[1]) : std::nullopt);
    } else if (n == "Tm") {
      auto m = numbers_of(op, toks, 6);
      st.line = m ? std::optional(Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]}) : std::nullopt;
      st.line_fresh = true;
    } else if (n == "Tf") {
      const bool known = op.operands.size() == 2 && toks[op.operands[0]].type == T::tt_name &&
                         number_of(toks[op.operands[1]]).has_value();
      st.font = known ? toks[op.operands[0]].raw : std::string();
      st.font_size = known ? toks[op.operands[1]].raw : std::string();
    } else if (n == "TL") {
      auto v = numbers_of(op, toks, 1);
      leading = v ? std::optional((*v)[0]) : std::nullopt;
    } else if (n == "T*" || n == "'" || n == "\"") {
      move_line(0.0, leading ? std::optional(-*leading) : std::nullopt);
      if (n != "T*") st.line_fresh = false;
    } else if (n == "Tj" || n == "TJ") {
      st.line_fresh = false;
    }
  }
  return out;
}

// Whether the next text shown after operator `at` starts a line of its own (or none is shown), so that the
// line matrix set again after `at` leaves it where it was.
bool next_text_starts_a_line(const std::vector<Op>& ops, std::size_t at) {
  for (std::size_t k = at + 1; k < ops.size(); ++k) {
    const std::string& n = ops[k].name;
    if (n == "Tj" || n == "TJ") return false;
    if (moves_text_line(n)) return true;
  }
  return true;
}

bool builds_path(const std::string& n) {
  return n == "m" || n == "l" || n == "c" || n == "v" || n == "y" || n == "h" || n == "re";
}

struct PathStart {
  std::size_t op = 0;
  bool clips = false;  // a q/Q around it would end its clip with it
};

// The first operator of the path that the painting operator `at` paints; none when it does not start with
// m or re.
std::optional<PathStart> path_start(const std::vector<Op>& ops, std::size_t at) {
  std::size_t k = at;
  bool clips = false;
  while (k > 0 && (builds_path(ops[k - 1].name) || ops[k - 1].name == "W" || ops[k - 1].name == "W*")) {
    clips = clips || ops[k - 1].name == "W" || ops[k - 1].name == "W*";
    --k;
  }
  if (k == at || (ops[k].name != "m" && ops[k].name != "re")) return std::nullopt;
  return PathStart{k, clips};
}

std::string hex_string(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s = "<";
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    s += kDigits[u >> 4];
    s += kDigits[u & 15];
  }
  return s + ">";
}

// A state of `states` that sets `alpha`: one added before for the same, or one added under a fresh name.
std::string state_for(ContentStates& states, const ContentAlpha& alpha, const std::set<std::string>& taken) {
  for (const auto& [name, a] : states.added)
    if (a == alpha) return name;
  for (std::size_t n = states.added.size() + 1;; ++n) {
    std::string name = "/GSq" + std::to_string(n);
    if (!taken.contains(name) && !states.read.contains(name) && !states.added.contains(name)) {
      states.added.emplace(name, alpha);
      return name;
    }
  }
}

// The opacities `change` sets.
ContentAlpha alpha_of(const ContentChange& change) {
  ContentAlpha a;
  if (change.fill) a.fill = change.fill->alpha;
  if (change.stroke) a.stroke = change.stroke->alpha;
  return a;
}

// Whether an operator after ops[k] paints before the q .. Q open around it closes, or the content ends. A Q
// that closes no q opened before closes nothing.
bool painted_after(const std::vector<Op>& ops, std::size_t k) {
  std::size_t open = 0;
  for (std::size_t i = 0; i < k; ++i) {
    if (ops[i].name == "q") ++open;
    if (ops[i].name == "Q" && open > 0) --open;
  }
  std::size_t depth = 0;
  for (std::size_t i = k + 1; i < ops.size(); ++i) {
    if (ops[i].name == "q") {
      ++depth;
    } else if (ops[i].name == "Q") {
      if (depth > 0) {
        --depth;
      } else if (open > 0) {
        return false;
      }
    } else if (ops[i].object) {
      return true;
    }
  }
  return false;
}

// The BT and ET operators of the text object ops[k] is in; none where it is in none.
std::optional<std::pair<std::size_t, std::size_t>> text_object_of(const std::vector<Op>& ops, std::size_t k) {
  std::size_t bt = k, et = k;
  while (bt > 0 && ops[bt].name != "BT") --bt;
  while (et < ops.size() && ops[et].name != "ET") ++et;
  if (ops[bt].name != "BT" || et == ops.size()) return std::nullopt;
  return std::pair{bt, et};
}

// The operators of ops[from .. to] (a text object) said again after a Q that undid them, so that what comes
// after sees the state it saw: its text state, colours, states and line state, in their order. None where
// the range holds anything else that outlives it (a cm, a clip, a q or Q, marked content left open) or shows
// text that clips.
std::optional<std::string> state_replayed(const std::vector<Op>& ops, const std::vector<Tok>& toks, std::size_t from,
                                          std::size_t to) {
  static const std::set<std::string> kSets = {"Tf", "Tc",  "Tw",  "Tz", "TL", "Ts", "cs", "CS", "sc",
                                              "SC", "scn", "SCN", "g",  "G",  "rg", "RG", "k",  "K",
                                              "gs", "w",   "J",   "j",  "M",  "d",  "ri", "i"};
  static const std::set<std::string> kPasses = {"BT", "ET", "Td", "TD", "Tm", "T*", "Tj", "TJ", "'", "MP", "DP"};
  // A text that clips leaves its clip at ET, which the Q would undo.
  for (std::size_t k = 0; k <= to; ++k) {
    if (ops[k].name != "Tr") continue;
    auto mode = numbers_of(ops[k], toks, 1);
    if (!mode || (*mode)[0] < 0 || (*mode)[0] > 3) return std::nullopt;
  }
  std::string out;
  int marked = 0;
  for (std::size_t k = from; k <= to; ++k) {
    const Op& op = ops[k];
    if (op.name == "BDC" || op.name == "BMC") {
      ++marked;
    } else if (op.name == "EMC") {
      if (--marked < 0) return std::nullopt;
    } else if (op.name == "Tr" || kSets.contains(op.name)) {
      out += " " + raw_of(toks, op.first, op.last);
    } else if (op.name == "\"") {
      if (op.operands.size() != 3) return std::nullopt;
      out += " " + toks[op.operands[0]].raw + " Tw " + toks[op.operands[1]].raw + " Tc";
    } else if (!kPasses.contains(op.name)) {
      return std::nullopt;
    }
  }
  if (marked != 0) return std::nullopt;
  return out;
}

// The operators that set `change`'s paint (`state` setting its opacity, where it has one), and those that set
// back what `was` in force (`state_back` its opacity).
std::string paint_text(const ContentChange& change, const std::string& state = {}) {
  std::string s;
  if (!state.empty()) s += state + " gs ";
  auto rgb = [](const std::array<double, 3>& c) {
    return number_text(c[0]) + " " + number_text(c[1]) + " " + number_text(c[2]);
  };
  if (change.fill && change.fill->rgb) s += rgb(*change.fill->rgb) + " rg ";
  if (change.stroke && change.stroke->rgb) s += rgb(*change.stroke->rgb) + " RG ";
  if (change.stroke && change.stroke->width) s += number_text(*change.stroke->width) + " w ";
  return s;
}

std::string paint_back_text(const ContentChange& change, const PaintState& was, const std::string& state_back = {}) {
  std::string s;
  if (!state_back.empty()) s += state_back + " gs ";
  if (change.fill && change.fill->rgb) s += was.fill() + " ";
  if (change.stroke && change.stroke->rgb) s += was.stroke() + " ";
  if (change.stroke && change.stroke->width) s += was.width + " ";
  return s;
}

// The operator that shows `text`: its one run by Tj, its runs and word spaces by TJ.
std::string shown_text(const ShownCodes& text) {
  if (text.runs.size() == 1) return hex_string(text.runs.front()) + " Tj";
  std::string s = "[";
  for (std::size_t i = 0; i < text.runs.size(); ++i) {
    if (i > 0) s += " " + number_text(-text.gap) + " ";
    if (!text.runs[i].empty()) s += hex_string(text.runs[i]);
  }
  return s + "] TJ";
}

// The word space a TJ's line shows by moves: the median of its moves right of a fifth of the size or more
// (kerns are smaller), in thousandths; none without such a move.
std::optional<double> word_gap_of(const std::vector<Tok>& toks, const Op& op) {
  std::vector<double> gaps;
  for (std::size_t i : op.operands) {
    const Tok& t = toks[i];
    if (t.type != T::tt_integer && t.type != T::tt_real) continue;
    const double move = -std::strtod(t.value.c_str(), nullptr);
    if (move >= 200 && move <= 1000) gaps.push_back(move);
  }
  if (gaps.empty()) return std::nullopt;
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return gaps[gaps.size() / 2];
}

struct MatchedOps {
  std::vector<Tok> toks;
  std::vector<Op> ops;
};

// The content's tokens and operators, where it can be read whole and draws `objects` in their order.
std::optional<MatchedOps> matched_ops(std::string_view content, std::span<const ContentObject> objects,
                                      const XObjectKindOf& xobject_kind) {
  auto toks = tokens_of(content);
  if (!toks) return std::nullopt;
  std::vector<Op> ops = ops_of(*toks);
  const std::vector<ContentObject> drawn = draw_objects(ops, *toks, xobject_kind);
  if (drawn.size() != objects.size() || !std::equal(drawn.begin(), drawn.end(), objects.begin())) return std::nullopt;
  return MatchedOps{std::move(*toks), std::move(ops)};
}

}  // namespace

ContentMatrix matrix_product(const ContentMatrix& a, const ContentMatrix& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],        a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

std::optional<ContentMatrix> matrix_inverse(const ContentMatrix& m) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
  return ContentMatrix{m[3] / det,
                       -m[1] / det,
                       -m[2] / det,
                       m[0] / det,
                       (m[2] * m[5] - m[3] * m[4]) / det,
                       (m[1] * m[4] - m[0] * m[5]) / det};
}

std::optional<std::vector<std::string>> text_fonts(std::string_view content, std::span<const ContentObject> objects,
                                                   const XObjectKindOf& xobject_kind) {
  try {
    auto m = matched_ops(content, objects, xobject_kind);
    if (!m) return std::nullopt;
    const std::vector<Tok>* toks = &m->toks;
    std::vector<std::string> out(objects.size());
    // The font is graphics state: a Q sets back the one before its q.
    std::string font;
    std::vector<std::string> saved;
    for (const Op& op : m->ops) {
      if (op.name == "q") {
        saved.push_back(font);
      } else if (op.name == "Q") {
        if (!saved.empty()) font = saved.back(), saved.pop_back();
      } else if (op.name == "Tf") {
        if (op.operands.size() >= 2 && (*toks)[op.operands[0]].type == T::tt_name) {
          font = (*toks)[op.operands[0]].value;
        } else {
          font.clear();
        }
      }
      if (op.object && objects[*op.object] == ContentObject::Text) out[*op.object] = font;
    }
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::set<std::string>> names_in(std::string_view content) {
  try {
    auto toks = tokens_of(content);
    if (!toks) return std::nullopt;
    std::set<std::string> out;
    for (const Tok& t : *toks)
      if (t.type == T::tt_name) out.insert(t.value);
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::set<std::string>> xobjects_drawn(std::string_view content) {
  try {
    auto toks = tokens_of(content);
    if (!toks) return std::nullopt;
    std::set<std::string> out;
    for (const Op& op : ops_of(*toks))
      if (op.name == "Do" && !op.operands.empty() && (*toks)[op.operands.back()].type == T::tt_name)
        out.insert((*toks)[op.operands.back()].value);
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> rewrite_content(std::string_view content, std::span<const ContentObject> objects,
                                           const std::map<std::size_t, ContentChange>& changes,
                                           const XObjectKindOf& xobject_kind, std::vector<std::string>* names,
                                           ContentStates* states) {
  try {
    auto m = matched_ops(content, objects, xobject_kind);
    if (!m) return std::nullopt;
    const std::vector<Tok>* toks = &m->toks;
    const std::vector<Op>& ops = m->ops;
    if (names) {
      names->assign(objects.size(), std::string());
      for (const Op& op : ops)
        if (op.object && op.name == "Do") (*names)[*op.object] = (*toks)[op.operands.back()].value;
    }

    std::vector<std::optional<std::string>> repl(toks->size());
    std::vector<std::string> before(toks->size()), after(toks->size());
    static const std::map<std::string, ContentAlpha> kNoStates;
    const std::vector<OpState> op_states = states_of(ops, *toks, states ? states->read : kNoStates);
    std::set<std::string> taken;
    for (const Tok& t : *toks)
      if (t.type == T::tt_name) taken.insert(t.value);
    auto replace = [&](const Op& op, std::string with) {
      for (std::size_t i = op.first; i <= op.last; ++i) repl[i] = std::string();
      const bool space_before = op.first == 0 || ignorable((*toks)[op.first - 1]);
      const bool space_after = op.last + 1 >= toks->size() || ignorable((*toks)[op.last + 1]);
      if (with.empty() && !space_before && !space_after)
        with = " ";
      else if (!with.empty() && !space_before)
        with = " " + with;
      if (!with.empty() && !space_after) with += " ";
      repl[op.first] = std::move(with);
    };
    std::vector<std::size_t> marked;  // open marked content: its BDC operator, kNone for BMC
    std::vector<bool> strip(ops.size(), false);
    for (std::size_t k = 0; k < ops.size(); ++k) {
      const Op& op = ops[k];
      if (op.name == "BDC") marked.push_back(k);
      if (op.name == "BMC") marked.push_back(kNone);
      if (op.name == "EMC" && !marked.empty()) marked.pop_back();
      if (!op.object) continue;
      auto c = changes.find(*op.object);
      if (c == changes.end()) continue;
      const ContentChange& change = c->second;
      const auto kind = objects[*op.object];
      // A text's operator gone, its line moves left behind.
      auto drop_text = [&]() {
        for (std::size_t m : marked)
          if (m != kNone) strip[m] = true;
        if (op.name == "'") {
          replace(op, "T*");
        } else if (op.name == "\"") {
          replace(op, (*toks)[op.operands[0]].raw + " Tw " + (*toks)[op.operands[1]].raw + " Tc T*");
        } else {
          if (!text_after_stays(ops, k, changes)) return false;
          replace(op, "");
        }
        return true;
      };
      switch (change.kind) {
        case ContentChange::Kind::Drop:
          if (kind == ContentObject::Path) return std::nullopt;
          if (kind == ContentObject::Text) {
            if (!drop_text()) return std::nullopt;
          } else {
            replace(op, "");
          }
          break;
        case ContentChange::Kind::Regenerate: {
          const OpState& st = op_states[k];
          if (kind != ContentObject::Text || !st.ctm) return std::nullopt;
          const auto undo = inverse(*st.ctm);
          const auto around = text_object_of(ops, k);
          if (!undo || !around || !drop_text()) return std::nullopt;
          // PDFium writes the text's matrix, font, size, render mode and paint; the rest of the text state as
          // its own page starts it, the colours as the text had them.
          const std::string ctm = *undo == kIdentity ? std::string() : matrix_text(*undo) + " cm ";
          after[ops[around->second].last] += "\nq " + ctm + "0 Tc 0 Tw 100 Tz 0 Ts " + st.paint.fill() + " " +
                                             st.paint.stroke() + "\n" + change.placed + "\nQ\n";
          break;
        }
        case ContentChange::Kind::Unpaint:
          if (kind != ContentObject::Path) return std::nullopt;
          repl[op.last] = std::string("n");
          break;
        case ContentChange::Kind::Redraw:
          if (kind != ContentObject::Image) return std::nullopt;
          if (op.name == "BI") {
            replace(op, "/" + change.image + " Do");
          } else {
            repl[op.operands.back()] = "/" + change.image;
          }
          break;
        case ContentChange::Kind::Transform: {
          const OpState& st = op_states[k];
          const bool moves = change.matrix != kIdentity;
          // An opacity is set by a state of its own, and one set back by the opacities in force.
          const ContentAlpha alpha = alpha_of(change);
          std::string state, state_back;
          bool apart = false;   // in a q .. Q of its own, a text with its text object, instead of set back
          bool replay = false;  // what the q .. Q undoes said again after it
          if (alpha.fill || alpha.stroke) {
            if (!states) return std::nullopt;
            state = state_for(*states, alpha, taken);
            // Images, forms and shadings are never inside a text object: a q .. Q of their own is sound.
            const bool keeps = kind == ContentObject::Path ? !path_start(ops, k).value_or(PathStart{}).clips
                                                           : kind != ContentObject::Text;
            if (!keeps) {
              ContentAlpha back;
              if (alpha.fill) back.fill = st.fill_alpha;
              if (alpha.stroke) back.stroke = st.stroke_alpha;
              if ((alpha.fill && !back.fill) || (alpha.stroke && !back.stroke)) {
                // The opacity in force is not known: what the q .. Q undoes (a clip, a text's state) is said
                // again after it where something painted after it would see it.
                apart = true;
                replay = painted_after(ops, k);
              } else {
                state_back = state_for(*states, back, taken);
              }
            }
          }
          const std::string paint = paint_text(change, state);
          // The others take an opacity alone.
          const bool colours =
              (change.fill && change.fill->rgb) || (change.stroke && (change.stroke->rgb || change.stroke->width));
          if (colours && kind != ContentObject::Text && kind != ContentObject::Path) return std::nullopt;
          Matrix moved = kIdentity;
          if (moves) {
            if (!st.ctm) return std::nullopt;
            const auto undo = inverse(*st.ctm);
            if (!undo) return std::nullopt;
            // In page space the object goes through `matrix` after the CTM: inside the content that is the
            // CTM, the matrix and the CTM undone, before the CTM.
            moved = times(times(*st.ctm, change.matrix), *undo);
          }
          if (kind == ContentObject::Text) {
            std::string shown = raw_of(*toks, op.first, op.last);
            if (change.text) {
              // The text after it would move by the new string's width.
              if (!next_text_starts_a_line(ops, k)) return std::nullopt;
              // One run keeps the operator's own form; word spaces by moves need TJ after the line's move.
              const bool one = change.text->runs.size() == 1;
              ShownCodes text = *change.text;
              if (!one && op.name == "TJ") text.gap = word_gap_of(*toks, op).value_or(text.gap);
              const std::string codes = one ? hex_string(text.runs.front()) : shown_text(text);
              const std::string& aw = (*toks)[op.operands[0]].raw;
              if (op.name == "Tj" || op.name == "TJ") {
                shown = one ? codes + " Tj" : codes;
              } else if (op.name == "'") {
                shown = one ? codes + " '" : "T* " + codes;
              } else if (one) {
                shown = aw + " " + (*toks)[op.operands[1]].raw + " " + codes + " \"";
              } else {
                shown = aw + " Tw " + (*toks)[op.operands[1]].raw + " Tc T* " + codes;
              }
              if (!change.font.empty()) {
                if (st.font.empty()) return std::nullopt;
                shown = change.font + " " + st.font_size + " Tf " + shown + " " + st.font + " " + st.font_size + " Tf";
              }
              for (std::size_t m : marked)
                if (m != kNone) strip[m] = true;
              if (!moves) replace(op, shown);
            }
            if (moves) {
              // Text shown at the start of its line, the next text starting a line of its own: the text matrix
              // set for it and the line's matrix set back after it.
              if (op.name != "Tj" && op.name != "TJ") return std::nullopt;
              if (!st.in_text || !st.line || !st.line_fresh || !next_text_starts_a_line(ops, k)) return std::nullopt;
              replace(op, matrix_text(times(*st.line, moved)) + " Tm " + shown + " " + matrix_text(*st.line) + " Tm");
            }
            if (!paint.empty()) {
              before[op.first] = " " + paint;
              if (apart) {
                const auto around = text_object_of(ops, k);
                if (!around) return std::nullopt;
                std::size_t last = around->second;
                std::string again, resumed;
                if (replay) {
                  // A text shown after it in its text object would take its opacity: the text object is split
                  // after it, the next text starting a line of its own from the line matrix set again.
                  bool shown_after = false;
                  for (std::size_t i = k + 1; i < around->second; ++i) shown_after = shown_after || ops[i].object;
                  if (shown_after) {
                    if ((op.name != "Tj" && op.name != "TJ") || !st.line || !next_text_starts_a_line(ops, k))
                      return std::nullopt;
                    last = k;
                    resumed = " ET";
                  }
                  auto said = state_replayed(ops, *toks, around->first, last);
                  if (!said) return std::nullopt;
                  again = *said + " ";
                  if (shown_after) again += "BT " + matrix_text(*st.line) + " Tm ";
                }
                before[ops[around->first].first] = "q " + before[ops[around->first].first];
                after[ops[last].last] += resumed + " Q" + again + " ";
              } else {
                after[op.last] = " " + paint_back_text(change, st.paint, state_back);
              }
            }
            break;
          }
          if (change.text) return std::nullopt;
          if (!moves && paint.empty()) break;
          if (st.in_text) return std::nullopt;
          std::size_t from = op.first;
          if (kind == ContentObject::Path) {
            const auto start = path_start(ops, k);
            if (!start) return std::nullopt;
            from = ops[start->op].first;
            if (start->clips) {
              // Its clip stays on after it: its paint is set before it and set back after it.
              if (moves) return std::nullopt;
              before[from] = (apart ? "q " : " ") + paint;
              after[op.last] = apart ? " Q " : " " + paint_back_text(change, st.paint, state_back);
              // Its clip set again, unpainted.
              if (replay) after[op.last] += raw_of(*toks, ops[start->op].first, ops[k - 1].last) + " n ";
              break;
            }
          }
          before[from] = "q " + (moves ? matrix_text(moved) + " cm " : std::string()) + paint;
          after[op.last] = " Q ";
          break;
        }
      }
    }
    // Marked content whose every drawing went goes with it, its number (MCID) and all.
    std::vector<bool> unmarked(ops.size(), false);
    struct Open {
      std::size_t op;
      bool dropped = false, kept = false;
    };
    std::vector<Open> open;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      const Op& op = ops[k];
      if (op.name == "BDC" || op.name == "BMC") open.push_back({k});
      if (op.name == "EMC" && !open.empty()) {
        const Open o = open.back();
        open.pop_back();
        if (o.dropped && !o.kept) {
          replace(ops[o.op], ""), replace(op, "");
          unmarked[o.op] = true;
        }
        // An enclosing sequence holds what this one held.
        for (Open& outer : open) outer.dropped |= o.dropped, outer.kept |= o.kept;
      }
      if (!op.object || open.empty()) continue;
      auto c = changes.find(*op.object);
      const bool gone = c != changes.end() &&
                        (c->second.kind == ContentChange::Kind::Drop || c->second.kind == ContentChange::Kind::Unpaint);
      (gone ? open.back().dropped : open.back().kept) = true;
    }
    // The replacement texts of marked content whose text went.
    for (std::size_t k = 0; k < ops.size(); ++k) {
      if (!strip[k] || unmarked[k]) continue;
      const Op& op = ops[k];
      std::size_t open = kNone, close = kNone;
      for (std::size_t i : op.operands) {
        if ((*toks)[i].type == T::tt_dict_open && open == kNone) open = i;
        if ((*toks)[i].type == T::tt_dict_close) close = i;
      }
      if (open == kNone || close == kNone) continue;
      QPDFObjectHandle dict = QPDFObjectHandle::parse(raw_of(*toks, open, close));
      if (!dict.isDictionary()) return std::nullopt;
      bool had = false;
      for (const char* key : {"/ActualText", "/Alt", "/E"}) {
        if (dict.hasKey(key)) dict.removeKey(key), had = true;
      }
      if (!had) continue;
      for (std::size_t i = open; i <= close; ++i) repl[i] = std::string();
      repl[open] = dict.unparse();
    }
    std::string out;
    out.reserve(content.size());
    for (std::size_t i = 0; i < toks->size(); ++i) out += before[i] + (repl[i] ? *repl[i] : (*toks)[i].raw) + after[i];
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorvan::core
