/*
 * Maps a POSIX locale name to a numeric language identifier by normalizing it and looking it up in
 * a fixed table. The lookup tries language and territory first, then the language alone.
 * GetSystemLanguageId takes the first non-empty locale variable and passes it to
 * LanguageIdFromLocale.
 */
#include "platform/SystemLanguage.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

struct LocaleId {
  std::string_view locale;  // "ll_CC", or "ll" for the language's main identifier
  int id;
};

// Every language with territory rows also has a bare "ll" row, which is used when the territory is
// missing or not listed. From "ar" on there are only bare rows, so "ar_EG" resolves through the
// language fallback.
constexpr LocaleId kLocaleIds[] = {
    {"cs", 1029},    {"cs_CZ", 1029}, {"da", 1030},    {"da_DK", 1030}, {"nl", 1043},
    {"nl_NL", 1043}, {"nl_BE", 2067}, {"fi", 1035},    {"fi_FI", 1035}, {"fr", 1036},
    {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"de", 1031},
    {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"el", 1032},    {"el_GR", 1032},
    {"hu", 1038},    {"hu_HU", 1038}, {"is", 1039},    {"is_IS", 1039}, {"it", 1040},
    {"it_IT", 1040}, {"it_CH", 2064}, {"nb", 1044},    {"nb_NO", 1044}, {"no", 1044},
    {"no_NO", 1044}, {"nn", 2068},    {"nn_NO", 2068}, {"pl", 1045},    {"pl_PL", 1045},
    {"pt", 1046},    {"pt_BR", 1046}, {"pt_PT", 2070}, {"ru", 1049},    {"ru_RU", 1049},
    {"sk", 1051},    {"sk_SK", 1051}, {"es", 3082},    {"es_ES", 3082}, {"es_MX", 2058},
    {"sv", 1053},    {"sv_SE", 1053}, {"tr", 1055},    {"tr_TR", 1055}, {"en", 1033},
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"ja", 1041},
    {"ja_JP", 1041}, {"zh", 2052},    {"zh_CN", 2052}, {"zh_TW", 1028}, {"ko", 1042},
    {"ko_KR", 1042}, {"ar", 1025},    {"bg", 1026},    {"ca", 1027},    {"he", 1037},
    {"ro", 1048},    {"hr", 1050},    {"th", 1054},    {"id", 1057},    {"uk", 1058},
    {"sl", 1060},    {"et", 1061},    {"lv", 1062},    {"lt", 1063},    {"vi", 1066},
};

// Linear, case-sensitive exact match, so callers must normalize case first; 0 means the name is
// not listed.
int Find(std::string_view locale) {
  for (const auto& entry : kLocaleIds)
    if (entry.locale == locale) return entry.id;
  return 0;
}

}  // namespace

int LanguageIdFromLocale(std::string_view locale) {
  // "de_CH.UTF-8@euro" becomes "de_CH". A name that starts with "." becomes empty and so counts as
  // the default.
  const size_t cut = locale.find_first_of(".@");
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  // Compared before any case change, so "c" goes on to the table and gives 0.
  if (locale.empty() || locale == "C" || locale == "POSIX") return 1033;
  // Either "_" or "-" separates the parts, so "en-gb" normalizes to "en_GB" and gives 2057.
  const size_t sep = locale.find_first_of("_-");
  std::string language(locale.substr(0, sep));
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (sep != std::string_view::npos) {
    std::string territory(locale.substr(sep + 1));
    for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An unlisted territory such as "de_LU" finds nothing here and falls through to "de", giving
    // 1031.
    if (const int id = Find(language + "_" + territory)) return id;
  }
  return Find(language);
}

int GetSystemLanguageId() {
  // The first non-empty variable decides, even when it resolves to 0; later variables are not
  // tried.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return LanguageIdFromLocale(value);
  }
  return 1033;
}

}  // namespace platform
