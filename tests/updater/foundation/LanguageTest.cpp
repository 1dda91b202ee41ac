#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Language.h"
#include "foundation/MessageBox.h"
#include "foundation/Paths.h"
#include "platform/SystemLanguage.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

namespace {

class BoxRecorder : public IMessageBoxPresenter {
 public:
  void ShowErrorBox(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> boxes;
};

struct FileParts {
  std::string version = "0.9";
  std::string language = "Deutsch";
  std::string data;
  bool translatorFirst = false;
};

std::string LanguageFile(const FileParts& parts) {
  const std::string version = "<VERSION>" + parts.version + "</VERSION>";
  const std::string translator = "<TRANSLATOR>Hans</TRANSLATOR>";
  return "<?xml version=\"1.0\"?>\r\n<UPDATERLANGUAGE>\r\n <INFO>\r\n  <LANGUAGE>" +
         parts.language + "</LANGUAGE>\r\n  " +
         (parts.translatorFirst ? translator + version : version + translator) +
         "\r\n </INFO>\r\n <DATA>\r\n" + parts.data + "\r\n </DATA>\r\n</UPDATERLANGUAGE>\r\n";
}

// Each test starts without a loaded file and with no presenter.
class LanguageTest : public testing::Test {
 protected:
  void SetUp() override {
    CLanguage::GetInstance().Reset();
    SetMessageBoxPresenter(&m_boxes);
  }
  void TearDown() override {
    CLanguage::GetInstance().Reset();
    SetMessageBoxPresenter(nullptr);
  }

  bool Load(const std::string& name, const std::string& contents, bool showErrors = true) {
    return CLanguage::GetInstance().Load(m_folder.Write("lng/" + name + ".xml", contents), name,
                                         showErrors);
  }

  TempFolder m_folder;
  BoxRecorder m_boxes;
};

// Sets the locale variables for one case and puts them back afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~LocaleEnvironment() {
    for (size_t i = 0; i < std::size(kNames); ++i) Set(kNames[i], m_saved[i]);
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

 private:
  std::vector<std::optional<std::string>> m_saved;
};

}  // namespace

TEST(LanguageTexts, BuiltInTableByNumber) {
  struct Case {
    int number;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {10001, "IDS_GENERAL_OK", "OK"},
      {10007, "IDS_GENERAL_TITLE", "Brackwell Auto-Updater - Update %s"},
      {10009, "IDS_QUESTION_CLOSEAPPLICATION",
       "%s needs to be closed before installing the updates.\nDo you want to close %s now? (be "
       "sure to save your work first)"},
      {10091, "IDS_CONFIRMATION_DELETEFILE_EXPLANATION",
       "The file %s needs to be deleted.\n\nIf you select No, the file will not be deleted from "
       "your system. However, this may affect the behaviour of %s.\n\nDo you want to delete %s "
       "now? "},
      {10135, "IDS_FULL_FINISH_CREATESHORTCUTS", "Create shortcuts for %s"},
      {10136, "", ""},
      {10140, "", ""},
      {10145, "", ""},
      {10146, "IDS_ACTION_REGISTER", "%s (register)"},
      {10169, "IDS_AUTHENTICATION_SAVECREDENTIALS", "Save credentials"},
      {10000, "", ""},
      {10170, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLanguage::GetTextName(c.number), c.name) << c.number;
    EXPECT_EQ(CLanguage::GetBuiltInText(c.number), c.text) << c.number;
    EXPECT_EQ(LoadLanguageString(c.number), c.text) << c.number;
  }
}

