/*
 * Turns window text into drawing calls in three passes: entities become two-byte markers, the
 * marked text is cut into tag and text tokens, and Paint walks the tokens, updating the style
 * counters, face, height, colour and link state held in members. Each text run goes through
 * DrawRun, which applies the SUB/SUP shift, has WrapRun wrap and draw it, records a link rectangle
 * and draws a pending rule. FindLink and GetLinks read the rectangles left by the last Paint.
 */
#include "ui/HtmlLayout.h"

#include <array>
#include <cstdlib>

#include "platform/AsciiText.h"

namespace {

// Each entity becomes this byte followed by its table index plus kFirstEntityCode; codes start at
// 2, so the code byte is never 0 or the marker itself.
constexpr char kMarker = '\x01';
constexpr int kFirstEntityCode = 2;

// Whether `text` begins with `prefix`, in any case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::AsciiEqualNoCase(text.substr(0, prefix.size()), prefix);
}

struct SSimpleTag {
  std::string_view tag;
  SHtmlToken::EKind kind;
};

using EKind = SHtmlToken::EKind;
// Tried in order at each '<' and matched literally, without regard to case, so no blank or
// attribute may appear inside these. '</SMALL>' maps to Bigger and '</BIG>' to Smaller, each
// undoing one step of its opening tag.
constexpr std::array kSimpleTags = {
    SSimpleTag{"<B>", EKind::BoldOn},        SSimpleTag{"</B>", EKind::BoldOff},
    SSimpleTag{"<I>", EKind::ItalicOn},      SSimpleTag{"</I>", EKind::ItalicOff},
    SSimpleTag{"<U>", EKind::UnderlineOn},   SSimpleTag{"</U>", EKind::UnderlineOff},
    SSimpleTag{"<STRIKE>", EKind::StrikeOn}, SSimpleTag{"</STRIKE>", EKind::StrikeOff},
    SSimpleTag{"<SUB>", EKind::SubOn},       SSimpleTag{"</SUB>", EKind::SubOff},
    SSimpleTag{"<SUP>", EKind::SupOn},       SSimpleTag{"</SUP>", EKind::SupOff},
    SSimpleTag{"<BIG>", EKind::Bigger},      SSimpleTag{"</SMALL>", EKind::Bigger},
    SSimpleTag{"<SMALL>", EKind::Smaller},   SSimpleTag{"</BIG>", EKind::Smaller},
    SSimpleTag{"</FONT>", EKind::FontEnd},   SSimpleTag{"<CODE>", EKind::Code},
    SSimpleTag{"</CODE>", EKind::CodeEnd},   SSimpleTag{"</A>", EKind::LinkEnd},
    SSimpleTag{"<BR>", EKind::Break},
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// name="value" pairs; a word without "=" is skipped, a value without its
// quotes ends the list.
void ReadFontAttributes(std::string_view attributes, SHtmlToken& token) {
  size_t pos = 0;
  const size_t n = attributes.size();
  while (pos < n) {
    while (pos < n && IsBlank(attributes[pos])) ++pos;
    if (pos >= n) break;
    const size_t nameStart = pos;
    while (pos < n && attributes[pos] != '=' && !IsBlank(attributes[pos])) ++pos;
    const std::string_view name = attributes.substr(nameStart, pos - nameStart);
    // A word with no '=' is dropped; the loop resumes at the blank that ended it.
    if (pos >= n || attributes[pos] != '=') continue;
    ++pos;
    // An unquoted value ends the reading: 'COLOR=red FACE="x"' sets neither attribute.
    if (pos >= n || attributes[pos] != '"') break;
    const size_t close = attributes.find('"', pos + 1);
    if (close == std::string_view::npos) break;
    const std::string value(attributes.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    if (platform::AsciiEqualNoCase(name, "COLOR")) {
      token.hasColor = true;
      token.color = CHtmlColor::Parse(value);
    } else if (platform::AsciiEqualNoCase(name, "FACE")) {
      token.hasFace = true;
      token.text = value.substr(0, CHtmlLayout::kFaceLength);
    } else if (platform::AsciiEqualNoCase(name, "SIZE")) {
      token.hasSize = true;
      // atoi reads a leading signed integer and gives 0 for text without one; Paint subtracts this
      // value from the height.
      token.size = std::atoi(value.c_str());
    }
    // BGCOLOR is read and has no effect, as is any other name.
  }
}

// SIZE=digits; a quoted value reads as 0.
void ReadRuleAttributes(std::string_view attributes, SHtmlToken& token) {
  const std::string upper = [&] {
    std::string text(attributes);
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
  }();
  // Found in an upper-cased copy, so any case matches; only digits right after '=' count, so
  // 'SIZE="3"' reads 0 and DrawRun then draws no rule.
  const size_t at = upper.find("SIZE=");
  if (at == std::string::npos) return;
  token.hasRuleSize = true;
  int value = 0;
  for (size_t pos = at + 5; pos < upper.size() && upper[pos] >= '0' && upper[pos] <= '9'; ++pos) {
    if (value < 100000) value = value * 10 + (upper[pos] - '0');
  }
  token.ruleSize = value;
}

// The text after a tag's name up to its ">" (the rest when there is none),
// and where the text goes on.
std::string_view TagRest(std::string_view text, size_t nameLength, size_t& next) {
  // Searched from the end of the name: '<HR SIZE=3>x' with nameLength 3 gives ' SIZE=3' and next
  // 11.
  const size_t close = text.find('>', nameLength);
  if (close == std::string_view::npos) {
    next = text.size();
    return text.substr(nameLength);
  }
  next = close + 1;
  return text.substr(nameLength, close - nameLength);
}

}  // namespace

// Built once on first call; an entity's position here is its marker code minus 2, so marking,
// unmarking and WrapRun all depend on this one order.
const std::vector<SHtmlEntity>& GetHtmlEntities() {
  // The characters the Windows-1252 codes of the entities stand for.
  static const std::vector<SHtmlEntity> entities = {
      {"&amp;", "&"},        {"&bull;", "\u2022"},   {"&copy;", "\u00A9"}, {"&euro;", "\u20AC"},
      {"&gt;", ">"},         {"&iquest;", "\u00BF"}, {"&lt;", "<"},        {"&nbsp;", " "},
      {"&para;", "\u00B6"},  {"&pound;", "\u00A3"},  {"&quot;", "\""},     {"&reg;", "\u00AE"},
      {"&trade;", "\u2122"},
  };
  return entities;
}

std::string MarkHtmlEntities(std::string_view text) {
  const std::vector<SHtmlEntity>& entities = GetHtmlEntities();
  std::string marked;
  marked.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    bool replaced = false;
    if (text[pos] == '&') {
      // Only '&' starts a match, compared case-sensitively and whole: '&AMP;', or '&amp' without
      // ';', stays plain text. '&gt;', at index 4, becomes bytes 1 and 6.
      for (size_t i = 0; i < entities.size(); ++i) {
        if (text.substr(pos).starts_with(entities[i].name)) {
          marked += kMarker;
          marked += static_cast<char>(i + kFirstEntityCode);
          pos += entities[i].name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) marked += text[pos++];
  }
  return marked;
}

std::string UnmarkHtmlEntities(std::string_view text) {
  const std::vector<SHtmlEntity>& entities = GetHtmlEntities();
  std::string plain;
  plain.reserve(text.size());
  for (size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != kMarker || pos + 1 >= text.size()) {
      plain += text[pos];
      continue;
    }
    const int index = static_cast<unsigned char>(text[++pos]) - kFirstEntityCode;
    if (index >= 0 && index < static_cast<int>(entities.size())) {
      plain += entities[index].character;
    } else {
      plain += ' ';
    }
  }
  return plain;
}

std::vector<SHtmlToken> TokenizeHtml(std::string_view text) {
  std::vector<SHtmlToken> tokens;
  size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    SHtmlToken token;
    size_t next = 0;
    bool isTag = false;
    if (rest[0] == '<') {
      // Simple tags are tried first; FONT, A HREF and HR match by prefix, and the rest up to '>'
      // is taken as their attributes or target.
      for (const SSimpleTag& simple : kSimpleTags) {
        if (StartsWithNoCase(rest, simple.tag)) {
          token.kind = simple.kind;
          next = simple.tag.size();
          isTag = true;
          break;
        }
      }
      if (!isTag && StartsWithNoCase(rest, "<FONT")) {
        token.kind = EKind::Font;
        ReadFontAttributes(TagRest(rest, 5, next), token);
        isTag = true;
      } else if (!isTag && StartsWithNoCase(rest, "<A HREF=")) {
        token.kind = EKind::Link;
        token.text = std::string(TagRest(rest, 8, next));
        isTag = true;
      } else if (!isTag && StartsWithNoCase(rest, "<HR")) {
        token.kind = EKind::Rule;
        ReadRuleAttributes(TagRest(rest, 3, next), token);
        isTag = true;
      }
    }
    if (!isTag) {
      // A "<" that starts no known tag is drawn by itself.
      const size_t end = rest[0] == '<' ? 1 : rest.find('<');
      next = end == std::string_view::npos ? rest.size() : end;
      token.kind = EKind::Text;
      token.text = std::string(rest.substr(0, next));
    }
    tokens.push_back(std::move(token));
    pos += next;
  }
  return tokens;
}

