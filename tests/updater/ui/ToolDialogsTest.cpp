// The tool dialogs of the start-up (proxy settings, log viewer, language),
// the proxy credentials dialog, and the start-up's branches that open them.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <atomic>
#include <string>
#include <thread>

#include "engine/TransferControl.h"
#include "engine/UpdaterApp.h"
#include "foundation/Language.h"
#include "foundation/Settings.h"
#include "platform/DataProtection.h"
#include "platform/IniFile.h"
#include "support/FileText.h"
#include "support/ModalWindows.h"
#include "support/UpdaterStart.h"
#include "ui/LanguageDlg.h"
#include "ui/LogViewerDlg.h"
#include "ui/ProxyAuthDlg.h"
#include "ui/ProxySettingsDlg.h"
#include "ui/QtUpdaterPresenter.h"
#include "ui/RestoreDlg.h"
#include "ui/UpdaterAboutDlg.h"

namespace {

// Builds the smallest language file the list accepts: name and version in INFO, an empty DATA and
// CRLF line ends.
std::string LanguageFile(const std::string& name, const std::string& version) {
  return "<?xml version=\"1.0\"?>\r\n<UPDATERLANGUAGE>\r\n <INFO>\r\n  <LANGUAGE>" + name +
         "</LANGUAGE>\r\n  <VERSION>" + version +
         "</VERSION><TRANSLATOR>T</TRANSLATOR>\r\n </INFO>\r\n <DATA>\r\n </DATA>\r\n"
         "</UPDATERLANGUAGE>\r\n";
}

// Dialog controls are found by an object name equal to their decimal id. dynamic_cast gives null
// if the control has another type.
template <typename T>
T* Control(QWidget& dialog, int id) {
  return dynamic_cast<T*>(dialog.findChild<QWidget*>(QString::number(id)));
}

class ToolDialogs : public ::testing::Test {
 protected:
  // The language singleton outlives each test, so it is reset here, or a language loaded by one
  // test would carry over into the next.
  void TearDown() override { CLanguage::GetInstance().Reset(); }

  std::string SettingsFile() const { return m_start.Root() + "updater/updatersettings.ini"; }
  std::string Stored(const char* section, const char* key) const {
    return platform::GetPrivateProfileText(SettingsFile(), section, key, "<none>");
  }

