// The HTML text control's reader and layout, over a measurer where every
// character is 6 pixels wide and a line as high as the font's height value.
#include "ui/HtmlLayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class CFixedMeasurer : public IHtmlMeasurer {
 public:
  static constexpr int kCharWidth = 6;
  SHtmlTextSize Measure(const SHtmlFont& font, std::string_view text) override {
    int chars = 0;
    for (unsigned char c : text) {
      // UTF-8 continuation bytes match 10xxxxxx and are skipped, so a two-byte character such as
      // the one an entity unmarks to still counts as 6 pixels.
      if ((c & 0xC0) != 0x80) ++chars;  // one per UTF-8 character
    }
    return {chars * kCharWidth, Height(font)};
  }
  // Integer division: a height of 12 gives ascent 9 and descent 3, a height of 14 gives ascent 10
  // and descent 4.
  int GetAscent(const SHtmlFont& font) override { return Height(font) * 3 / 4; }
  int GetDescent(const SHtmlFont& font) override { return Height(font) - GetAscent(font); }
  // Heights here are negative, as in SHtmlFont{"Sans", -12}, so the sign is dropped before
  // measuring.
  static int Height(const SHtmlFont& font) { return font.height < 0 ? -font.height : font.height; }
};

struct SDrawn {
  SHtmlFont font;
  ColorRef color;
  int x;
  int y;
  std::string text;
};

struct SFilled {
  int x, y, width, height;
};

// Keeps every DrawText and FillRect call in call order, so tests can check both where text lands
// and how rules are filled; the fill colour is not kept.
class CRecordingCanvas : public IHtmlCanvas {
 public:
  void DrawText(const SHtmlFont& font, ColorRef color, int x, int y,
                std::string_view text) override {
    texts.push_back({font, color, x, y, std::string(text)});
  }
  void FillRect(ColorRef, int x, int y, int width, int height) override {
    rules.push_back({x, y, width, height});
  }
  // "text@x,y" for every line drawn, in order.
  std::string Lines() const {
    std::string out;
    for (const SDrawn& d : texts) {
      if (!out.empty()) out += " | ";
      out += d.text + "@" + std::to_string(d.x) + "," + std::to_string(d.y);
    }
    return out;
  }
  std::vector<SDrawn> texts;
  std::vector<SFilled> rules;
};

struct SPainted {
  CFixedMeasurer measurer;
  CRecordingCanvas canvas;
  // Declared after the measurer and canvas so that both exist when the layout is built from them;
  // the constructor then paints once, at 200 by 100 pixels by default.
  CHtmlLayout layout{measurer, &canvas};

  SPainted(const std::string& text, int width = 200, int height = 100) {
    layout.Paint(text, SHtmlFont{"Sans", -12}, MakeColorRef(1, 2, 3), width, height);
  }
};

// Turns tokens into short codes so a whole token stream compares as one string; text tokens are
// unmarked first, so expectations are written in plain characters.
std::string Describe(const std::vector<SHtmlToken>& tokens) {
  using K = SHtmlToken::EKind;
  std::string out;
  for (const SHtmlToken& t : tokens) {
    if (!out.empty()) out += " ";
    switch (t.kind) {
      case K::Text:
        out += "T:" + UnmarkHtmlEntities(t.text);
        break;
      case K::BoldOn:
        out += "B+";
        break;
      case K::BoldOff:
        out += "B-";
        break;
      case K::ItalicOn:
        out += "I+";
        break;
      case K::ItalicOff:
        out += "I-";
        break;
      case K::UnderlineOn:
        out += "U+";
        break;
      case K::UnderlineOff:
        out += "U-";
        break;
      case K::StrikeOn:
        out += "S+";
        break;
      case K::StrikeOff:
        out += "S-";
        break;
      case K::SubOn:
        out += "SUB+";
        break;
      case K::SubOff:
        out += "SUB-";
        break;
      case K::SupOn:
        out += "SUP+";
        break;
      case K::SupOff:
        out += "SUP-";
        break;
      case K::Bigger:
        out += "BIG";
        break;
      case K::Smaller:
        out += "SMALL";
        break;
      case K::Font: {
        out += "FONT(";
        char color[16];
        // The colour value is printed as stored, which is why the case for "red" expects 0000FF.
        std::snprintf(color, sizeof color, "%06X", t.color);
        if (t.hasColor) out += std::string("c=") + color + ";";
        if (t.hasFace) out += "f=" + t.text + ";";
        if (t.hasSize) out += "s=" + std::to_string(t.size) + ";";
        out += ")";
        break;
      }
      case K::FontEnd:
        out += "/FONT";
        break;
      case K::Code:
        out += "CODE";
        break;
      case K::CodeEnd:
        out += "/CODE";
        break;
      case K::Link:
        out += "A(" + t.text + ")";
        break;
      case K::LinkEnd:
        out += "/A";
        break;
      case K::Rule:
        // "-" marks a rule with no size, as distinct from a size read as 0.
        out += "HR(" + (t.hasRuleSize ? std::to_string(t.ruleSize) : std::string("-")) + ")";
        break;
      case K::Break:
        out += "BR";
        break;
    }
  }
  return out;
}