// Counters become flags: any count above 0 turns a style on, so '<B><B>' needs two '</B>' to end
// bold.
SHtmlFont CHtmlLayout::CurrentFont() const {
  SHtmlFont font;
  font.face = m_face;
  font.height = m_height;
  font.bold = m_bold > 0;
  font.italic = m_italic > 0;
  font.underline = m_underline > 0;
  font.strikeOut = m_strike > 0;
  return font;
}

void CHtmlLayout::Paint(std::string_view text, const SHtmlFont& baseFont, ColorRef textColor,
                        int width, int height) {
  // All state is reset, so each call lays out from the client area's top left and drops the
  // previous call's links.
  m_links.clear();
  m_rect = SHtmlRect{0, 0, width, height};
  m_clientWidth = width;
  m_x = 0;
  m_lineTop = m_rect.top;
  m_default = SHtmlFont{baseFont.face, baseFont.height};
  m_face = m_default.face;
  m_height = m_default.height;
  m_lastFont = m_default;
  m_textColor = textColor;
  m_color = textColor;
  m_bold = m_italic = m_underline = m_strike = m_sub = m_sup = 0;
  m_pendingRules = 0;
  m_ruleThickness = 2;
  m_sizeChanged = false;
  m_inLink = false;
  m_linkTarget.clear();

  // Closing tags never take a counter below 0, so a stray '</B>' has no effect.
  const auto decrement = [](int& counter) {
    if (counter > 0) --counter;
  };
  // Entities are marked before tokenizing, so '&lt;B&gt;' stays text and is never read as a tag.
  for (const SHtmlToken& token : TokenizeHtml(MarkHtmlEntities(text))) {
    switch (token.kind) {
      case EKind::BoldOn:
        ++m_bold;
        break;
      case EKind::BoldOff:
        decrement(m_bold);
        break;
      case EKind::ItalicOn:
        ++m_italic;
        break;
      case EKind::ItalicOff:
        decrement(m_italic);
        break;
      case EKind::UnderlineOn:
        ++m_underline;
        break;
      case EKind::UnderlineOff:
        decrement(m_underline);
        break;
      case EKind::StrikeOn:
        ++m_strike;
        break;
      case EKind::StrikeOff:
        decrement(m_strike);
        break;
      case EKind::SubOn:
        ++m_sub;
        break;
      case EKind::SubOff:
        decrement(m_sub);
        break;
      case EKind::SupOn:
        ++m_sup;
        break;
      case EKind::SupOff:
        decrement(m_sup);
        break;
      case EKind::Bigger:
        // One step away from 0 whatever the sign: -12 becomes -13; Smaller steps toward 0 and
        // stops there.
        m_height += m_height < 0 ? -1 : 1;
        break;
      case EKind::Smaller:
        if (m_height < 0)
          ++m_height;
        else if (m_height > 0)
          --m_height;
        break;
      case EKind::Font:
        if (token.hasColor) m_color = token.color;
        if (token.hasFace) m_face = token.text;
        if (token.hasSize) {
          // Subtracted, so with a negative height a positive SIZE enlarges: -12 with SIZE="2"
          // gives -14.
          m_height -= token.size;
          m_sizeChanged = true;
        }
        break;
      case EKind::FontEnd:
        // Back to Paint's defaults, not to what an enclosing FONT set; a BIG or SMALL inside the
        // run is undone as well.
        m_color = m_textColor;
        m_face = m_default.face;
        m_height = m_default.height;
        // The larger text of the FONT run reaches below the line.
        if (m_sizeChanged) m_lineTop += m_measurer.GetDescent(m_lastFont);
        m_sizeChanged = false;
        break;
      case EKind::Code:
        m_face = kCodeFace;
        break;
      case EKind::CodeEnd:
        m_face = m_default.face;
        m_height = m_default.height;
        break;
      case EKind::Link:
        m_linkTarget = token.text;
        m_inLink = true;
        break;
      case EKind::LinkEnd:
        m_inLink = false;
        break;
      case EKind::Rule:
        if (token.hasRuleSize) m_ruleThickness = token.ruleSize;
        // The rule is drawn by DrawRun after the break's run, so it lies below the current line.
        ++m_pendingRules;
        DrawRun("\r\n");
        break;
      case EKind::Break:
        DrawRun("\r\n");
        break;
      case EKind::Text:
        DrawRun(token.text);
        break;
    }
  }
}

