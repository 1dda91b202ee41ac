// The text rules of freedesktop desktop entries: how a program and its
// arguments are written into an Exec key, and how other string values are
// escaped.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One argument of an Exec key: quoted when it holds a reserved or a control
// character (then ", `, $ and \ are escaped inside the quotes), "%" doubled,
// and the whole escaped once more as a string value.
std::string QuoteExecArgument(const std::string& argument);
// The Exec value of a program and its arguments.
std::string FormatExecValue(const std::vector<std::string>& arguments);
// A string value: \ as \\, and line ends, tabs and carriage returns as
// \n, \t and \r.
std::string EscapeDesktopValue(const std::string& text);
// False when the text holds a control character that a string value can
// neither hold nor escape (any but line end, tab and carriage return): an
// entry with such a value is not to be written.
bool IsDesktopValueWritable(const std::string& text);

}  // namespace platform