// Each case shows a reading rule: an unknown or blank-containing tag becomes a "<" text token
// followed by the rest as text, an unquoted value stops the attribute list, and a quoted HR size
// reads as 0.
TEST(HtmlTokenizer, ReadsTheSubsetAndDrawsOtherTagsLiterally) {
  struct SCase {
    const char* what;
    const char* text;
    const char* tokens;
  };
  const SCase cases[] = {
      {"tags in any case", "<b>x</B><i><U><strike><sub><SUP></sup></SUB></STRIKE></u></I>",
       "B+ T:x B- I+ U+ S+ SUB+ SUP+ SUP- SUB- S- U- I-"},
      {"bigger and smaller", "<BIG></SMALL><SMALL></BIG>", "BIG BIG SMALL SMALL"},
      {"font attributes", "<FONT COLOR=\"red\" FACE=\"Serif\" SIZE=\"2\">",
       "FONT(c=0000FF;f=Serif;s=2;)"},
      {"bgcolor and other words skipped", "<font bold BGCOLOR=\"red\" color=\"#00FF00\">",
       "FONT(c=00FF00;)"},
      {"a value without quotes ends the list", "<FONT SIZE=2 COLOR=\"red\">after",
       "FONT() T:after"},
      {"a face cut at 31 characters", "<FONT FACE=\"abcdefghijklmnopqrstuvwxyz0123456789\">",
       "FONT(f=abcdefghijklmnopqrstuvwxyz01234;)"},
      {"font end, code", "</FONT><CODE></CODE>", "/FONT CODE /CODE"},
      {"a link target as written", "<A HREF=\"http://x/\">go</A>", "A(\"http://x/\") T:go /A"},
      {"rule sizes", "<HR SIZE=4><HR size=\"4\"><HR>", "HR(4) HR(0) HR(-)"},
      {"break", "a<BR>b", "T:a BR T:b"},
      {"an unknown tag", "<P>hi</P>", "T:< T:P>hi T:< T:/P>"},
      {"a tag with a blank is unknown", "<B >", "T:< T:B >"},
      {"a tag without its end takes the rest", "x<FONT COLOR=\"red\"", "T:x FONT(c=0000FF;)"},
      {"entities are no markup", "&lt;B&gt;", "T:<B>"},
  };
  // Marking runs before tokenizing, so "&lt;B&gt;" reaches the tokenizer as markers and comes back
  // as text rather than a bold tag.
  for (const SCase& c : cases) {
    EXPECT_EQ(Describe(TokenizeHtml(MarkHtmlEntities(c.text))), c.tokens) << c.what;
  }
}

TEST(HtmlEntities, MapTheirWindowsCodesToUnicodeAndMatchCaseSensitively) {
  EXPECT_EQ(UnmarkHtmlEntities(MarkHtmlEntities(
                "&amp;&bull;&copy;&euro;&gt;&iquest;&lt;&nbsp;&para;&pound;&quot;&reg;&trade;")),
            "&\u2022\u00A9\u20AC>\u00BF< \u00B6\u00A3\"\u00AE\u2122");
  // Entity names match only in lower case and only with their semicolon; anything else is left as
  // written.
  EXPECT_EQ(UnmarkHtmlEntities(MarkHtmlEntities("&AMP; &Copy; &amp")), "&AMP; &Copy; &amp");
  // A marker the table does not know reads as a space.
  EXPECT_EQ(UnmarkHtmlEntities(std::string("a\x01\x40"
                                           "b")),
            "a b");
}

