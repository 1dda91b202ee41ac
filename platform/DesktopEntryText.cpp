#include "platform/DesktopEntryText.h"

namespace platform {

namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// A string value: the backslash and the three control characters that have
// an escape are escaped; nothing else is changed.
void AppendStringValue(std::string& out, const std::string& text) {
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
}

}  // namespace

bool IsDesktopValueWritable(const std::string& text) {
  for (char c : text) {
    if (IsControl(c) && c != '\n' && c != '\t' && c != '\r') return false;
  }
  return true;
}

std::string QuoteExecArgument(const std::string& argument) {
  // Reserved characters need quotes; inside them ", `, $ and \ are escaped.
  // The Exec value is itself a string value, where \ is escaped once more.
  bool bQuote =
      argument.empty() || argument.find_first_of(" \"'\\><~|&;$*?#()`=%") != std::string::npos;
  for (char c : argument) bQuote = bQuote || IsControl(c);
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
  AppendStringValue(escaped, out);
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
  AppendStringValue(out, text);
  return out;
}

}  // namespace platform
