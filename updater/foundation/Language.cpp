/*
 * Holds the loaded language file as an XML document behind one mutex and answers text lookups from
 * it by IDS_ name, with the built-in table as fallback. Load reads the file in its language's code
 * page, checks the UPDATERLANGUAGE/INFO header and enters DATA. GetText then searches there for
 * each text and resets the cursor afterwards. ClearLocked runs at the start of every load, so a
 * missing or refused file leaves m_loaded false and every lookup falls back to the built-in
 * English text.
 */
#include "foundation/Language.h"

#include "foundation/Functions.h"
#include "foundation/MessageBox.h"
#include "foundation/Paths.h"
#include "platform/AsciiText.h"
#include "platform/FileRead.h"
#include "platform/TextEncoding.h"

namespace {

constexpr const char* kDefaultName = "English (default)";

}  // namespace

CLanguage& CLanguage::GetInstance() {
  static CLanguage instance;
  return instance;
}

CLanguage::CLanguage() {
  m_languages = {
      {"czech", {1029}},
      {"danish", {1030}},
      {"dutch", {1043, 2067}},
      {"finnish", {1035}},
      {"french", {1036, 2060, 3084, 4108}},
      {"german", {1031, 2055, 3079}},
      {"greek", {1032}},
      {"hungarian", {1038}},
      {"icelandic", {1039}},
      {"italian", {1040, 2064}},
      {"norwegian", {1044, 2068}},
      {"polish", {1045}},
      {"portuguese", {1046}},
      {"russian", {1049}},
      {"slovak", {1051}},
      {"spanish", {1034, 2058, 3082}},
      {"swedish", {1053}},
      {"turkish", {1055}},
  };
}

int CLanguage::GetCodePage(std::string_view languageFileName) {
  // The name is compared lower-cased, so "Polish" and "polish" both give the Central European
  // page. Any name not listed, including an empty one, gives the Western page.
  const std::string name = platform::AsciiLower(languageFileName);
  if (name == "czech" || name == "polish" || name == "hungarian" || name == "slovak")
    return platform::kCodePageCentralEurope;
  if (name == "russian") return platform::kCodePageCyrillic;
  if (name == "greek") return platform::kCodePageGreek;
  if (name == "turkish") return platform::kCodePageTurkish;
  return platform::kCodePageWestern;
}

std::string CLanguage::ReadTextFile(const std::filesystem::path& path, int codePage,
                                    const TextFilter& filter) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return {};  // missing or unreadable: no file
  return DecodeTextFile(bytes, codePage, filter);
}

std::string CLanguage::DecodeTextFile(const std::string& bytes, int codePage,
                                      const TextFilter& filter) {
  auto decode = [codePage](const std::string& raw) {
    // Valid UTF-8, which includes plain ASCII, is kept as it is. Any other bytes are read as text
    // of the given code page.
    return platform::IsValidUtf8(raw) ? raw : platform::DecodeCodePage(raw, codePage);
  };
  std::string text;
  size_t characters;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    text = platform::Utf16LeToUtf8(std::string_view(bytes).substr(2), &characters);
    if (filter) {
      std::string ansi = platform::EncodeCodePage(text, codePage);
      if (filter(ansi)) text = decode(ansi);
    }
  } else {
    // The bytes stop at the first zero. With no zero, find gives npos and the whole file is kept.
    std::string raw = bytes.substr(0, bytes.find('\0'));
    characters = raw.size();
    if (filter) filter(raw);
    text = decode(raw);
  }
  // A UTF-16 file without its mark, or a file that is not text, stops at an
  // early zero.
  if (static_cast<long long>(characters) < static_cast<long long>(bytes.size() / 2) - 20) return {};
  return text;
}

bool CLanguage::ReadHeader() {
  CXmlDocument& d = m_document;
  if (!d.FindNextElement("UPDATERLANGUAGE") || !d.EnterElement()) return false;
  if (!d.FindNextElement("INFO") || !d.EnterElement()) return false;
  if (!d.FindNextElement("LANGUAGE")) return false;
  m_name = d.GetNodeText();
  d.ResetSearch();
  if (!d.FindNextElement("VERSION")) return false;
  m_version = d.GetNodeText();
  // TRANSLATOR must come after VERSION.
  if (!d.FindNextElement("TRANSLATOR")) return false;
  m_translator = d.GetNodeText();
  d.LeaveElement();
  d.ResetSearch();
  return d.FindNextElement("DATA") && d.EnterElement();
}