void CHtmlLayout::DrawRun(const std::string& run) {
  const SHtmlFont font = CurrentFont();
  m_lastFont = font;
  // SUB moves the run down by half the ascent and SUP up by half, so with both on they cancel;
  // ascent 11 gives a shift of 5. The shift covers the whole run and its link rectangle, then is
  // undone.
  int shift = 0;
  if (m_sub > 0) shift += m_measurer.GetAscent(font) / 2;
  if (m_sup > 0) shift -= m_measurer.GetAscent(font) / 2;
  m_rect.top += shift;
  m_lineTop += shift;
  m_x = WrapRun(font, run, m_x);
  if (m_inLink) {
    // The rectangle sits on the run's last line and ends at the run's end x, reaching left by the
    // width of the whole run with line breaks removed: end 80, width 30 gives left 50.
    std::string oneLine;
    for (char c : UnmarkHtmlEntities(run)) {
      if (c != '\r' && c != '\n') oneLine += c;
    }
    const SHtmlTextSize size = m_measurer.Measure(font, oneLine);
    const int right = m_rect.left + m_x;
    m_links.push_back(SHtmlLink{
        SHtmlRect{right - size.width, m_lineTop, right, m_lineTop + size.height}, m_linkTarget});
  }
  m_rect.top -= shift;
  m_lineTop -= shift;
  // One pending rule is drawn per call, across the full client width at the current top in the
  // current colour. Bottom moves with top, so the rule does not shrink the room left for text, and
  // the next text starts at x 0.
  if (m_pendingRules > 0) {
    --m_pendingRules;
    if (m_canvas && m_ruleThickness > 0) {
      m_canvas->FillRect(m_color, 0, m_rect.top, m_clientWidth, m_ruleThickness);
    }
    m_rect.top += m_ruleThickness;
    m_rect.bottom += m_ruleThickness;
    m_lineTop += m_ruleThickness;
    m_x = 0;
  }
}

