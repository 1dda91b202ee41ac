// A colour of the HTML text control, read from the text of a FONT COLOR
// attribute: "r,g,b" (decimal, each modulo 256, a missing part 0), "#RRGGBB"
// (exactly six hex digits) or one of the 140 colour names, in any case, with
// the values CSS gives them. Anything else is black. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <string_view>

// A colour value with red in the low byte, then green, then blue.
using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(int red, int green, int blue) {
  return static_cast<ColorRef>(red & 0xFF) | (static_cast<ColorRef>(green & 0xFF) << 8) |
         (static_cast<ColorRef>(blue & 0xFF) << 16);
}
constexpr int GetRedValue(ColorRef color) {
  return static_cast<int>(color & 0xFF);
}
constexpr int GetGreenValue(ColorRef color) {
  return static_cast<int>((color >> 8) & 0xFF);
}
constexpr int GetBlueValue(ColorRef color) {
  return static_cast<int>((color >> 16) & 0xFF);
}

class CHtmlColor {
 public:
  CHtmlColor() = default;
  explicit CHtmlColor(std::string_view text) : m_color(Parse(text)) {}

  ColorRef GetColor() const { return m_color; }
  operator ColorRef() const { return m_color; }

  static ColorRef Parse(std::string_view text);

 private:
  ColorRef m_color = 0;
};