TEST(HtmlColor, ReadsCommaHexAndNamedColours) {
  struct SCase {
    const char* text;
    ColorRef color;
  };
  // Comma parts keep only their low byte (300 gives 44, 256 gives 0), a missing part is 0, and a
  // part stops at its first non-digit; hex needs exactly six digits after "#"; names match in any
  // case, but only spellings in the table count.
  const SCase cases[] = {
      {"red", MakeColorRef(255, 0, 0)},
      {"RED", MakeColorRef(255, 0, 0)},
      {"255,0,0", MakeColorRef(255, 0, 0)},
      {"#FF0000", MakeColorRef(255, 0, 0)},
      {"#ff0000", MakeColorRef(255, 0, 0)},
      {"300, 256,1", MakeColorRef(44, 0, 1)},
      {"1,2", MakeColorRef(1, 2, 0)},
      {"12x,7", MakeColorRef(12, 7, 0)},
      {"LightGrey", MakeColorRef(0xD3, 0xD3, 0xD3)},
      {"lightgray", 0},
      {"Lawngreen", MakeColorRef(0x7C, 0xFC, 0x00)},
      {"aqua", MakeColorRef(0, 255, 255)},
      {"DarkGoldenRod", MakeColorRef(0xB8, 0x86, 0x0B)},
      {"YellowGreen", MakeColorRef(0x9A, 0xCD, 0x32)},
      {"#FF000", 0},
      {"#FF00000", 0},
      {"x#FF000", 0},
      {"#GG0000", 0},
      {"nocolour", 0},
      {"", 0},
  };
  // Unreadable text gives colour 0, as the last cases expect.
  for (const SCase& c : cases) {
    EXPECT_EQ(CHtmlColor(c.text).GetColor(), c.color) << c.text;
  }
}

// Bold counts its starts: two <B> need two </B>, and the surplus third </B> leaves c and d plain.
// Each character moves x on by 6 pixels.
TEST(HtmlLayout, StyleCountersNeedOneEndPerStart) {
  SPainted p("<B><B>a</B>b</B>c</B>d");
  ASSERT_EQ(p.canvas.texts.size(), 4u);
  EXPECT_TRUE(p.canvas.texts[0].font.bold);
  EXPECT_TRUE(p.canvas.texts[1].font.bold);
  EXPECT_FALSE(p.canvas.texts[2].font.bold);
  EXPECT_FALSE(p.canvas.texts[3].font.bold);
  EXPECT_EQ(p.canvas.Lines(), "a@0,0 | b@6,0 | c@12,0 | d@18,0");
}

// SIZE="2" turns the -12 font into -14 and <BIG> into -13; after </FONT> both face and colour
// return to the values Paint was given.
TEST(HtmlLayout, FontSizeColourAndFaceComeBackAfterTheirEnd) {
  SPainted p("<FONT SIZE=\"2\" COLOR=\"blue\" FACE=\"Serif\">X</FONT>Y<CODE>c</CODE><BIG>b</BIG>");
  ASSERT_EQ(p.canvas.texts.size(), 4u);
  EXPECT_EQ(p.canvas.texts[0].font, (SHtmlFont{"Serif", -14}));
  EXPECT_EQ(p.canvas.texts[0].color, MakeColorRef(0, 0, 255));
  EXPECT_EQ(p.canvas.texts[1].font, (SHtmlFont{"Sans", -12}));
  EXPECT_EQ(p.canvas.texts[1].color, MakeColorRef(1, 2, 3));
  EXPECT_EQ(p.canvas.texts[2].font.face, "Courier New");
  EXPECT_EQ(p.canvas.texts[3].font.height, -13);
  // After a size change the line goes on below the larger text's descent.
  EXPECT_EQ(p.canvas.texts[1].y, 4);
}

// Half of the 9-pixel ascent is 4 in integer division, so a subscript is drawn 4 pixels lower and
// a superscript 4 pixels higher.
TEST(HtmlLayout, SubscriptAndSuperscriptShiftByHalfTheAscent) {
  SPainted p("<SUB>d</SUB>m<SUP>u</SUP>");
  EXPECT_EQ(p.canvas.Lines(), "d@0,4 | m@6,0 | u@12,-4");
}

// "abcd " takes 30 pixels, and "efgh" would add 24 for 54, which is not under 48, so it moves to y
// 12; joined by a non-breaking space the 54 pixels stay on one line.
TEST(HtmlLayout, WrapsWordsDropsLineOpeningSpacesAndKeepsNonBreakingOnes) {
  struct SCase {
    const char* what;
    const char* text;
    const char* lines;
  };
  // 50 pixels wide: a line holds less than 48 pixels, 7 characters.
  const SCase cases[] = {
      {"a word that does not fit wraps", "abcd efgh", "abcd @0,0 | efgh@0,12"},
      {"a non-breaking space joins", "abcd&nbsp;efgh", "abcd efgh@0,0"},
      {"a word too wide stands alone", "abcdefghijkl mn", "abcdefghijkl @0,0 | mn@0,12"},
      {"spaces opening a line are dropped", "   abc", "abc@0,0"},
      {"a run after text keeps its space", "ab<B>c</B> d", "ab@0,0 | c@12,0 |  d@18,0"},
      {"a line feed ends the line", "ab\r\ncd", "ab@0,0 | cd@0,12"},
  };
  // A fresh 50-pixel layout for each case, so no lines carry over between cases.
  for (const SCase& c : cases) {
    SPainted p(c.text, 50, 100);
    EXPECT_EQ(p.canvas.Lines(), c.lines) << c.what;
  }
}