  UpdaterStart m_start;
};

// Switching to autodetect disables the HTTP field but keeps its text. OK then stores the type in
// lower case, keeps both proxies including the typed FTP one, leaves the auto-config URL alone,
// and updates the settings in memory.
TEST_F(ToolDialogs, ProxySettingsSwitchedFromManualToAutodetectKeepTheTypedProxies) {
  ASSERT_TRUE(
      m_start.Settings("[APPLICATION]\r\nNAME=Demo\r\n[PROXY]\r\nTYPE=Manual\r\nHTTP=proxy:3128\r\n"
                       "FTP=ftpproxy:21\r\nAUTOCONFIGURL=http://wpad/p.pac\r\n"));
  CProxySettingsDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Updater proxy settings");
  EXPECT_TRUE(Control<QRadioButton>(dialog, CProxySettingsDlg::kManualId)->isChecked());
  EXPECT_TRUE(dialog.GetControl(CProxySettingsDlg::kHttpId)->isEnabled());
  EXPECT_TRUE(dialog.GetControl(CProxySettingsDlg::kFtpId)->isEnabled());
  EXPECT_FALSE(dialog.GetControl(CProxySettingsDlg::kAutoConfigUrlId)->isEnabled());

  Control<QLineEdit>(dialog, CProxySettingsDlg::kFtpId)->setText("typed:2121");
  Control<QRadioButton>(dialog, CProxySettingsDlg::kAutoDetectId)->click();
  EXPECT_FALSE(Control<QRadioButton>(dialog, CProxySettingsDlg::kManualId)->isChecked());
  EXPECT_FALSE(dialog.GetControl(CProxySettingsDlg::kHttpId)->isEnabled());
  EXPECT_EQ(Control<QLineEdit>(dialog, CProxySettingsDlg::kHttpId)->text(), "proxy:3128");
  // The action must be registered before DoModal, because DoModal blocks until the dialog closes.
  WhenModal([&](QWidget*) { Control<QPushButton>(dialog, CProxySettingsDlg::kOkId)->click(); });
  EXPECT_EQ(dialog.DoModal(), IDOK);

  EXPECT_EQ(Stored("PROXY", "TYPE"), "autodetect");
  EXPECT_EQ(Stored("PROXY", "HTTP"), "proxy:3128");
  EXPECT_EQ(Stored("PROXY", "FTP"), "typed:2121");
  EXPECT_EQ(Stored("PROXY", "AUTOCONFIGURL"), "http://wpad/p.pac");
  EXPECT_EQ(CSettings::GetInstance().GetProxyType(), "autodetect");
}

// The unknown type "socks" is shown as autodetect. Cancel leaves the file byte for byte as written
// and the type in memory as "socks".
TEST_F(ToolDialogs, ProxySettingsOfAnUnknownTypeShowAutodetectAndCancelChangesNothing) {
  const std::string text = "[PROXY]\r\nTYPE=socks\r\nHTTP=a\r\n";
  ASSERT_TRUE(m_start.Settings(text));
  CProxySettingsDlg dialog;
  EXPECT_TRUE(Control<QRadioButton>(dialog, CProxySettingsDlg::kAutoDetectId)->isChecked());
  Control<QRadioButton>(dialog, CProxySettingsDlg::kAutoConfigId)->click();
  EXPECT_TRUE(dialog.GetControl(CProxySettingsDlg::kAutoConfigUrlId)->isEnabled());
  WhenModal([&](QWidget*) { Control<QPushButton>(dialog, CProxySettingsDlg::kCancelId)->click(); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(ReadFileText(SettingsFile()), text);
  EXPECT_EQ(CSettings::GetInstance().GetProxyType(), "socks");
}

// kAboutCommand opens the about box modally. The action closes it, so OnSysCommand can return.
TEST_F(ToolDialogs, ProxySettingsCommandSixteenOpensTheAboutBox) {
  ASSERT_TRUE(m_start.Settings(""));
  CProxySettingsDlg dialog;
  bool about = false;
  WhenModal([&](QWidget* window) {
    about = dynamic_cast<CUpdaterAboutDlg*>(window) != nullptr;
    window->close();
  });
  dialog.OnSysCommand(CProxySettingsDlg::kAboutCommand);
  EXPECT_TRUE(about);
}

// Types credentials into the dialog that shows and presses OK.
void TypeCredentials(const QString& user, const QString& password, bool save) {
  // Captured by copy, because the action runs after this function has returned.
  WhenModal([=](QWidget* window) {
    auto& dialog = *window;
    Control<QLineEdit>(dialog, CProxyAuthDlg::kUserNameId)->setText(user);
    Control<QLineEdit>(dialog, CProxyAuthDlg::kPasswordId)->setText(password);
    Control<QCheckBox>(dialog, CProxyAuthDlg::kSaveId)->setChecked(save);
    Control<QPushButton>(dialog, CProxyAuthDlg::kOkId)->click();
  });
}

// The credentials always hold for the run. They are written to the file only when Save is checked,
// and the plain password never appears there. A password longer than kMaxPlainLength cannot be
// sealed, so it is left out while the user name is still written.
TEST_F(ToolDialogs, CredentialsHoldForTheRunAndAreSavedOnlyWhenAskedWithTheSealedPassword) {
  struct SCase {
    bool save;
    std::string password;
    const char* storedUser;
    bool passwordStored;
  };
  const SCase cases[] = {
      {false, "s3cret", "<none>", false},
      {true, "s3cret", "alice", true},
      // Too long to seal: never written, not even in the clear.
      {true, std::string(platform::CDataProtection::kMaxPlainLength + 1, 'p'), "alice", false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.save ? "saved" : "not saved");
    ASSERT_TRUE(m_start.Settings("[APPLICATION]\r\nNAME=Demo\r\n"));
    TypeCredentials("alice", QString::fromStdString(c.password), c.save);
    CProxyAuthDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(CSettings::GetInstance().GetProxyUserName(), "alice");
    EXPECT_EQ(CSettings::GetInstance().GetProxyPassword(), c.password);
    EXPECT_EQ(Stored("PROXY", "username"), c.storedUser);
    const std::string stored = Stored("PROXY", "password");
    EXPECT_EQ(stored != "<none>", c.passwordStored);
    // In every case the file never contains the typed password as plain text.
    EXPECT_EQ(ReadFileText(SettingsFile()).find(c.password), std::string::npos);
    if (c.passwordStored) {
      // Reloading from disk turns the stored sealed value back into the typed password.
      CSettings::GetInstance().Load(SettingsFile());
      EXPECT_EQ(CSettings::GetInstance().GetProxyPassword(), c.password);
    }
  }
}

// The user name is filled in from the login, the password is masked and Save starts unchecked. The
// explanation grows above kExplanationHeight, the controls below it move down, and the width stays
// fixed.
TEST_F(ToolDialogs, CredentialsDialogProposesTheLoginNameFitsItsTextAndCancelKeepsAll) {
  ASSERT_TRUE(m_start.Settings(""));
  CProxyAuthDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Authentication needed");
  const std::string user = CProxyAuthDlg::GetDefaultUserName();
  EXPECT_FALSE(user.empty());
  EXPECT_EQ(Control<QLineEdit>(dialog, CProxyAuthDlg::kUserNameId)->text().toStdString(), user);
  EXPECT_EQ(Control<QLineEdit>(dialog, CProxyAuthDlg::kPasswordId)->echoMode(),
            QLineEdit::Password);
  EXPECT_FALSE(Control<QCheckBox>(dialog, CProxyAuthDlg::kSaveId)->isChecked());
  // Everything below the explanation moved down with its grown height.
  const QRect explanation = dialog.GetControl(CProxyAuthDlg::kExplanationId)->geometry();
  EXPECT_GT(explanation.height(), CProxyAuthDlg::kExplanationHeight);
  EXPECT_GT(dialog.GetControl(CProxyAuthDlg::kUserNameId)->y(), explanation.bottom());
  EXPECT_LT(dialog.GetControl(CProxyAuthDlg::kOkId)->geometry().bottom(), dialog.height());
  EXPECT_EQ(dialog.width(), CProxyAuthDlg::kWidth);

  bool passwordFocused = false;
  WhenModal([&](QWidget* window) {
    // Because the user name is filled in, the dialog starts with focus on the password field.
    passwordFocused = window->focusWidget() == dialog.GetControl(CProxyAuthDlg::kPasswordId);
    Control<QPushButton>(*window, CProxyAuthDlg::kCancelId)->click();
  });
  // The password is emptied first, so anything a cancel wrote would show in the check below.
  CSettings::GetInstance().SetProxyPassword("");
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(passwordFocused);
  EXPECT_EQ(CSettings::GetInstance().GetProxyPassword(), "");
}

TEST_F(ToolDialogs, ATransferAsksOnTheMainThreadAndAStoppedOneGetsNoCredentials) {
  ASSERT_TRUE(m_start.Settings(""));
  // The user name is emptied, so "bob" can only have come from the dialog.
  CSettings::GetInstance().SetProxyUserName("");
  CProxyCredentialsRequest request;
  CStopEvent stop;
  // The stop event is reset, so the first request is not taken as cancelled.
  stop.Reset();
  std::atomic<bool> answered{false}, result{false};
  TypeCredentials("bob", "pw", false);
  // The request is made from a worker thread. The main thread waits in SpinUntil while the dialog
  // that TypeCredentials answers is shown.
  std::thread transfer([&] {
    result = request.RequestProxyCredentials("proxy:3128", stop);
    answered = true;
  });
  EXPECT_TRUE(SpinUntil([&] { return answered.load(); }));
  transfer.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(CSettings::GetInstance().GetProxyUserName(), "bob");

  // A stopped transfer (a cancelled run) closes the dialog with no answer.
  answered = false;
  std::thread stopped([&] {
    result = request.RequestProxyCredentials("proxy:3128", stop);
    answered = true;
  });
  // Setting stop while the dialog is open closes it, and the request returns false. The spin also
  // waits until no modal widget remains.
  WhenModal([&](QWidget*) { stop.Set(); });
  EXPECT_TRUE(SpinUntil([&] { return answered.load() && !QApplication::activeModalWidget(); }));
  stopped.join();
  EXPECT_FALSE(result);
}

// The log path is the updater folder plus the file name for the application name. A missing file
// gives a message naming the application. Text after the first NUL is hidden, and CRLF shows as a
// single newline.
TEST_F(ToolDialogs, TheLogViewerShowsTheLogUpToItsFirstNulOrSaysThereIsNone) {
  ASSERT_TRUE(m_start.Settings("[APPLICATION]\r\nNAME=Demo\r\n"));
  const std::string path = CLogViewerDlg::GetLogFilePath();
  EXPECT_EQ(path, m_start.Root() + "updater/" + CLog::GetLogFileName("Demo"));
  {
    CLogViewerDlg dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Updater Log Viewer - " + path);
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, CLogViewerDlg::kEditId)->toPlainText(),
              "No Updater log is found for Demo.");
  }
  m_start.Folder().Write("updater/" + CLog::GetLogFileName("Demo"),
                         std::string("first line\r\nsecond\0hidden", 25));
  CLogViewerDlg dialog;
  auto* edit = Control<QPlainTextEdit>(dialog, CLogViewerDlg::kEditId);
  EXPECT_EQ(edit->toPlainText(), "first line\nsecond");
  EXPECT_EQ(edit->font().pixelSize(), 15);
  EXPECT_EQ(edit->font().family(), "Courier New");
}

TEST_F(ToolDialogs, TheLogViewerKeepsItsLayoutAndRefusesToShrinkBelowItsMinimum) {
  ASSERT_TRUE(m_start.Settings(""));
  CLogViewerDlg dialog;
  dialog.show();
  for (QSize size : {QSize(700, 500), QSize(300, 200)}) {
    dialog.resize(size);
    QApplication::processEvents();
    const int w = dialog.width(), h = dialog.height();
    EXPECT_GE(w, 400);
    EXPECT_GE(h, 250);
    // OK sits 10 px from the right and bottom edges. The edit keeps 10 px margins and leaves 53 px
    // below it. At 700x500 that puts OK at (618,467,72,23) and the edit at (10,10,680,447).
    EXPECT_EQ(dialog.GetControl(CLogViewerDlg::kOkId)->geometry(), QRect(w - 82, h - 33, 72, 23));
    EXPECT_EQ(dialog.GetControl(CLogViewerDlg::kEditId)->geometry(), QRect(10, 10, w - 20, h - 53));
  }
  // The 300x200 request is held at the 400x250 minimum.
  EXPECT_EQ(dialog.size(), QSize(400, 250));
}

TEST_F(ToolDialogs, TheLanguageListHoldsFilesFromTheMinimumVersionOnAndStoresTheChoice) {
  ASSERT_TRUE(m_start.Settings("[UPDATER]\r\nLANGUAGE=user\r\n"));
  m_start.Folder().Write("updater/lng/old.xml", LanguageFile("Oldish", "0.8.1.1"));
  m_start.Folder().Write("updater/lng/german.xml", LanguageFile("Deutsch", "0.8.1.2"));
  m_start.Folder().Write("updater/lng/french.XML", LanguageFile("Francais", "0.9"));
  m_start.Folder().Write("updater/lng/broken.xml", "<nothing");
  m_start.Folder().Write("updater/lng/notes.txt", LanguageFile("Text", "0.9"));

  struct SCase {
    const char* chosen;
    bool remember;
    const char* setting;
    const char* stored;
  };
  for (const SCase& c :
       {SCase{"Deutsch", false, "german", "user"}, SCase{"Francais", true, "french", "french"},
        SCase{"English (original)", true, "default", "default"}}) {
    SCOPED_TRACE(c.chosen);
    CLanguageDlg dialog;
    auto* list = Control<QComboBox>(dialog, CLanguageDlg::kListId);
    QStringList titles;
    for (int i = 0; i < list->count(); ++i) titles << list->itemText(i);
    EXPECT_EQ(titles, QStringList({"Deutsch", "English (original)", "Francais"}));
    EXPECT_EQ(list->currentText(), "English (original)");
    EXPECT_TRUE(CLanguage::GetInstance().GetName().empty());  // cleared again
    WhenModal([&](QWidget*) {
      list->setCurrentText(c.chosen);
      Control<QCheckBox>(dialog, CLanguageDlg::kRememberId)->setChecked(c.remember);
      Control<QPushButton>(dialog, CLanguageDlg::kOkId)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(CSettings::GetInstance().GetLanguage(), c.setting);
    EXPECT_EQ(Stored("UPDATER", "LANGUAGE"), c.stored);
  }
}

TEST_F(ToolDialogs, ClosingTheLanguageDialogStoresNothing) {
  ASSERT_TRUE(m_start.Settings("[UPDATER]\r\nLANGUAGE=user\r\n"));
  CLanguageDlg dialog;
  // Closing the window rather than pressing OK returns IDCANCEL and changes nothing.
  WhenModal([](QWidget* window) { window->close(); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(CSettings::GetInstance().GetLanguage(), "user");
  EXPECT_EQ(Stored("UPDATER", "LANGUAGE"), "user");
}

// The start-up opens the chosen tool modally, without a parent, and ends
// with 0; LANGUAGE "user" opens the language dialog first, and the choice
// is then loaded.
TEST_F(ToolDialogs, EachToolBranchOpensItsDialog) {
  struct SCase {
    std::vector<std::string> arguments;
    std::vector<const char*> windows;
  };
  // With both -proxysettings and -restore only the proxy dialog opens. The language case opens its
  // dialog first and then the log viewer.
  const SCase cases[] = {
      {{"-proxysettings", "-restore"}, {"CProxySettingsDlg"}},
      {{"-restore"}, {"CRestoreDlg"}},
      {{"-updatefile", "/x-log/u.xml"}, {"CLogViewerDlg"}},
      {{"-language", "user", "-log"}, {"CLanguageDlg", "CLogViewerDlg"}},
  };
  m_start.Folder().Write("updater/lng/german.xml", LanguageFile("Deutsch", "0.9"));
  m_start.Folder().Write("updater/updater_temp_Branch/1.0/restoreinfo.xml",
                         "<RESTOREINFO version=\"1.0\"><SECTIONS/><ACTIONS/></RESTOREINFO>");
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    ASSERT_TRUE(m_start.Settings("[APPLICATION]\r\nNAME=Branch\r\nVERSION=2.0\r\n"));
    std::vector<std::string> seen;
    std::string loadedLanguage;
    // next re-arms WhenModal from inside the handler, so a second dialog that follows the language
    // dialog is answered too.
    std::function<void()> next = [&] {
      WhenModal([&](QWidget* window) {
        const bool noParent = window->parentWidget() == nullptr;
        EXPECT_TRUE(noParent);
        if (auto* language = dynamic_cast<CLanguageDlg*>(window)) {
          seen.push_back("CLanguageDlg");
          Control<QComboBox>(*language, CLanguageDlg::kListId)->setCurrentText("Deutsch");
          // OnOK accepts the choice of Deutsch. When the log viewer then opens, loadedLanguage
          // shows whether that choice was already loaded.
          language->OnOK();
          next();
          return;
        }
        if (dynamic_cast<CLogViewerDlg*>(window)) {
          seen.push_back("CLogViewerDlg");
          loadedLanguage = CLanguage::GetInstance().GetName();
        }
        if (dynamic_cast<CProxySettingsDlg*>(window)) seen.push_back("CProxySettingsDlg");
        if (dynamic_cast<CRestoreDlg*>(window)) seen.push_back("CRestoreDlg");
        window->close();
      });
    };
    next();
    CQtUpdaterPresenter presenter;
    SUpdaterServices services;
    services.presenter = &presenter;
    CUpdaterApp app(std::move(services));
    // Every tool branch ends with 0.
    EXPECT_EQ(app.Run(c.arguments), 0);
    EXPECT_EQ(seen, std::vector<std::string>(c.windows.begin(), c.windows.end()));
    if (c.windows.size() == 2) EXPECT_EQ(loadedLanguage, "Deutsch");
  }
}

}  // namespace
