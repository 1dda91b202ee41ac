/*
 * Tests for CFoliosetDlg that drive it through its child widgets, found by object name, much as a
 * person would. The fixture builds a temporary program folder containing "Manuals &
 * Videos/Folioset", captures message boxes, answers file requests with a scripted path and answers
 * the dialog's questions with m_bAnswerYes. Each test opens the dialog over m_docSpecs, types and
 * clicks, then checks the widgets, the captured boxes, the questions asked, the settings file on
 * disk and whether OK copied the fields into m_docSpecs.
 */
#include "Print/FoliosetDlg.h"

#include "Misc/FileChooser.h"
#include "support/AppDirectoryOverride.h"
#include "support/FileText.h"
#include "support/MessageCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Answers every file request with the scripted path and keeps the request.
class ScriptedChooser final : public IFileChooser {
 public:
  // Each request is kept before it is answered, so a test can inspect even a request that fails.
  // An empty m_path makes the choice fail. Otherwise both names are filled, e.g.
  // ".../Folioset/MyLogo.bmp" gives the file name "MyLogo.bmp".
  bool Choose(const FileChooserRequest& request, std::string& fileName,
              std::string& pathName) override {
    m_requests.push_back(request);
    if (m_path.empty()) return false;
    pathName = m_path;
    fileName = fs::path(m_path).filename().string();
    return true;
  }
  std::string m_path;
  std::vector<FileChooserRequest> m_requests;
};

class FoliosetDlgTest : public testing::Test {
 protected:
  // m_program is built from m_root's path, which works because members are initialised in
  // declaration order and m_root is declared first.
  FoliosetDlgTest() : m_program(m_root.Path().string()) {
    fs::create_directories(Folder());
    m_docSpecs.SetDefaults("Engine A");
    // A company that differs from the defaults, so a test can tell whether OK overwrote it.
    m_docSpecs.m_strCompany = "Old company";
  }
  fs::path Folder() const { return m_root.Path() / "Manuals & Videos" / "Folioset"; }
  std::unique_ptr<CFoliosetDlg> Open() {
    auto dlg = std::make_unique<CFoliosetDlg>("Engine A", &m_docSpecs, nullptr, &m_chooser);
    // Stands in for the dialog's yes/no question: it records each text and answers with
    // m_bAnswerYes as it is at call time, so a test can flip the answer between clicks.
    dlg->SetQuestionHandler([this](const QString& text) {
      m_questions.push_back(text.toStdString());
      return m_bAnswerYes;
    });
    dlg->show();
    return dlg;
  }
  template <class T>
  static T* Find(CFoliosetDlg& dlg, const char* pszName) {
    // A missing child fails the test with its object name, yet null is still returned.
    T* p = dlg.findChild<T*>(pszName);
    EXPECT_NE(p, nullptr) << pszName;
    return p;
  }
  // Selecting everything first makes the typed keys replace the whole text, and they pass through
  // the edit's key handling, which setText would bypass.
  static void Type(QLineEdit* pEdit, const QString& text) {
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClicks(pEdit, text);
  }

  TempFolder m_root;
  AppDirectoryOverride m_program;
  MessageCapture m_capture;
  ScriptedChooser m_chooser;
  CReportSpecs m_docSpecs;
  std::vector<std::string> m_questions;
  bool m_bAnswerYes = true;
};

