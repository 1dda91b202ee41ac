/*
 * Tests CReportSpecs: the defaults and file paths it derives from the report folder, saving and
 * loading the Folioset.INI settings file, validating the file names the report needs, and reading
 * the included parts. The fixture points the program directory at a temporary root through
 * AppDirectoryOverride and creates the report folder under it, so GetFoliosetFolder resolves
 * there. MessageCapture records the message boxes, and TextOf turns a message number into its
 * text, so tests compare shown texts. TinyFileLimit lowers the process's file-size limit so that a
 * save fails partway.
 */
#include "Print/ReportSpecs.h"

#include "support/AppDirectoryOverride.h"
#include "support/FileText.h"
#include "support/MessageCapture.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <functional>

namespace {

namespace fs = std::filesystem;

// A program folder with its report folder.
class ReportSpecsTest : public testing::Test {
 protected:
  // m_root is declared first, so its path exists before the override is made.
  ReportSpecsTest() : m_program(m_root.Path().string()) { fs::create_directories(Folder()); }
  fs::path Folder() const { return m_root.Path() / "Manuals & Videos" / "Folioset"; }
  std::string Settings() const { return (Folder() / "Folioset.INI").string(); }
  // The text a message number shows (the box is not kept).
  std::string TextOf(uint16_t nMessage) {
    // The box shown to learn the text is removed, so it never counts in a test's box totals.
    ShowErrorMessage(nMessage);
    const std::string text = m_capture.Last().m_text;
    m_capture.m_boxes.pop_back();
    return text;
  }
  void WriteSettings(const std::string& text) const {
    m_root.Write("Manuals & Videos/Folioset/Folioset.INI", text);
  }

