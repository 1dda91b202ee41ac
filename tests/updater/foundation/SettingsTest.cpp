#include "foundation/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "foundation/CmdLineParser.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "platform/DataProtection.h"
#include "support/FileText.h"
#include "support/LockHolder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace {

const std::string kTorvane = TORVANE_BIN_DIR "/torvane";

constexpr CSettings::Color Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16);
}

// Each test reads its own settings file in a folder of its own, with the
// user's folders redirected there too.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.Set("HOME", m_folder / "home");
    m_env.Set("XDG_CONFIG_HOME", m_folder / "config");
    m_env.Set("XDG_DATA_HOME", m_folder / "data");
    m_env.ChangeFolder(m_folder.Path());
    CPaths::GetInstance().Init();
  }
  // The settings hand their passwords to the log; the next suite starts clean.
  void TearDown() override { CLog::GetInstance().SetSecrets({}); }

  CSettings& Load(const std::string& contents) {
    CSettings& settings = CSettings::GetInstance();
    settings.Load(m_folder.Write(CSettings::kSettingsFileName, contents));
    return settings;
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
};

TEST_F(Settings, DefaultsWithoutASettingsFile) {
  CSettings& settings = CSettings::GetInstance();
  settings.Load(m_folder / "missing.ini");
  EXPECT_EQ(settings.GetSettingsFile(), m_folder / "missing.ini");
  EXPECT_EQ(settings.GetLanguage(), "");
  EXPECT_EQ(settings.GetRunMode(), "full");
  EXPECT_EQ(settings.GetApplicationName(), "Unknown app");
  EXPECT_EQ(settings.GetApplicationVersion(), "0.0.0.0");
  EXPECT_EQ(settings.GetApplicationLocation(), "");
  EXPECT_EQ(settings.GetUpdateInfoUrl(), "");
  EXPECT_EQ(settings.GetServerTimeout(), 5000);
  EXPECT_FALSE(settings.GetCheckConnection());
  EXPECT_EQ(settings.GetProbeHosts().size(), 2u);
  EXPECT_EQ(settings.GetProbePort(), 80);
  EXPECT_FALSE(settings.GetCustomNotify());
  EXPECT_EQ(settings.GetLinkColor(), Rgb(175, 175, 255));
  EXPECT_EQ(settings.GetLinkHoverColor(), Rgb(0, 0, 255));
  EXPECT_EQ(settings.GetNotifyTitleColor(), Rgb(255, 255, 255));
  EXPECT_EQ(settings.GetNotifyTransparentColor(), Rgb(255, 0, 255));
  EXPECT_EQ(settings.GetNotifyTitleRect(), CSettings::Rect{});
  EXPECT_EQ(settings.GetNotifyCloseRect(), CSettings::Rect{});
  EXPECT_EQ(settings.GetNotifyTitleFontFace(), "Verdana");
  EXPECT_EQ(settings.GetNotifyTitleFontSize(), 12);
  EXPECT_EQ(settings.GetNotifyFadeInSpeed(), 10);
  EXPECT_EQ(settings.GetNotifyFadeOutSpeed(), 10);
  EXPECT_EQ(settings.GetNotifyShowTime(), 30);
  EXPECT_EQ(settings.GetNotifyTransparency(), 200);
  EXPECT_TRUE(settings.GetLoadNotes().empty());
}

TEST(SettingsValues, FlagsAndNumbers) {
  const struct {
    const char* text;
    bool flag;
    int32_t number;
  } cases[] = {
      {"true", true, 0},
      {"TRUE", true, 0},
      {"yes", false, 0},
      {"1", false, 1},
      {" true", false, 0},
      {"  42abc", false, 42},
      {"-17", false, -17},
      {"+8", false, 8},
      {"", false, 0},
      {"abc", false, 0},
      {"99999999999", false, 2147483647},
      {"-99999999999", false, -2147483647 - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CSettings::ParseFlag(c.text), c.flag) << c.text;
    EXPECT_EQ(CSettings::ParseNumber(c.text), c.number) << c.text;
  }
}

TEST(SettingsValues, Colours) {
  const struct {
    const char* text;
    CSettings::Color expected;
  } cases[] = {
      {"R175,G175,B255", Rgb(175, 175, 255)},
      {"B3,G2,R1", Rgb(1, 2, 3)},
      {"G0,B0", Rgb(255, 0, 0)},
      {"R10,G20", Rgb(10, 20, 255)},
      {"R300,G0,B0", Rgb(44, 0, 0)},
      {"R-1,G0,B0", Rgb(255, 0, 0)},
      {"r10,g20,b30", Rgb(255, 255, 255)},
      {"R,G,B", Rgb(0, 0, 0)},
      {"", Rgb(255, 255, 255)},
  };
  for (const auto& c : cases) EXPECT_EQ(CSettings::ParseColor(c.text), c.expected) << c.text;
}

