#include "foundation/UpdateInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/Scrambler.h"
#include "foundation/SelfUpdateInfo.h"
#include "platform/TextEncoding.h"
#include "support/FileText.h"
#include "support/UpdaterStart.h"
#include "support/Utf16Text.h"

namespace {

const std::string kFixtures = std::string(TORVANE_FIXTURES_DIR) + "/updater/";

const std::string kSettings =
    "[APPLICATION]\nNAME=App\nVERSION=1.0\nLOCATION=%updater%app/app\n"
    "[UPDATEINFO]\nURL=https://updates.example.com/app/updatefile.xml\n"
    "SCRAMBLEKEY=testkey_forupdates\n"
    "[CONNECTION]\nFTPUSERNAME=ftpuser\nFTPPASSWORD=ftppw\nHTTPUSERNAME=user\nHTTPPASSWORD=pw\n"
    "CREDENTIALHOSTS=other.example.com, Mirror.Example.NET, ports.example.com:8443, 127.0.0.1,"
    " [::1]:81, https://scheme.example.com, path.example.com/x\n";

const char* Flag(bool value) {
  return value ? "true" : "false";
}

// Every record of the model and of the event table, one line each, with the
// test's folder written as "<root>/".
std::string Dump(const CUpdateInfo& info, const CEventActionTable& events,
                 const std::string& root) {
  std::ostringstream out;
  out << "version " << info.GetVersion() << "\nlicense " << info.GetLicense() << "\nhtml "
      << info.GetHtmlMessageUrl() << " " << info.GetHtmlMessageTime() << "\nclosemode "
      << info.GetCloseMode() << "\ncheckseparately " << Flag(info.IsCheckSeparately())
      << "\nrollback " << Flag(info.IsRollbackEnabled()) << "\nshowerrors "
      << Flag(info.GetShowErrors()) << "\nselfupdate " << Flag(info.IsSelfUpdate()) << "\nresume "
      << Flag(info.IsResumeDownloads()) << "\nforce " << Flag(info.GetForceUpdate())
      << "\nshortcutsaskuser " << Flag(info.GetShortcutsAskUser()) << "\n";
  for (int i = 0; i < info.GetFeatureCount(); ++i)
    out << "feature " << info.GetFeature(i).first << " | " << info.GetFeature(i).second << "\n";
  for (int i = 0; i < info.GetSectionCount(); ++i) {
    const CUpdateSection& s = *info.GetSection(i);
    out << "section " << s.GetName() << " | " << s.GetTitle() << " | " << s.GetVersion() << " | "
        << s.GetDescription() << " | parent " << s.GetParent() << " | " << s.GetUrl() << " | check "
        << Flag(s.GetDefaultCheck()) << " enabled " << Flag(s.IsEnabled()) << " selected "
        << Flag(s.IsSelected()) << "\n";
  }
  for (int i = 0; i < info.GetFileCount(); ++i) {
    const CUpdateFileItem& f = *info.GetFile(i);
    out << "file " << f.GetName() << " | " << f.GetLocation() << " | " << f.GetVersion() << " | "
        << f.GetDate() << " | " << f.GetHash() << " | " << f.GetCheck() << " | " << f.GetSection()
        << "\n";
    for (int a = 0; a < f.GetActionCount(); ++a) {
      const CFileAction* action = f.GetAction(a);
      out << "  " << action->GetType() << " ";
      switch (action->GetKind()) {
        case FileActionKind::Download: {
          const auto& d = static_cast<const CFileDownloadAction&>(*action);
          out << d.GetDestination() << " <-";
          for (int l = 0; l < d.GetLocationCount(); ++l) out << " " << d.GetLocation(l);
          break;
        }
        case FileActionKind::Copy: {
          const auto& c = static_cast<const CFileCopyAction&>(*action);
          out << c.GetOldLocation() << " -> " << c.GetNewLocation() << " overwrite "
              << Flag(c.GetOverwrite());
          break;
        }
        case FileActionKind::Run: {
          const auto& r = static_cast<const CFileRunAction&>(*action);
          out << r.GetLocation() << " | " << r.GetParameters() << " | wait " << Flag(r.GetWait());
          break;
        }
        case FileActionKind::Delete: {
          const auto& d = static_cast<const CFileDeleteAction&>(*action);
          out << d.GetLocation() << " askuser " << Flag(d.GetAskUser());
          break;
        }
        case FileActionKind::Unzip: {
          const auto& u = static_cast<const CFileUnzipAction&>(*action);
          out << u.GetLocation() << " -> " << u.GetDestination();
          break;
        }
        case FileActionKind::SetFileAttr: {
          const auto& s = static_cast<const CFileSetAttrAction&>(*action);
          out << s.GetLocation() << " 0x" << std::hex << s.GetAttributes() << std::dec;
          break;
        }
        case FileActionKind::Register: {
          const auto& r = static_cast<const CFileRegisterAction&>(*action);
          out << r.GetLocation() << " askuser " << Flag(r.GetAskUser());
          break;
        }
      }
      out << "\n";
    }
  }
  for (int i = 0; i < info.GetIniItemCount(); ++i) {
    const CIniItem& item = *info.GetIniItem(i);
    out << "ini " << item.GetLocation() << " [" << item.GetGroup() << "] " << item.GetKey() << "="
        << item.GetValue() << "\n";
  }
  for (int i = 0; i < info.GetRegistryItemCount(); ++i) {
    const CRegistryItem& item = *info.GetRegistryItem(i);
    out << "registry " << item.GetKind() << " " << item.GetKey() << " = " << item.GetValue()
        << "\n";
  }
  for (int i = 0; i < info.GetShortcutCount(); ++i) {
    const CShortcutItem& s = *info.GetShortcut(i);
    out << "shortcut " << s.GetTargetFile() << " | " << s.GetWorkingDirectory() << " | "
        << s.GetParameters() << " | " << s.GetDescription() << " | " << s.GetIconFile() << " | "
        << s.GetLinkFile() << " | " << s.GetIconIndex() << " | " << s.GetShowMode() << "\n";
  }
  for (int i = 0; i < info.GetPopupItemCount(); ++i) {
    const CPopupMenuItem& p = *info.GetPopupItem(i);
    out << "popup " << p.m_text << " | " << p.m_location << " | " << p.m_parameters << " | "
        << p.m_bitmap << "\n";
  }
  for (int slot = 0; slot < kUpdateEventCount; ++slot) {
    const CEventActionList& list = events.GetEvent(slot);
    for (int i = 0; i < list.GetCount(); ++i) {
      const CEventAction* action = list.GetAt(i);
      out << "event " << slot << " " << action->GetType();
      switch (action->GetKind()) {
        case EventActionKind::Run: {
          const auto& r = static_cast<const CRunAction&>(*action);
          out << " " << r.GetLocation() << " | " << r.GetParameters();
          break;
        }
        case EventActionKind::SetMode:
          out << " " << static_cast<const CSetModeAction&>(*action).GetMode();
          break;
        case EventActionKind::CloseApplication: {
          const auto& c = static_cast<const CCloseApplicationAction&>(*action);
          out << " " << c.GetTitle() << " | " << c.GetFileName() << " | askuser "
              << Flag(c.GetAskUser());
          break;
        }
        case EventActionKind::ShowNotifier: {
          const auto& n = static_cast<const CShowNotifierAction&>(*action);
          out << " " << n.GetTitle() << " | " << n.GetDescription();
          break;
        }
        default:
          break;
      }
      out << "\n";
    }
  }
  std::string text = out.str();
  for (size_t pos = text.find(root); pos != std::string::npos; pos = text.find(root, pos))
    text.replace(pos, root.size(), "<root>/");
  return text;
}

// A description object with an event table of its own.
struct Description {
  CEventActionTable events{CPaths::GetInstance(), CFunctions::GetInstance()};
  CUpdateInfo info{CFunctions::GetInstance(), CPaths::GetInstance(), CLog::GetInstance(), events};
};

class UpdateDescription : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_start.Settings(kSettings)); }

  // Reads a description given as text.
  bool Load(const std::string& text) {
    return m_info.LoadUpdateFile(m_start.Folder().Write("updatefile.xml", text));
  }
  std::string Dump() const { return ::Dump(m_info, m_events, m_start.Root()); }

  UpdaterStart m_start;
  Description m_description;
  CEventActionTable& m_events = m_description.events;
  CUpdateInfo& m_info = m_description.info;
};

