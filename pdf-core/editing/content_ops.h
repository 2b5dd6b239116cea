#pragma once
// A page's content changed operator by operator, everything else kept byte for byte: the operators that
// draw the page objects PDFium lists are found in the content by their order (PDFium lists the objects in
// the order the content draws them), and only the named ones are dropped, left unpainted, drawn from
// another image or moved. Colours, marked content and layers, text state and inline images that are not named stay
// exactly as they were read. Nothing here calls PDFium; the tokens are qpdf's.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::core {

// The kinds of page objects, as PDFium numbers them (FPDF_PAGEOBJ_TEXT ..).
enum class ContentObject { Text = 1, Path = 2, Image = 3, Shading = 4, Form = 5 };

// A matrix a b c d e f as PDF writes it, and what is done with them.
using ContentMatrix = std::array<double, 6>;
// `a` then `b`, as PDF's row vectors take them (`a b c d e f cm` makes the CTM the operand times the CTM).
ContentMatrix matrix_product(const ContentMatrix& a, const ContentMatrix& b);
// None for a matrix that flattens the plane.
std::optional<ContentMatrix> matrix_inverse(const ContentMatrix& m);

// A paint set on an object over the one it had: a colour in DeviceRGB (components 0..1), a line width, an
// opacity (0..1), or any of them.
struct ContentPaint {
  std::optional<std::array<double, 3>> rgb;
  std::optional<double> width;  // a stroke's
  std::optional<double> alpha;
  bool operator==(const ContentPaint&) const = default;
};

// The opacities an /ExtGState sets: its /ca (fill) and /CA (stroke), where it has them.
struct ContentAlpha {
  std::optional<double> fill, stroke;
  bool operator==(const ContentAlpha&) const = default;
};

// The page's /ExtGState names ("/GS0") with the opacities they set, and the states a rewrite adds to set an
// object's opacity and set back the one in force after it: named afresh, among neither the page's names nor
// the content's.
struct ContentStates {
  std::map<std::string, ContentAlpha> read;
  std::map<std::string, ContentAlpha> added;
};

// Codes a text shows in place of its own: runs of codes, each two apart by a word space said as a move of
// `gap` thousandths of the font size (for a font that has no space to show), as TJ moves; a TJ that shows its
// words apart by moves keeps its own word space instead (the median of its moves of a fifth of the size or
// more).
struct ShownCodes {
  std::vector<std::string> runs;
  double gap = 0;
  std::map<unsigned, double> widths;  // CIDs shown that the font's /W must be given first (font_codes.h)
  bool operator==(const ShownCodes&) const = default;
};

// A copy of a page's composite font with widths its /W lacks added (font_widths.h): the /Font name it copies
// and the widths, CID to thousandths.
struct FontCopy {
  std::string of;
  std::map<unsigned, double> widths;
  bool operator==(const FontCopy&) const = default;
};

struct ContentChange {
  enum class Kind {
    Drop,     // the operator (with its operands) goes; a text-showing one leaves its line moves behind
    Unpaint,  // a path's painting operator becomes `n`: its clip, if any, stays
    Redraw,   // an image is drawn from the XObject `image` instead (an inline one by `/image Do`)
    // The object is drawn through `matrix` (a b c d e f, in page space, after its own matrix): a text by a
    // text matrix set around it (Tm), anything else inside `q .. cm .. Q`; and painted with `fill` and
    // `stroke` where given: a path inside its own `q .. Q` (a clipping one with its colours set before it and
    // set back after it, as the clip must outlive it), a text by its colours set before its operator and
    // set back after it (no q is allowed inside a text object); a text shows `text` where given. An opacity
    // is set by a state of `states` (`/GSn gs`), one set back by another or, where that one is not known, the
    // object set apart (rewrite_content). An image, a form or a shading takes an opacity alone, in a
    // `q .. Q` of its own.
    Transform,
    // A text goes as by Drop, and `placed` is drawn after its text object's ET instead, inside a q .. Q under
    // the CTM in force undone, with the text state PDFium assumes and the colours in force at the text set:
    // content written in page space by PDFium for the object itself (regenerated_text.h).
    Regenerate,
  } kind = Kind::Drop;
  std::string image;
  ContentMatrix matrix{1, 0, 0, 1, 0, 0};
  std::optional<ContentPaint> fill, stroke;
  // A text's codes shown in place of its string (a TJ's array becomes one string, shown by Tj, or an array of
  // the runs and their word spaces), where the text after it starts a line of its own; its marked content
  // loses its replacement texts.
  std::optional<ShownCodes> text;
  // Where set, the /Font name `text` is shown in, at the size in force, the font in force set back after it.
  std::string font;
  std::string placed;  // Regenerate's content
};

// The kind of object a name of the page's /XObject resources draws: Image, Form, or none (PDFium draws
// nothing for it).
using XObjectKindOf = std::function<std::optional<ContentObject>(std::string_view name)>;

// `content` (the page's content streams joined) with the objects of `changes`, keyed by their index in
// `objects` (PDFium's list of the page's objects), changed. Marked content around dropped text loses its
// replacement texts (/ActualText, /Alt, /E). None when the content's operators do not draw `objects` in
// that order, when it cannot be read whole, when dropping a text would move the text drawn after it, or when
// a transform cannot be said around the object's own operators alone (a path that clips, a text that starts
// or leaves its line part way, a matrix not given in numbers), or when a colour or width is given for an object
// that is neither a text nor a path, or an opacity without `states`. Where the opacity to set back is not known
// (a state in force that the page's resources do not name), the object goes in a q .. Q of its own instead, a
// text with its whole text object; where something is painted after it before the q .. Q open around it
// closes, what that Q undid is said again after it (a clip's path, the text object's text state, colours,
// states and line state; a text object split after the text where another follows it on a line of its own),
// and none where that cannot be (a text shown after it on its line, a text that clips, a cm or marked content
// left open in the text object).
// `names`, when given, receives for each object the /XObject name it is drawn by ("/Im1"; empty for the
// others).
std::optional<std::string> rewrite_content(std::string_view content, std::span<const ContentObject> objects,
                                           const std::map<std::size_t, ContentChange>& changes,
                                           const XObjectKindOf& xobject_kind, std::vector<std::string>* names = nullptr,
                                           ContentStates* states = nullptr);

// The font resource ("/F1") each text object of `objects` is shown in, empty for the other objects; none
// when the content does not draw `objects` or cannot be read.
std::optional<std::vector<std::string>> text_fonts(std::string_view content, std::span<const ContentObject> objects,
                                                   const XObjectKindOf& xobject_kind);

// Every name the content's tokens hold ("/F1", "/Im1", "/OC"); none when it cannot be read.
std::optional<std::set<std::string>> names_in(std::string_view content);

// The /XObject names ("/Im1") that the content's Do operators draw; none when it cannot be read.
std::optional<std::set<std::string>> xobjects_drawn(std::string_view content);

}  // namespace quorvan::core
