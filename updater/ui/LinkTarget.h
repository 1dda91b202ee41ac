// Opening the targets of links that an update description supplies
// (features, sections, notices) and of hyperlinks. Such a target is text
// from the server, so only what a user would expect a link to open is
// opened: an http, https or mailto address, or a file inside the
// application, updater or updater-temp folder. It goes to the desktop's
// opener as one argument; nothing is ever added to a command line.
// Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The target without a double quote at either end.
std::string StripLinkQuotes(std::string_view target);

// Whether a target (quotes already stripped) may be opened: a web or mail
// address, or an existing file or folder inside one of `folders` (after
// ".." and links are resolved).
bool IsOpenableLinkTarget(const std::string& target, const std::vector<std::string>& folders);

// The folders whose files a link may open: the application, updater and
// updater-temp folders.
std::vector<std::string> GetLinkFolders();

// Strips the quotes, checks the target against the link folders and hands
// it to the desktop's opener. False when it is refused or nothing could be
// started.
bool OpenLinkTarget(std::string_view target);
