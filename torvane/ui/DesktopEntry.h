// The program's registration with the desktop: a user desktop entry that
// opens and prints ".tvn" documents, the document type, and the program as
// the type's default application unless the user chose another one. Renewed
// at every start; files that already hold what we would write are left
// alone.
#pragma once

#include <string>

#include "platform/DesktopEntryText.h"

// The program file and the user's data and config folders (XDG) decide
// where everything goes. False when a file could not be written.
bool RegisterDesktopEntry(const std::string& programPath);

// A program path as the Exec key of a desktop entry quotes it.
using platform::QuoteExecArgument;

constexpr const char* kTorvaneMimeType = "application/x-torvane";
constexpr const char* kTorvaneDesktopFile = "torvane.desktop";
