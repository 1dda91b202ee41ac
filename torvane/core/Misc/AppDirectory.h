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

// A folder the program writes into (documents, airflow files): name in the
// program folder when it is there, or can be made, and may be written;
// otherwise name under the user's data folder's "Torvane" folder, made when
// missing. Empty when neither can be written.
std::string GetWritableDataFolder(const std::string& name);

// The folder exists (it is made when missing) and may be written.
bool MakeWritableFolder(const std::string& folder);
