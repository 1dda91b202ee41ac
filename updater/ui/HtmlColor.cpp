/*
 * Parses a colour text in one of three forms, picked by content in a fixed order: any comma means
 * decimal components, else any '#' means the hex form, else a case-insensitive search of a
 * constant name table. A text that fits none of these yields 0. The table holds 0xRRGGBB values,
 * and all three paths end in MakeColorRef, which puts red in the low byte.
 */
#include "ui/HtmlColor.h"

#include <array>

#include "platform/AsciiText.h"

namespace {

// One table entry: the name as matched and its colour in 0xRRGGBB order, the reverse of ColorRef's
// byte order.
struct SNamedColor {
  std::string_view name;
  uint32_t rgb;  // 0xRRGGBB
};

constexpr std::array kNamedColors = {
    SNamedColor{"AliceBlue", 0xF0F8FF},
    SNamedColor{"AntiqueWhite", 0xFAEBD7},
    SNamedColor{"Aqua", 0x00FFFF},
    SNamedColor{"Aquamarine", 0x7FFFD4},
    SNamedColor{"Azure", 0xF0FFFF},
    SNamedColor{"Beige", 0xF5F5DC},
    SNamedColor{"Bisque", 0xFFE4C4},
    SNamedColor{"Black", 0x000000},
    SNamedColor{"BlanchedAlmond", 0xFFEBCD},
    SNamedColor{"Blue", 0x0000FF},
    SNamedColor{"BlueViolet", 0x8A2BE2},
    SNamedColor{"Brown", 0xA52A2A},
    SNamedColor{"Burlywood", 0xDEB887},
    SNamedColor{"CadetBlue", 0x5F9EA0},
    SNamedColor{"Chartreuse", 0x7FFF00},
    SNamedColor{"Chocolate", 0xD2691E},
    SNamedColor{"Coral", 0xFF7F50},
    SNamedColor{"CornflowerBlue", 0x6495ED},
    SNamedColor{"Cornsilk", 0xFFF8DC},
    SNamedColor{"Crimson", 0xDC143C},
    SNamedColor{"Cyan", 0x00FFFF},
    SNamedColor{"DarkBlue", 0x00008B},
    SNamedColor{"DarkCyan", 0x008B8B},
    SNamedColor{"DarkGoldenRod", 0xB8860B},
    SNamedColor{"DarkGray", 0xA9A9A9},
    SNamedColor{"DarkGreen", 0x006400},
    SNamedColor{"DarkKhaki", 0xBDB76B},
    SNamedColor{"DarkMagenta", 0x8B008B},
    SNamedColor{"DarkOliveGreen", 0x556B2F},
    SNamedColor{"DarkOrange", 0xFF8C00},
    SNamedColor{"DarkOrchid", 0x9932CC},
    SNamedColor{"DarkRed", 0x8B0000},
    SNamedColor{"DarkSalmon", 0xE9967A},
    SNamedColor{"DarkSeaGreen", 0x8FBC8F},
    SNamedColor{"DarkSlateBlue", 0x483D8B},
    SNamedColor{"DarkSlateGray", 0x2F4F4F},
    SNamedColor{"DarkTurquoise", 0x00CED1},
    SNamedColor{"DarkViolet", 0x9400D3},
    SNamedColor{"DeepPink", 0xFF1493},
    SNamedColor{"DeepSkyBlue", 0x00BFFF},
    SNamedColor{"DimGray", 0x696969},
    SNamedColor{"DodgerBlue", 0x1E90FF},
    SNamedColor{"FireBrick", 0xB22222},
    SNamedColor{"FloralWhite", 0xFFFAF0},
    SNamedColor{"ForestGreen", 0x228B22},
    SNamedColor{"Fuchsia", 0xFF00FF},
    SNamedColor{"Gainsboro", 0xDCDCDC},
    SNamedColor{"GhostWhite", 0xF8F8FF},
    SNamedColor{"Gold", 0xFFD700},
    SNamedColor{"GoldenRod", 0xDAA520},
    SNamedColor{"Gray", 0x808080},
    SNamedColor{"Green", 0x008000},
    SNamedColor{"GreenYellow", 0xADFF2F},
    SNamedColor{"HoneyDew", 0xF0FFF0},
    SNamedColor{"HotPink", 0xFF69B4},
    SNamedColor{"IndianRed", 0xCD5C5C},
    SNamedColor{"Indigo", 0x4B0082},
    SNamedColor{"Ivory", 0xFFFFF0},
    SNamedColor{"Khaki", 0xF0E68C},
    SNamedColor{"Lavender", 0xE6E6FA},
    SNamedColor{"LavenderBlush", 0xFFF0F5},
    SNamedColor{"Lawngreen", 0x7CFC00},
    SNamedColor{"LemonChiffon", 0xFFFACD},
    SNamedColor{"LightBlue", 0xADD8E6},
    SNamedColor{"LightCoral", 0xF08080},
    SNamedColor{"LightCyan", 0xE0FFFF},
    SNamedColor{"LightGoldenRodYellow", 0xFAFAD2},
    SNamedColor{"LightGreen", 0x90EE90},
    SNamedColor{"LightGrey", 0xD3D3D3},
    SNamedColor{"LightPink", 0xFFB6C1},
    SNamedColor{"LightSalmon", 0xFFA07A},
    SNamedColor{"LightSeaGreen", 0x20B2AA},
    SNamedColor{"LightSkyBlue", 0x87CEFA},
    SNamedColor{"LightSlateGray", 0x778899},
    SNamedColor{"LightSteelBlue", 0xB0C4DE},
    SNamedColor{"LightYellow", 0xFFFFE0},
    SNamedColor{"Lime", 0x00FF00},
    SNamedColor{"LimeGreen", 0x32CD32},
    SNamedColor{"Linen", 0xFAF0E6},
    SNamedColor{"Magenta", 0xFF00FF},
    SNamedColor{"Maroon", 0x800000},
    SNamedColor{"MediumAquamarine", 0x66CDAA},
    SNamedColor{"MediumBlue", 0x0000CD},
    SNamedColor{"MediumOrchid", 0xBA55D3},
    SNamedColor{"MediumPurple", 0x9370DB},
    SNamedColor{"MediumSeaGreen", 0x3CB371},
    SNamedColor{"MediumSlateBlue", 0x7B68EE},
    SNamedColor{"MediumSpringGreen", 0x00FA9A},
    SNamedColor{"MediumTurquoise", 0x48D1CC},
    SNamedColor{"MediumVioletRed", 0xC71585},
    SNamedColor{"MidnightBlue", 0x191970},
    SNamedColor{"MintCream", 0xF5FFFA},
    SNamedColor{"MistyRose", 0xFFE4E1},
    SNamedColor{"Moccasin", 0xFFE4B5},
    SNamedColor{"NavajoWhite", 0xFFDEAD},
    SNamedColor{"Navy", 0x000080},
    SNamedColor{"OldLace", 0xFDF5E6},
    SNamedColor{"Olive", 0x808000},
    SNamedColor{"OliveDrab", 0x6B8E23},
    SNamedColor{"Orange", 0xFFA500},
    SNamedColor{"OrangeRed", 0xFF4500},
    SNamedColor{"Orchid", 0xDA70D6},
    SNamedColor{"PaleGoldenRod", 0xEEE8AA},
    SNamedColor{"PaleGreen", 0x98FB98},
    SNamedColor{"PaleTurquoise", 0xAFEEEE},
    SNamedColor{"PaleVioletRed", 0xDB7093},
    SNamedColor{"PapayaWhip", 0xFFEFD5},
    SNamedColor{"PeachPuff", 0xFFDAB9},
    SNamedColor{"Peru", 0xCD853F},
    SNamedColor{"Pink", 0xFFC0CB},
    SNamedColor{"Plum", 0xDDA0DD},
    SNamedColor{"PowderBlue", 0xB0E0E6},
    SNamedColor{"Purple", 0x800080},
    SNamedColor{"Red", 0xFF0000},
    SNamedColor{"RosyBrown", 0xBC8F8F},
    SNamedColor{"RoyalBlue", 0x4169E1},
    SNamedColor{"SaddleBrown", 0x8B4513},
    SNamedColor{"Salmon", 0xFA8072},
    SNamedColor{"SandyBrown", 0xF4A460},
    SNamedColor{"SeaGreen", 0x2E8B57},
    SNamedColor{"SeaShell", 0xFFF5EE},
    SNamedColor{"Sienna", 0xA0522D},
    SNamedColor{"Silver", 0xC0C0C0},
    SNamedColor{"SkyBlue", 0x87CEEB},
    SNamedColor{"SlateBlue", 0x6A5ACD},
    SNamedColor{"SlateGray", 0x708090},
    SNamedColor{"Snow", 0xFFFAFA},
    SNamedColor{"SpringGreen", 0x00FF7F},
    SNamedColor{"SteelBlue", 0x4682B4},
    SNamedColor{"Tan", 0xD2B48C},
    SNamedColor{"Teal", 0x008080},
    SNamedColor{"Thistle", 0xD8BFD8},
    SNamedColor{"Tomato", 0xFF6347},
    SNamedColor{"Turquoise", 0x40E0D0},
    SNamedColor{"Violet", 0xEE82EE},
    SNamedColor{"Wheat", 0xF5DEB3},
    SNamedColor{"White", 0xFFFFFF},
    SNamedColor{"WhiteSmoke", 0xF5F5F5},
    SNamedColor{"Yellow", 0xFFFF00},
    SNamedColor{"YellowGreen", 0x9ACD32},
};
// Keeps the table at the 140 names CHtmlColor documents; adding or removing an entry fails the
// build.
static_assert(kNamedColors.size() == 140);

// A decimal number read as far as it has digits, modulo 256 (blanks before
// it skipped); `pos` moves past what was read.
int ReadComponent(std::string_view text, size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  // Reduced at each digit, so the value stays below 256 and no digit string can overflow: '300'
  // goes 3, 30, then 300 % 256 = 44. No digits gives 0 with pos left at the first non-blank.
  int value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = (value * 10 + (text[pos] - '0')) % 256;
    ++pos;
  }
  return value;
}

