// The operator-by-operator change of a page's content: the named objects' operators change, every other
// byte stays, and a content that does not draw PDFium's objects in their order is refused.

#include <gtest/gtest.h>

#include "pdf-core/editing/content_ops.h"

namespace quorvan::core {
namespace {

using K = ContentChange::Kind;
// Short names, so that the object list of a case reads as the drawing order of its content.
constexpr ContentObject Text = ContentObject::Text, Path = ContentObject::Path, Image = ContentObject::Image,
                        Form = ContentObject::Form;

// Tells the rewriter what a name after Do draws; the slash is part of the name. For an unknown
// name such as /Nope it returns nothing, and that Do must then not be counted as an object.
std::optional<ContentObject> xobjects(std::string_view name) {
  if (name == "/Im1" || name == "/Im2") return Image;
  if (name == "/Fm1") return Form;
  return std::nullopt;
}

// The matrix applies in page space, after the content's own matrices, so the rewriter has to
// convert it to the space in force. Under "2 0 0 2 0 0 cm" a move by 10 is written as 5, and under
// an image placement 60 wide a move by 100 becomes 100 / 60 = 1.666666667.
ContentChange moved(std::array<double, 6> m) { return {K::Transform, {}, m}; }

// Red as the 0 to 1 components that the rg and RG operators take.
constexpr std::array<double, 3> kRed{1, 0, 0};
// A fill colour with the stroke slot left empty, so no stroke operator may appear in the result.
// The default matrix is the identity, which must not produce a cm or Tm of its own; with another
// matrix the same change both moves and paints.
ContentChange filled(std::array<double, 3> rgb, std::array<double, 6> m = {1, 0, 0, 1, 0, 0}) {
  return {K::Transform, {}, m, ContentPaint{rgb, {}}, {}};
}
// New character codes as a single piece, which is shown by a plain Tj even where the old text was
// a kerned TJ array. The codes come out in hex, so "xy" becomes <7879>.
ContentChange retexted(std::string codes) {
  ContentChange c{K::Transform, {}, {1, 0, 0, 1, 0, 0}};
  c.text = ShownCodes{{std::move(codes)}};
  return c;
}
ContentChange stroked(std::optional<std::array<double, 3>> rgb, std::optional<double> width) {
  return {K::Transform, {}, {1, 0, 0, 1, 0, 0}, {}, ContentPaint{rgb, width}};
}

ContentChange regenerated(std::string placed) {
  // The old showing operator goes and `placed` is drawn after the ET, in page space. The CTM in
  // force is undone first: under "2 0 0 2 10 0 cm" a page x is 2x + 10, so the inverse written is
  // "0.5 0 0 0.5 -5 0 cm". A CTM that cannot be read as numbers has no such inverse, and the
  // change is refused.
  ContentChange c{K::Regenerate};
  // The cases pass "%part", a PDF comment that runs to the end of its line. The line break after
  // it in the expected text is what keeps the closing Q from becoming part of that comment.
  c.placed = std::move(placed);
  return c;
}

// Results are compared byte for byte, white space included. An operator that is taken out leaves
// the spaces on both its sides, which is why many expected strings hold two spaces in a row.
TEST(ContentOps, OnlyTheNamedOperatorsChange) {
  struct Case {
    const char* name;
    std::string content;
    // The kinds in drawing order, as PDFium would list them. The rewriter has to meet the same
    // sequence in the content, or it refuses: a content that fills a rectangle does not match a
    // list holding one Text.
    std::vector<ContentObject> objects;
    // Keyed by position in `objects`, from 0. Dropping a text must keep its side effects for what
    // follows: ' leaves T*, and 1 2 (b) \" leaves "1 Tw 2 Tc T*". A path that clips is unpainted
    // rather than dropped, so its "W f" becomes "W n" and the clip still holds.
    std::map<std::size_t, ContentChange> changes;
    // No value means that the whole rewrite is refused, not that one change was passed over. In
    // "(a) Tj (b) Tj" the second text starts where the first ends, so dropping, moving or
    // rewording the first alone would shift the second. Dropping both is fine, and so is new
    // wording for the last one on the line.
    std::optional<std::string> expected;
  } cases[] = {
      {"nothing named keeps every byte",
       "/CS0 cs 1 scn 0 0 5 5 re f\n%note\nBT/F1 9 Tf(a)Tj ET",
       {Path, Text},
       {},
       "/CS0 cs 1 scn 0 0 5 5 re f\n%note\nBT/F1 9 Tf(a)Tj ET"},
      {"a text goes, its line moves stay",
       "BT /F1 9 Tf 1 2 Td (a) Tj 0 -9 Td [(b) 5 (c)] TJ ET",
       {Text, Text},
       {{0, {K::Drop, {}}}},
       "BT /F1 9 Tf 1 2 Td  0 -9 Td [(b) 5 (c)] TJ ET"},
      {"' and \" leave their line moves and spacings",
       "BT /F1 9 Tf 12 TL (a) ' 1 2 (b) \" ET",
       {Text, Text},
       {{0, {K::Drop, {}}}, {1, {K::Drop, {}}}},
       "BT /F1 9 Tf 12 TL T* 1 Tw 2 Tc T* ET"},
      {"a text the next one leans on is refused",
       "BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{0, {K::Drop, {}}}},
       std::nullopt},
      {"texts that go together may lean on each other",
       "BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{0, {K::Drop, {}}}, {1, {K::Drop, {}}}},
       "BT /F1 9 Tf   ET"},
      {"a path keeps its clip unpainted",
       "0 0 9 9 re W f 1 1 m 2 2 l S",
       {Path, Path},
       {{0, {K::Unpaint, {}}}},
       "0 0 9 9 re W n 1 1 m 2 2 l S"},
      {"an image is drawn from its copy, the other stays",
       "q /Im1 Do Q q /Im1 Do Q",
       {Image, Image},
       {{1, {K::Redraw, "QvCovered1"}}},
       "q /Im1 Do Q q /QvCovered1 Do Q"},
      {"an inline image goes whole",
       "q BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI Q /Fm1 Do",
       {Image, Form},
       {{0, {K::Drop, {}}}},
       "q  Q /Fm1 Do"},
      {"marked content around what went goes with it",
       "/P <</MCID 0>> BDC BT /F1 9 Tf (a) Tj ET EMC /P <</MCID 1>> BDC BT /F1 9 Tf (b) Tj ET EMC",
       {Text, Text},
       {{0, {K::Drop, {}}}},
       " BT /F1 9 Tf  ET  /P <</MCID 1>> BDC BT /F1 9 Tf (b) Tj ET EMC"},
      {"kept content keeps its marks, less the replacement text of what went",
       "/Span <</ActualText (ab) /MCID 2>> BDC BT /F1 9 Tf 0 0 Td (a) Tj 5 0 Td (b) Tj ET EMC",
       {Text, Text},
       {{0, {K::Drop, {}}}},
       "/Span << /MCID 2 >> BDC BT /F1 9 Tf 0 0 Td  5 0 Td (b) Tj ET EMC"},
      // PDFium draws nothing for these, and they must not be counted.
      {"empty strings, clip-only paths, lone moves, missing images and text before a font draw nothing",
       "(x) Tj BT /F1 9 Tf () Tj [] TJ ET 0 0 m f 0 0 9 9 re W n /Nope Do 0 0 m 1 1 l f",
       {Path},
       {},
       "(x) Tj BT /F1 9 Tf () Tj [] TJ ET 0 0 m f 0 0 9 9 re W n /Nope Do 0 0 m 1 1 l f"},
      {"a content that draws other objects is refused", "0 0 9 9 re f", {Text}, {}, std::nullopt},
      // Moves: page space, whatever the content's own matrices.
      {"a path moves inside q/Q, through the content's scale",
       "2 0 0 2 0 0 cm 0 0 5 5 re f 1 1 m 2 2 l S",
       {Path, Path},
       {{0, moved({1, 0, 0, 1, 10, 0})}},
       "2 0 0 2 0 0 cm q 1 0 0 1 5 0 cm 0 0 5 5 re f Q  1 1 m 2 2 l S"},
      {"a path that clips is not moved", "0 0 9 9 re W f", {Path}, {{0, moved({1, 0, 0, 1, 10, 0})}}, std::nullopt},
      {"an image moves inside its own placement",
       "q 60 0 0 60 20 120 cm /Im1 Do Q",
       {Image},
       {{0, moved({1, 0, 0, 1, 100, 0})}},
       "q 60 0 0 60 20 120 cm q 1 0 0 1 1.666666667 0 cm /Im1 Do Q  Q"},
      {"an inline image and a form move as a whole",
       "BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI /Fm1 Do",
       {Image, Form},
       {{0, moved({1, 0, 0, 1, 0, 5})}, {1, moved({2, 0, 0, 2, 0, 0})}},
       "q 1 0 0 1 0 5 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI Q  q 2 0 0 2 0 0 cm /Fm1 Do Q "},
      {"a text at the start of its line moves by its text matrix, the line's set back after it",
       "BT /F1 9 Tf 1 2 Td (a) Tj 0 -9 Td (b) Tj ET",
       {Text, Text},
       {{0, moved({1, 0, 0, 1, 10, 20})}},
       "BT /F1 9 Tf 1 2 Td 1 0 0 1 11 22 Tm (a) Tj 1 0 0 1 1 2 Tm 0 -9 Td (b) Tj ET"},
      {"a text grows about the page's origin",
       "BT /F1 9 Tf 2 0 0 2 10 10 Tm [(a) 5 (b)] TJ ET",
       {Text},
       {{0, moved({2, 0, 0, 2, 0, 0})}},
       "BT /F1 9 Tf 2 0 0 2 10 10 Tm 4 0 0 4 20 20 Tm [(a) 5 (b)] TJ 2 0 0 2 10 10 Tm ET"},
      {"a text after another on its line is not moved",
       "BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{1, moved({1, 0, 0, 1, 10, 0})}},
       std::nullopt},
      {"a text another one follows on its line is not moved",
       "BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{0, moved({1, 0, 0, 1, 10, 0})}},
       std::nullopt},
      {"a matrix not in numbers leaves nothing to move by",
       "/M cm 0 0 5 5 re f",
       {Path},
       {{0, moved({1, 0, 0, 1, 10, 0})}},
       std::nullopt},
      // Paints: the object's own operators painted so, what comes after it painted as it was.
      {"a path is filled inside its own q/Q, the next keeps the spot colour",
       "/CS0 cs 1 scn 0 0 5 5 re f 1 1 m 2 2 l f",
       {Path, Path},
       {{0, filled(kRed)}},
       "/CS0 cs 1 scn q 1 0 0 rg 0 0 5 5 re f Q  1 1 m 2 2 l f"},
      {"a moved path is filled inside the q/Q of its move",
       "0 0 5 5 re f",
       {Path},
       {{0, filled(kRed, {1, 0, 0, 1, 10, 0})}},
       "q 1 0 0 1 10 0 cm 1 0 0 rg 0 0 5 5 re f Q "},
      {"a path that clips keeps its clip: its colour is set before it and set back after it",
       "/CS0 cs 0.5 scn 0 0 9 9 re W f 1 1 m 2 2 l f",
       {Path, Path},
       {{0, filled(kRed)}},
       "/CS0 cs 0.5 scn  1 0 0 rg 0 0 9 9 re W f /CS0 cs 0.5 scn  1 1 m 2 2 l f"},
      {"a text's colour is set back to the one a Q restored",
       "0.5 g q 0 0 1 rg Q BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{0, filled(kRed)}},
       "0.5 g q 0 0 1 rg Q BT /F1 9 Tf  1 0 0 rg (a) Tj 0.5 g  (b) Tj ET"},
      {"a text's colour is set back to the default black where none was set",
       "BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{0, filled(kRed)}},
       "BT /F1 9 Tf  1 0 0 rg (a) Tj 0 g  (b) Tj ET"},
      {"a stroke's colour and width are set back, a width alone changes only the width",
       "/CS1 CS 0.3 SC 2 w BT /F1 9 Tf 1 Tr (a) Tj (b) Tj ET 0 0 m 5 5 l S",
       {Text, Text, Path},
       {{0, stroked(kRed, 4)}, {2, stroked({}, 0.5)}},
       "/CS1 CS 0.3 SC 2 w BT /F1 9 Tf 1 Tr  1 0 0 RG 4 w (a) Tj /CS1 CS 0.3 SC 2 w  (b) Tj ET q 0.5 w 0 0 m 5 5 l S "
       "Q "},
      {"a moved text is painted around its text matrices",
       "BT /F1 9 Tf 1 2 Td (a) Tj ET",
       {Text},
       {{0, filled(kRed, {1, 0, 0, 1, 10, 0})}},
       "BT /F1 9 Tf 1 2 Td  1 0 0 rg 1 0 0 1 11 2 Tm (a) Tj 1 0 0 1 1 2 Tm 0 g  ET"},
      {"an image takes no paint", "/Im1 Do", {Image}, {{0, filled(kRed)}}, std::nullopt},
      // New words: the string's codes replaced, the text after starting a line of its own.
      {"a text shows its new codes, its kerned array as one string",
       "BT /F1 9 Tf 1 2 Td [(a) 5 (b)] TJ 0 -9 Td (c) Tj ET",
       {Text, Text},
       {{0, retexted("xy")}},
       "BT /F1 9 Tf 1 2 Td <7879> Tj 0 -9 Td (c) Tj ET"},
      {"' and \" keep their line moves and spacings",
       "BT /F1 9 Tf 12 TL (a) ' 1 2 (b) \" ET",
       {Text, Text},
       {{0, retexted("x")}, {1, retexted("y")}},
       "BT /F1 9 Tf 12 TL <78> ' 1 2 <79> \" ET"},
      {"a text the next one follows on its line keeps its words",
       "BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{0, retexted("x")}},
       std::nullopt},
      {"the last text of a line takes new words",
       "BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{1, retexted("x")}},
       "BT /F1 9 Tf (a) Tj <78> Tj ET"},
      {"new words lose the replacement text of the old",
       "/Span <</ActualText (a) /MCID 0>> BDC BT /F1 9 Tf (a) Tj ET EMC",
       {Text},
       {{0, retexted("x")}},
       "/Span << /MCID 0 >> BDC BT /F1 9 Tf <78> Tj ET EMC"},
      {"words apart by moves show by TJ, after the line's move of a '",
       "BT /F1 9 Tf 12 TL (a) Tj (b) ' ET",
       {Text, Text},
       {{1,
         [] {
           // The identity matrix, so the words change but the text's place does not.
           ContentChange c{K::Transform, {}, {1, 0, 0, 1, 0, 0}};
           // Three pieces with an empty one in the middle have two joins, and each join is written
           // as -333, a move to the right in thousandths of the font size. The operator ' cannot
           // take an array, so its line move is kept as a T* before the TJ.
           c.text = ShownCodes{{"x", "", "y"}, 333};
           return c;
         }()}},
       "BT /F1 9 Tf 12 TL (a) Tj T* [<78> -333  -333 <79>] TJ ET"},
      {"a TJ's new words take the word space its moves show, kerns left out",
       "BT /F1 9 Tf [(a) -250 (b) 20 (c) -310 (d) -290 (e) -60 (f)] TJ ET",
       {Text},
       {{0,
         [] {
           // Again no move; the case is about the gap between the new words.
           ContentChange c{K::Transform, {}, {1, 0, 0, 1, 0, 0}};
           // The array being replaced has a word space of its own, so the expected gap is its -290
           // and not the 333 given here. The small moves 20 and -60 are kerns within a word and
           // must not count as spaces.
           c.text = ShownCodes{{"x", "y"}, 333};
           return c;
         }()}},
       "BT /F1 9 Tf [<78> -290 <79>] TJ ET"},
      {"a regenerated text goes, its writing drawn after its text object with the colours it had",
       "BT /F1 9 Tf /CS0 cs 0.5 scn 1 2 Td (a) Tj 0 -9 Td (b) Tj ET 0 0 5 5 re f",
       {Text, Text, Path},
       {{0, regenerated("%part")}},
       "BT /F1 9 Tf /CS0 cs 0.5 scn 1 2 Td  0 -9 Td (b) Tj ET\nq 0 Tc 0 Tw 100 Tz 0 Ts /CS0 cs 0.5 scn 0 G\n%part\nQ\n "
       "0 "
       "0 5 5 re f"},
      {"a regenerated text's writing is drawn under the CTM in force undone",
       "q 2 0 0 2 10 0 cm BT /F1 9 Tf (a) ' ET Q",
       {Text},
       {{0, regenerated("%part")}},
       "q 2 0 0 2 10 0 cm BT /F1 9 Tf T* ET\nq 0.5 0 0 0.5 -5 0 cm 0 Tc 0 Tw 100 Tz 0 Ts 0 g 0 G\n%part\nQ\n Q"},
      {"a regenerated text the next one leans on is refused",
       "BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{0, regenerated("%part")}},
       std::nullopt},
      {"a regenerated text under a CTM not given in numbers is refused",
       "/a 0 0 1 0 0 cm BT /F1 9 Tf (a) Tj ET",
       {Text},
       {{0, regenerated("%part")}},
       std::nullopt},
      {"only a text is regenerated", "0 0 5 5 re f", {Path}, {{0, regenerated("%part")}}, std::nullopt},
      {"a moved text shows its new codes between its text matrices",
       "BT /F1 9 Tf 1 2 Td (a) Tj ET",
       {Text},
       {{0,
         [] {
           // Starts from new codes and adds a move, to show that both changes combine on one text.
           ContentChange c = retexted("x");
           // The line starts at 1 2, so the move by 10 gives "1 0 0 1 11 2 Tm" before the new
           // codes. The old matrix "1 0 0 1 1 2 Tm" follows them, because a later Td counts from
           // the line's start and would otherwise inherit the move.
           c.matrix = {1, 0, 0, 1, 10, 0};
           return c;
         }()}},
       "BT /F1 9 Tf 1 2 Td 1 0 0 1 11 2 Tm <78> Tj 1 0 0 1 1 2 Tm ET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither a list for names nor opacity states are passed, as none of these cases needs them. A
    // refusal compares equal just to an expected value that is empty, so a wrong refusal and a
    // wrong acceptance both fail.
    EXPECT_EQ(rewrite_content(c.content, c.objects, c.changes, xobjects), c.expected);
  }
}

// Opacity alone: the colour and width of each paint stay empty. An argument left out leaves its
// whole slot empty, so a fill can fade while the stroke keeps its opacity. PDF has no operator
// that takes an opacity directly, so the result has to name a graphics state with gs.
ContentChange faded(std::optional<double> fill, std::optional<double> stroke) {
  ContentChange c{K::Transform, {}, {1, 0, 0, 1, 0, 0}};
  if (fill) c.fill = ContentPaint{{}, {}, fill};
  if (stroke) c.stroke = ContentPaint{{}, {}, stroke};
  return c;
}

// An opacity is set by a state named afresh, and where the object cannot have a q/Q of its own (a text, a
// clip) the opacity in force, as the page's states set it, is set back by another; where that one is not
// known, the object goes in a q/Q, a text with its text object, and what that Q undid is said again after it
// for what is painted after.
TEST(ContentOps, AnOpacityIsSetByAStateOfItsOwnAndTheOneInForceSetBack) {
  using Alphas = std::map<std::string, ContentAlpha>;
  // Each row gives the opacities known beforehand and the ones the rewrite is expected to add,
  // next to the content itself.
  struct Case {
    const char* name;
    std::string content;
    std::vector<ContentObject> objects;
    // Images, forms and shadings each get a q/Q of their own, so for them the opacity in force
    // need not be known. Texts and clipping paths cannot always have one, since a Q would also
    // undo the text state or the clip that later objects rely on.
    std::map<std::size_t, ContentChange> changes;
    // What the page's own states set. With /GS0 listed as 0.5, a faded text is followed by a state
    // of 0.5; with no gs at all in force, by one of 1.0. A state missing here, such as /GS9, makes
    // the opacity in force unknown, and then only a q/Q can bring it back.
    Alphas read;
    // After such a q/Q, the state it undid is repeated: "/F1 9 Tf", colours, and "1 Tw 2 Tc" for
    // the spacings that \" had set. A text object split before its next line reopens with "1 0 0 1
    // 1 2 Tm", so that "0 -9 Td" still counts from the old line start. Empty where that is not
    // possible: a next text on the same line, a text that clips, a cm inside the text object, or
    // marked content left open in it.
    std::optional<std::string> expected;
    // The states the caller must put into the page's resources under these names. Equal opacities
    // share one: the image and the shading at 0.5 both use /GSq1, while the form with 0.5 for fill
    // and stroke gets /GSq2. A name already found in the content is skipped, even where it is just
    // a tag, as in "/GSq1 BMC".
    Alphas added;
  } cases[] = {
      {"a path in its own q/Q",
       "0 0 5 5 re f",
       {Path},
       {{0, faded(0.5, {})}},
       {},
       "q /GSq1 gs 0 0 5 5 re f Q ",
       Alphas{{"/GSq1", {0.5, {}}}}},
      {"a text, the page's opacity set back after it",
       "/GS0 gs BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{0, faded(0.8, {})}},
       {{"/GS0", {0.5, 0.5}}},
       "/GS0 gs BT /F1 9 Tf  /GSq1 gs (a) Tj /GSq2 gs  (b) Tj ET",
       Alphas{{"/GSq1", {0.8, {}}}, {"/GSq2", {0.5, {}}}}},
      {"a stroke's opacity apart from the fill's",
       "BT /F1 9 Tf (a) Tj ET",
       {Text},
       {{0, faded({}, 0.25)}},
       {},
       "BT /F1 9 Tf  /GSq1 gs (a) Tj /GSq2 gs  ET",
       Alphas{{"/GSq1", {{}, 0.25}}, {"/GSq2", {{}, 1.0}}}},
      {"a clip's opacity set back after it, as its clip outlives it",
       "0 0 5 5 re W f 1 1 2 2 re f",
       {Path, Path},
       {{0, faded(0.5, {})}},
       {},
       " /GSq1 gs 0 0 5 5 re W f /GSq2 gs  1 1 2 2 re f",
       Alphas{{"/GSq1", {0.5, {}}}, {"/GSq2", {1.0, {}}}}},
      {"the opacity a Q restores is the one set back",
       "q /GS0 gs Q BT /F1 9 Tf (a) Tj ET",
       {Text},
       {{0, faded(0.5, {})}},
       {{"/GS0", {0.2, {}}}},
       "q /GS0 gs Q BT /F1 9 Tf  /GSq1 gs (a) Tj /GSq2 gs  ET",
       Alphas{{"/GSq1", {0.5, {}}}, {"/GSq2", {1.0, {}}}}},
      // They are never inside a text object, whatever state is in force.
      {"an image, a form, an inline image and a shading, each in a q/Q of its own, the state in force unknown",
       "/GS9 gs /Im1 Do /Fm1 Do BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI /Sh1 sh 0 0 5 5 re f",
       {Image, Form, Image, ContentObject::Shading, Path},
       {{0, faded(0.5, {})}, {1, faded(0.5, 0.5)}, {2, faded(0.25, {})}, {3, faded(0.5, {})}},
       {},
       "/GS9 gs q /GSq1 gs /Im1 Do Q  q /GSq2 gs /Fm1 Do Q  q /GSq3 gs BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q  "
       "q /GSq1 gs /Sh1 sh Q  0 0 5 5 re f",
       Alphas{{"/GSq1", {0.5, {}}}, {"/GSq2", {0.5, 0.5}}, {"/GSq3", {0.25, {}}}}},
      {"an image moved and made half opaque",
       "q 2 0 0 2 0 0 cm /Im1 Do Q",
       {Image},
       {{0,
         [] {
           // Fades the fill only, so the state added holds no stroke opacity.
           ContentChange c = faded(0.5, {});
           // The move by 10 is halved to 5 by the scale of 2 in force. It shares one q/Q with the
           // opacity, with the cm written before the gs.
           c.matrix = {1, 0, 0, 1, 10, 0};
           return c;
         }()}},
       {},
       "q 2 0 0 2 0 0 cm q 1 0 0 1 5 0 cm /GSq1 gs /Im1 Do Q  Q",
       Alphas{{"/GSq1", {0.5, {}}}}},
      {"an image given a colour is refused", "/Im1 Do", {Image}, {{0, filled(kRed)}}, {}, std::nullopt, {}},
      {"a name the content holds is passed over",
       "/GSq1 BMC 0 0 5 5 re f EMC",
       {Path},
       {{0, faded(0.5, {})}},
       {},
       "/GSq1 BMC q /GSq2 gs 0 0 5 5 re f Q  EMC",
       Alphas{{"/GSq2", {0.5, {}}}}},
      // Nothing is painted after it: what its q/Q undoes, text state and clip, reaches nothing.
      {"an opacity in force that no state of the page names, the text object set apart",
       "/GS9 gs BT /F1 9 Tf (a) Tj ET",
       {Text},
       {{0, faded(0.5, {})}},
       {},
       "/GS9 gs q BT /F1 9 Tf  /GSq1 gs (a) Tj ET Q ",
       Alphas{{"/GSq1", {0.5, {}}}}},
      {"an opacity in force that no state names, a text shown after it",
       "/GS9 gs BT /F1 9 Tf (a) Tj (b) Tj ET",
       {Text, Text},
       {{0, faded(0.5, {})}},
       {},
       std::nullopt,
       {}},
      {"an opacity in force that no state names, a text shown once its q/Q closed",
       "q /GS9 gs BT /F1 9 Tf (a) Tj ET Q BT /F1 9 Tf (b) Tj ET",
       {Text, Text},
       {{0, faded(0.5, {})}},
       {},
       "q /GS9 gs q BT /F1 9 Tf  /GSq1 gs (a) Tj ET Q  Q BT /F1 9 Tf (b) Tj ET",
       Alphas{{"/GSq1", {0.5, {}}}}},
      // What the q/Q undoes is said again after it, for what is painted after.
      {"an opacity in force that no state names, a text after a Q that closes nothing",
       "/GS9 gs BT /F1 9 Tf (a) Tj ET Q BT /F1 9 Tf (b) Tj ET",
       {Text, Text},
       {{0, faded(0.5, {})}},
       {},
       "/GS9 gs q BT /F1 9 Tf  /GSq1 gs (a) Tj ET Q /F1 9 Tf   Q BT /F1 9 Tf (b) Tj ET",
       Alphas{{"/GSq1", {0.5, {}}}}},
      {"an opacity in force that no state names, the text state, colours and states its text object set said again",
       "/GS9 gs BT /F1 9 Tf 2 Tc 1 0 0 rg /CS0 CS 0.5 SCN /GS8 gs 3 w 12 TL 1 Tr 1 2 (a) \" ET BT (b) ' ET",
       {Text, Text},
       {{0, faded(0.5, {})}},
       {},
       "/GS9 gs q BT /F1 9 Tf 2 Tc 1 0 0 rg /CS0 CS 0.5 SCN /GS8 gs 3 w 12 TL 1 Tr  /GSq1 gs 1 2 (a) \" ET Q "
       "/F1 9 Tf 2 Tc 1 0 0 rg /CS0 CS 0.5 SCN /GS8 gs 3 w 12 TL 1 Tr 1 Tw 2 Tc   BT (b) ' ET",
       Alphas{{"/GSq1", {0.5, {}}}}},
      {"an opacity in force that no state names, its text object split before the next line",
       "/GS9 gs BT /F1 9 Tf 1 2 Td (a) Tj 0 -9 Td 2 Tc (b) Tj ET",
       {Text, Text},
       {{0, faded(0.5, {})}},
       {},
       "/GS9 gs q BT /F1 9 Tf 1 2 Td  /GSq1 gs (a) Tj ET Q /F1 9 Tf BT 1 0 0 1 1 2 Tm   0 -9 Td 2 Tc (b) Tj ET",
       Alphas{{"/GSq1", {0.5, {}}}}},
      {"an opacity in force that no state names, a text shown by ' with one after it",
       "/GS9 gs BT /F1 9 Tf 12 TL (a) ' (b) ' ET",
       {Text, Text},
       {{0, faded(0.5, {})}},
       {},
       std::nullopt,
       {}},
      {"an opacity in force that no state names, a text that clips",
       "/GS9 gs BT /F1 9 Tf 7 Tr (a) Tj ET 0 0 5 5 re f",
       {Text, Path},
       {{0, faded(0.5, {})}},
       {},
       std::nullopt,
       {}},
      {"an opacity in force that no state names, a text clipping by a mode set before it",
       "/GS9 gs 4 Tr BT /F1 9 Tf (a) Tj ET 0 0 5 5 re f",
       {Text, Path},
       {{0, faded(0.5, {})}},
       {},
       std::nullopt,
       {}},
      {"an opacity in force that no state names, a matrix set in the text object",
       "/GS9 gs BT /F1 9 Tf 2 0 0 2 0 0 cm (a) Tj ET 0 0 5 5 re f",
       {Text, Path},
       {{0, faded(0.5, {})}},
       {},
       std::nullopt,
       {}},
      {"an opacity in force that no state names, marked content left open in the text object",
       "/GS9 gs BT /P BMC /F1 9 Tf (a) Tj ET EMC 0 0 5 5 re f",
       {Text, Path},
       {{0, faded(0.5, {})}},
       {},
       std::nullopt,
       {}},
      {"an opacity in force that no state names, marked content closed in the text object",
       "/GS9 gs BT /P BMC /F1 9 Tf (a) Tj EMC ET 0 0 5 5 re f",
       {Text, Path},
       {{0, faded(0.5, {})}},
       {},
       "/GS9 gs q BT /P BMC /F1 9 Tf  /GSq1 gs (a) Tj EMC ET Q /F1 9 Tf   0 0 5 5 re f",
       Alphas{{"/GSq1", {0.5, {}}}}},
      {"an opacity in force that no state names, a clip set apart",
       "/GS9 gs 0 0 5 5 re W f",
       {Path},
       {{0, faded(0.5, {})}},
       {},
       "/GS9 gs q /GSq1 gs 0 0 5 5 re W f Q ",
       Alphas{{"/GSq1", {0.5, {}}}}},
      {"an opacity in force that no state names, a path drawn inside the clip, the clip set again",
       "/GS9 gs 0 0 5 5 re W f 1 1 2 2 re f",
       {Path, Path},
       {{0, faded(0.5, {})}},
       {},
       "/GS9 gs q /GSq1 gs 0 0 5 5 re W f Q 0 0 5 5 re W n  1 1 2 2 re f",
       Alphas{{"/GSq1", {0.5, {}}}}},
      {"an opacity in force that no state names, an even-odd clip of two parts set again",
       "/GS9 gs 0 0 m 5 0 l 5 5 l h 1 1 2 2 re W* B 1 1 2 2 re f",
       {Path, Path},
       {{0, faded(0.5, 0.5)}},
       {},
       "/GS9 gs q /GSq1 gs 0 0 m 5 0 l 5 5 l h 1 1 2 2 re W* B Q 0 0 m 5 0 l 5 5 l h 1 1 2 2 re W* n  1 1 2 2 re f",
       Alphas{{"/GSq1", {0.5, 0.5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made afresh for each row, because added states collect in it and take up names: a state left
    // from an earlier row would change the numbering expected here.
    ContentStates states{c.read, {}};
    EXPECT_EQ(rewrite_content(c.content, c.objects, c.changes, xobjects, nullptr, &states), c.expected);
    // After a refusal the added states are not compared, so a caller should not rely on them then.
    if (c.expected) {
      EXPECT_EQ(states.added, c.added);
    }
  }
  // Without a place to record the new state the content would name one that the page lacks, so
  // even the plainest path is refused.
  EXPECT_EQ(rewrite_content("0 0 5 5 re f", std::vector{Path}, {{0, faded(0.5, {})}}, xobjects), std::nullopt)
      << "no states to add to";
}

TEST(ContentOps, EachTextIsShownInTheFontSetBeforeIt) {
  // The font belongs to the graphics state: /F2 set after q holds for (b), and Q brings /F1 back
  // for (c). A path takes a slot with an empty name, which keeps the result aligned with the
  // object list.
  EXPECT_EQ(text_fonts("BT /F1 9 Tf (a) Tj q /F2 8 Tf (b) Tj 0 0 5 5 re f Q (c) Tj ET",
                       std::vector{Text, Text, Path, Text}, xobjects),
            (std::vector<std::string>{"/F1", "/F2", "", "/F1"}));
  // The same check of the drawing order as in a rewrite: a path where a text was announced gives
  // no answer.
  EXPECT_EQ(text_fonts("0 0 5 5 re f", std::vector{Text}, xobjects), std::nullopt);
}

TEST(ContentOps, TheImagesDrawnAreNamed) {
  // Forms are named along with images, as no lookup is passed to tell them apart. The inline image
  // has no resource name and so leaves no entry.
  EXPECT_EQ(xobjects_drawn("q /Im1 Do Q /Fm1 Do BI /W 1 ID x EI"), (std::set<std::string>{"/Im1", "/Fm1"}));
  std::vector<std::string> names;
  // With no changes asked for, the rewrite still walks the content and fills `names`, one entry
  // for each object. The path gets an empty name so that positions match the object list.
  ASSERT_TRUE(rewrite_content("0 0 1 1 re f /Im2 Do", std::vector{Path, Image}, {}, xobjects, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"", "/Im2"}));
}

}  // namespace
}  // namespace quorvan::core
