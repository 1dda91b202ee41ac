#include "foundation/Log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/Functions.h"
#include "platform/Base64.h"
#include "support/FileText.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace {

// 9:05:03 and 7 ms, UTC.
std::chrono::system_clock::time_point MorningTime() {
  using namespace std::chrono;
  return system_clock::time_point(sys_days(2026y / 12 / 15)) + hours(9) + minutes(5) + seconds(3) +
         milliseconds(7);
}

class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.Set("TZ", "UTC");
    CLog::GetInstance().SetClock(MorningTime);
    CLog::GetInstance().SetSecrets({});  // the settings of other tests leave theirs
  }
  void TearDown() override {
    CLog::GetInstance().Close();
    CLog::GetInstance().SetClock({});
    CLog::GetInstance().SetSecrets({});
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_path = m_folder / "Updater log for App.txt";
};

TEST_F(Log, LinesEndWithCrLfAndCarryTheTimeWhileStampsAreOn) {
  CLog& log = CLog::GetInstance();
  log.Write("before open");
  log.Open(m_path, false);
  log.Write("UPDATER V1.0 LOG FILE");
  log.Write("");
  log.EnableTimeStamps(true);
  log.Write("starting task: TASK_INIT");
  log.EnableTimeStamps(false);
  log.Write("Close Updater");
  log.Close();
  log.Write("after close");
  EXPECT_EQ(ReadFileText(m_path),
            "UPDATER V1.0 LOG FILE\r\n"
            "\r\n"
            "09:05:03:007 => starting task: TASK_INIT\r\n"
            "Close Updater\r\n");
  EXPECT_EQ(log.GetTimeStamp(), "09:05:03:007");
}

TEST_F(Log, OpenEmptiesTheFileOfTheLastRun) {
  CLog& log = CLog::GetInstance();
  log.Open(m_path, true);
  log.Write("first run");
  log.Close();
  log.Open(m_path, false);
  log.Write("second run");
  log.Close();
  EXPECT_EQ(ReadFileText(m_path), "second run\r\n");
  EXPECT_THROW(log.Open(m_folder / "no/such/folder/log.txt", false), std::system_error);
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(Log, NotesFromBeforeTheOpenFollowTheHeader) {
  CLog& log = CLog::GetInstance();
  log.WriteWhenOpen("Settings: value cut");
  log.Open(m_path, false);
  log.Write("header");
  log.EnableTimeStamps(true);
  log.Write("run");
  log.Close();
  EXPECT_EQ(ReadFileText(m_path),
            "header\r\n09:05:03:007 => Settings: value cut\r\n09:05:03:007 => run\r\n");
}

TEST_F(Log, PasswordsOfUrlsAreMasked) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"GET ftp://bob:s3cret@example.org/pub/u.xml", "GET ftp://bob:***@example.org/pub/u.xml"},
      {"http://a:1@h/ and https://b:2@k:8080/x", "http://a:***@h/ and https://b:***@k:8080/x"},
      {"http://bob@example.org/", "http://bob@example.org/"},
      {"http://example.org/q?user=a:b@c", "http://example.org/q?user=a:b@c"},
      {"http://host:8080/path", "http://host:8080/path"},
      {"user anna logged in", "user anna logged in"},
      // credentials are put into URLs as they are, so a password may hold
      // "/", "?" or "#" and push its "@" past where the host would end
      {"ftp://bob:ab/cd@example.org/pub", "ftp://bob:***@example.org/pub"},
      {"get ftp://bob:x?y#z@h/u.xml now", "get ftp://bob:***@h/u.xml now"},
      {"ftp://bob:/p@h/", "ftp://bob:***@h/"},
      {"ftp://bob:12/cd@h/", "ftp://bob:***@h/"},
      // ... and blanks or quotes, which push its "@" past where the URL
      // would end; a port and path keep the text after them
      {"ftp://bob:it's secret@host/u.xml", "ftp://bob:***@host/u.xml"},
      {"get \"ftp://bob:my \"pass\"@h/\" and ftp://c:d@k/",
       "get \"ftp://bob:***@h/\" and ftp://c:***@k/"},
      {"http://host:8080/path for anna@example.org", "http://host:8080/path for anna@example.org"},
      // ... or both at once
      {"ftp://bob:x?it's@h/u.xml", "ftp://bob:***@h/u.xml"},
      {"get http://bob:a/b \"c@h/f now", "get http://bob:***@h/f now"},
      // a third "/" before the credentials, which the network library takes
      // as well (found by the selector harness); a file URL's starts its path
      {"ftp:///use|:pretM\322\234om@uXml", "ftp:///use|:***@uXml"},
      {"ftp:///bob:s3cret@example.org/u.xml", "ftp:///bob:***@example.org/u.xml"},
      {"file:///home/bob:x/a@b.xml", "file:///home/bob:x/a@b.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskUrlPasswords(c.text), c.expected) << c.text;

  CLog& log = CLog::GetInstance();
  log.Open(m_path, false);
  log.Write("Download: http://anna:topsecret@example.org/u.xml");
  log.Close();
  EXPECT_EQ(ReadFileText(m_path).find("topsecret"), std::string::npos);
}

