// Fills "%s" and "%d" placeholders without ever handing a text to printf, so
// a text from outside (a language file) can at worst read wrongly, never
// crash the program.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// One value for a placeholder: a text or a whole number.
class CFormatArg {
 public:
  CFormatArg(const char* text) : m_text(text ? text : ""), m_isNumber(false) {}
  CFormatArg(std::string_view text) : m_text(text), m_isNumber(false) {}
  CFormatArg(const std::string& text) : m_text(text), m_isNumber(false) {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  CFormatArg(T number) : m_number(static_cast<int64_t>(number)), m_isNumber(true) {}

  // The value as "%s" and as "%d" show it.
  std::string AsText() const;
  std::string AsNumber() const;

 private:
  std::string m_text;
  int64_t m_number = 0;
  bool m_isNumber;
};

// The conversions of a format in order ("sd" for "%s ... %d"); "%%" counts
// as none. Empty when the text holds any other conversion, or a lone "%" at
// its end: such a text is not fit to be filled.
std::optional<std::string> GetPlaceholders(std::string_view format);

// "%s" and "%d" take the arguments in order ("%%" gives "%"); a placeholder
// without argument stays empty, extra arguments are ignored, and anything
// else after "%" is copied as written.
std::string FormatText(std::string_view format, std::initializer_list<CFormatArg> args);
