// The HTML subset of Updater's HTML text control, read and laid out without
// any toolkit: a tokenizer for the tags, the entity table, and a layout that
// draws the runs with word wrapping over a text-measuring interface and
// collects the links' hot rectangles. The control gives it a measurer and a
// canvas over its font and painter; the tests give it a fixed-width one.
//
// Tags (names in any case): B I U STRIKE SUB SUP as counters, BIG and SMALL,
// FONT with COLOR, FACE, SIZE (BGCOLOR read and ignored), CODE, A HREF, HR
// with SIZE, BR. Any other tag is drawn as written. The 13 entities are
// matched case-sensitively; "&nbsp;" is a space that does not break a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/HtmlColor.h"

// A font as the layout sees it. `height` follows the Windows convention: a
// negative value is the character height, so moving it away from 0 makes
// the font larger.
struct SHtmlFont {
  std::string face;
  int height = -12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;

  bool operator==(const SHtmlFont&) const = default;
};

struct SHtmlTextSize {
  int width = 0;
  int height = 0;
};

class IHtmlMeasurer {
 public:
  virtual ~IHtmlMeasurer() = default;
  // The extent of a text (UTF-8) on one line.
  virtual SHtmlTextSize Measure(const SHtmlFont& font, std::string_view text) = 0;
  virtual int GetAscent(const SHtmlFont& font) = 0;
  virtual int GetDescent(const SHtmlFont& font) = 0;
};

class IHtmlCanvas {
 public:
  virtual ~IHtmlCanvas() = default;
  // A line of text with its top left corner at (x, y), background untouched.
  virtual void DrawText(const SHtmlFont& font, ColorRef color, int x, int y,
                        std::string_view text) = 0;
  virtual void FillRect(ColorRef color, int x, int y, int width, int height) = 0;
};

struct SHtmlRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const SHtmlRect&) const = default;
};

struct SHtmlLink {
  SHtmlRect rect;
  std::string target;  // as written in the tag, quotes included
};

// One piece of the text: a tag the subset knows, or a run of text. Runs
// carry entities as marker pairs (byte 1, then the entity's index + 2) so
// that no entity is taken for markup.
struct SHtmlToken {
  enum class EKind {
    Text,
    BoldOn,
    BoldOff,
    ItalicOn,
    ItalicOff,
    UnderlineOn,
    UnderlineOff,
    StrikeOn,
    StrikeOff,
    SubOn,
    SubOff,
    SupOn,
    SupOff,
    Bigger,
    Smaller,
    Font,
    FontEnd,
    Code,
    CodeEnd,
    Link,
    LinkEnd,
    Rule,
    Break,
  };
  EKind kind = EKind::Text;
  std::string text;  // the run; the link target; the FONT face
  bool hasColor = false;
  ColorRef color = 0;
  bool hasFace = false;
  bool hasSize = false;
  int size = 0;  // FONT SIZE
  bool hasRuleSize = false;
  int ruleSize = 0;  // HR SIZE
};

// The entity table: name with "&" and ";", and the character (UTF-8) it
// stands for.
struct SHtmlEntity {
  std::string_view name;
  std::string_view character;
};
const std::vector<SHtmlEntity>& GetHtmlEntities();

// Replaces every entity by its marker pair.
std::string MarkHtmlEntities(std::string_view text);
// Turns marker pairs back into their characters (an unknown marker is a
// space); the other bytes stay.
std::string UnmarkHtmlEntities(std::string_view text);

// Splits marked text into tokens, in order.
std::vector<SHtmlToken> TokenizeHtml(std::string_view markedText);

// Draws a text as the control does and keeps the hot rectangles it built.
class CHtmlLayout {
 public:
  static constexpr int kFaceLength = 31;
  static constexpr const char* kCodeFace = "Courier New";
  static constexpr const char* kLineSample = "abcdefgABCDEFG";

  // `canvas` may be null: the layout then only measures (the hot rectangles).
  CHtmlLayout(IHtmlMeasurer& measurer, IHtmlCanvas* canvas)
      : m_measurer(measurer), m_canvas(canvas) {}

  // Lays out `text` (window text, entities unreplaced) in a client area of
  // width x height pixels, starting with `baseFont` and `textColor`.
  void Paint(std::string_view text, const SHtmlFont& baseFont, ColorRef textColor, int width,
             int height);

  const std::vector<SHtmlLink>& GetLinks() const { return m_links; }
  // The target of the first hot rectangle that holds the point, or null.
  const std::string* FindLink(int x, int y) const;

 private:
  void DrawRun(const std::string& run);
  int WrapRun(const SHtmlFont& font, const std::string& run, int startX);
  SHtmlFont CurrentFont() const;

  IHtmlMeasurer& m_measurer;
  IHtmlCanvas* m_canvas;

  std::vector<SHtmlLink> m_links;
  SHtmlRect m_rect;
  int m_clientWidth = 0;
  int m_x = 0;
  int m_lineTop = 0;
  std::string m_face;
  int m_height = 0;
  SHtmlFont m_default;
  SHtmlFont m_lastFont;
  ColorRef m_textColor = 0;
  ColorRef m_color = 0;
  int m_bold = 0;
  int m_italic = 0;
  int m_underline = 0;
  int m_strike = 0;
  int m_sub = 0;
  int m_sup = 0;
  int m_pendingRules = 0;
  int m_ruleThickness = 2;
  bool m_sizeChanged = false;
  bool m_inLink = false;
  std::string m_linkTarget;
};