TEST_F(UpdateDescription, ReadsEveryElementInAnyOrderAsTheGoldenDumpSays) {
  ASSERT_TRUE(m_info.LoadUpdateFile(kFixtures + "out-of-order.xml"));
  EXPECT_EQ(Dump(), ReadFileText(kFixtures + "out-of-order.dump"));
  EXPECT_TRUE(m_start.Logged("Start parsing updatefile.xml"));
  EXPECT_TRUE(m_start.Logged("Updatefile.xml succesfully parsed"));
  // The credentials went only where the settings allow; the refusal names
  // the host, never a password.
  EXPECT_TRUE(m_start.Logged(
      "The connection credentials are not given to the host elsewhere.example.org; add it to "
      "CONNECTION CREDENTIALHOSTS to allow it"));
  for (const std::string& line : m_start.LogLines()) EXPECT_EQ(line.find("pw"), std::string::npos);
}

// The credentials and the logins go by origin (scheme, host and port, as
// curl reads them): that of UPDATEINFO URL, the same host over https on its
// usual port, and the CREDENTIALHOSTS entries (a name alone on the usual
// port of each scheme, "name:port" on that port). Plain http after https
// (afterHttps) gets nothing.
TEST_F(UpdateDescription, TheCredentialsGoOnlyToTheOriginsTheRuleAllows) {
  const struct {
    const char* location;
    bool allowed;
    bool afterHttps = false;
  } rows[] = {
      {"https://updates.example.com/app/x", true},
      {"HTTPS://UPDATES.Example.com:443/app/x", true},
      {"https://updates.example.com:8443/x", false},
      {"http://updates.example.com/x", false},
      {"ftp://UPDATES.Example.com:2121/app/x", false},
      {"ftp://updates.example.com/app/x", false},
      {"https://user:pw@mirror.example.net/x", true},
      {"http://other.example.com/x", true},
      {"ftp://other.example.com/x", true},
      {"http://other.example.com:8080/x", false},
      {"https://ports.example.com:8443/x", true},
      {"ftp://ports.example.com:8443/x", true},
      {"https://ports.example.com/x", false},
      {"http://[::1]:81/x", true},
      {"http://[0:0::1]:81/x", true},
      {"http://[::1]/x", false},
      // Entries with a scheme or a path name no origin.
      {"https://scheme.example.com/x", false},
      {"https://path.example.com/x", false},
      {"https://elsewhere.example.org/x", false},
      {"https://updates.example.com.elsewhere.example.org/x", false},
      // A request to these goes to elsewhere.example.org.
      {"https://updates.example.com\\@elsewhere.example.org/x", false},
      {"https://elsewhere.example.org?@updates.example.com/x", false},
      // And to these the hosts curl reads.
      {"https:///updates.example.com/x", true},
      {"https://upd%61tes.example.com/x", true},
      {"https://updates%2Eexample%2Ecom/x", true},
      {"http://0x7f.1/x", true},
      {"http://2130706433/x", true},
      {"updates.example.com/x", false},
      {"file:///updates.example.com/x", false},
      {"", false},
      // A redirect that passed https.
      {"http://other.example.com/x", false, true},
      {"https://mirror.example.net/x", true, true},
      {"ftp://other.example.com/x", true, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CUpdateInfo::IsCredentialHost(row.location, row.afterHttps), row.allowed)
        << row.location << (row.afterHttps ? " after https" : "");
  }
  const struct {
    const char* location;
    const char* entry;
  } entries[] = {
      {"https://Updates.Example.com/x", "updates.example.com"},
      {"ftp://updates.example.com:21/x", "updates.example.com"},
      {"http://updates.example.com:8080/x", "updates.example.com:8080"},
      {"http://[::1]:81/x", "[::1]:81"},
      {"http://go%6Fd.example/x", "good.example"},
      {"/a/path", ""},
  };
  for (const auto& row : entries)
    EXPECT_EQ(CUpdateInfo::GetCredentialHostEntry(row.location), row.entry) << row.location;
}

// The credentials variables go into a URL percent-encoded, so that no value
// breaks it or changes the host it leads to, and only where the URL with
// them leads where it did without; a file name never holds them: a download
// without a DESTINATION is named by its LOCATION as the description writes
// it. The log masks the encoded password too.
TEST_F(UpdateDescription, TheCredentialsGoIntoAUrlEncodedAndNeverIntoAFileName) {
  const std::string password = "x@elsewhere.example.org/ #?%41";
  const std::string encoded = "x%40elsewhere.example.org%2F%20%23%3F%2541";
  ASSERT_TRUE(
      m_start.Settings("[APPLICATION]\nNAME=App\nVERSION=1.0\nLOCATION=%updater%app/app\n"
                       "[UPDATEINFO]\nURL=https://updates.example.com/app/updatefile.xml\n"
                       "[CONNECTION]\nHTTPUSERNAME=us er\nHTTPPASSWORD=" +
                       password + "\nCREDENTIALHOSTS=mirror.example.net\n"));
  const std::string temp = CPaths::GetInstance().GetUpdaterTempFolder();
  const auto download = [](const std::string& location, const std::string& destination = "") {
    return "<FILE name=\"f\"><ACTION type=\"download\"><LOCATION>" + location + "</LOCATION>" +
           destination + "</ACTION></FILE>";
  };
  const struct {
    std::string file;
    std::string location;     // as read
    std::string destination;  // as read
  } rows[] = {
      {download("https://updates.example.com/x?key=%httppassword%"),
       "https://updates.example.com/x?key=" + encoded, temp + "x?key=%httppassword%"},
      {download("https://updates.example.com/%httpusername%/%httppassword%"),
       "https://updates.example.com/us%20er/" + encoded, temp + "%httppassword%"},
      {download("https://%httpusername%:%httppassword%@mirror.example.net/app/x?y",
                "<DESTINATION>sub</DESTINATION>"),
       "https://us%20er:" + encoded + "@mirror.example.net/app/x?y", temp + "sub/x?y"},
      // Withheld: another host, and a value that would make the host.
      {download("https://elsewhere.example.org/x?key=%httppassword%"),
       "https://elsewhere.example.org/x?key=%httppassword%", temp + "x?key=%httppassword%"},
      {download("https://%httpusername%/x"), "https://%httpusername%/x", temp + "x"},
      {download("http://updates.example.com/x?key=%httppassword%"),
       "http://updates.example.com/x?key=%httppassword%", temp + "x?key=%httppassword%"},
  };
  for (const auto& row : rows) {
    Description fresh;
    ASSERT_TRUE(fresh.info.LoadUpdateFile(m_start.Folder().Write(
        "updatefile.xml",
        "<UPDATEINFO><GENERAL><VERSION>2</VERSION></GENERAL><FILES>" + row.file +
            "</FILES><POPUPMENU><ITEM><TEXT>t</TEXT><BITMAP>https://mirror.example.net/"
            "b.bmp?p=%httppassword%</BITMAP></ITEM></POPUPMENU></UPDATEINFO>")))
        << row.file;
    ASSERT_EQ(fresh.info.GetFileCount(), 2);
    const auto& action =
        static_cast<const CFileDownloadAction&>(*fresh.info.GetFile(0)->GetAction(0));
    EXPECT_EQ(action.GetLocation(0), row.location) << row.file;
    EXPECT_EQ(action.GetDestination(), row.destination) << row.file;
    // The bitmap's download carries the credentials; its name, the item's
    // text, does not.
    const auto& bitmap =
        static_cast<const CFileDownloadAction&>(*fresh.info.GetFile(1)->GetAction(0));
    EXPECT_EQ(bitmap.GetLocation(0), "https://mirror.example.net/b.bmp?p=" + encoded);
    EXPECT_EQ(bitmap.GetFileName(0), "b.bmp?p=%httppassword%");
    EXPECT_EQ(fresh.info.GetPopupItem(0)->m_bitmap,
              "https://mirror.example.net/b.bmp?p=%httppassword%");
  }
  EXPECT_TRUE(m_start.Logged(
      "The connection credentials are not given to the host elsewhere.example.org; add it to "
      "CONNECTION CREDENTIALHOSTS to allow it"));
  for (const std::string& line : m_start.LogLines()) {
    EXPECT_EQ(line.find("elsewhere.example.org/ #"), std::string::npos) << line;
    EXPECT_EQ(line.find(encoded), std::string::npos) << line;
  }
}