TEST(SystemLanguage, MapsLocalesToLanguageIdentifiers) {
  struct Case {
    const char* locale;
    int id;
  };
  const Case cases[] = {
      {"de_CH", 2055},      {"de_CH.UTF-8@euro", 2055},
      {"de_AT.utf8", 3079}, {"de_LU", 1031},
      {"fr_CA", 3084},      {"pt_PT", 2070},
      {"pt_BR", 1046},      {"sv_FI", 1053},
      {"es_ES", 3082},      {"es_MX", 2058},
      {"nn_NO", 2068},      {"ja_JP.UTF-8", 1041},
      {"C", 1033},          {"POSIX", 1033},
      {"C.UTF-8", 1033},    {"xx_YY", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::LanguageIdFromLocale(c.locale), c.id) << c.locale;
}

TEST_F(LanguageTest, ChoosesTheFileOfTheSystemLanguage) {
  FileParts german;
  german.data = "<IDS_GENERAL_OK>Gut</IDS_GENERAL_OK>";
  m_folder.Write("lng/german.xml", LanguageFile(german));
  FileParts french;
  french.language = "Fran&#231;ais";
  french.data = "<IDS_GENERAL_OK>Bien</IDS_GENERAL_OK>";
  m_folder.Write("lng/french.xml", LanguageFile(french));

  struct Case {
    std::optional<std::string> lcAll, lcMessages, lang;
    bool listed;
    const char* name;
    const char* ok;
  };
  const Case cases[] = {
      {"de_CH.UTF-8", "fr_FR.UTF-8", "fr_FR.UTF-8", true, "Deutsch", "Gut"},
      {"", "fr_CA.UTF-8", "de_DE.UTF-8", true,
       "Fran\xC3\xA7"
       "ais",
       "Bien"},
      {std::nullopt, std::nullopt, "de_AT.UTF-8", true, "Deutsch", "Gut"},
      {std::nullopt, std::nullopt, "ja_JP.UTF-8", false, "English (default)", "OK"},
      {"C", std::nullopt, "de_DE.UTF-8", false, "English (default)", "OK"},
      // Listed, but there is no file for it.
      {"it_IT.UTF-8", std::nullopt, std::nullopt, true, "English (default)", "OK"},
  };

  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(m_folder.Path());
  CPaths::GetInstance().Init();
  LocaleEnvironment environment;
  for (const auto& c : cases) {
    LocaleEnvironment::Set("LC_ALL", c.lcAll);
    LocaleEnvironment::Set("LC_MESSAGES", c.lcMessages);
    LocaleEnvironment::Set("LANG", c.lang);
    CLanguage& language = CLanguage::GetInstance();
    language.Reset();
    EXPECT_EQ(language.LoadForLanguageId(platform::GetSystemLanguageId()), c.listed)
        << c.name << " " << c.lang.value_or("");
    EXPECT_EQ(language.GetName(), c.name);
    EXPECT_EQ(LoadLanguageString(10001), c.ok);
    if (!c.listed) {
      EXPECT_EQ(language.GetTranslator(), CLanguage::kBuiltInTranslator);
    }
  }
  std::filesystem::current_path(cwd);
  CPaths::GetInstance().Init();
  EXPECT_TRUE(m_boxes.boxes.empty());
}

TEST_F(LanguageTest, RefusesFilesOlderThanTheirFormat) {
  struct Case {
    const char* version;
    bool accepted;
  };
  const Case cases[] = {
      {"0.8.1.1", false}, {"0.8", false}, {"0.8.1.2", true}, {"0.9", true}, {"1.0.0.0", true}};
  for (const auto& c : cases) {
    m_boxes.boxes.clear();
    FileParts parts;
    parts.version = c.version;
    parts.data = "<IDS_GENERAL_OK>Gut</IDS_GENERAL_OK>";
    EXPECT_EQ(Load("german", LanguageFile(parts)), c.accepted) << c.version;
    CLanguage& language = CLanguage::GetInstance();
    EXPECT_EQ(language.GetVersion(), c.version);
    if (c.accepted) {
      EXPECT_EQ(language.GetName(), "Deutsch");
      EXPECT_EQ(language.GetTranslator(), "Hans");
      EXPECT_EQ(LoadLanguageString(10001), "Gut");
      EXPECT_TRUE(m_boxes.boxes.empty());
    } else {
      EXPECT_EQ(language.GetName(), "english");
      EXPECT_EQ(LoadLanguageString(10001), "OK");
      ASSERT_EQ(m_boxes.boxes.size(), 1u);
      EXPECT_EQ(m_boxes.boxes[0], std::string("You are using a wrong version (") + c.version +
                                      ") of the language file!\nYou should use version "
                                      "0.8.1.2! Updater will now use default language (English)");
    }
  }
  // The language dialog reads headers without showing the refusal.
  m_boxes.boxes.clear();
  FileParts old;
  old.version = "0.8.1.1";
  EXPECT_FALSE(Load("german", LanguageFile(old), false));
  EXPECT_TRUE(m_boxes.boxes.empty());
  EXPECT_EQ(CLanguage::GetInstance().GetVersion(), "0.8.1.1");
}

TEST_F(LanguageTest, NeedsTheWholeHeaderInOrder) {
  CLanguage& language = CLanguage::GetInstance();
  FileParts parts;
  parts.data = "<IDS_GENERAL_OK>Gut</IDS_GENERAL_OK>";

  FileParts reversed = parts;
  reversed.translatorFirst = true;
  EXPECT_FALSE(Load("german", LanguageFile(reversed)));
  EXPECT_EQ(LoadLanguageString(10001), "OK");

  EXPECT_FALSE(Load("german",
                    "<UPDATERLANGUAGE><INFO><LANGUAGE>x</LANGUAGE><VERSION>0.9"
                    "</VERSION><TRANSLATOR>t</TRANSLATOR></INFO></UPDATERLANGUAGE>"));
  EXPECT_FALSE(Load("german",
                    "<UPDATERLANGUAGE><INFO><VERSION>0.9</VERSION><TRANSLATOR>t"
                    "</TRANSLATOR></INFO><DATA/></UPDATERLANGUAGE>"));
  EXPECT_EQ(LoadLanguageString(10001), "OK");

  EXPECT_FALSE(language.Load(m_folder / "lng/none.xml", "none", true));
  EXPECT_EQ(language.GetName(), "English (default)");

  FileParts unnamed = parts;
  unnamed.language = "";
  EXPECT_TRUE(Load("german", LanguageFile(unnamed)));
  EXPECT_EQ(language.GetName(), "german");
  EXPECT_EQ(LoadLanguageString(10001), "Gut");

  language.Reset();
  EXPECT_EQ(language.GetName(), "");
  EXPECT_EQ(LoadLanguageString(10001), "OK");
}

TEST_F(LanguageTest, FallsBackToTheBuiltInTextPerText) {
  FileParts parts;
  parts.data =
      "<IDS_GENERAL_OK></IDS_GENERAL_OK>\r\n"
      "<IDS_GENERAL_YES>Ja &amp; gern</IDS_GENERAL_YES>\r\n"
      "<IDS_ERROR_SERVER>Zeile eins\\nZeile zwei\\n\\ndrei</IDS_ERROR_SERVER>\r\n"
      "<IDS_GENERAL_NO><![CDATA[<Nein>]]></IDS_GENERAL_NO>\r\n"
      "<IDS_GENERAL_NEXT_X>Weiter</IDS_GENERAL_NEXT_X>";
  ASSERT_TRUE(Load("german", LanguageFile(parts)));
  EXPECT_EQ(LoadLanguageString(10001), "OK");
  EXPECT_EQ(LoadLanguageString(10002), "Cancel");
  EXPECT_EQ(LoadLanguageString(10003), "Ja & gern");
  EXPECT_EQ(LoadLanguageString(10004), "<Nein>");
  EXPECT_EQ(LoadLanguageString(10005), "Next");
  EXPECT_EQ(LoadLanguageString(10022), "Zeile eins\nZeile zwei\n\ndrei");
  EXPECT_EQ(CLanguage::GetInstance().GetText(10002), "");
}

TEST_F(LanguageTest, ReadsUtf16FilesOnlyWithTheirMark) {
  FileParts parts;
  parts.data = "<IDS_GENERAL_CANCEL>Schlie&#223;en</IDS_GENERAL_CANCEL>";
  const std::string utf16 = Utf16LeBytes(LanguageFile(parts));
  ASSERT_TRUE(Load("german", "\xFF\xFE" + utf16));
  EXPECT_EQ(LoadLanguageString(10002),
            "Schlie\xC3\x9F"
            "en");

  EXPECT_FALSE(Load("german", utf16));
  EXPECT_EQ(LoadLanguageString(10002), "Cancel");

  // Characters beyond Latin-1 and pairs of surrogates come through whole.
  const std::string text = "\xFF\xFE" + Utf16LeBytes("<a>") +
                           std::string("\x3A\x04\x3D\xD8\x00\xDE", 6) + Utf16LeBytes("</a>");
  EXPECT_EQ(CLanguage::ReadTextFile(m_folder.Write("u.xml", text)),
            "<a>\xD0\xBA\xF0\x9F\x98\x80</a>");
  EXPECT_EQ(CLanguage::ReadTextFile(m_folder / "missing.xml"), "");
  // A read that fails is no file, never an exception: a folder fails its
  // first read, the process's memory its unmapped first page.
  std::filesystem::create_directories(m_folder.Path() / "folder.xml");
  EXPECT_EQ(CLanguage::ReadTextFile(m_folder / "folder.xml"), "");
  EXPECT_EQ(CLanguage::ReadTextFile("/proc/self/mem"), "");
}

TEST_F(LanguageTest, DecodesAnsiFilesWithTheirLanguagesCodePage) {
  struct Case {
    const char* file;
    const char* bytes;
    const char* utf8;
  };
  const Case cases[] = {
      {"polish", "Zamkn\xB9\xE6 \xB3", "Zamkn\xC4\x85\xC4\x87 \xC5\x82"},
      {"czech", "Zav\xF8\xEDt", "Zav\xC5\x99\xC3\xADt"},
      {"hungarian", "Ig\xE9n \xF5", "Ig\xC3\xA9n \xC5\x91"},
      {"slovak",
       "\xBE"
       "avo",
       "\xC4\xBE"
       "avo"},
      {"russian", "\xC4\xE0", "\xD0\x94\xD0\xB0"},
      {"greek", "\xCD\xE1\xE9", "\xCE\x9D\xCE\xB1\xCE\xB9"},
      {"turkish", "Evet \xFD\xFE", "Evet \xC4\xB1\xC5\x9F"},
      {"german",
       "Schlie\xDF"
       "en \x80",
       "Schlie\xC3\x9F"
       "en \xE2\x82\xAC"},
      // A file already in UTF-8 is kept as it is.
      {"russian", "\xD0\x94\xD0\xB0", "\xD0\x94\xD0\xB0"},
  };
  for (const auto& c : cases) {
    FileParts parts;
    parts.data = std::string("<IDS_GENERAL_YES>") + c.bytes + "</IDS_GENERAL_YES>";
    ASSERT_TRUE(Load(c.file, LanguageFile(parts))) << c.file;
    EXPECT_EQ(LoadLanguageString(10003), c.utf8) << c.file;
  }
}

TEST_F(LanguageTest, FillsPlaceholdersOnlyWhereTheBuiltInTextHasThem) {
  FileParts parts;
  parts.data =
      "<IDS_GENERAL_TITLE>Aktualisierung %s</IDS_GENERAL_TITLE>\r\n"
      "<IDS_QUESTION_CLOSE>Stop %s %s?</IDS_QUESTION_CLOSE>\r\n"
      "<IDS_QUESTION_DELETEFILE>L&#246;schen %n?</IDS_QUESTION_DELETEFILE>\r\n"
      "<IDS_ERROR_FILENOTFOUND>Datei %d fehlt</IDS_ERROR_FILENOTFOUND>\r\n"
      "<IDS_ERROR_NODISKSPACE>%d MB fehlen (100%%)</IDS_ERROR_NODISKSPACE>\r\n"
      "<IDS_ERROR_COPYFILE>Kopieren: 100%</IDS_ERROR_COPYFILE>\r\n"
      "<IDS_FULL_ROLLBACK_EXPLANATION>Zur&#252;ck.</IDS_FULL_ROLLBACK_EXPLANATION>";
  ASSERT_TRUE(Load("german", LanguageFile(parts)));
  struct Case {
    int number;
    std::string expected;
  };
  const Case cases[] = {
      {10007, "Aktualisierung Torvane"},
      {10008, "Are you sure you want to stop updating Torvane?"},
      {10010, "Are you sure you want to delete Torvane?"},
      {10024, "File Torvane not found"},
      {10025, "Can't copy file Torvane"},
      // Given one argument that it has no place for.
      {10046,
       "Zur\xC3\xBC"
       "ck."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatLanguageString(c.number, {"Torvane"}), c.expected) << c.number;
  EXPECT_EQ(FormatLanguageString(10023, {12}), "12 MB fehlen (100%)");
  EXPECT_EQ(FormatLanguageString(10009, {"Torvane"}),
            "Torvane needs to be closed before installing the updates.\nDo you want to close  "
            "now? (be sure to save your work first)");

  EXPECT_EQ(GetPlaceholders("a %s b %d %% c"), "sd");
  EXPECT_EQ(GetPlaceholders("%x"), std::nullopt);
  EXPECT_EQ(GetPlaceholders("50%"), std::nullopt);
  EXPECT_EQ(FormatText("%s|%d|%5s|%", {"a", 7, "b"}), "a|7|%5s|%");
}

TEST_F(LanguageTest, LookupsFromThreadsDoNotDisturbEachOther) {
  FileParts parts;
  for (int n = 10001; n <= 10060; ++n)
    parts.data += "<" + CLanguage::GetTextName(n) + ">T" + std::to_string(n) + "</" +
                  CLanguage::GetTextName(n) + ">\r\n";
  ASSERT_TRUE(Load("german", LanguageFile(parts)));
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 3000; ++i) {
        const int n = 10001 + (i * 7 + t * 13) % 60;
        if (LoadLanguageString(n) != "T" + std::to_string(n)) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}