TEST_F(FoliosetDlgTest, EnterKeepsTheLastEditAndGivesTheCopyToTheDocument) {
  auto dlg = Open();
  Type(Find<QLineEdit>(*dlg, "edit2304"), "  New company ");
  Type(Find<QLineEdit>(*dlg, "edit2306"), "Tester typed last");
  // Still in the tester field: Enter is the default button.
  QTest::keyClick(Find<QLineEdit>(*dlg, "edit2306"), Qt::Key_Return);
  // Enter, pressed while the tester field still has the focus, must accept and still take the text
  // just typed there. The company is trimmed: "  New company " becomes "New company".
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(m_docSpecs.m_strCompany, "New company");
  EXPECT_EQ(m_docSpecs.m_strTester, "Tester typed last");
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(FoliosetDlgTest, OkByClickTakesEveryFieldAndALineBreakBecomesABlank) {
  auto dlg = Open();
  // setText puts the CR LF pair in directly; OK turns it into one blank, so "12 Main St\r\nSuite
  // 4" becomes "12 Main St Suite 4".
  Find<QLineEdit>(*dlg, "edit2310")->setText("12 Main St\r\nSuite 4");
  // 101 characters are typed but only 100 are stored.
  Type(Find<QLineEdit>(*dlg, "edit2301"), QString(101, 'x'));
  QTest::mouseClick(Find<QPushButton>(*dlg, "button1"), Qt::LeftButton);
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(m_docSpecs.m_strAddress1, "12 Main St Suite 4");
  EXPECT_EQ(m_docSpecs.m_strTitle, std::string(100, 'x'));
}

TEST_F(FoliosetDlgTest, CancelLeavesTheDocumentsSettings) {
  // A copy taken before the dialog opens, to compare with after Cancel.
  const CReportSpecs before = m_docSpecs;
  auto dlg = Open();
  Type(Find<QLineEdit>(*dlg, "edit2304"), "Changed");
  QTest::mouseClick(Find<QCheckBox>(*dlg, "check2320"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>(*dlg, "button2"), Qt::LeftButton);
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_EQ(m_docSpecs.m_strCompany, before.m_strCompany);
  EXPECT_EQ(m_docSpecs.m_bToc, before.m_bToc);
}

TEST_F(FoliosetDlgTest, AnEmptyLogoNameKeepsTheDialogOpen) {
  auto dlg = Open();
  Find<QLineEdit>(*dlg, "edit2325")->clear();
  // Save and OK each refuse the empty name with the same message, giving two boxes, no save
  // question and a dialog still open.
  QTest::mouseClick(Find<QPushButton>(*dlg, "button2329"), Qt::LeftButton);  // Save
  QTest::mouseClick(Find<QPushButton>(*dlg, "button1"), Qt::LeftButton);     // OK
  ASSERT_EQ(m_capture.m_boxes.size(), 2u);
  for (const auto& box : m_capture.m_boxes)
    EXPECT_EQ(box.m_text, "Invalid Logo File name specified.");
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(m_questions.empty());
  EXPECT_EQ(m_docSpecs.m_strLogoFile, "DefaultLogo.bmp");
}

TEST_F(FoliosetDlgTest, UncheckingTheLogoDisablesItsControlsAndKeepsTheName) {
  auto dlg = Open();
  QCheckBox* pLogo = Find<QCheckBox>(*dlg, "check2318");
  // The logo box starts checked, so this first click unchecks it.
  QTest::mouseClick(pLogo, Qt::LeftButton);
  EXPECT_FALSE(Find<QLineEdit>(*dlg, "edit2325")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(*dlg, "button2326")->isEnabled());
  QTest::mouseClick(pLogo, Qt::LeftButton);
  EXPECT_TRUE(Find<QLineEdit>(*dlg, "edit2325")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2325")->text(), "DefaultLogo.bmp");
  // The glossary choices follow their box.
  QTest::mouseClick(Find<QCheckBox>(*dlg, "check2322"), Qt::LeftButton);
  EXPECT_FALSE(Find<QRadioButton>(*dlg, "radio2328")->isEnabled());
}

TEST_F(FoliosetDlgTest, SaveAsksAndRecallBringsTheSavedSettingsBack) {
  auto dlg = Open();
  const fs::path settings = Folder() / "Folioset.INI";
  Type(Find<QLineEdit>(*dlg, "edit2304"), "Saved company");
  // Both clicks ask the question; only the answer yes writes the file.
  m_bAnswerYes = false;
  QTest::mouseClick(Find<QPushButton>(*dlg, "button2329"), Qt::LeftButton);
  EXPECT_FALSE(fs::exists(settings));
  m_bAnswerYes = true;
  QTest::mouseClick(Find<QPushButton>(*dlg, "button2329"), Qt::LeftButton);
  ASSERT_EQ(m_questions.size(), 2u);
  EXPECT_EQ(m_questions[0],
            "Do you want to change the default settings for Folioset setup? \n\nThis change will "
            "affect new documents and documents without Folioset settings specified.");
  const std::string text = ReadFileText(settings.string());
  // The saved file holds 17 lines, the company on a line of its own.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
  EXPECT_NE(text.find("Saved company\n"), std::string::npos);
  EXPECT_TRUE(dlg->isVisible());

  Type(Find<QLineEdit>(*dlg, "edit2304"), "Typed after saving");
  Type(Find<QLineEdit>(*dlg, "edit2301"), "Another title");
  // Recall reloads every field from the file, so both typed edits are undone, including the title.
  QTest::mouseClick(Find<QPushButton>(*dlg, "button2331"), Qt::LeftButton);  // Recall Saved
  EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2304")->text(), "Saved company");
  EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2301")->text(), "Engine A");
  QTest::mouseClick(Find<QPushButton>(*dlg, "button2330"), Qt::LeftButton);  // Reset All
  EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2304")->text(), "");
  QTest::mouseClick(Find<QPushButton>(*dlg, "button2"), Qt::LeftButton);
  EXPECT_EQ(m_docSpecs.m_strCompany, "Old company");  // the file stays changed, the document not
}

TEST_F(FoliosetDlgTest, UnsetSettingsOpenWithTheSavedOnesOrTheDefaults) {
  // With unset settings and no saved file, the dialog shows the defaults. The title shows the
  // document's name even after a saved file gives another title, while other fields, such as the
  // designer, come from the file.
  m_docSpecs.Clear();
  {
    auto dlg = Open();
    EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2301")->text(), "Engine A");
    EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2323")->text(), "DefaultCopyright.txt");
    EXPECT_TRUE(Find<QRadioButton>(*dlg, "radio2327")->isChecked());
  }
  CReportSpecs saved;
  saved.SetDefaults("Saved title");
  saved.m_strDesigner = "Designer from the file";
  ASSERT_TRUE(saved.SaveAsDefault());
  auto dlg = Open();
  EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2301")->text(), "Engine A");
  EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2308")->text(), "Designer from the file");
}

TEST_F(FoliosetDlgTest, BrowseStoresFilesOfTheReportFolderByName) {
  auto dlg = Open();
  const std::string inFolder = m_root.Write("Manuals & Videos/Folioset/MyLogo.bmp", "BM");
  const std::string elsewhere = m_root.Write("pictures/Other.bmp", "BM");
  m_chooser.m_path = inFolder;
  // A file inside the report folder is stored by its name alone; one chosen from elsewhere keeps
  // its full path.
  QTest::mouseClick(Find<QPushButton>(*dlg, "button2326"), Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2325")->text(), "MyLogo.bmp");
  m_chooser.m_path = elsewhere;
  QTest::mouseClick(Find<QPushButton>(*dlg, "button2324"), Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>(*dlg, "edit2323")->text().toStdString(), elsewhere);

  // The first request is the logo's: an open request starting in the report folder, with bmp
  // filters and the name "*.bmp". The second is the page-bottom file's, with txt filters.
  ASSERT_EQ(m_chooser.m_requests.size(), 2u);
  const FileChooserRequest& logo = m_chooser.m_requests[0];
  EXPECT_FALSE(logo.bSave);
  EXPECT_TRUE(logo.bFileMustExist);
  EXPECT_TRUE(logo.bHideReadOnly);
  EXPECT_EQ(logo.initialFolder, Folder().string());
  EXPECT_EQ(logo.defaultExtension, "bmp");
  EXPECT_EQ(logo.proposedName, "*.bmp");
  ASSERT_EQ(logo.filters.size(), 2u);
  EXPECT_EQ(logo.filters[0].name, "Bitmap Files (*.bmp)");
  EXPECT_EQ(logo.filters[1].patterns, "*.*");
  EXPECT_EQ(m_chooser.m_requests[1].defaultExtension, "txt");
  EXPECT_EQ(m_chooser.m_requests[1].filters[0].name, "Text Files (*.txt)");

  // OK copies both names into the document as the edits show them.
  QTest::mouseClick(Find<QPushButton>(*dlg, "button1"), Qt::LeftButton);
  EXPECT_EQ(m_docSpecs.m_strLogoFile, "MyLogo.bmp");
  EXPECT_EQ(m_docSpecs.m_strPageBottomFile, elsewhere);
}

}  // namespace