TEST_F(UpdateDescription, AMissingRequiredElementFailsTheReadWithItsLine) {
  const std::string general = "<GENERAL><VERSION>1</VERSION></GENERAL>";
  auto files = [&](const std::string& action) {
    return "<UPDATEINFO>" + general + "<FILES><FILE name=\"f\">" + action +
           "</FILE></FILES></UPDATEINFO>";
  };
  auto element = [&](const std::string& inner) {
    return "<UPDATEINFO>" + general + inner + "</UPDATEINFO>";
  };
  const struct {
    std::string description;
    const char* error;
  } rows[] = {
      {"", "updateinfo node not found"},
      {"<NOTUPDATEINFO/>", "updateinfo node not found"},
      {"<UPDATEINFO><general/></UPDATEINFO>", "general information node not found"},
      {"<UPDATEINFO><GENERAL><LICENSE>x</LICENSE></GENERAL></UPDATEINFO>",
       "general information -> version not found"},
      {files("<ACTION type=\"copy\"><NEWLOCATION>a</NEWLOCATION></ACTION>"),
       "file copy old location not found"},
      {files("<ACTION type=\"copy\"><OLDLOCATION>a</OLDLOCATION></ACTION>"),
       "file copy new location not found"},
      {files("<ACTION type=\"delete\"><ASKUSER>true</ASKUSER></ACTION>"),
       "file delete location not found"},
      {files("<ACTION type=\"run\"/>"), "file run (execute) location not found"},
      {files("<ACTION type=\"unzip\"><DESTINATION>a</DESTINATION></ACTION>"),
       "file unzip location not found"},
      {files("<ACTION type=\"unzip\"><LOCATION>a</LOCATION></ACTION>"),
       "file unzip destination not found"},
      {files("<ACTION type=\"setfileattr\"/>"), "file set attributes location not found"},
      {files("<ACTION type=\"register\"/>"), "file register location not found"},
      {element("<INI><ITEM><GROUP>g</GROUP><KEY>k</KEY><VALUE>v</VALUE></ITEM></INI>"),
       "ini location not found"},
      {element("<INI><ITEM><LOCATION>l</LOCATION><VALUE>v</VALUE></ITEM></INI>"),
       "ini group not found"},
      {element("<INI><ITEM><LOCATION>l</LOCATION><GROUP>g</GROUP><VALUE>v</VALUE></ITEM></INI>"),
       "ini key not found"},
      {element("<INI><ITEM><LOCATION>l</LOCATION><GROUP>g</GROUP><KEY>k</KEY></ITEM></INI>"),
       "ini value not found"},
      {element("<REGISTRY><ITEM><VALUE>v</VALUE></ITEM></REGISTRY>"), "registry key not found"},
      {element("<REGISTRY><ITEM><KEY>k</KEY></ITEM></REGISTRY>"), "registry value not found"},
      {element("<SHORTCUTS><SHORTCUT><LINKFILE>l</LINKFILE></SHORTCUT></SHORTCUTS>"),
       "shortcut targetfile not found"},
      {element("<SHORTCUTS><SHORTCUT><TARGETFILE>t</TARGETFILE></SHORTCUT></SHORTCUTS>"),
       "shortcut linkfile not found"},
      {element("<POPUPMENU><ITEM><LOCATION>l</LOCATION></ITEM></POPUPMENU>"),
       "popup text not found"},
  };
  for (const auto& row : rows) {
    Description fresh;
    CUpdateInfo& info = fresh.info;
    CLog::GetInstance().Open(m_start.LogPath(), false);
    EXPECT_FALSE(info.LoadUpdateFile(m_start.Folder().Write("updatefile.xml", row.description)))
        << row.error;
    const std::vector<std::string> expected = {"Start parsing updatefile.xml",
                                               std::string("UPDATEFILE PARSE ERROR: ") + row.error,
                                               "Updatefile.xml NOT succesfully parsed"};
    EXPECT_EQ(m_start.LogLines(), expected) << row.description;
    // A FILE record whose action failed is not kept, nor the pop-up bitmaps.
    EXPECT_EQ(info.GetFileCount(), 0) << row.description;
  }
}

