// The program folder: the folder of the running executable, whatever the
// current folder is. Every data file is found from it by appending a fixed
// subfolder ("/Manuals & Videos/Menus" ...), so it has no trailing "/" (a
// program in "/" gives the empty text).
#pragma once

#include <string>

// Found once from the executable on first use, then kept for the whole run.
const std::string& GetAppDirectory();

// Replaces the folder for the rest of the run (tests point it at fixtures).
void SetAppDirectory(const std::string& folder);