TEST_F(Log, TheSettingsPasswordsAreMasked) {
  CLog& log = CLog::GetInstance();
  log.SetSecrets({"pa ss", "", "proxy'pw", "pa ss word"});
  log.Open(m_path, true);
  log.Write("user bob, password pa ss word");
  log.Write("Proxy-Authorization for proxy'pw failed; retry with pa ss");
  log.Write("nothing secret here");
  log.Close();
  EXPECT_EQ(ReadFileText(m_path),
            "09:05:03:007 => user bob, password ***\r\n"
            "09:05:03:007 => Proxy-Authorization for *** failed; retry with ***\r\n"
            "09:05:03:007 => nothing secret here\r\n");
  EXPECT_EQ(MaskSecrets("a*b", {"*"}), "a***b");
}

// A secret is masked wherever it stands, inside words too: one written
// against a word ("Bearer" + password, password + "2026") is in no gap
// between words.
TEST_F(Log, EverySecretIsMaskedWhereverItStandsInsideWordsToo) {
  const struct {
    const char* text;
    std::vector<std::string> secrets;
    const char* expected;
  } cases[] = {
      {"a banana", {"a"}, "*** b***n***n***"},
      {"Banana, a.", {"a"}, "B***n***n***, ***."},
      {"get ftp://bob:a@example.org/a.xml", {"a"}, "get ftp://bob:***@ex***mple.org/***.xml"},
      {"FTPPASSWORD=a", {"a"}, "FTPPASSWORD=***"},
      // a value in a credential's place is masked whatever it is
      {"[PROXY] password=other&user=bob", {"a"}, "[PROXY] p***ssword=***&user=bob"},
      {"-httppassword  s3cret", {"a"}, "-httpp***ssword  ***"},
      // a value is found in the line as written, so a secret in the key does
      // not hide it, nor the value a secret of blanks
      {"HTTPPASSWORD=pa ss word", {"pa ss word"}, "HTTPPASSWORD=***"},
      {"Size query of http://h/p?auth=BearerTr0ub4dor failed",
       {"Tr0ub4dor"},
       "Size query of http://h/p?auth=Bearer*** failed"},
      {"http://h/dl/anna_Tr0ub4dor.zip", {"Tr0ub4dor"}, "http://h/dl/anna_***.zip"},
      {"http://h/p?sig=Tr0ub4dor2026", {"Tr0ub4dor"}, "http://h/p?sig=***2026"},
      {"twice: xTr0ub4dorx Tr0ub4dorTr0ub4dor", {"Tr0ub4dor"}, "twice: x***x ******"},
      // the longer first, so that one holding the other goes whole
      {"pa ss word and pa ss", {"pa ss", "pa ss word"}, "*** and ***"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.text, c.secrets), c.expected) << c.text;
}

// Each form a password takes where a run writes it.
TEST_F(Log, TheFormsOfAPasswordAreItselfEncodedAndTheBasicHeader) {
  EXPECT_EQ(GetSecretForms("", "anna"), std::vector<std::string>{});
  EXPECT_EQ(GetSecretForms("Tr0 ub/4", "anna"),
            (std::vector<std::string>{"Tr0 ub/4", "Tr0%20ub%2F4", "Tr0%20ub%2f4",
                                      "YW5uYTpUcjAgdWIvNA=="}));
  EXPECT_EQ(GetSecretForms("x", ""), (std::vector<std::string>{"x", "x", "x"}));
  CLog& log = CLog::GetInstance();
  log.SetSecrets(GetSecretForms("Tr0 ub/4", "anna"));
  EXPECT_EQ(log.Mask("Authorization: Basic YW5uYTpUcjAgdWIvNA== for ?k=aTr0%20ub%2f4"),
            "Authorization: Basic *** for ?k=a***");
}