TEST_F(UpdateDescription, FlagsAreLowerCasedAfterExpansionAndComparedWhole) {
  const struct {
    const char* element;
    const char* text;  // nullptr: the element is missing
    bool (CUpdateInfo::*get)() const;
    bool expected;
  } rows[] = {
      {"CHECKSEPARATELY", nullptr, &CUpdateInfo::IsCheckSeparately, false},
      {"CHECKSEPARATELY", "TRUE", &CUpdateInfo::IsCheckSeparately, true},
      {"CHECKSEPARATELY", "yes", &CUpdateInfo::IsCheckSeparately, false},
      {"CHECKSEPARATELY", " true", &CUpdateInfo::IsCheckSeparately, false},
      {"CHECKSEPARATELY", "%on%", &CUpdateInfo::IsCheckSeparately, true},
      {"ENABLEROLLBACK", "True", &CUpdateInfo::IsRollbackEnabled, true},
      {"SHOWERRORS", nullptr, &CUpdateInfo::GetShowErrors, true},
      {"SHOWERRORS", "no", &CUpdateInfo::GetShowErrors, true},
      {"SHOWERRORS", "FALSE", &CUpdateInfo::GetShowErrors, false},
      {"SELFUPDATE", "%off%", &CUpdateInfo::IsSelfUpdate, false},
      {"RESUMEDOWNLOADS", "false ", &CUpdateInfo::IsResumeDownloads, true},
      {"RESUMEDOWNLOADS", "false", &CUpdateInfo::IsResumeDownloads, false},
      {"FORCEUPDATE", "", &CUpdateInfo::GetForceUpdate, false},
      {"FORCEUPDATE", "tRuE", &CUpdateInfo::GetForceUpdate, true},
  };
  for (const auto& row : rows) {
    Description fresh;
    CUpdateInfo& info = fresh.info;
    std::string general = "<VERSION>1</VERSION>";
    if (row.text)
      general += std::string("<") + row.element + ">" + row.text + "</" + row.element + ">";
    ASSERT_TRUE(info.LoadUpdateFile(m_start.Folder().Write(
        "updatefile.xml",
        "<UPDATEINFO><GENERAL>" + general +
            "</GENERAL><CONSTANTS><CONSTANT name=\"on\" value=\"TRUE\"/><CONSTANT name=\"off\" "
            "value=\"FaLsE\"/></CONSTANTS></UPDATEINFO>")));
    EXPECT_EQ((info.*row.get)(), row.expected)
        << row.element << " " << (row.text ? row.text : "(missing)");
  }
}

TEST_F(UpdateDescription, CloseModeFollowsTheLowerCasedText) {
  const std::pair<const char*, CloseMode> rows[] = {
      {nullptr, CLOSEMODE_DONT_CLOSE},
      {"false", CLOSEMODE_DONT_CLOSE},
      {"yes", CLOSEMODE_DONT_CLOSE},
      {"TRUE", CLOSEMODE_CLOSE},
      {"Restart", CLOSEMODE_RESTART_APP},
      {"RestartSystem", CLOSEMODE_RESTART_SYSTEM},
      {"restartsystemapp", CLOSEMODE_RESTART_SYSTEM_APP},
      {"restart ", CLOSEMODE_DONT_CLOSE},
  };
  for (const auto& [text, mode] : rows) {
    Description fresh;
    CUpdateInfo& info = fresh.info;
    std::string general = "<VERSION>1</VERSION>";
    if (text) general += std::string("<CLOSEAPPLICATION>") + text + "</CLOSEAPPLICATION>";
    ASSERT_TRUE(info.LoadUpdateFile(m_start.Folder().Write(
        "updatefile.xml", "<UPDATEINFO><GENERAL>" + general + "</GENERAL></UPDATEINFO>")));
    EXPECT_EQ(info.GetCloseMode(), mode) << (text ? text : "(missing)");
  }
}

TEST_F(UpdateDescription, ConstantsExpandInDefinitionOrderBeforeThePathVariables) {
  ASSERT_TRUE(
      Load("<UPDATEINFO><CONSTANTS>"
           "<CONSTANT name=\"%ver%\" value=\"2.1\"/><CONSTANT name=\"name\" value=\"App %ver%\"/>"
           "<CONSTANT name=\"%a%\" value=\"%b%\"/><CONSTANT name=\"b%\" value=\"x\"/>"
           "<CONSTANT name=\"%app%\" value=\"mine\"/>"
           "</CONSTANTS><GENERAL><VERSION>1</VERSION></GENERAL></UPDATEINFO>"));
  const std::pair<const char*, const char*> rows[] = {
      {"%ver%%name%", "2.1App 2.1"}, {"%a%", "x"},
      {"%app%/file", "mine/file"},   {"%updater%", ""},  // stands for the updater folder
      {"ab\\\\c", "ab\\c"},
  };
  for (const auto& [text, expected] : rows) {
    const std::string want =
        std::string(text) == "%updater%" ? m_start.Root() + "updater/" : std::string(expected);
    EXPECT_EQ(m_info.ExpandConstants(text), want) << text;
  }
}

TEST_F(UpdateDescription, ThePopupMenuKeepsItsItemsAndAlwaysAddsTheBitmapRecord) {
  std::string items;
  for (int i = 1; i <= 10; ++i) {
    items += "<ITEM><TEXT>Item " + std::to_string(i) + "</TEXT>" +
             (i == 2 ? "<BITMAP>https://updates.example.com/2.bmp</BITMAP>" : "") + "</ITEM>";
  }
  ASSERT_TRUE(Load("<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL><POPUPMENU>" + items +
                   "</POPUPMENU></UPDATEINFO>"));
  ASSERT_EQ(m_info.GetPopupItemCount(), 10);
  EXPECT_EQ(m_info.GetPopupItem(9)->m_text, "Item 10");
  ASSERT_EQ(m_info.GetFileCount(), 1);
  const CUpdateFileItem& bitmaps = *m_info.GetFile(0);
  EXPECT_EQ(bitmaps.GetName(), "Popup menu bitmaps");
  EXPECT_EQ(bitmaps.GetCheck(), "hash");
  ASSERT_EQ(bitmaps.GetActionCount(), 1);
  const auto& download = static_cast<const CFileDownloadAction&>(*bitmaps.GetAction(0));
  EXPECT_EQ(download.GetDestination(), "");
  EXPECT_EQ(download.GetLocation(0), "https://updates.example.com/2.bmp");
  // Only shown, never run: the one download that needs no SHA256.
  EXPECT_TRUE(download.IsDisplayedOnly());

  Description fresh;
  CUpdateInfo& empty = fresh.info;
  ASSERT_TRUE(empty.LoadUpdateFile(m_start.Folder().Write(
      "updatefile.xml",
      "<UPDATEINFO><POPUPMENU/><GENERAL><VERSION>1</VERSION></GENERAL></UPDATEINFO>")));
  EXPECT_EQ(empty.GetPopupItemCount(), 0);
  ASSERT_EQ(empty.GetFileCount(), 1);
  EXPECT_EQ(empty.GetFile(0)->GetActionCount(), 0);
}

TEST_F(UpdateDescription, ADownloadTakesItsSha256OnlyAsSixtyFourHexadecimalDigits) {
  const std::string digits = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";
  const std::string lower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const struct {
    const char* what;
    std::string children;
    std::string sha256;
    int64_t size = -1;
  } rows[] = {
      {"either case, after the locations",
       "<LOCATION>https://h/a</LOCATION><SHA256>" + digits + "</SHA256>", lower},
      {"before them, with line ends around",
       "<SHA256>\n  " + digits + " \n</SHA256><LOCATION>https://h/a</LOCATION>", lower},
      {"one digit short", "<SHA256>" + digits.substr(1) + "</SHA256>", ""},
      {"not hexadecimal", "<SHA256>" + digits.substr(1) + "g</SHA256>", ""},
      {"none", "<LOCATION>https://h/a</LOCATION>", ""},
      {"with its size", "<SHA256 size=\"12091392\">" + digits + "</SHA256>", lower, 12091392},
      {"an empty file", "<SHA256 size=' 0 '>" + digits + "</SHA256>", lower, 0},
      {"with leading zeros", "<SHA256 size=\"0000000000000001234\">" + digits + "</SHA256>", lower,
       1234},
      {"the largest size", "<SHA256 size=\"\t9223372036854775807\n\">" + digits + "</SHA256>",
       lower, INT64_MAX},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Description fresh;
    ASSERT_TRUE(fresh.info.LoadUpdateFile(m_start.Folder().Write(
        "updatefile.xml",
        "<UPDATEINFO><GENERAL><VERSION>1</VERSION><RECALL>0.9</RECALL></GENERAL>"
        "<FILES><FILE><ACTION type=\"download\">" +
            row.children + "</ACTION></FILE></FILES></UPDATEINFO>")));
    const auto& download =
        static_cast<const CFileDownloadAction&>(*fresh.info.GetFile(0)->GetAction(0));
    EXPECT_EQ(download.GetSha256(), row.sha256);
    EXPECT_EQ(download.GetSize(), row.size);
    EXPECT_FALSE(download.IsDisplayedOnly());
    EXPECT_EQ(fresh.info.GetRecall(), "0.9");
  }
}