// Value of one hex digit in either case, or -1 for any other character, which Parse treats as
// failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ColorRef CHtmlColor::Parse(std::string_view text) {
  // The comma test comes first, so '#1,2,3' is read as components: '#' gives no digits, so the
  // result is 0, 2, 3.
  if (text.find(',') != std::string_view::npos) {
    int parts[3] = {0, 0, 0};
    size_t pos = 0;
    // Each part is read at the current position, then anything up to the next comma is skipped, so
    // '1x,2' reads 1 and 2; with fewer than two commas the loop ends early and the remaining parts
    // stay 0: '10,20' gives 10, 20, 0.
    for (int i = 0; i < 3; ++i) {
      parts[i] = ReadComponent(text, pos);
      const size_t comma = text.find(',', pos);
      if (comma == std::string_view::npos) break;
      pos = comma + 1;
    }
    return MakeColorRef(parts[0], parts[1], parts[2]);
  }
  if (text.find('#') != std::string_view::npos) {
    // A '#' anywhere selects this form, and only '#' followed by exactly six characters is
    // accepted; '#FFF' or ' #FFFFFF' give 0.
    if (text.size() != 7 || text[0] != '#') return 0;
    int digits[6];
    for (int i = 0; i < 6; ++i) {
      digits[i] = HexDigit(text[i + 1]);
      if (digits[i] < 0) return 0;
    }
    // Each pair of digits forms one byte: '#FF8000' gives red 255, green 128, blue 0, which is
    // ColorRef 0x0080FF.
    return MakeColorRef(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3],
                        digits[4] * 16 + digits[5]);
  }
  // Names are compared whole and without regard to case, so 'navy' and 'NAVY' both match.
  for (const SNamedColor& named : kNamedColors) {
    if (platform::AsciiEqualNoCase(named.name, text)) {
      // The shifts pick the table's bytes, and MakeColorRef masks each to 8 bits in ColorRef
      // order: 0x123456 gives red 0x12, green 0x34, blue 0x56, stored as 0x563412.
      return MakeColorRef(static_cast<int>(named.rgb >> 16), static_cast<int>(named.rgb >> 8),
                          static_cast<int>(named.rgb));
    }
  }
  // An unknown name gives 0, the same value as black, so a failed parse cannot be told apart from
  // an explicit black.
  return 0;
}