// Whatever the password, even a letter or a word the run uses itself, the
// run's own lines keep their words, paths and commands; what came from
// outside is masked where it entered, in each form, glued to a word or not;
// a location keeps all but the credentials put into it.
TEST_F(Log, TheRunsOwnWordsStayWhateverThePasswordAndWhatCameFromOutsideIsMasked) {
  CLog& log = CLog::GetInstance();
  const std::string own =
      "Updater: the run ended with exit code 3: the run mode \"full\" needs a display; the way "
      "out: run it without a window: cd /srv/a/updater && /srv/a/updater/updater -mode hidden; "
      "https://h/auth/updatefile.xml";
  const struct {
    const char* password;
    std::string outside;  // a server's answer
    std::string masked;
  } rows[] = {
      {"a", "Xa a=a", "X*** ***=***"},
      {"update", "xupdatex, " + platform::EncodeBase64("anna:update"), "x***x, ***"},
      {"http", "key=httphttp", "key=******"},
      {"auth", "realm auth2 auth", "realm ***2 ***"},
      {"a b/c", "k=a%20b%2Fc&l=a%20b%2fc", "k=***&l=***"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.password);
    log.SetSecrets(GetSecretForms(row.password, "anna"));
    EXPECT_EQ(log.MaskOwn(own), own);
    EXPECT_EQ(log.MaskOutside(row.outside), row.masked);
    EXPECT_EQ(log.MaskOwn("fetched " + log.MaskOutside(row.outside)), "fetched " + row.masked);
    // Where the run put the password into a location, and only there.
    std::string shown;
    const std::string location = CFunctions::ReplaceCredentialVariables(
        "https://anna@h/auth/%httppassword%/u.xml?k=Bearer%httppassword%",
        {"", "", "anna", row.password}, true, &shown);
    EXPECT_EQ(shown, "https://anna@h/auth/***/u.xml?k=Bearer***");
    log.KeepShownLocation(location, shown);
    EXPECT_EQ(log.MaskLocation(location + ".sig"), shown + ".sig");
    EXPECT_EQ(log.MaskLocation("https://h/auth/updatefile.xml"), "https://h/auth/updatefile.xml");
    EXPECT_EQ(log.MaskLocation("ftp://bob:a b@h/auth/u.xml"), "ftp://bob:***@h/auth/u.xml");
  }
  // A line of unknown parts is still masked whole.
  log.SetSecrets(GetSecretForms("a"));
  EXPECT_EQ(log.Mask("a banana"), "*** b***n***n***");
  log.Open(m_path, false);
  log.WriteOwn("Updater was developed by anna, " + log.MaskOutside("a"));
  log.Write("a banana");
  log.Close();
  EXPECT_EQ(ReadFileText(m_path), "Updater was developed by anna, ***\r\n*** b***n***n***\r\n");
}

// Masking what was masked gives it back as it was.
TEST_F(Log, MaskingTwiceGivesWhatMaskingOnceGave) {
  const struct {
    const char* text;
    std::vector<std::string> secrets;
  } rows[] = {
      {"password=a a ", {"a"}},      {"password=a a ", {"a a"}},
      {"aa and a", {"a"}},           {"a*b", {"*"}},
      {"x***y and ****", {"**"}},    {"password=aa&k=a", {"a"}},
      {"-httppassword a a", {"a"}},  {"ftp://bob:a@h/a and http://u:*@h/", {"a", "*"}},
      {"password=*** ***", {"***"}}, {"twice: Tr0Tr0 x", {"Tr0"}},
  };
  const auto stable = [](const std::string& text, const std::vector<std::string>& secrets) {
    const std::string once = MaskSecrets(text, secrets);
    EXPECT_EQ(MaskSecrets(once, secrets), once) << text;
    EXPECT_EQ(MaskSecrets(once, {}), once) << text;  // as a line of the run's own
  };
  for (const auto& row : rows) stable(row.text, row.secrets);
  // And texts made of the pieces masking acts on, in every order.
  const std::vector<std::string> pieces{
      "a", "*", "password=", "-ftppassword ", " ", "ftp://u:", "@h/", "=", "x", "&"};
  const std::vector<std::vector<std::string>> secrets{{"a"}, {"*"}, {"a a"}, {"**"}, {"x*", "a"}};
  uint32_t seed = 7;
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    for (int k = 0; k < 8; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += pieces[(seed >> 16) % pieces.size()];
    }
    stable(text, secrets[static_cast<size_t>(n) % secrets.size()]);
  }
}

