/*
 * Fills a format's "%s" and "%d" from a list of CFormatArg values by walking the format byte by
 * byte, taking the next argument at each placeholder. GetPlaceholders walks a format the same way
 * and lists its conversions in order, so a format can be checked before it is filled.
 */
#include "foundation/TextFormat.h"

#include <vector>

std::string CFormatArg::AsText() const {
  return m_isNumber ? std::to_string(m_number) : m_text;
}

std::string CFormatArg::AsNumber() const {
  if (m_isNumber) return std::to_string(m_number);
  return m_text;
}

std::optional<std::string> GetPlaceholders(std::string_view format) {
  std::string kinds;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 >= format.size()) return std::nullopt;
    const char c = format[++i];
    if (c == '%') continue;
    if (c != 's' && c != 'd') return std::nullopt;
    kinds.push_back(c);
  }
  return kinds;
}

std::string FormatText(std::string_view format, std::initializer_list<CFormatArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A "%" as the last byte is copied as it stands, so "50%" gives "50%".
    if (c != '%' || i + 1 >= format.size()) {
      out.push_back(c);
      continue;
    }
    const char kind = format[i + 1];
    if (kind == '%') {
      out.push_back('%');
      ++i;
    } else if (kind == 's' || kind == 'd') {
      if (next != args.end()) {
        out += kind == 's' ? next->AsText() : next->AsNumber();
        ++next;
      }
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}