bool CLanguage::Load(const std::filesystem::path& path, const std::string& displayName,
                     bool showErrors) {
  std::string refusal;
  {
    std::lock_guard lock(m_mutex);
    ClearLocked();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      m_name = kDefaultName;
      return false;
    }
    // The code page comes from the file's stem, so "lng/russian.xml" is read as Cyrillic text when
    // its bytes are not valid UTF-8.
    m_document.ParseText(ReadTextFile(path, GetCodePage(path.stem().string())));
    if (!ReadHeader()) {
      m_document.ParseText({});
      return false;
    }
    if (m_name.empty()) m_name = displayName;
    // Only a CompareVersions result of 2 is refused, and any other result loads the file.
    if (CFunctions::GetInstance().CompareVersions(m_version, kMinimumVersion) != 2) {
      m_loaded = true;
      return true;
    }
    m_document.ParseText({});
    if (showErrors) {
      m_name = "english";
      refusal = FormatText(
          "You are using a wrong version (%s) of the language file!\n"
          "You should use version %s! Updater will now use default language (English)",
          {m_version, kMinimumVersion});
    }
  }
  // Shown without the lock: the box may look up texts itself.
  if (!refusal.empty()) ShowErrorMessageBox(refusal);
  return false;
}

bool CLanguage::LoadForLanguageId(int languageId) {
  for (const auto& entry : m_languages) {
    for (int id : entry.ids) {
      if (id != languageId) continue;
      const std::filesystem::path path =
          CPaths::GetInstance().GetUpdaterFolder() + "lng/" + entry.fileName + ".xml";
      // Load's result is not checked, so true here means a file is listed for the identifier, even
      // when that file is missing or refused. Load takes m_mutex itself, so it is called without
      // holding it.
      Load(path, entry.fileName, true);
      return true;
    }
  }
  // No entry lists the identifier, so only the shown name and translator change here, and any
  // document loaded earlier stays in use.
  std::lock_guard lock(m_mutex);
  m_name = kDefaultName;
  m_translator = kBuiltInTranslator;
  return false;
}

void CLanguage::ClearLocked() {
  m_name.clear();
  m_translator.clear();
  m_version.clear();
  m_document.ParseText({});
  m_loaded = false;
}

void CLanguage::Reset() {
  std::lock_guard lock(m_mutex);
  ClearLocked();
}

std::string CLanguage::GetName() const {
  std::lock_guard lock(m_mutex);
  return m_name;
}

std::string CLanguage::GetTranslator() const {
  std::lock_guard lock(m_mutex);
  return m_translator;
}

std::string CLanguage::GetVersion() const {
  std::lock_guard lock(m_mutex);
  return m_version;
}

std::string CLanguage::GetText(int number) {
  const std::string name = GetTextName(number);
  // A number absent from the built-in table has no IDS_ name to search for, so a language file
  // cannot add texts of its own.
  if (name.empty()) return {};
  std::lock_guard lock(m_mutex);
  if (!m_loaded) return {};
  // Searching from the start and resetting afterwards keeps each lookup independent of the one
  // before, whatever order the texts are asked for in.
  m_document.ResetSearch();
  std::string text;
  if (m_document.FindNextElement(name)) text = m_document.GetNodeText();
  m_document.ResetSearch();
  // Each two-character backslash-n pair becomes one line break. The next search starts one place
  // past it, just after the inserted break, so "A\\nB\\nC" becomes three lines.
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
    text.replace(at, 2, "\n");
  return text;
}

std::string LoadLanguageString(int number) {
  std::string text = CLanguage::GetInstance().GetText(number);
  return text.empty() ? CLanguage::GetBuiltInText(number) : text;
}

std::string FormatLanguageString(int number, std::initializer_list<CFormatArg> args) {
  const std::string builtIn = CLanguage::GetBuiltInText(number);
  std::string text = CLanguage::GetInstance().GetText(number);
  // A file's text is used only when GetPlaceholders gives the same result for it as for the
  // built-in text. For example, with the built-in "File %s not found", a file text holding %d
  // instead is dropped in favour of the English one.
  if (text.empty() || GetPlaceholders(text) != GetPlaceholders(builtIn)) text = builtIn;
  return FormatText(text, args);
}