// A size that is there but cannot be read is no "no size": the description
// is damaged, and the log names the attribute.
TEST_F(UpdateDescription, ADownloadSizeThatIsNoNumberOfBytesDamagesTheDescription) {
  const std::string digits(64, 'a');
  const struct {
    const char* what;
    std::string size;
  } rows[] = {
      {"negative", "-1"},
      {"in exponent form", "1e3"},
      {"with a blank inside", "12 34"},
      {"with a unit", "12 MB"},
      {"empty", ""},
      {"blank", " \t "},
      {"past a signed 64-bit size", "9223372036854775808"},
      {"far past it", "123456789012345678901234567890"},
      {"with a sign", "+5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const size_t logged = m_start.LogLines().size();
    Description fresh;
    EXPECT_FALSE(fresh.info.LoadUpdateFile(m_start.Folder().Write(
        "updatefile.xml",
        "<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL><FILES><FILE><ACTION "
        "type=\"download\"><LOCATION>https://h/a</LOCATION><SHA256 size=\"" +
            row.size + "\">" + digits + "</SHA256></ACTION></FILE></FILES></UPDATEINFO>")));
    const std::string shown = row.size == " \t " ? " ? " : row.size;
    EXPECT_GT(m_start.LogLines().size(), logged);
    EXPECT_TRUE(m_start.Logged(
        "UPDATEFILE PARSE ERROR: file download SHA256 size is not a number of bytes: size=\"" +
        shown + "\""));
  }
  // A valueless attribute is no size either.
  Description fresh;
  EXPECT_FALSE(fresh.info.LoadUpdateFile(m_start.Folder().Write(
      "updatefile.xml",
      "<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL><FILES><FILE><ACTION "
      "type=\"download\"><SHA256 size>" +
          digits + "</SHA256></ACTION></FILE></FILES></UPDATEINFO>")));
}

// Each kind of record reads at its capacity; one record past it damages the
// description: the read fails, naming the kind, the capacity and the count,
// and keeps none past the capacity. The lists that are only shown (features
// and pop-up menu items) are cut instead: the rest is left unread, the log
// says how many, and the read goes on.
TEST_F(UpdateDescription, ADescriptionHoldingMoreRecordsOfAKindThanItsCapacityIsDamaged) {
  auto times = [](size_t count, const std::function<std::string(size_t)>& record) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += record(i);
    return text;
  };
  auto same = [&](const std::string& record) {
    return [&times, record](size_t count) { return times(count, [&](size_t) { return record; }); };
  };
  auto numbered = [&](const std::string& before, const std::string& after) {
    return [&times, before, after](size_t count) {
      return times(count, [&](size_t i) { return before + std::to_string(i) + after; });
    };
  };
  using Held = std::function<int(const Description&)>;
  const struct {
    const char* kind;
    size_t capacity;
    std::string before, after;  // around the records
    std::function<std::string(size_t)> records;
    std::string over;         // what the parse error says after the count
    Held held;                // how many records are kept
    std::string unread = {};  // for a list cut instead: its log line past the capacity
  } rows[] = {
      {"sections, nested ones counted", CUpdateInfo::kMaxSections,
       "<SECTIONS><SECTION name=\"outer\">", "</SECTION></SECTIONS>",
       [&](size_t count) { return numbered("<SECTION name=\"s", "\"/>")(count - 1); },
       "SECTIONs (nested ones included), more than the 1024 a description may hold",
       [](const Description& d) { return d.info.GetSectionCount(); }},
      {"FILE records", CUpdateInfo::kMaxFiles, "<FILES>", "</FILES>", same("<FILE name=\"f\"/>"),
       "FILEs, more than the 1024 a description may hold",
       [](const Description& d) { return d.info.GetFileCount(); }},
      {"FILE records with the bitmaps record of a POPUPMENU", CUpdateInfo::kMaxFiles, "<FILES>",
       "</FILES><POPUPMENU/>", [&](size_t count) { return same("<FILE name=\"f\"/>")(count - 1); },
       "FILE records (the FILEs and the POPUPMENU's bitmaps record), more than the 1024 a "
       "description may hold",
       [](const Description& d) { return d.info.GetFileCount(); }},
      {"constants", CUpdateInfo::kMaxConstants, "<CONSTANTS><CONSTANT name=\"\" value=\"none\"/>",
       "</CONSTANTS>", numbered("<CONSTANT name=\"c", "\" value=\"v\"/>"),
       "CONSTANTs (with a name and a value), more than the 1024 a description may hold", nullptr},
      {"INI items", CUpdateInfo::kMaxIniItems, "<INI>", "</INI>",
       same("<ITEM><LOCATION>a.ini</LOCATION><GROUP>g</GROUP><KEY>k</KEY><VALUE>v</VALUE></ITEM>"),
       "INI ITEMs, more than the 1024 a description may hold",
       [](const Description& d) { return d.info.GetIniItemCount(); }},
      {"registry items", CUpdateInfo::kMaxRegistryItems, "<REGISTRY>", "</REGISTRY>",
       same("<ITEM><KEY>HKEY_CURRENT_USER\\Software\\A\\v</KEY><VALUE>1</VALUE></ITEM>"),
       "REGISTRY ITEMs, more than the 1024 a description may hold",
       [](const Description& d) { return d.info.GetRegistryItemCount(); }},
      {"shortcuts", CUpdateInfo::kMaxShortcuts, "<SHORTCUTS>", "</SHORTCUTS>",
       same("<SHORTCUT><TARGETFILE>t</TARGETFILE><LINKFILE>l.desktop</LINKFILE></SHORTCUT>"),
       "SHORTCUTs, more than the 1024 a description may hold",
       [](const Description& d) { return d.info.GetShortcutCount(); }},
      {"actions of one FILE, an unknown type not counted", CUpdateFileItem::kMaxActions,
       "<FILES><FILE name=\"big\"><ACTION type=\"move\"/>", "</FILE></FILES>",
       same("<ACTION type=\"delete\"><LOCATION>x</LOCATION></ACTION>"),
       "ACTIONs in the FILE \"big\", more than the 1024 one FILE may hold",
       [](const Description& d) { return d.info.GetFile(0)->GetActionCount(); }},
      {"actions of one event", CEventActionList::kMaxActions, "<EVENTS><ONCLOSE>",
       "</ONCLOSE></EVENTS>", same("<ACTION type=\"close\"/>"),
       "ACTIONs in the event ONCLOSE, more than the 1024 one event may hold",
       [](const Description& d) { return d.events.GetEvent(ONCLOSE).GetCount(); }},
      {"locations of one download", CFileDownloadAction::kMaxLocations,
       "<FILES><FILE name=\"mirrors\"><ACTION type=\"download\">", "</ACTION></FILE></FILES>",
       numbered("<LOCATION>https://h/", "</LOCATION>"),
       "LOCATIONs in a download ACTION of the FILE \"mirrors\", more than the 100 one download "
       "may hold",
       [](const Description& d) {
         return static_cast<const CFileDownloadAction&>(*d.info.GetFile(0)->GetAction(0))
             .GetLocationCount();
       }},
      {"features, one without TEXT not counted", CUpdateInfo::kMaxFeatures,
       "<FEATURES><FEATURE><LINK>l</LINK></FEATURE>", "</FEATURES>",
       same("<FEATURE><TEXT>t</TEXT></FEATURE>"), "",
       [](const Description& d) { return d.info.GetFeatureCount(); },
       "FEATURES: 1 FEATURE after the first 5 is left unread"},
      {"pop-up menu items", CUpdateInfo::kMaxPopupItems, "<POPUPMENU>", "</POPUPMENU>",
       same("<ITEM><TEXT>t</TEXT><BITMAP>https://h/b.bmp</BITMAP></ITEM>"), "",
       [](const Description& d) {
         // Only the kept items' bitmaps are fetched.
         EXPECT_EQ(d.info.GetFile(0)->GetActionCount(),
                   static_cast<int>(CUpdateInfo::kMaxPopupItems));
         return d.info.GetPopupItemCount();
       },
       "POPUPMENU: 1 ITEM after the first 10 is left unread"},
  };
  for (const auto& row : rows) {
    for (const size_t count : {row.capacity, row.capacity + 1}) {
      SCOPED_TRACE(std::string(row.kind) + ": " + std::to_string(count));
      Description fresh;
      const size_t before = m_start.LogLines().size();
      const bool read = fresh.info.LoadUpdateFile(m_start.Folder().Write(
          "updatefile.xml", "<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL>" + row.before +
                                row.records(count) + row.after + "</UPDATEINFO>"));
      const std::vector<std::string> all = m_start.LogLines();
      const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before),
                                           all.end());
      const bool cut = !row.unread.empty();
      const bool within = count == row.capacity;
      EXPECT_EQ(read, within || cut);
      if (cut) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), row.unread), within ? 0 : 1);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                  return line.starts_with("UPDATEFILE PARSE ERROR");
                                }),
                  0);
      } else {
        const std::string error =
            "UPDATEFILE PARSE ERROR: " + std::to_string(count) + " " + row.over;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), error), within ? 0 : 1);
      }
      EXPECT_EQ(lines.back(), read ? "Updatefile.xml succesfully parsed"
                                   : "Updatefile.xml NOT succesfully parsed");
      if (row.held) EXPECT_EQ(row.held(fresh), static_cast<int>(row.capacity));
    }
  }
}