int CHtmlLayout::WrapRun(const SHtmlFont& font, const std::string& run, int startX) {
  // Once the top has reached the last pixel row, the run is neither measured nor drawn and x stays
  // as it was.
  if (m_rect.top >= m_rect.bottom - 1) return startX;
  const int lineHeight = m_measurer.Measure(font, kLineSample).height;
  const std::vector<SHtmlEntity>& entities = GetHtmlEntities();

  int lineTop = m_lineTop;
  int lineStart = startX;
  std::string line;
  const auto writeLine = [&] {
    // A line is drawn only when it fits whole above the bottom; a partly visible line is laid out
    // but not drawn.
    if (!line.empty() && lineTop <= m_rect.bottom - lineHeight && m_canvas) {
      m_canvas->DrawText(font, m_color, m_rect.left + lineStart, lineTop, line);
    }
  };
  // Spaces open a line only where the line really begins, not where a run
  // goes on after the text before it.
  const auto opensLine = [&] { return line.empty() && lineStart == 0; };
  const auto dropLeadingSpaces = [](std::string& word) {
    size_t first = 0;
    while (first < word.size() && word[first] == ' ') ++first;
    word.erase(0, first);
  };

  bool stopped = false;
  size_t pos = 0;
  while (pos < run.size() && !stopped) {
    // One word: up to and including the next space, or up to a line feed.
    std::string word;
    bool lineFeed = false;
    // Leading spaces that came from "&nbsp;" are kept.
    size_t keptSpaces = 0;
    while (pos < run.size()) {
      const char c = run[pos];
      if (c == '\r') {
        ++pos;
        continue;
      }
      if (c == '\n') {
        ++pos;
        lineFeed = true;
        break;
      }
      if (c == kMarker && pos + 1 < run.size()) {
        const int index = static_cast<unsigned char>(run[pos + 1]) - kFirstEntityCode;
        const bool known = index >= 0 && index < static_cast<int>(entities.size());
        // Counts only '&nbsp;' at the word's start, while the word holds nothing else. No entity
        // ends a word, so 'a&nbsp;b ' is a single word and never split.
        if (word.size() == keptSpaces && known && entities[index].name == "&nbsp;") ++keptSpaces;
        word += known ? std::string(entities[index].character) : std::string(" ");
        pos += 2;
        continue;
      }
      word += c;
      ++pos;
      if (c == ' ') break;
    }

    if (opensLine() && keptSpaces == 0) dropLeadingSpaces(word);
    if (!word.empty()) {
      const int width = m_measurer.Measure(font, line + word).width;
      // An empty line takes any word, so a word wider than the area is never split; otherwise it
      // must fit with 2 pixels to spare: right 100 and lineStart 20 allow widths up to 77.
      if (line.empty() || width < m_rect.right - lineStart - 2) {
        line += word;
      } else {
        writeLine();
        lineTop += lineHeight;
        lineStart = 0;
        line.clear();
        // Once the next line would begin at or below the bottom, the rest of the run is dropped.
        if (lineTop >= m_rect.bottom) {
          stopped = true;
          break;
        }
        if (keptSpaces == 0) dropLeadingSpaces(word);
        line = word;
      }
    }
    if (lineFeed) {
      writeLine();
      lineTop += lineHeight;
      lineStart = 0;
      line.clear();
      if (lineTop >= m_rect.bottom) stopped = true;
    }
  }
  // Where the next run goes on: the end of the unfinished last line, or lineStart (0 after a line
  // feed or a stop) when nothing is left on it.
  int endX = lineStart;
  if (!stopped && !line.empty()) {
    writeLine();
    endX = lineStart + m_measurer.Measure(font, line).width;
  }
  m_lineTop = lineTop;
  // Pinned to the bottom once another line cannot fit, so later runs return at the first check.
  m_rect.top = lineTop > m_rect.bottom - lineHeight ? m_rect.bottom : lineTop;
  return endX;
}

const std::string* CHtmlLayout::FindLink(int x, int y) const {
  for (const SHtmlLink& link : m_links) {
    // Right and bottom edges lie outside every rectangle.
    if (link.rect.Contains(x, y)) return &link.target;
  }
  return nullptr;
}
