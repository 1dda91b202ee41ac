#include "platform/DesktopEntryText.h"

namespace platform {

std::string QuoteExecArgument(const std::string& argument) {
  // Reserved characters need quotes; inside them ", `, $ and \ are escaped.
  // The Exec value is itself a string value, where \ is escaped once more.
  const bool bQuote =
      argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") != std::string::npos;
  std::string out;
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (bQuote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (bQuote) out = "\"" + out + "\"";
  std::string escaped;
  for (char c : out) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string FormatExecValue(const std::vector<std::string>& arguments) {
  std::string value;
  for (const std::string& argument : arguments) {
    if (!value.empty()) value += ' ';
    value += QuoteExecArgument(argument);
  }
  return value;
}

std::string EscapeDesktopValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace platform
