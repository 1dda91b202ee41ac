// Whole numbers read from the leading characters of a text, as the menu and
// catalogue files are read: leading blanks, an optional sign, then digits;
// whatever follows is ignored. Text that does not begin with a number gives 0.
#pragma once

#include <string_view>

// Values beyond the range of int are clamped to it.
int WholeNumberOf(std::string_view text);