// A pop-up ITEM past the tenth is still read, so one without TEXT fails the
// description as any other; a FEATURE past the fifth is not looked at.
TEST_F(UpdateDescription, ACutListStillReadsItsPopupItemsButNoFeaturePastTheFifth) {
  std::string items;
  for (int i = 0; i < 11; ++i) items += "<ITEM><TEXT>t</TEXT></ITEM>";
  std::string features;
  for (int i = 0; i < 5; ++i) features += "<FEATURE><TEXT>t</TEXT></FEATURE>";
  EXPECT_FALSE(Load("<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL><POPUPMENU>" + items +
                    "<ITEM><LOCATION>l</LOCATION></ITEM></POPUPMENU></UPDATEINFO>"));
  EXPECT_TRUE(m_start.Logged("UPDATEFILE PARSE ERROR: popup text not found"));
  EXPECT_TRUE(Load("<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL><FEATURES>" + features +
                   "<FEATURE/><FEATURE><TEXT>u</TEXT></FEATURE></FEATURES></UPDATEINFO>"));
  EXPECT_TRUE(m_start.Logged("FEATURES: 2 FEATUREs after the first 5 are left unread"));
  EXPECT_EQ(m_info.GetFeatureCount(), 5);
}

TEST_F(UpdateDescription, PlainUtf16AndScrambledFilesReadAlike) {
  const std::string files[] = {"small.xml", "small-utf16.xml", "small-scrambled.xml",
                               "small-scrambled-utf16.xml"};
  std::string first;
  for (const std::string& file : files) {
    Description fresh;
    CUpdateInfo& info = fresh.info;
    ASSERT_TRUE(info.LoadUpdateFile(kFixtures + file)) << file;
    EXPECT_EQ(info.GetLicense(), "Caf\xc3\xa9 &amp; more") << file;
    const std::string dump = ::Dump(info, fresh.events, m_start.Root());
    if (first.empty()) first = dump;
    EXPECT_EQ(dump, first) << file;
  }
  EXPECT_NE(
      first.find("copy <root>/updater/updater_temp_App/1.0/app -> <root>/updater/app/bin/app"),
      std::string::npos)
      << first;
}

// What scramble refuses to make: a scrambled UTF-16 text is read in
// Windows-1252, so a character it lacks reads "?", where the plain UTF-16
// file and a scrambled UTF-8 one read it right.
TEST_F(UpdateDescription, AScrambledUtf16TextIsReadInWindows1252) {
  const std::string text =
      "<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL><FEATURES><FEATURE><TEXT>\u03A9 "
      "\u00E9</TEXT></FEATURE></FEATURES></UPDATEINFO>";
  auto scrambled = [](std::string bytes) {
    CScrambler().ScrambleString("testkey_forupdates", bytes);
    return "enc" + bytes;
  };
  auto utf16 = [](const std::string& utf8) { return "\xFF\xFE" + platform::Utf8ToUtf16Le(utf8); };
  const struct {
    const char* what;
    std::string bytes;
    const char* feature;
  } rows[] = {
      {"plain UTF-16", utf16(text), "\u03A9 \u00E9"},
      {"scrambled UTF-8", scrambled(text), "\u03A9 \u00E9"},
      {"scrambled UTF-16, as the tool would make it",
       utf16(platform::DecodeCodePage(
           scrambled(platform::EncodeCodePage(text, platform::kCodePageWestern)),
           platform::kCodePageWestern)),
       "? \u00E9"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Description fresh;
    ASSERT_TRUE(fresh.info.LoadUpdateFile(m_start.Folder().Write("updatefile.xml", row.bytes)));
    ASSERT_EQ(fresh.info.GetFeatureCount(), 1);
    EXPECT_EQ(fresh.info.GetFeature(0).first, row.feature);
  }
}

TEST_F(UpdateDescription, AScrambledFileNeedsItsKeyAndOnlyTheLowerCaseMarker) {
  // The parse error says why a scrambled file did not read: no key phrase,
  // or not the one it was scrambled with.
  const struct {
    const char* what;
    const char* keys;
    const char* error;
  } cases[] = {
      {"no key at all", "",
       "UPDATEFILE PARSE ERROR: the update description is scrambled and no key phrase is set "
       "(neither UPDATEINFO SCRAMBLEKEY nor a valid UPDATEINFO SCRAMBLEDEFAULTKEY of 24 "
       "hexadecimal digits)"},
      // With the default key only, the key phrase's file does not unscramble.
      {"the default key only", "SCRAMBLEDEFAULTKEY=0123456789abcdef01234567\n",
       "UPDATEFILE PARSE ERROR: the update description is scrambled and no key phrase is set "
       "(UPDATEINFO SCRAMBLEKEY): unscrambled with UPDATEINFO SCRAMBLEDEFAULTKEY alone, it has no "
       "updateinfo node"},
      {"another key phrase", "SCRAMBLEKEY=otherkey_forupdates\n",
       "UPDATEFILE PARSE ERROR: the update description is scrambled, and unscrambled with the key "
       "phrase of UPDATEINFO SCRAMBLEKEY it has no updateinfo node (the key phrase is not the one "
       "it was scrambled with, or the file is damaged)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_start.Settings(
        std::string("[APPLICATION]\nNAME=App\nVERSION=1.0\n[UPDATEINFO]\n") + c.keys));
    CLog::GetInstance().Open(m_start.LogPath(), false);
    EXPECT_FALSE(m_info.LoadUpdateFile(kFixtures + "small-scrambled.xml"));
    const std::vector<std::string> expected = {"Start parsing updatefile.xml", c.error,
                                               "Updatefile.xml NOT succesfully parsed"};
    EXPECT_EQ(m_start.LogLines(), expected);
  }
  // A plain text without the node keeps its plain error.
  ASSERT_TRUE(m_start.Settings(kSettings));
  CLog::GetInstance().Open(m_start.LogPath(), false);
  EXPECT_FALSE(Load("<NOTANUPDATE/>"));
  EXPECT_TRUE(m_start.Logged("UPDATEFILE PARSE ERROR: updateinfo node not found"));

  // "ENC" is no marker: the text is read as it stands, and what follows it
  // is not unscrambled.
  ASSERT_TRUE(m_start.Settings(kSettings));
  EXPECT_TRUE(Load("ENC<UPDATEINFO><GENERAL><VERSION>7</VERSION></GENERAL></UPDATEINFO>"));
  EXPECT_EQ(m_info.GetVersion(), "7");
  std::string scrambled = ReadFileText(kFixtures + "small-scrambled.xml");
  scrambled.replace(0, 3, "ENC");
  EXPECT_FALSE(Load(scrambled));
}

