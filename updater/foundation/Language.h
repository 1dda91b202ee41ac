// Updater's texts: a built-in English table by number, replaced text by text
// from a language file ("lng/<language>.xml" in the updater folder) when one
// is loaded. One object per process; lookups from different threads are
// serialised, since each one moves the loaded document's cursor.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TextFormat.h"
#include "foundation/XmlDocument.h"

class CLanguage {
 public:
  // Files of an older format are refused.
  static constexpr const char* kMinimumVersion = "0.8.1.2";
  // The translator shown for the built-in English texts.
  static constexpr const char* kBuiltInTranslator = "Brackwell";

  static CLanguage& GetInstance();

  // Loads a language file; false (and the built-in texts stay) when it is
  // missing, has no complete header or is older than kMinimumVersion. The
  // refusal of an old file is shown when showErrors is set.
  bool Load(const std::filesystem::path& path, const std::string& displayName, bool showErrors);
  // Loads the file listed for a Windows language identifier; false when no
  // file is listed for it.
  bool LoadForLanguageId(int languageId);
  void Reset();

  std::string GetName() const;
  std::string GetTranslator() const;
  std::string GetVersion() const;

  // The IDS_ name of a text number, empty for a number without text.
  static std::string GetTextName(int number);
  static std::string GetBuiltInText(int number);
  // The loaded file's text of a number (backslash-n pairs made line
  // breaks), or empty text.
  std::string GetText(int number);

  // Sees the bytes of a file before they are decoded (for a UTF-16 file, its
  // text in the code page) and may replace them: true when it did, and the
  // new bytes are decoded as a file's bytes would be.
  using TextFilter = std::function<bool(std::string& bytes)>;

  // A whole file as UTF-8: UTF-16LE after the mark FF FE, otherwise UTF-8
  // when it is valid UTF-8, else text of the code page. Empty text for a
  // file that cannot be read or that holds much less text than bytes.
  static std::string ReadTextFile(const std::filesystem::path& path, int codePage = 1252,
                                  const TextFilter& filter = {});
  // The same for a file's bytes read already.
  static std::string DecodeTextFile(const std::string& bytes, int codePage = 1252,
                                    const TextFilter& filter = {});
  // The Windows code page that a language's files are written in.
  static int GetCodePage(std::string_view languageFileName);

 private:
  struct LanguageEntry {
    std::string fileName;
    std::vector<int> ids;
  };

  CLanguage();
  void ClearLocked();
  bool ReadHeader();

  mutable std::mutex m_mutex;
  std::string m_name;
  std::string m_translator;
  std::string m_version;
  CXmlDocument m_document;
  bool m_loaded = false;
  std::vector<LanguageEntry> m_languages;
};

// The text of a number: the language file's, else the built-in one.
std::string LoadLanguageString(int number);

// The text of a number with its placeholders filled. A language text whose
// placeholders differ from the built-in text's is not used, so a faulty file
// cannot make a caller read a value that was never passed.
std::string FormatLanguageString(int number, std::initializer_list<CFormatArg> args);