  TempFolder m_root;
  AppDirectoryOverride m_program;
  MessageCapture m_capture;
};

TEST_F(ReportSpecsTest, DefaultsAndPaths) {
  CReportSpecs specs;
  EXPECT_FALSE(specs.IsSet());
  EXPECT_TRUE(specs.m_strInputFile.empty());
  specs.SetDefaults("Engine 1");
  EXPECT_TRUE(specs.IsSet());
  EXPECT_EQ(specs.m_strTitle, "Engine 1");
  EXPECT_TRUE(specs.m_bLogo && specs.m_bPageBottom && specs.m_bToc && specs.m_bGlossary);
  EXPECT_TRUE(specs.m_bFullGlossary);
  EXPECT_FALSE(specs.m_bMiniGlossary);
  EXPECT_EQ(GetFoliosetFolder(), Folder().string());
  EXPECT_EQ(specs.GetInputFilePath(), (Folder() / "DefaultFileInput.html").string());
  EXPECT_EQ(specs.GetOutputFilePath(), (Folder() / "DefaultFileOutput.html").string());
  EXPECT_EQ(specs.GetOutputFileName(), "DefaultFileOutput.html");
  EXPECT_EQ(CReportSpecs::GetTempFilePath(), (Folder() / "DefaultTempFile.html").string());
  EXPECT_EQ(specs.GetLogoFileName(), "DefaultLogo.bmp");
  specs.m_bLogo = false;
  EXPECT_EQ(specs.GetLogoFileName(), "DefaultNullLogo.bmp");
  EXPECT_EQ(CReportSpecs::GetRightBotChartFileName(), "DefaultRightBotChart.bmp");
  specs.Clear();
  EXPECT_FALSE(specs.IsSet());
  EXPECT_TRUE(specs.m_strLogoFile.empty());
  // Clear empties the names, and building the input path from an empty name then raises
  // AssertionFailed.
  EXPECT_THROW(specs.GetInputFilePath(), AssertionFailed);
}

TEST_F(ReportSpecsTest, WithoutAWritableReportFolderTheUserOneIsUsed) {
  ScopedEnvironment env;
  // With the program's report folder removed, the user folder under XDG_DATA_HOME/Torvane/Folioset
  // is used instead, and a save creates the settings file there.
  env.Set("XDG_DATA_HOME", (m_root.Path() / "user").string());
  fs::remove_all(m_root.Path() / "Manuals & Videos");
  const fs::path user = m_root.Path() / "user" / "Torvane" / "Folioset";
  EXPECT_EQ(GetFoliosetFolder(), user.string());
  CReportSpecs specs;
  specs.SetDefaults("Engine");
  ASSERT_TRUE(specs.SaveAsDefault());
  EXPECT_TRUE(fs::exists(user / "Folioset.INI"));
}

TEST_F(ReportSpecsTest, SavedSettingsComeBackWithTheDocumentsTitle) {
  CReportSpecs specs;
  specs.SetDefaults("Dyno 1");
  specs.m_strAddress1 = "***";
  specs.m_strAddress2 = "  Main St  ";
  specs.m_strPhoneFax = "555 1234";
  specs.m_strDesigner = "D. Signer";
  specs.m_bLogo = false;
  specs.m_strLogoFile = "Mine.bmp";
  specs.m_strPageBottomFile = "Foot.txt";
  specs.m_bToc = false;
  specs.m_bFullGlossary = false;
  specs.m_bMiniGlossary = true;
  specs.m_strTocFile = "MyToc.html";  // never stored
  ASSERT_TRUE(specs.SaveAsDefault());
  // The file holds 17 lines: the set flag, the title, seven text fields, then the logo flag and
  // file, the page-bottom flag and file, and four flags for the table of contents, glossary, full
  // glossary and mini glossary. Empty texts are saved as "***", and flags are saved as 0 or 1.
  EXPECT_EQ(ReadFileText(Settings()),
            "1\nDyno 1\n***\n***\n  Main St  \n555 1234\n***\n***\nD. Signer\n"
            "0\nMine.bmp\n1\nFoot.txt\n0\n1\n0\n1\n");

  CReportSpecs back;
  // LoadSaved puts the given title in place of the saved one.
  EXPECT_TRUE(back.LoadSaved("Dyno 2"));
  EXPECT_EQ(back.m_strTitle, "Dyno 2");
  EXPECT_EQ(back.m_strCompany, "");
  EXPECT_EQ(back.m_strAddress1, "");  // the marker itself reads as empty
  // Loading trims trailing spaces but keeps leading ones.
  EXPECT_EQ(back.m_strAddress2, "  Main St");
  EXPECT_EQ(back.m_strPhoneFax, "555 1234");
  EXPECT_EQ(back.m_strDesigner, "D. Signer");
  EXPECT_FALSE(back.m_bLogo);
  EXPECT_EQ(back.m_strLogoFile, "Mine.bmp");
  EXPECT_EQ(back.m_strPageBottomFile, "Foot.txt");
  EXPECT_FALSE(back.m_bToc);
  EXPECT_FALSE(back.m_bFullGlossary);
  EXPECT_TRUE(back.m_bMiniGlossary);
  // Names the file does not store take their defaults.
  EXPECT_EQ(back.m_strTocFile, "DefaultToc.html");
  EXPECT_EQ(back.m_strInputFile, "DefaultFileInput.html");
  // Loading over a record leaves the names the file does not hold as they were.
  back.m_strTocFile = "Other.html";
  back.m_strFullGlossaryFile = "";
  // LoadFromFile keeps the file's title.
  EXPECT_TRUE(back.LoadFromFile(Settings()));
  EXPECT_EQ(back.m_strTitle, "Dyno 1");
  EXPECT_EQ(back.m_strTocFile, "Other.html");
  EXPECT_EQ(back.m_strFullGlossaryFile, "");
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(ReportSpecsTest, ReadsWhatOtherFilesHold) {
  const std::string longText(300, 'x');
  struct Case {
    const char* pszWhat;
    std::string file;
    bool bLoaded;
    std::function<void(const CReportSpecs&)> check;
  };
  const std::string lines2to9 = "Title\nCo\nA1\nA2\nPh\nEm\nTe\nDe\n";
  // The cases cover the following. Any nonzero number reads as on, including 7, -3 and 2. With
  // both glossaries on, the full one wins. A 300-character line is read whole. CR is dropped,
  // along with a trailing space. A file one line short, or a flag line that is not a number, makes
  // the load fail, keeping the lines read before it and leaving the rest at their defaults.
  const Case cases[] = {
      {"any number but 0 is on", "7\n" + lines2to9 + "-3\nL\n0\nP\n2\n0\n0\n0\n", true,
       [](const CReportSpecs& s) {
         EXPECT_TRUE(s.m_bSet);
         EXPECT_TRUE(s.m_bLogo);
         EXPECT_FALSE(s.m_bPageBottom);
         EXPECT_TRUE(s.m_bToc);
         EXPECT_FALSE(s.m_bGlossary);
       }},
      {"both glossaries read as the default choice", "1\n" + lines2to9 + "1\nL\n1\nP\n1\n1\n1\n1\n",
       true,
       [](const CReportSpecs& s) {
         EXPECT_TRUE(s.m_bFullGlossary);
         EXPECT_FALSE(s.m_bMiniGlossary);
         uint16_t nCode = 0;
         EXPECT_TRUE(s.Validate(nCode));
       }},
      {"a long line stays one line",
       "1\nTitle\n" + longText + "\nA1\nA2\nPh\nEm\nTe\nDe\n1\nL\n1\nP\n1\n1\n0\n1\n", true,
       [&](const CReportSpecs& s) {
         EXPECT_EQ(s.m_strCompany, longText);
         EXPECT_EQ(s.m_strAddress1, "A1");
         EXPECT_EQ(s.m_strDesigner, "De");
         EXPECT_TRUE(s.m_bMiniGlossary);
       }},
      {"Windows line ends",
       "1\r\nTitle\r\nCo "
       "\r\nA1\r\nA2\r\nPh\r\nEm\r\nTe\r\nDe\r\n0\r\nL\r\n1\r\nP\r\n1\r\n1\r\n1\r\n0\r\n",
       true,
       [](const CReportSpecs& s) {
         EXPECT_EQ(s.m_strCompany, "Co");
         EXPECT_FALSE(s.m_bLogo);
         EXPECT_EQ(s.m_strPageBottomFile, "P");
       }},
      {"a short file keeps the lines read", "0\n" + lines2to9 + "0\nL\n0\nP\n0\n0\n0\n", false,
       [](const CReportSpecs& s) {
         EXPECT_FALSE(s.m_bSet);
         EXPECT_EQ(s.m_strCompany, "Co");
         EXPECT_FALSE(s.m_bFullGlossary);
         EXPECT_FALSE(s.m_bMiniGlossary);  // the default, never read
         EXPECT_FALSE(s.m_bToc);
       }},
      {"a flag line without a number", "1\n" + lines2to9 + "on\nL\n1\nP\n1\n1\n1\n0\n", false,
       [](const CReportSpecs& s) {
         EXPECT_EQ(s.m_strDesigner, "De");
         EXPECT_TRUE(s.m_bLogo);  // the default
         EXPECT_EQ(s.m_strLogoFile, "DefaultLogo.bmp");
       }},
  };
  for (const Case& c : cases) {
    WriteSettings(c.file);
    m_capture.m_boxes.clear();
    CReportSpecs specs;
    // The title is the given one whether or not the load succeeds.
    EXPECT_EQ(specs.LoadSaved("Given"), c.bLoaded) << c.pszWhat;
    EXPECT_EQ(specs.m_strTitle, "Given") << c.pszWhat;
    c.check(specs);
    if (c.bLoaded) {
      EXPECT_TRUE(m_capture.m_boxes.empty()) << c.pszWhat;
    } else {
      ASSERT_EQ(m_capture.m_boxes.size(), 1u) << c.pszWhat;
      // Either kind of failure shows the text of message 45.
      EXPECT_EQ(m_capture.Last().m_text, TextOf(45)) << c.pszWhat;
    }
  }
}

TEST_F(ReportSpecsTest, WithoutASavedFileTheDefaultsStaySilently) {
  CReportSpecs specs;
  specs.m_strCompany = "Old";
  // With no saved file, the defaults are applied under the given title without a box, so the old
  // company is reset to empty.
  EXPECT_FALSE(specs.LoadSaved("Engine"));
  EXPECT_TRUE(m_capture.m_boxes.empty());
  EXPECT_TRUE(specs.IsSet());
  EXPECT_EQ(specs.m_strTitle, "Engine");
  EXPECT_EQ(specs.m_strCompany, "");
  // A file that cannot be opened is shown when it is asked for by name.
  EXPECT_FALSE(specs.LoadFromFile(m_root / "missing.INI"));
  EXPECT_EQ(m_capture.Last().m_text, TextOf(43));
}

TEST_F(ReportSpecsTest, ValidateNamesTheFirstMissingFile) {
  using Change = std::function<void(CReportSpecs&)>;
  struct Case {
    Change change;
    uint16_t nCode;  // 0: valid
  };
  const Case cases[] = {
      {[](CReportSpecs&) {}, 0},
      {[](CReportSpecs& s) {
         s.m_strInputFile.clear();
         s.m_strOutputFile.clear();
       },
       131},
      {[](CReportSpecs& s) { s.m_strOutputFile.clear(); }, 132},
      {[](CReportSpecs& s) { s.m_strLogoFile.clear(); }, 133},
      {[](CReportSpecs& s) {
         s.m_bLogo = false;
         s.m_strLogoFile.clear();
       },
       0},
      {[](CReportSpecs& s) { s.m_strPageBottomFile.clear(); }, 134},
      {[](CReportSpecs& s) { s.m_strTocFile.clear(); }, 137},
      {[](CReportSpecs& s) { s.m_strFullGlossaryFile.clear(); }, 138},
      {[](CReportSpecs& s) {
         s.m_bFullGlossary = false;
         s.m_strFullGlossaryFile.clear();
       },
       0},
      {[](CReportSpecs& s) {
         s.m_bFullGlossary = false;
         s.m_bMiniGlossary = true;
         s.m_strMiniGlossaryFile.clear();
       },
       139},
      {[](CReportSpecs& s) {
         s.m_bGlossary = false;
         s.m_bMiniGlossary = true;
         s.m_strMiniGlossaryFile.clear();
       },
       0},
  };
  // Validate reports the first missing name in this order: input 131, output 132, logo 133, page
  // bottom 134, table of contents 137, full glossary 138, mini glossary 139. A file for a part
  // that is switched off is not needed. Clearing both input and output yields 131, which shows
  // that the input is checked first.
  for (size_t i = 0; i < std::size(cases); ++i) {
    CReportSpecs specs;
    specs.SetDefaults("Engine");
    cases[i].change(specs);
    uint16_t nCode = 0;
    const bool bValid = specs.Validate(nCode);
    EXPECT_EQ(bValid ? 0 : nCode, cases[i].nCode) << "row " << i;
  }
}

TEST_F(ReportSpecsTest, IncludedFilesAreReadWhenTheirPartIsOn) {
  CReportSpecs specs;
  specs.SetDefaults("Engine");
  specs.m_strPageBottomFile = "Missing.txt";
  m_root.Write("Manuals & Videos/Folioset/DefaultToc.html", "<ol>\r\n<li>Power</li></ol>\n");
  m_root.Write("Manuals & Videos/Folioset/DefaultFullGlossary.html", "full");
  m_root.Write("Manuals & Videos/Folioset/DefaultMiniGlossary.html", "mini");

  // The table of contents comes back byte for byte, CRLF included.
  EXPECT_EQ(specs.ReadTableOfContentsText(), "<ol>\r\n<li>Power</li></ol>\n");
  EXPECT_EQ(specs.ReadGlossaryText(), "full");
  specs.m_bFullGlossary = false;
  // With the full glossary off, the mini glossary file is read.
  EXPECT_EQ(specs.ReadGlossaryText(), "mini");  // whatever the mini flag says
  EXPECT_TRUE(m_capture.m_boxes.empty());

  struct Case {
    std::function<std::string()> read;
    uint16_t nCode;
  };
  const Case missing[] = {
      {[&] { return specs.ReadPageBottomText(); }, 135},
      {[&] {
         specs.m_strMiniGlossaryFile = "Gone.html";
         return specs.ReadGlossaryText();
       },
       140},
      {[&] {
         specs.m_strTocFile = "Gone.html";
         return specs.ReadTableOfContentsText();
       },
       142},
  };
  for (const Case& c : missing) {
    m_capture.m_boxes.clear();
    // A missing file reads as empty and shows one box with its own message.
    EXPECT_EQ(c.read(), "") << c.nCode;
    ASSERT_EQ(m_capture.m_boxes.size(), 1u) << c.nCode;
    EXPECT_EQ(m_capture.Last().m_text, TextOf(c.nCode));
  }

  // Parts that are off give nothing and touch no file.
  m_capture.m_boxes.clear();
  specs.m_bPageBottom = specs.m_bToc = specs.m_bGlossary = false;
  EXPECT_EQ(specs.ReadPageBottomText(), "");
  EXPECT_EQ(specs.ReadTableOfContentsText(), "");
  EXPECT_EQ(specs.ReadGlossaryText(), "");
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

// Files may grow to only a few bytes while it lives, as on a full disk.
class TinyFileLimit {
 public:
  // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
  // process. Only the soft limit is lowered to 8 bytes, so it can be raised back. The destructor
  // restores the limit before the handler.
  TinyFileLimit() {
    m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit tiny = m_old;
    tiny.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~TinyFileLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    ::signal(SIGXFSZ, m_oldHandler);
  }

 private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
};

TEST_F(ReportSpecsTest, AFailedSaveKeepsTheOldFile) {
  CReportSpecs specs;
  specs.SetDefaults("Engine");
  WriteSettings("old settings, longer than the limit\n");
  {
    TinyFileLimit limit;
    // The save fails once it tries to write more than 8 bytes.
    EXPECT_FALSE(specs.SaveAsDefault());
  }
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  // The failure shows either message 44 or message 46.
  EXPECT_TRUE(m_capture.Last().m_text == TextOf(44) || m_capture.Last().m_text == TextOf(46));
  EXPECT_EQ(ReadFileText(Settings()), "old settings, longer than the limit\n");
  // The old settings are intact, and the folder still holds only that one file, so no partly
  // written file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);

  m_capture.m_boxes.clear();
  // Saving into a folder that does not exist shows message 43.
  EXPECT_FALSE(specs.SaveToFile(m_root.Path() / "no folder" / "Folioset.INI"));
  EXPECT_EQ(m_capture.Last().m_text, TextOf(43));
}

}  // namespace