// The text would end at a NUL, so a description holding one, wherever, is
// damaged: none of it is read, and the log says where the NUL is. Read up to
// the NUL, a description of UTF-8 and one stray Windows-1252 byte would
// otherwise pass as Windows-1252 throughout.
TEST_F(UpdateDescription, ADescriptionHoldingANulIsRefusedAsDamaged) {
  using namespace std::string_literals;
  const std::string sound =
      "<UPDATEINFO><GENERAL><VERSION>7</VERSION><LICENSE>Caf\xc3\xa9 and "
      "Caf\xc3\xa9</LICENSE></GENERAL></UPDATEINFO>";
  std::string scrambled = ReadFileText(kFixtures + "small-scrambled.xml");
  scrambled.insert(40, 1, '\0');
  const struct {
    const char* what;
    std::string bytes;
    const char* where;
  } rows[] = {
      {"after the closing tag", sound + "\0"s, "a NUL byte at line 1, byte offset 98"},
      {"after a stray byte",
       "<UPDATEINFO><GENERAL><VERSION>7</VERSION><LICENSE>Caf\xc3\xa9 and Caf\xe9</LICENSE>"
       "</GENERAL></UPDATEINFO>\n\0"s,
       "a NUL byte at line 2, byte offset 98"},
      {"inside", "<UPDATEINFO>\n\0<GENERAL><VERSION>7</VERSION></GENERAL></UPDATEINFO>"s,
       "a NUL byte at line 2, byte offset 13"},
      {"a NUL character of UTF-16", "\xFF\xFE"s + Utf16LeBytes(sound) + "\0\0"s,
       "a NUL character at line 1, byte offset 198"},
      {"scrambled", scrambled, "a NUL byte at line 1, byte offset 40"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CLog::GetInstance().Open(m_start.LogPath(), false);
    Description fresh;
    EXPECT_FALSE(fresh.info.LoadUpdateFile(m_start.Folder().Write("updatefile.xml", row.bytes)));
    EXPECT_EQ(fresh.info.GetVersion(), "");
    const std::vector<std::string> expected = {
        "Start parsing updatefile.xml",
        "The update description is damaged (" + std::string(row.where) + "): nothing of it is read",
        "UPDATEFILE PARSE ERROR: updateinfo node not found",
        "Updatefile.xml NOT succesfully parsed"};
    EXPECT_EQ(m_start.LogLines(), expected);
  }
  // Without the NUL each reads.
  EXPECT_TRUE(Load(sound));
  EXPECT_EQ(m_info.GetLicense(), "Caf\xc3\xa9 and Caf\xc3\xa9");
}

TEST_F(UpdateDescription, SequenceSendsOlderApplicationsElsewhere) {
  const std::string description = kFixtures + "out-of-order.xml";  // MINIMUMVERSION 0.5
  const std::pair<const char*, const char*> rows[] = {
      {"0.4.9", "https://updates.example.com/old/updatefile.xml"},
      {"0.5", ""},
      {"0, 5, 0, 1", ""},
  };
  for (const auto& [version, expected] : rows) {
    ASSERT_TRUE(
        m_start.Settings(std::string("[APPLICATION]\nNAME=App\nVERSION=") + version + "\n"));
    EXPECT_EQ(m_info.GetSequenceLocation(description), expected) << version;
  }
  // Nothing is expanded there, and a missing part gives nothing.
  const std::string path = m_start.Folder().Write(
      "seq.xml",
      "<UPDATEINFO><SEQUENCE><MINIMUMVERSION>9</MINIMUMVERSION><LOCATION>%app%x</LOCATION>"
      "</SEQUENCE></UPDATEINFO>");
  EXPECT_EQ(m_info.GetSequenceLocation(path), "%app%x");
  EXPECT_EQ(m_info.GetSequenceLocation(
                m_start.Folder().Write("seq.xml",
                                       "<UPDATEINFO><SEQUENCE><MINIMUMVERSION>9</MINIMUMVERSION>"
                                       "</SEQUENCE></UPDATEINFO>")),
            "");
}

TEST_F(UpdateDescription, ClearEmptiesTheListsButKeepsTheGeneralValues) {
  ASSERT_TRUE(m_info.LoadUpdateFile(kFixtures + "out-of-order.xml"));
  m_info.Clear();
  EXPECT_EQ(m_info.GetSectionCount() + m_info.GetFileCount() + m_info.GetIniItemCount() +
                m_info.GetRegistryItemCount() + m_info.GetPopupItemCount() +
                m_info.GetShortcutCount(),
            0);
  EXPECT_EQ(m_info.GetVersion(), "2.1");
  EXPECT_EQ(m_info.ExpandConstants("%ver%"), "2.1");
  EXPECT_EQ(m_info.GetFeatureCount(), 5);
}

TEST_F(UpdateDescription, EventTableIsEmptiedInPlaceAndStaysUsable) {
  ASSERT_TRUE(m_info.LoadUpdateFile(kFixtures + "out-of-order.xml"));
  ASSERT_GT(m_events.GetEvent(ONCLOSE).GetCount(), 0);
  m_events.Free();
  for (int slot = 0; slot < kUpdateEventCount; ++slot)
    EXPECT_EQ(m_events.GetEvent(slot).GetCount(), 0);
  m_events.GetEvent(ONCLOSE).Add(std::make_unique<CEventAction>(EventActionKind::Close));
  EXPECT_EQ(m_events.GetEvent(ONCLOSE).GetCount(), 1);
}

// The suite's own program file carries the version "1, 2, 3, 4".
class SelfUpdate : public UpdateDescription {
 protected:
  void LoadGeneral(const std::string& general, const std::string& rest = "") {
    ASSERT_TRUE(Load("<UPDATEINFO><GENERAL><VERSION>1</VERSION>" + general + "</GENERAL>" + rest +
                     "</UPDATEINFO>"));
  }
  std::string SelfUpdateFile(const std::string& inner) {
    return m_start.Folder().Write("selfupdate.xml", "<SELFUPDATE>" + inner + "</SELFUPDATE>");
  }
};

TEST_F(SelfUpdate, AnotherVersionAddsTheRecordAndTheHandoverRun) {
  LoadGeneral("", "<EVENTS><ONCLOSE><ACTION type=\"close\"/></ONCLOSE></EVENTS>");
  CSelfUpdateInfo selfUpdate;
  EXPECT_EQ(selfUpdate.GetVersion(), "1, 2, 3, 4");
  const std::string sha256(64, 'a');
  EXPECT_TRUE(m_info.AddSelfUpdate(
      SelfUpdateFile("<SHA256 size=\"4096\">" + std::string(64, 'A') +
                     "</SHA256><VERSION>1.2.3.5</VERSION><LOCATION>https://u.example.com/updater"
                     "</LOCATION>"),
      selfUpdate));
  EXPECT_EQ(static_cast<const CFileDownloadAction&>(*m_info.GetFile(0)->GetAction(0)).GetSha256(),
            sha256);
  EXPECT_EQ(static_cast<const CFileDownloadAction&>(*m_info.GetFile(0)->GetAction(0)).GetSize(),
            4096);
  const std::string program = CPaths::GetInstance().GetProgramPath();
  const std::string name = GetTextAfterLast(program);
  const std::string dump = Dump();
  const std::string root = m_start.Root();
  auto rooted = [&](std::string text) {
    for (size_t pos = text.find(root); pos != std::string::npos; pos = text.find(root, pos))
      text.replace(pos, root.size(), "<root>/");
    return text;
  };
  EXPECT_NE(dump.find("file Updater |  |  |  |  |  | \n"
                      "  download <root>/updater/updater_temp_App/1.0/" +
                      name +
                      " <- https://u.example.com/updater\n"
                      "  copy <root>/updater/updater_temp_App/1.0/" +
                      name + " -> " + rooted(program) + ".new overwrite true\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("event 16 close\nevent 16 run <root>/updater/handover | \"" +
                      rooted(program) + ".new\" \"" + rooted(program) + "\"\n"),
            std::string::npos)
      << dump;
}

TEST_F(SelfUpdate, TheSameVersionHoweverWrittenOrSelfUpdateOffAddsNothing) {
  const struct {
    const char* general;
    std::string selfUpdate;
    bool added;
    bool accepted = true;
  } rows[] = {
      {"", "<VERSION>1, 2, 3, 4</VERSION><LOCATION>x</LOCATION>", false},
      {"", "<VERSION>1.2.3.4</VERSION><LOCATION>x</LOCATION>", false},
      // An older updater only as the recall of exactly the running one.
      {"", "<LOCATION>x</LOCATION><VERSION>1.2.3.3</VERSION>", false, false},
      {"", "<LOCATION>x</LOCATION><VERSION>1.2.3.3</VERSION><RECALL>1.2.3.5</RECALL>", false,
       false},
      {"", "<RECALL>1.2.3.4</RECALL><LOCATION>x</LOCATION><VERSION>1.2.3.3</VERSION>", true},
      {"", "<LOCATION>x</LOCATION>", false},  // no VERSION
      {"<SELFUPDATE>false</SELFUPDATE>", "<VERSION>9</VERSION><LOCATION>x</LOCATION>", false},
      // A size beside the SHA256 that is no number of bytes damages the file.
      {"",
       "<SHA256 size=\"1e3\">" + std::string(64, 'a') +
           "</SHA256><VERSION>1.2.3.5</VERSION><LOCATION>x</LOCATION>",
       false, false},
  };
  for (const auto& row : rows) {
    Description fresh;
    CUpdateInfo& info = fresh.info;
    ASSERT_TRUE(info.LoadUpdateFile(m_start.Folder().Write(
        "updatefile.xml", std::string("<UPDATEINFO><GENERAL><VERSION>1</VERSION>") + row.general +
                              "</GENERAL></UPDATEINFO>")));
    CSelfUpdateInfo selfUpdate;
    EXPECT_EQ(info.AddSelfUpdate(SelfUpdateFile(row.selfUpdate), selfUpdate), row.accepted)
        << row.selfUpdate;
    EXPECT_EQ(info.GetFileCount(), row.added ? 1 : 0) << row.selfUpdate;
    EXPECT_EQ(fresh.events.GetEvent(ONCLOSE).GetCount(), row.added ? 1 : 0) << row.selfUpdate;
    // LOCATION before VERSION is not seen.
    if (row.added) EXPECT_EQ(selfUpdate.GetLocation(), "");
  }
}

// A damaged self-update description fails the check instead of passing
// for one that offers nothing.
TEST_F(SelfUpdate, ADamagedDescriptionIsRefused) {
  using namespace std::string_literals;
  LoadGeneral("");
  CLog::GetInstance().Open(m_start.LogPath(), false);
  CSelfUpdateInfo selfUpdate;
  EXPECT_FALSE(m_info.AddSelfUpdate(SelfUpdateFile("<VERSION>2</VERSION><LOCATION>x</LOCATION>\0"s),
                                    selfUpdate));
  EXPECT_EQ(m_info.GetFileCount(), 0);
  EXPECT_EQ(m_events.GetEvent(ONCLOSE).GetCount(), 0);
  EXPECT_EQ(selfUpdate.GetVersion(), "1, 2, 3, 4");
  EXPECT_TRUE(m_start.Logged(
      "Self-update refused: the self-update description is damaged (a NUL byte at line 1, byte "
      "offset 54)"));
}

// The updater's own record and run are not the description's: a
// description at its capacities still takes them.
TEST_F(SelfUpdate, ADescriptionAtItsCapacitiesStillTakesTheUpdatersRecordAndRun) {
  std::string files;
  for (size_t i = 0; i < CUpdateInfo::kMaxFiles; ++i) files += "<FILE name=\"f\"/>";
  std::string actions;
  for (size_t i = 0; i < CEventActionList::kMaxActions; ++i) actions += "<ACTION type=\"close\"/>";
  LoadGeneral("",
              "<FILES>" + files + "</FILES><EVENTS><ONCLOSE>" + actions + "</ONCLOSE></EVENTS>");
  CSelfUpdateInfo selfUpdate;
  EXPECT_TRUE(m_info.AddSelfUpdate(SelfUpdateFile("<VERSION>2</VERSION><LOCATION>x</LOCATION>"),
                                   selfUpdate));
  ASSERT_EQ(m_info.GetFileCount(), 1025);
  EXPECT_EQ(m_info.GetFile(1024)->GetName(), CUpdateInfo::kSelfUpdateFileName);
  ASSERT_EQ(m_events.GetEvent(ONCLOSE).GetCount(), 1025);
  EXPECT_EQ(m_events.GetEvent(ONCLOSE).GetAt(1024)->GetKind(), EventActionKind::Run);
}

}  // namespace