TEST_F(Log, NeverWritesThroughALinkOrEmptiesTheFileItNames) {
  const std::string victim = m_folder.Write("victim.txt", "keep me");
  std::filesystem::create_symlink(victim, m_path);
  CLog& log = CLog::GetInstance();
  EXPECT_THROW(log.Open(m_path, false), std::system_error);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(ReadFileText(victim), "keep me");
  const std::string pipe = m_folder / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_THROW(log.Open(pipe, false), std::system_error);  // fails at once, never hangs
}

TEST_F(Log, EightThreadsNeverMixTheirLines) {
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  CLog& log = CLog::GetInstance();
  log.SetClock({});  // the real clock, so stamps are formatted concurrently
  log.Open(m_path, true);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &log] {
      const std::string filler(t * 7, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        log.Write("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + filler);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  log.Close();

  const std::string text = ReadFileText(m_path);
  const std::regex line(R"((\d\d:\d\d:\d\d:\d\d\d) => thread (\d) line (\d+) ([a-h]*))");
  std::vector<int> next(kThreads, 0);
  size_t pos = 0;
  int total = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "unterminated line at " << pos;
    const std::string one = text.substr(pos, end - pos);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(one, match, line)) << one;
    const int t = std::stoi(match[2]);
    EXPECT_EQ(std::stoi(match[3]), next[t]) << one;  // each thread's lines in its order
    EXPECT_EQ(match[4].str(), std::string(t * 7, static_cast<char>('a' + t))) << one;
    ++next[t];
    ++total;
    pos = end + 2;
  }
  EXPECT_EQ(total, kThreads * kLines);
}

// The line a failed run names as its cause: the last that tells a failure in
// its own words, never one whose path or file name only holds such a word.
TEST(LogFailureLine, IsTheLastLineWhoseOwnWordsTellAFailure) {
  // A folder whose last name holds a mark, named at the end of a line; and
  // one with blanks in the names of the folders above it too.
  TempFolder folder;
  const std::string errorFolder = folder / "Crash Error";
  std::filesystem::create_directories(errorFolder);
  const std::string deepFolder = folder / "Fail Safe/App Data/Crash Error";
  std::filesystem::create_directories(deepFolder);
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::optional<std::string> found;
  } rows[] = {
      {"an error", {"start", "ERROR: copy file b", "go on"}, "ERROR: copy file b"},
      {"the last of two", {"ERROR: one", "Download failed: two"}, "Download failed: two"},
      {"a folder named failover",
       {"RUN: /opt/x/no-such-program is not found",
        "BACKUP: start backup of file /opt/failover-rb/App/b",
        "ROLLBACK: restore file /srv/errors/App/b"},
       "RUN: /opt/x/no-such-program is not found"},
      {"an address that holds a mark", {"open http://fail.example/error.xml"}, std::nullopt},
      {"a file name that holds a mark", {"written errors.txt and failover-rb.log"}, std::nullopt},
      {"a word that begins like a mark", {"failover to the mirror", "errorless"}, std::nullopt},
      {"a mark before a colon or a full stop",
       {"SetCurrentDirectory(/a/b) failed."},
       "SetCurrentDirectory(/a/b) failed."},
      {"words of two",
       {"UPDATEINFO PUBLICKEY is not set", "ok"},
       "UPDATEINFO PUBLICKEY is not set"},
      {"the description's summary is passed over",
       {"Failed to connect to 127.0.0.1 port 1", "Downloading Update List Error: URL-x"},
       "Failed to connect to 127.0.0.1 port 1"},
      {"none", {"all went well"}, std::nullopt},
      {"a path with blanks",
       {"RUN: /opt/x/no-such-program is not found",
        "BACKUP: start backup of file /opt/Crash Error Reporter/bin/b",
        "INSTALL: changed /srv/Fail Safe/App/b and /srv/Fail Safe/App/c"},
       "RUN: /opt/x/no-such-program is not found"},
      {"a path with blanks at the line's end",
       {"ERROR: copy file b", "BACKUP: start backup of folder " + errorFolder},
       "ERROR: copy file b"},
      {"a path with blanks in several of its names at the line's end",
       {"ERROR: copy file b", "BACKUP: start backup of folder " + deepFolder},
       "ERROR: copy file b"},
      {"a mark after a path",
       {"copy /opt/a/b error: it is gone"},
       "copy /opt/a/b error: it is gone"},
  };
  for (const auto& row : rows) EXPECT_EQ(FindFailureLine(row.lines), row.found) << row.what;
}

TEST(LogName, IsMadeFromTheApplicationName) {
  EXPECT_EQ(CLog::GetLogFileName("Torvane"), "Updater log for Torvane.txt");
  EXPECT_EQ(CLog::GetLogFileName("../x"), "Updater log for ___x.txt");
}

}  // namespace