TEST(SettingsValues, Rectangles) {
  const struct {
    const char* text;
    CSettings::Rect expected;
  } cases[] = {
      {"1,2,3,4", {1, 2, 3, 4}}, {"10,20", {10, 20, 0, 0}}, {" 5, -6 ,x,8,9", {5, -6, 0, 8}},
      {"", {0, 0, 0, 0}},        {",,,7", {0, 0, 0, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(CSettings::ParseRect(c.text), c.expected) << c.text;
}

TEST_F(Settings, ReadsEachKeyByItsRule) {
  CSettings& settings = Load(
      "[updater]\r\n"
      "language = USER\r\n"
      "RUNMODE=Silent\r\n"
      "CUSTOMNOTIFY=TRUE\r\n"
      "LINKCOLORLINK=G0,B0\r\n"
      "[UPDATEINFO]\r\n"
      "SERVERTIMEOUT=99999999999\r\n"
      "UPDATESELECTOR=%updater%/sel.so\r\n"
      "[CONNECTION]\r\n"
      "CHECKCONNECTION=yes\r\n"
      "[PROXY]\r\n"
      "TYPE=Manual\r\n"
      "HTTP=Proxy:8080\r\n"
      "[NOTIFY]\r\n"
      "TITLERECT=10,20\r\n"
      "TITLEFONTSTYLE=Bold Italic\r\n");
  EXPECT_EQ(settings.GetLanguage(), "user");
  EXPECT_EQ(settings.GetRunMode(), "Silent");
  EXPECT_TRUE(settings.GetCustomNotify());
  EXPECT_EQ(settings.GetLinkColor(), Rgb(255, 0, 0));
  EXPECT_EQ(settings.GetServerTimeout(), 2147483647);
  EXPECT_EQ(settings.GetUpdateSelectorUrl(), CPaths::GetInstance().GetUpdaterFolder() + "sel.so");
  EXPECT_FALSE(settings.GetCheckConnection());
  EXPECT_EQ(settings.GetProxyType(), "manual");
  EXPECT_EQ(settings.GetProxyHttp(), "Proxy:8080");
  EXPECT_EQ(settings.GetNotifyTitleRect(), (CSettings::Rect{10, 20, 0, 0}));
  EXPECT_EQ(settings.GetNotifyTitleFontStyle(), "Bold Italic");
}

TEST_F(Settings, ProbeHostsAreACommaSeparatedList) {
  CSettings& settings = Load(
      "[CONNECTION]\r\n"
      "PROBEHOSTS= 127.0.0.1 ,, Localhost\t,\r\n"
      "PROBEPORT=8081\r\n");
  EXPECT_EQ(settings.GetProbeHosts(), (std::vector<std::string>{"127.0.0.1", "Localhost"}));
  EXPECT_EQ(settings.GetProbePort(), 8081);
}

TEST_F(Settings, PublicKeysAreACommaSeparatedListOfFiveKeysAtLeast) {
  const std::string key(43, 'A');
  std::string keys;
  for (char last : std::string("BCDEF")) keys += (keys.empty() ? "" : " , ") + key + last;
  CSettings& settings = Load("[UPDATEINFO]\r\nPUBLICKEY=" + keys + "\r\n");
  EXPECT_EQ(settings.GetPublicKeys(),
            (std::vector<std::string>{key + "B", key + "C", key + "D", key + "E", key + "F"}));
  EXPECT_TRUE(settings.GetLoadNotes().empty());
  EXPECT_TRUE(Load("").GetPublicKeys().empty());
}

TEST_F(Settings, VersionMayNameAFileWithAVersionBlock) {
  const std::string torvaneVersion = CFunctions::GetInstance().GetFileVersion(kTorvane);
  ASSERT_NE(torvaneVersion, "0.0.0.0");
  m_env.ChangeFolder(TORVANE_BIN_DIR);
  CPaths::GetInstance().Init();
  const struct {
    std::string written;
    std::string expected;
  } cases[] = {
      {kTorvane, torvaneVersion},
      {"%updater%torvane", torvaneVersion},
      {"%updater%missing-program", CPaths::GetInstance().GetUpdaterFolder() + "missing-program"},
      {"%app%1.2.3", "1.2.3"},
      {"%updatertemp%1, 0, 0, 1", "1, 0, 0, 1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    CSettings::GetInstance().Load(m_folder.Write("v.ini", "[APPLICATION]\nVERSION=" + c.written));
    EXPECT_EQ(CSettings::GetInstance().GetApplicationVersion(), c.expected) << c.written;
  }
}

TEST_F(Settings, UrlTakesTheConnectionCredentials) {
  const std::string connection =
      "[CONNECTION]\n"
      "FTPUSERNAME=anna\n"
      "FTPPASSWORD=%httppassword%\n"
      "HTTPUSERNAME=hu go@x.example/\n";
  // Inserted values are not searched again; the URL's "//" stays as written.
  // In a URL they are percent-encoded, so that none changes its host; in a
  // path they stand as they are.
  const struct {
    const char* url;
    const char* expected;
  } rows[] = {
      {"ftp://%ftpusername%:%ftppassword%@example.org//pub/%httpusername%.xml",
       "ftp://anna:%25httppassword%25@example.org//pub/hu%20go%40x.example%2F.xml"},
      {"https://%httpusername%@example.org/u.xml",
       "https://hu%20go%40x.example%2F@example.org/u.xml"},
      {"/srv/updates/%ftpusername%/%httpusername%u.xml", "/srv/updates/anna/hu go@x.example/u.xml"},
  };
  for (const auto& row : rows) {
    CSettings& settings = Load(std::string("[UPDATEINFO]\nURL=") + row.url + "\n" + connection);
    EXPECT_EQ(settings.GetUpdateInfoUrl(), row.expected) << row.url;
  }
}

TEST_F(Settings, PasswordsMayBeStoredProtected) {
  const platform::CDataProtection protection;
  const std::string sealedFtp = protection.Protect("ftp secret").value();
  const std::string sealedHttp = protection.Protect("http secret").value();
  const platform::CDataProtection otherUser(m_folder / "other.key");
  const std::string foreign = otherUser.Protect("not yours").value();

  CSettings& settings =
      Load("[CONNECTION]\nFTPPASSWORD=" + sealedFtp + "\nHTTPPASSWORD=" + sealedHttp +
           "\n[PROXY]\nPASSWORD=" + foreign + "\n");
  EXPECT_EQ(settings.GetFtpPassword(), "ftp secret");
  EXPECT_EQ(settings.GetHttpPassword(), "http secret");
  EXPECT_EQ(settings.GetProxyPassword(), "");  // sealed for someone else

  Load("[PROXY]\nPASSWORD=typed by hand\n[CONNECTION]\nFTPPASSWORD= plain \n");
  EXPECT_EQ(settings.GetProxyPassword(), "typed by hand");
  EXPECT_EQ(settings.GetFtpPassword(), "plain");
}

TEST_F(Settings, ScrambleKeysAreReadPlainOrSealed) {
  const std::string sealed = platform::CDataProtection().Protect("testkey_forupdates").value();
  CSettings& settings = Load("[UPDATEINFO]\nSCRAMBLEKEY=" + sealed +
                             "\nSCRAMBLEDEFAULTKEY=0123456789abcdef01234567\n");
  EXPECT_EQ(settings.GetScrambleKey(), "testkey_forupdates");
  EXPECT_EQ(settings.GetScrambleDefaultKey(), "0123456789abcdef01234567");
  Load("[APPLICATION]\nNAME=x\n");
  EXPECT_EQ(settings.GetScrambleKey(), "");
  EXPECT_EQ(settings.GetScrambleDefaultKey(), "");
}

TEST_F(Settings, CredentialHostsAreACommaSeparatedList) {
  CSettings& settings =
      Load("[CONNECTION]\nCREDENTIALHOSTS= Mirror.Example.com ,,files.example.org,\t, x \n");
  const std::vector<std::string> expected = {"mirror.example.com", "files.example.org", "x"};
  EXPECT_EQ(settings.GetCredentialHosts(), expected);
  Load("");
  EXPECT_TRUE(settings.GetCredentialHosts().empty());
}

TEST_F(Settings, CutValuesAreNotedInTheLog) {
  CSettings& settings =
      Load("[UPDATEINFO]\nURL=http://example.org/" + std::string(300, 'u') + "\n");
  EXPECT_EQ(settings.GetUpdateInfoUrl().size(), 259u);
  ASSERT_EQ(settings.GetLoadNotes().size(), 1u);
  EXPECT_NE(settings.GetLoadNotes()[0].find("[UPDATEINFO] URL"), std::string::npos);

  CLog& log = CLog::GetInstance();
  const std::string logFile = m_folder / "log.txt";
  log.Open(logFile, false);
  log.Write("header");
  log.EnableTimeStamps(true);
  log.Close();
  const std::string text = ReadFileText(logFile);
  EXPECT_EQ(text.rfind("header\r\n", 0), 0u) << text;
  EXPECT_NE(text.find(" => " + settings.GetLoadNotes()[0] + "\r\n"), std::string::npos) << text;
}

TEST_F(Settings, ThePasswordsAreMaskedInTheLog) {
  CSettings& settings = Load(
      "[CONNECTION]\nFTPPASSWORD=ftp secret\nHTTPPASSWORD=web'secret\n"
      "[PROXY]\nPASSWORD=proxy-secret\n");
  settings.ParseCommandLine("-httppassword \"cmd secret\"");
  settings.SetProxyPassword("typed-secret");
  CLog& log = CLog::GetInstance();
  const std::string logFile = m_folder / "log.txt";
  log.Open(logFile, false);
  log.Write("ftp secret / web'secret / cmd secret / proxy-secret / typed-secret");
  log.Close();
  // The passwords in force are masked; those replaced no longer are.
  EXPECT_EQ(ReadFileText(logFile), "*** / web'secret / *** / proxy-secret / ***\r\n");
  Load("");  // a run without passwords masks nothing
  log.Open(logFile, false);
  log.Write("ftp secret");
  log.Close();
  EXPECT_EQ(ReadFileText(logFile), "ftp secret\r\n");
}

// Each form in which the command line gives a password is blanked where the
// process shows its arguments: exactly what the parser takes as the
// password, and no more.
TEST_F(Settings, EveryPasswordTheCommandLineGivesIsBlankedInItsArguments) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> blanked;
  } rows[] = {
      {"apart",
       {"-httppassword", "pw", "-ftppassword", "f p"},
       {"-httppassword", "**", "-ftppassword", "***"}},
      {"attached", {"-httppasswordpw", "-ftppassword=fp"}, {"-httppassword**", "-ftppassword***"}},
      {"in capitals",
       {"-HttpPassword", "pw", "-FTPPASSWORDfp"},
       {"-HttpPassword", "**", "-FTPPASSWORD**"}},
      {"with quotes",
       {"-httppassword", "p\"w", "-ftppassword\"f p\""},
       {"-httppassword", "***", "-ftppassword*****"}},
      {"in a URL",
       {"-updatefile", "http://anna:pw@h/u.xml", "-selfupdatelocationftp://b:x/y@h/s"},
       {"-updatefile", "http://anna:**@h/u.xml", "-selfupdatelocationftp://b:***@h/s"}},
      {"in the selector's URL",
       {"-updateselector", "https://anna:pw@h/s.so"},
       {"-updateselector", "https://anna:**@h/s.so"}},
      // what is no password stays: the user, a URL without one, a value that
      // only looks like the option, and the variables the URL is given
      {"no password",
       {"-httpusername", "anna", "-updatefile", "http://anna@h/%httppassword%"},
       {"-httpusername", "anna", "-updatefile", "http://anna@h/%httppassword%"}},
      {"the value of another option",
       {"-language", "-httppassword", "-mode", "hidden"},
       {"-language", "-httppassword", "-mode", "hidden"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> texts{"updater"};
    texts.insert(texts.end(), row.arguments.begin(), row.arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    CSettings::BlankSecretArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()), row.blanked);
    // The parser takes the passwords from the arguments as given; none of
    // them is left in the blanked ones.
    CSettings& settings = Load("");
    settings.ParseCommandLine(CCmdLineParser::JoinArguments(row.arguments));
    const std::string blanked = CCmdLineParser::JoinArguments(row.blanked);
    for (const std::string& password : {settings.GetHttpPassword(), settings.GetFtpPassword()})
      if (!password.empty()) EXPECT_EQ(blanked.find(password), std::string::npos) << password;
    const std::string url =
        settings.GetUpdateInfoUrl() + settings.GetSelfUpdateUrl() + settings.GetUpdateSelectorUrl();
    if (url.find(":pw@") != std::string::npos || url.find(":x/y@") != std::string::npos)
      EXPECT_EQ(blanked.find("pw@"), std::string::npos) << blanked;
  }
}

TEST_F(Settings, CommandLineOverridesTheFile) {
  CSettings& settings = Load(
      "[UPDATER]\nLANGUAGE=german\n"
      "[UPDATEINFO]\nURL=http://%httpusername%@example.org/u.xml\nSERVERTIMEOUT=100\n"
      "[CONNECTION]\nCHECKCONNECTION=true\n");
  settings.ParseCommandLine(
      "-language French -updatefile \"http://%httpusername%:%httppassword%@h/%app% x.xml\" "
      "-httpusername bob -httppassword pw -timeout700 -appname Tool -appversion 2.0 "
      "-applocation /opt/tool/tool -mode Hidden -checkconnection yes -selfupdatelocation s "
      "-updateselector u -ftpusername f -ftppassword g -restore -service");
  EXPECT_EQ(settings.GetLanguage(), "French");
  EXPECT_EQ(settings.GetUpdateInfoUrl(), "http://bob:pw@h/%app% x.xml");
  EXPECT_EQ(settings.GetServerTimeout(), 700);
  EXPECT_EQ(settings.GetApplicationName(), "Tool");
  EXPECT_EQ(settings.GetApplicationVersion(), "2.0");
  EXPECT_EQ(settings.GetApplicationLocation(), "/opt/tool/tool");
  EXPECT_EQ(settings.GetRunMode(), "Hidden");
  EXPECT_FALSE(settings.GetCheckConnection());
  EXPECT_EQ(settings.GetSelfUpdateUrl(), "s");
  EXPECT_EQ(settings.GetUpdateSelectorUrl(), "u");
  EXPECT_EQ(settings.GetFtpUserName(), "f");
  EXPECT_EQ(settings.GetFtpPassword(), "g");

  settings.ParseCommandLine("-CHECKCONNECTION TRUE");
  EXPECT_TRUE(settings.GetCheckConnection());

  // A misuse leaves every value as it was.
  EXPECT_THROW(settings.ParseCommandLine("-appname Other -timeout x"), WrongTypeException);
  EXPECT_EQ(settings.GetApplicationName(), "Tool");
  EXPECT_THROW(settings.ParseCommandLine("-log -log"), DoubleParametersException);
}

TEST_F(Settings, SavingTheProxyKeepsTheRestOfTheFile) {
  const std::string before =
      "; Updater "
      "settings\r\n[PROXY]\r\nType=direct\r\nUSERNAME=ann\r\n\r\n[NOTIFY]\r\nSKIN=s.bmp\r\n";
  CSettings& settings = Load(before);
  settings.SetProxyType("manual");
  settings.SetProxyHttp("proxy:3128");
  settings.SetProxyFtp("");
  settings.SetProxyAutoConfigUrl("http://wpad/proxy.pac");
  EXPECT_EQ("", settings.SaveProxySettings(""));
  EXPECT_EQ(ReadFileText(settings.GetSettingsFile()),
            "; Updater settings\r\n[PROXY]\r\nType=manual\r\nUSERNAME=ann\r\nHTTP=proxy:3128\r\n"
            "FTP=\r\nAUTOCONFIGURL=http://wpad/proxy.pac\r\n\r\n[NOTIFY]\r\nSKIN=s.bmp\r\n");

  const std::string other = m_folder / "other.ini";
  settings.SaveProxySettings(other);
  settings.Load(other);
  EXPECT_EQ(settings.GetProxyType(), "manual");
  EXPECT_EQ(settings.GetProxyAutoConfigUrl(), "http://wpad/proxy.pac");
}

// The proxy dialog's OK: while another process of this account holds the
// settings' lock, the save ends after its bounded wait, saves nothing and
// says why, naming the lock and the way out.
TEST_F(Settings, SavingTheProxyWhileTheLockIsHeldEndsAndSaysWhy) {
  const std::string before = "[PROXY]\r\nTYPE=direct\r\n";
  CSettings& settings = Load(before);
  const std::string lock = settings.GetSettingsFile() + ".lock";
  m_folder.Write(std::filesystem::path(lock).filename().string(), "");
  ::chmod(lock.c_str(), 0600);
  std::string why;
  const LockHolder holder(lock, LockHolder::EAs::ThisAccount, nullptr, &why);
  ASSERT_TRUE(holder.Holds()) << why;
  settings.SetProxyType("manual");
  const std::string failure = settings.SaveProxySettings("");
  EXPECT_NE(std::string::npos, failure.find("the lock " + lock + " is held by process " +
                                            std::to_string(holder.Pid())))
      << failure;
  EXPECT_NE(std::string::npos, failure.find("the way out: end it (kill ")) << failure;
  EXPECT_EQ(before, ReadFileText(settings.GetSettingsFile()));
}

}  // namespace
