// The user's language as a Windows language identifier, taken from the
// locale variables (LC_ALL, then LC_MESSAGES, then LANG; the first one set
// counts), so that the language files can be chosen by the identifiers
// they are listed under.
#pragma once

#include <string_view>

namespace platform {

// 1033 (English, United States) for the "C" and "POSIX" locales and when no
// variable is set; 0 for a language that has no identifier here.
int GetSystemLanguageId();

// A locale name such as "de_CH.UTF-8@euro": its language and territory give
// the identifier; a territory not listed gives the language's main one.
int LanguageIdFromLocale(std::string_view locale);

}  // namespace platform