// At 30 pixels high the lines start at 0, 12 and 24; the one at 24 would end at 36, so "c" and "d"
// are not drawn.
TEST(HtmlLayout, TextBelowTheBottomIsNotDrawn) {
  SPainted p("a<BR>b<BR>c<BR>d", 100, 30);
  EXPECT_EQ(p.canvas.Lines(), "a@0,0 | b@0,12");
}

// The link text "abcd efgh" is 54 pixels wide; its rect ends where "efgh" ends on the second line
// (x 24) and reaches 54 pixels back to x -30, covering only that line's 12 to 24.
TEST(HtmlLayout, AWrappedLinkIsHotOnlyAtItsLastLineOverTheWholeText) {
  SPainted p("xx <A HREF=\"t\">abcd efgh</A>", 50, 100);
  ASSERT_EQ(p.layout.GetLinks().size(), 1u);
  EXPECT_EQ(p.layout.GetLinks()[0].rect, (SHtmlRect{24 - 54, 12, 24, 24}));
  ASSERT_NE(p.layout.FindLink(10, 15), nullptr);
  EXPECT_EQ(*p.layout.FindLink(10, 15), "\"t\"");
  // Inside the first line's span of the link, yet outside its rect.
  EXPECT_EQ(p.layout.FindLink(30, 5), nullptr);   // the first line of the link
  EXPECT_EQ(p.layout.FindLink(25, 15), nullptr);  // past the link's end
}

// A second Paint on the same layout replaces the links rather than adding to them, so there are
// still two.
TEST(HtmlLayout, EachOfTwoLinksOpensItsOwnTargetAndRepaintingKeepsOneRectEach) {
  SPainted p("<A HREF=\"one\">first</A> <A HREF=\"two\">second</A>");
  p.layout.Paint("<A HREF=\"one\">first</A> <A HREF=\"two\">second</A>", SHtmlFont{"Sans", -12}, 0,
                 200, 100);
  ASSERT_EQ(p.layout.GetLinks().size(), 2u);
  ASSERT_NE(p.layout.FindLink(40, 5), nullptr);
  EXPECT_EQ(*p.layout.FindLink(40, 5), "\"two\"");
  EXPECT_EQ(*p.layout.FindLink(5, 5), "\"one\"");
  // "first" ends at x 30 and "second" starts at 36, so x 33 falls on the blank, which belongs to
  // neither link.
  EXPECT_EQ(p.layout.FindLink(33, 5), nullptr);  // the blank between them
  // Both paints drew the same lines.
  ASSERT_EQ(p.canvas.texts.size(), 6u);
  // Three texts per paint: "first", the blank and "second".
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p.canvas.texts[i].text, p.canvas.texts[i + 3].text);
    EXPECT_EQ(p.canvas.texts[i].x, p.canvas.texts[i + 3].x);
  }
}

// A rule starts on the line below the text at y 12, spans the full width, and the next text starts
// below it at 12 plus its thickness.
TEST(HtmlLayout, RulesAreAsThickAsTheirSizeAndMoveTheTextDown) {
  struct SCase {
    const char* text;
    int thickness;  // 0: nothing filled
    int nextTop;
  };
  // A quoted size reads as 0, so nothing is filled and the next line starts at 12; a rule with no
  // size is 2 pixels thick.
  const SCase cases[] = {
      {"a<HR SIZE=4>b", 4, 16},
      {"a<HR SIZE=\"4\">b", 0, 12},
      {"a<HR>b", 2, 14},
  };
  for (const SCase& c : cases) {
    SPainted p(c.text, 100, 100);
    ASSERT_EQ(p.canvas.texts.size(), 2u) << c.text;
    EXPECT_EQ(p.canvas.texts[1].y, c.nextTop) << c.text;
    if (c.thickness == 0) {
      EXPECT_TRUE(p.canvas.rules.empty()) << c.text;
    } else {
      ASSERT_EQ(p.canvas.rules.size(), 1u) << c.text;
      EXPECT_EQ(p.canvas.rules[0].y, 12) << c.text;
      EXPECT_EQ(p.canvas.rules[0].width, 100) << c.text;
      EXPECT_EQ(p.canvas.rules[0].height, c.thickness) << c.text;
    }
  }
}

}  // namespace
