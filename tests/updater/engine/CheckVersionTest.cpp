#include "engine/CheckVersion.h"

#include "engine/CheckForUpdatesProcess.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "foundation/FileDigest.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/SelfUpdateInfo.h"
#include "platform/FileRead.h"
#include "platform/Signature.h"
#include "support/RunProgram.h"
#include "updater/engine/TaskFixture.h"

namespace {

std::string Description(const std::string& version, const std::string& inner = "",
                        const std::string& general = "<SELFUPDATE>false</SELFUPDATE>") {
  return "<UPDATEINFO><GENERAL><VERSION>" + version + "</VERSION>" + general + "</GENERAL>" +
         inner + "</UPDATEINFO>";
}

std::string Redirection(const std::string& location) {
  return "<SEQUENCE><MINIMUMVERSION>2.0</MINIMUMVERSION><LOCATION>" + location +
         "</LOCATION></SEQUENCE>";
}

// A description whose signature does not verify: changed after signing and
// signed by a key the settings do not hold read alike.
constexpr const char* kNotVerified =
    "Update description refused (its signature does not verify with any key of PUBLICKEY: it was "
    "changed after it was signed, or signed with a key that UPDATEINFO PUBLICKEY does not hold): ";

void SetModificationTime(const std::string& path, time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class CheckVersion : public TaskTest {
 protected:
  // Runs a check with the description at `url`.
  STaskRun Check(const std::string& url, const std::string& more = "") {
    Settings("[UPDATEINFO]\r\nURL=" + url + "\r\n" + more);
    return RunTask(std::make_unique<CCheckVersion>(Context()));
  }
};

TEST_F(CheckVersion, FollowsRedirectionsAndRefusesLoopsAndLongChains) {
  // a0 -> a1 -> ... -> a8: eight redirections reach a description.
  for (int i = 0; i < 8; ++i)
    Publish("chain" + std::to_string(i) + ".xml",
            Description("1.0", Redirection(Servers().HttpUrl() + "/chain" + std::to_string(i + 1) +
                                           ".xml")));
  Publish("chain8.xml", Description("3.0"));
  // b0 -> b1 -> ... -> b9: one too many.
  for (int i = 0; i < 9; ++i)
    Publish("long" + std::to_string(i) + ".xml",
            Description("1.0", Redirection(Servers().HttpUrl() + "/long" + std::to_string(i + 1) +
                                           ".xml")));
  Publish("long9.xml", Description("3.0"));
  // c -> d -> c.
  const std::string loopStart = Servers().HttpUrl() + "/loop-c.xml";
  Publish("loop-c.xml", Description("2.0", Redirection(Servers().HttpUrl() + "/loop-d.xml")));
  Publish("loop-d.xml", Description("2.0", Redirection(loopStart)));
  // Below the minimum only: an application at 2.0 is not redirected.
  struct Case {
    const char* what;
    std::string url;
    std::string version;
    int64_t error;  // -1: a new version
    const char* logged;
  } cases[] = {
      {"eight redirections", Servers().HttpUrl() + "/chain0.xml", "1.0", -1, nullptr},
      {"nine redirections", Servers().HttpUrl() + "/long0.xml", "1.0", UPDATE_ERROR_SERVER,
       "Update description redirection refused (too many redirections): "},
      {"a loop", loopStart, "1.0", UPDATE_ERROR_SERVER,
       "Update description redirection refused (a location met before): "},
      {"no redirection at the minimum", loopStart, "2.0", UPDATE_ERROR_NO_NEW_VERSION, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings("[UPDATEINFO]\r\nURL=" + c.url + "\r\n", c.version);
    m_info.Clear();
    const STaskRun run = RunTask(std::make_unique<CCheckVersion>(Context()));
    if (c.error == -1) {
      EXPECT_TRUE(run.Done());
      EXPECT_EQ(m_info.GetVersion(), "3.0");
    } else {
      EXPECT_EQ(run.Error(), c.error);
    }
    if (c.logged) {
      EXPECT_EQ(run.Detail(), "updatefile.xml");
      bool found = false;
      for (const std::string& line : m_start.LogLines())
        found = found || line.find(c.logged) != std::string::npos;
      EXPECT_TRUE(found);
    }
  }
}

TEST_F(CheckVersion, ADescriptionThatCannotBeReadIsKeptAndReportedCorrupt) {
  const STaskRun run = Check(Publish("corrupt.xml", "<NOTANUPDATE/>"));
  EXPECT_EQ(run.Error(), UPDATE_ERROR_FILE_CORRUPT);
  EXPECT_EQ(run.Detail(), "corrupt.xml") << "the name it was served under";
  EXPECT_EQ(run.Number(), REFUSAL_DAMAGED);
  EXPECT_EQ(ReadFile(Temp("updatefile.xml")), "<NOTANUPDATE/>");
  EXPECT_TRUE(m_start.Logged("UPDATEFILE PARSE ERROR: updateinfo node not found"));
}

TEST_F(CheckVersion, FailedDownloadsAreServerErrorsAndOnlyTheFirstOneIsLogged) {
  STaskRun run = Check(Servers().HttpUrl() + "/no-such-description.xml");
  EXPECT_EQ(run.Error(), UPDATE_ERROR_SERVER);
  EXPECT_EQ(run.Detail(), "updatefile.xml");
  // A location that no transfer serves cannot be started.
  run = Check("gopher://user:pw@example.com/updatefile.xml");
  EXPECT_EQ(run.Error(), UPDATE_ERROR_SERVER);
  EXPECT_EQ(run.Detail(), "");
  EXPECT_TRUE(
      m_start.Logged("Downloading Update List Error: URL-gopher://user:***@example.com/"
                     "updatefile.xml, Path-" +
                     Temp("") + "updatefile.xml"));
}

TEST_F(CheckVersion, AFailedOrRefusedDescriptionLeavesNoFile) {
  const std::string unverified = PublishUnsigned("unverified.xml", Description("3.0"));
  Servers().WriteDocument("unverified.xml.sig", "not a signature");
  const std::string tooLarge =
      "Downloading error: the file is larger than 16777216 bytes, the most it may have";
  const struct {
    const char* what;
    std::string url;
    int64_t error;
    std::string logged;
  } cases[] = {
      {"an endless description", Servers().FaultUrl() + "/endless", UPDATE_ERROR_SERVER, tooLarge},
      {"a length above the cap", Servers().FaultUrl() + "/endless/1000000000000",
       UPDATE_ERROR_SERVER, tooLarge},
      {"a signature that does not verify", unverified, UPDATE_ERROR_FILE_CORRUPT,
       kNotVerified + unverified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const STaskRun run = Check(c.url);
    EXPECT_EQ(run.Error(), c.error);
    EXPECT_TRUE(m_start.Logged(c.logged));
    EXPECT_FALSE(std::filesystem::exists(Temp("updatefile.xml")));
    EXPECT_FALSE(std::filesystem::exists(Temp("updatefile.xml.sig")));
  }
}

TEST_F(CheckVersion, SectionsDecideFirstAndTheGeneralVersionOnlyWhenNoneIsNewer) {
  struct Case {
    const char* what;
    std::string sections;  // of the description
    std::vector<std::pair<std::string, std::string>> installed;
    std::string version;  // GENERAL/VERSION against the application's 2.0
    bool newer;
  } cases[] = {
      {"a section not installed counts from 0.0.0.0",
       R"(<SECTION name="A" version="1.2"/>)",
       {},
       "2.0",
       true},
      {"an installed section found without case",
       R"(<SECTION name="Core" version="1.2"/>)",
       {{"core", "1.2"}},
       "2.0",
       false},
      {"the second section newer",
       R"(<SECTION name="a" version="1"/><SECTION name="b" version="1.10"/>)",
       {{"a", "1"}, {"b", "1.9"}},
       "2.0",
       true},
      {"no section newer, the general version higher",
       R"(<SECTION name="a" version="1"/>)",
       {{"a", "1.0.0.0"}},
       "2.1",
       true},
      {"no section newer, the same general version",
       R"(<SECTION name="a" version="1"/>)",
       {{"a", "3"}},
       "2.0",
       false},
      {"no sections, the same version written otherwise", "", {}, "2, 0", false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A name per row: the server may keep what it learnt of a file's size.
    const std::string url =
        Publish("sections" + std::to_string(row++) + ".xml",
                Description(c.version, "<SECTIONS>" + c.sections + "</SECTIONS>"));
    Settings("[UPDATEINFO]\r\nURL=" + url + "\r\n", "2.0");
    m_sections = CInstalledSections();
    for (const auto& [name, version] : c.installed) m_sections.SetVersion(name, version);
    m_info.Clear();
    const STaskRun run = RunTask(std::make_unique<CCheckVersion>(Context()));
    if (c.newer) {
      EXPECT_TRUE(run.Done());
    } else {
      EXPECT_EQ(run.Error(), UPDATE_ERROR_NO_NEW_VERSION);
      EXPECT_EQ(run.Detail(), "");
    }
  }
}

TEST_F(CheckVersion, FileCheckMarksEveryRecordByItsRule) {
  Settings("");
  const std::string local = Temp("local.bin");
  m_start.Folder().Write(local.substr(m_start.Root().size()), "local contents");
  SetModificationTime(local, 1500000000);  // 2017-07-14 02:40:00 UTC
  const std::string md5 = CFunctions::GetInstance().GetFileHash(local);
  Servers().WriteDocument("dated-2100.bin", "x");
  SetModificationTime((Servers().GetDocumentFolder() / "dated-2100.bin").string(), 4102444800);
  Servers().WriteDocument("dated-2000.bin", "x");
  SetModificationTime((Servers().GetDocumentFolder() / "dated-2000.bin").string(), 946684800);
  const std::string ftp = Servers().FtpUrl() + "/";
  const std::string missingHttp = Servers().HttpUrl() + "/missing.bin";
  const std::string http = Servers().HttpUrl() + "/dated-2100.bin";
  const std::string httpOlder = Servers().HttpUrl() + "/dated-2000.bin";
  // Answers HEAD with a length and no Last-Modified.
  const std::string undatedHttp = Servers().FaultUrl() + "/pattern/0/10";
  std::string upperMd5 = md5;
  for (char& ch : upperMd5) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  struct Row {
    const char* what;
    std::string attributes;
    std::vector<std::string> locations;
    bool newer;
    bool undated = false;  // the check has no date to compare, and logs so
  } rows[] = {
      {"version above none", R"(version="1.0" check="version")", {}, true},
      {"version of none", R"(version="0.0.0.0" check="version")", {}, false},
      {"a later date", R"(date="2017-07-15" check="date")", {}, true},
      {"the same date", R"(date="2017-07-14" check="date")", {}, false},
      {"a later time", R"(date="2017-07-14/02:40:01" check="datetime")", {}, true},
      {"the same time", R"(date="2017-07-14/02:40:00" check="datetime")", {}, false},
      // by their numbers, not as text
      {"a date after 9999", R"(date="10000-01-01" check="date")", {}, true},
      {"a time after 9999", R"(date="10000-01-01/00:00:00" check="datetime")", {}, true},
      {"an earlier date of fewer digits", R"(date="2017-7-4" check="date")", {}, false},
      {"remote date of the second location",
       R"(check="date")",
       {missingHttp, ftp + "dated-2100.bin"},
       true},
      {"remote time older", R"(check="datetime")", {ftp + "dated-2000.bin"}, false},
      {"the server's Last-Modified over HTTP", R"(check="date")", {missingHttp, http}, true},
      {"an older Last-Modified over HTTP", R"(check="datetime")", {httpOlder}, false},
      {"no server date", R"(check="date")", {undatedHttp, missingHttp}, false, true},
      {"no location to ask", R"(check="datetime")", {}, false, true},
      {"the local hash", R"(hash=")" + md5 + R"(" check="hash")", {}, false},
      {"the hash in upper case", R"(hash=")" + upperMd5 + R"(" check="hash")", {}, true},
      {"Hash is no rule", R"(hash=")" + md5 + R"(" check="Hash")", {}, true},
      {"an empty check", R"(version="0.0.0.0")", {}, true},
  };
  std::string files = "<FILES>";
  for (const Row& row : rows) {
    files += R"(<FILE name="f" location=")" + local + "\" " + row.attributes + ">";
    if (!row.locations.empty()) {
      files += R"(<ACTION type="download">)";
      for (const std::string& location : row.locations)
        files += "<LOCATION>" + location + "</LOCATION>";
      files += "</ACTION>";
    }
    files += "</FILE>";
  }
  files += "</FILES>";
  Publish("files.xml",
          Description("1.0", files,
                      "<SELFUPDATE>false</SELFUPDATE><CHECKSEPARATELY>true</CHECKSEPARATELY>"));
  Settings("[UPDATEINFO]\r\nURL=" + Servers().HttpUrl() + "/files.xml\r\n");
  const STaskRun run = RunTask(std::make_unique<CCheckVersion>(Context()));
  EXPECT_TRUE(run.Done());
  ASSERT_EQ(m_info.GetFileCount(), static_cast<int>(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(m_info.GetFile(static_cast<int>(i))->GetToUpdate(), rows[i].newer) << rows[i].what;
  // A check that had no date says so, once for each.
  const auto undated = [&](const char* check) {
    return "The " + std::string(check) + " check of f (" + local +
           ") has no date to compare: the FILE gives no date, and no download location gave the "
           "server's; it is taken as not newer";
  };
  const std::vector<std::string> lines = m_start.LogLines();
  for (const char* check : {"date", "datetime"}) {
    const auto expected = std::count_if(std::begin(rows), std::end(rows), [&](const Row& row) {
      return row.undated &&
             row.attributes.find(std::string("\"") + check + "\"") != std::string::npos;
    });
    EXPECT_EQ(std::count(lines.begin(), lines.end(), undated(check)), expected) << check;
  }

  // Nothing newer at all: no new version, and every flag cleared.
  Publish("older.xml",
          Description("1.0",
                      R"(<FILES><FILE name="f" location=")" + local +
                          R"(" version="0" check="version"/></FILES>)",
                      "<SELFUPDATE>false</SELFUPDATE><CHECKSEPARATELY>true</CHECKSEPARATELY>"));
  m_info.Clear();
  EXPECT_EQ(Check(Servers().HttpUrl() + "/older.xml").Error(), UPDATE_ERROR_NO_NEW_VERSION);
  EXPECT_FALSE(m_info.GetFile(0)->GetToUpdate());
}

TEST_F(CheckVersion, TheSelectorPlugInIsUsedOnlyWithAGoodSignature) {
  std::string plugin;
  ASSERT_TRUE(platform::ReadWholeFile(TEST_SELECTOR_PATH, plugin));
  const auto trusted = platform::CreateSigningKeyPair();
  const auto stranger = platform::CreateSigningKeyPair();
  ASSERT_TRUE(trusted && stranger);
  Servers().WriteDocument("selector-good.so", plugin);
  Servers().WriteDocument("selector-good.so.sig",
                          *platform::SignBytes(plugin, trusted->privateKey));
  Servers().WriteDocument("selector-bad.so", plugin);
  Servers().WriteDocument("selector-bad.so.sig",
                          *platform::SignBytes(plugin, stranger->privateKey));
  Servers().WriteDocument("selector-unsigned.so", plugin);
  m_env.Set("TORVANE_TEST_SELECTED_LOCATION", Publish("selected.xml", Description("3.0")));

  // The selected description is signed by the test publisher.
  const std::string publisher = TestPublisherKey().publicKey;
  const std::string keys = stranger->publicKey + "," + trusted->publicKey + "," + publisher;
  struct Case {
    const char* what;
    std::string selector;
    std::string keys;
    bool used;
  } cases[] = {
      {"a good signature, the key second, a query part", "selector-good.so?v=1", keys, true},
      {"no signature", "selector-unsigned.so", keys, false},
      {"a signature of another key", "selector-bad.so", trusted->publicKey + "," + publisher,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_info.Clear();
    const STaskRun run = Check("http://127.0.0.1:1/never-asked.xml",
                               "UPDATESELECTOR=" + Servers().HttpUrl() + "/" + c.selector +
                                   "\r\nPUBLICKEY=" + c.keys + "\r\n");
    if (c.used) {
      EXPECT_TRUE(run.Done());
      EXPECT_EQ(m_info.GetVersion(), "3.0");
    } else {
      EXPECT_EQ(run.Error(), UPDATE_ERROR_SERVER);
      EXPECT_EQ(run.Detail(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(Temp("updateselector.dll")));
    EXPECT_FALSE(std::filesystem::exists(Temp("updateselector.dll.sig")));
  }
  EXPECT_EQ(CCheckVersion::GetSignatureLocation("http://h/p.so?a=b#c"), "http://h/p.so.sig?a=b#c");
  EXPECT_EQ(CCheckVersion::GetSignatureLocation("/local/what?.so"), "/local/what?.so.sig");
}

// The signature's location is shown as its description's is: where the run
// put a password into the query, the line shows "***" there too.
TEST(CheckVersionSignature, ItsLocationIsShownWithoutThePasswordPutIntoIt) {
  std::string shown;
  const std::string location = CFunctions::ReplaceCredentialVariables(
      "http://h/u.xml?key=Bearer%httppassword%", {"", "", "", "auth"}, true, &shown);
  CLog::GetInstance().KeepShownLocation(location, shown);
  EXPECT_EQ(MaskLocation(CCheckVersion::GetSignatureLocation(location)),
            "http://h/u.xml.sig?key=Bearer***");
}

bool LogHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(CheckVersion, OnlyADescriptionSignedByAListedKeyIsRead) {
  const auto stranger = platform::CreateSigningKeyPair();
  ASSERT_TRUE(stranger);
  const std::string good = Description("3.0");
  const std::string publisher = TestPublisherKey().publicKey;
  // The signed description, then what an attacker would serve in its place.
  Publish("signed.xml", good);
  std::string changed = good;
  changed[changed.find("3.0")] = '4';
  PublishUnsigned("changed.xml", changed);
  Servers().WriteDocument("changed.xml.sig", TestSignature(good));
  PublishUnsigned("bad-signature.xml", good);
  std::string signature = TestSignature(good);
  signature[5] = signature[5] == 'A' ? 'B' : 'A';
  Servers().WriteDocument("bad-signature.xml.sig", signature);
  PublishUnsigned("unsigned.xml", good);
  PublishUnsigned("stranger.xml", good);
  Servers().WriteDocument("stranger.xml.sig",
                          *platform::SignBytes(good, stranger->privateKey) + "\n");
  // A signed redirection whose target was changed after signing.
  Publish("redirecting.xml",
          Description("1.0", Redirection(Servers().HttpUrl() + "/redirected.xml")));
  PublishUnsigned("redirected.xml", changed);
  Servers().WriteDocument("redirected.xml.sig", TestSignature(good));

  const std::string http = Servers().HttpUrl() + "/";
  struct Case {
    const char* what;
    std::string url;
    std::string keys;     // UPDATEINFO PUBLICKEY
    const char* logged;   // nullptr: read
    FileRefusal refusal;  // the reason the window is told
  } cases[] = {
      {"the second listed key signs, a query part", http + "signed.xml?from=test",
       stranger->publicKey + "," + publisher, nullptr, REFUSAL_DAMAGED},
      {"a changed byte in the description", http + "changed.xml", publisher, kNotVerified,
       REFUSAL_SIGNATURE},
      {"a changed byte in its signature", http + "bad-signature.xml", publisher, kNotVerified,
       REFUSAL_SIGNATURE},
      {"no signature", http + "unsigned.xml", publisher,
       "Update description refused (its signature http://127.0.0.1", REFUSAL_UNSIGNED},
      {"a signature by a key not in the settings", http + "stranger.xml", publisher, kNotVerified,
       REFUSAL_SIGNATURE},
      {"a changed byte in a redirected description", http + "redirecting.xml", publisher,
       kNotVerified, REFUSAL_SIGNATURE},
      {"no key", http + "signed.xml", "",
       "No update can be checked: UPDATEINFO PUBLICKEY is not set", REFUSAL_NO_KEY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings("[UPDATEINFO]\r\nURL=" + c.url + "\r\nPUBLICKEY=" + c.keys + "\r\n");
    std::filesystem::remove(Temp("updatefile.xml"));
    m_info.Clear();
    const size_t before = m_start.LogLines().size();
    const STaskRun run = RunTask(std::make_unique<CCheckVersion>(Context()));
    const std::vector<std::string> all = m_start.LogLines();
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before),
                                         all.end());
    if (!c.logged) {
      EXPECT_TRUE(run.Done()) << run.Detail();
      EXPECT_EQ(m_info.GetVersion(), "3.0");
    } else {
      EXPECT_EQ(run.Error(), UPDATE_ERROR_FILE_CORRUPT);
      // The name the refused file was served under: a redirection's target.
      const std::string served =
          c.url == http + "redirecting.xml" ? "redirected.xml" : c.url.substr(http.size());
      EXPECT_EQ(run.Detail(), served);
      EXPECT_EQ(run.Number(), c.refusal);
      EXPECT_TRUE(LogHas(lines, c.logged));
      EXPECT_FALSE(LogHas(lines, "Start parsing updatefile.xml")) << "nothing unverified is read";
    }
    if (c.keys.empty()) {
      EXPECT_FALSE(std::filesystem::exists(Temp("updatefile.xml"))) << "nothing is fetched";
    }
    EXPECT_FALSE(std::filesystem::exists(Temp("updatefile.xml.sig")));
  }
}

// A recall is read, and installs nothing where the recalled version is
// installed: neither a section that "sections.xml" does not list nor a file
// its own check finds newer.
TEST_F(CheckVersion, AnOlderDescriptionIsReadOnlyAsTheRecallOfExactlyTheInstalledVersion) {
  enum EOutcome { Refused, NothingNew, Newer };
  struct Case {
    const char* what;
    std::string general;
    EOutcome outcome;
  } cases[] = {
      {"a replayed older release", "<VERSION>1.5</VERSION>", Refused},
      {"a recall of exactly the installed version", "<VERSION>1.5</VERSION><RECALL>2.0</RECALL>",
       NothingNew},
      {"the same recall written otherwise", "<VERSION>1.5</VERSION><RECALL>2, 0, 0</RECALL>",
       NothingNew},
      {"a recall whose files are checked separately",
       "<VERSION>1.5</VERSION><RECALL>2.0</RECALL><CHECKSEPARATELY>true</CHECKSEPARATELY>",
       NothingNew},
      {"a recall of another version", "<VERSION>1.5</VERSION><RECALL>2.0.1</RECALL>", Refused},
      {"the installed version itself", "<VERSION>2.0</VERSION>", Newer},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A section not installed yet, and a FILE whose check always finds it
    // newer: a description that may install is newer.
    const std::string url =
        Publish("recall" + std::to_string(row++) + ".xml",
                "<UPDATEINFO><GENERAL>" + c.general +
                    "<SELFUPDATE>false</SELFUPDATE></GENERAL>"
                    "<SECTIONS><SECTION name=\"fix\" version=\"1.5\"/></SECTIONS>"
                    "<FILES><FILE name=\"f\" section=\"fix\"/></FILES></UPDATEINFO>");
    Settings("[UPDATEINFO]\r\nURL=" + url + "\r\n", "2.0");
    m_info.Clear();
    const STaskRun run = RunTask(std::make_unique<CCheckVersion>(Context()));
    switch (c.outcome) {
      case Newer:
        EXPECT_TRUE(run.Done()) << run.Detail();
        break;
      case NothingNew:
        EXPECT_EQ(run.Error(), UPDATE_ERROR_NO_NEW_VERSION) << run.Detail();
        EXPECT_TRUE(LogHas(m_start.LogLines(),
                           "Nothing is installed: the update description's version 1.5 is lower "
                           "than the installed version 2.0, which it recalls"));
        break;
      case Refused:
        EXPECT_EQ(run.Error(), UPDATE_ERROR_FILE_CORRUPT);
        EXPECT_EQ(run.Detail(), url.substr(url.rfind('/') + 1));
        EXPECT_EQ(run.Number(), REFUSAL_REPLAY);
        EXPECT_TRUE(LogHas(m_start.LogLines(),
                           "Update description refused (its version 1.5 is lower than the "
                           "installed version 2.0 and it recalls no such version): " +
                               url));
        break;
    }
  }
}

TEST_F(CheckVersion, ASelfUpdateDescriptionNeedsItsSignatureAndGoesBackOnlyByRecall) {
  // The suite's program carries the version "9, 8, 7, 6".
  ASSERT_EQ(CSelfUpdateInfo::GetOwnVersion(), "9, 8, 7, 6");
  const std::string description = Publish("self-signed.xml", Description("1.0", "", ""));
  const std::string sha256 = Sha256Hex("new updater");
  auto selfUpdate = [&](const std::string& version, const std::string& more = "") {
    return "<SELFUPDATE><VERSION>" + version + "</VERSION><LOCATION>http://x/updater</LOCATION>" +
           "<SHA256>" + sha256 + "</SHA256>" + more + "</SELFUPDATE>";
  };
  const std::string http = Servers().HttpUrl() + "/";
  Publish("su-newer.xml", selfUpdate("10.0"));
  PublishUnsigned("su-unsigned.xml", selfUpdate("10.0"));
  PublishUnsigned("su-changed.xml", selfUpdate("10.1"));
  Servers().WriteDocument("su-changed.xml.sig", TestSignature(selfUpdate("10.0")));
  Publish("su-older.xml", selfUpdate("9.0"));
  Publish("su-recall.xml", selfUpdate("9.0", "<RECALL>9.8.7.6</RECALL>"));
  Publish("su-other-recall.xml", selfUpdate("9.0", "<RECALL>9.8.7.5</RECALL>"));
  struct Case {
    const char* what;
    std::string file;
    int64_t error;  // the check's outcome
    bool added;
    const char* logged;
    FileRefusal refusal = REFUSAL_DAMAGED;  // of a refused one
  } cases[] = {
      {"signed and newer", "su-newer.xml", UPDATE_ERROR_NO_NEW_VERSION, true, nullptr},
      {"no signature: left out", "su-unsigned.xml", UPDATE_ERROR_NO_NEW_VERSION, false,
       "Self-update description left out: its signature "},
      {"a changed byte", "su-changed.xml", UPDATE_ERROR_FILE_CORRUPT, false,
       "Self-update description refused (its signature does not verify with any key of "
       "PUBLICKEY: it was changed after it was signed, or signed with a key that UPDATEINFO "
       "PUBLICKEY does not hold): ",
       REFUSAL_SIGNATURE},
      {"a replayed older updater", "su-older.xml", UPDATE_ERROR_FILE_CORRUPT, false,
       "Self-update refused: the offered version 9.0 is lower than the running version 9, 8, 7, "
       "6 and the self-update description recalls no such version",
       REFUSAL_REPLAY},
      {"the recall of exactly the running version", "su-recall.xml", UPDATE_ERROR_NO_NEW_VERSION,
       true, nullptr},
      {"the recall of another version", "su-other-recall.xml", UPDATE_ERROR_FILE_CORRUPT, false,
       "Self-update refused: the offered version 9.0", REFUSAL_REPLAY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings("[UPDATER]\r\nSELFUPDATE=" + http + c.file + "\r\n[UPDATEINFO]\r\nURL=" + description +
             "\r\n");
    m_info.Clear();
    const STaskRun run = RunTask(std::make_unique<CCheckVersion>(Context()));
    EXPECT_EQ(run.Error(), c.error);
    if (c.error == UPDATE_ERROR_FILE_CORRUPT) {
      EXPECT_EQ(run.Detail(), "selfupdate.xml");
      EXPECT_EQ(run.Number(), c.refusal);
    }
    ASSERT_EQ(m_info.GetFileCount(), c.added ? 1 : 0);
    if (c.added) {
      const auto& download =
          static_cast<const CFileDownloadAction&>(*m_info.GetFile(0)->GetAction(0));
      EXPECT_EQ(download.GetSha256(), sha256);
    }
    if (c.logged) {
      EXPECT_TRUE(LogHas(m_start.LogLines(), c.logged));
    }
    EXPECT_FALSE(std::filesystem::exists(Temp("selfupdate.xml.sig")));
  }
}

TEST_F(CheckVersion, OnlyASelfUpdateDescriptionOfThisRunIsUsed) {
  const std::string description = Publish("self.xml", Description("1.0", "", ""));
  const std::string announced = Publish(
      "selfupdate-new.xml",
      "<SELFUPDATE><VERSION>99.0</VERSION><LOCATION>http://x/updater</LOCATION></SELFUPDATE>");
  struct Case {
    const char* what;
    std::string selfUpdate;
    bool added;
  } cases[] = {
      {"a stale file and a missing description", Servers().HttpUrl() + "/no-selfupdate.xml", false},
      {"a stale file and no address", "", false},
      {"a description of this run", announced, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings("[UPDATER]\r\nSELFUPDATE=" + c.selfUpdate + "\r\n[UPDATEINFO]\r\nURL=" + description +
             "\r\n");
    m_start.Folder().Write(Temp("selfupdate.xml").substr(m_start.Root().size()),
                           "<SELFUPDATE><VERSION>98.0</VERSION><LOCATION>http://stale/updater"
                           "</LOCATION></SELFUPDATE>");
    m_info.Clear();
    const STaskRun run = RunTask(std::make_unique<CCheckVersion>(Context()));
    // The versions decide; the updater's own record only joins the files.
    EXPECT_EQ(run.Error(), UPDATE_ERROR_NO_NEW_VERSION);
    EXPECT_EQ(m_info.GetFileCount() == 1, c.added);
    if (c.added) EXPECT_EQ(m_info.GetFile(0)->GetName(), CUpdateInfo::kSelfUpdateFileName);
  }
}

TEST_F(CheckVersion, TheCheckOnlyRunAnswersWithItsExitCodeAndWritesNoLog) {
  const std::string updater = m_start.Root() + "updater";
  struct Case {
    const char* what;
    std::string url;
    int exitCode;
    std::string more = "";
  } cases[] = {
      {"a new version", Publish("only-new.xml", Description("3.0")), 1},
      {"the same version", Publish("only-same.xml", Description("1.0")), 2},
      {"an unreachable server", "http://127.0.0.1:1/updatefile.xml", 255},
      {"a server that drips", Servers().FaultUrl() + "/drip/2", 255, "SERVERTIMEOUT=1000\r\n"},
      {"no key to verify the description", Publish("only-new.xml", Description("3.0")), 255,
       "PUBLICKEY=\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings("[UPDATEINFO]\r\nURL=" + c.url + "\r\n" + c.more);
    const SProgramResult result =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", updater, {"-checkforupdates"});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
    EXPECT_FALSE(std::filesystem::exists(updater + "/Updater log for Demo.txt"));
  }
}

TEST_F(CheckVersion, TheCheckOnlyProcessLoadsTheSectionsAndFreesTheDescriptionAtItsEnd) {
  Publish("only-sections.xml",
          Description("1.0", R"(<SECTIONS><SECTION name="extras" version="1.5"/></SECTIONS>)"
                             R"(<FILES><FILE name="f" location="/x"/></FILES>)"));
  m_start.Folder().Write("updater/sections.xml",
                         R"(<SECTIONS><SECTION name="extras" version="1.5"/></SECTIONS>)");
  struct Case {
    const char* what;
    bool installed;
    int exitCode;
  } cases[] = {
      {"the section installed", true, CCheckForUpdatesProcess::kExitNoNewVersion},
      {"the section not installed", false, CCheckForUpdatesProcess::kExitNewVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.installed) std::filesystem::remove(m_start.Root() + "updater/sections.xml");
    Settings("[UPDATEINFO]\r\nURL=" + Servers().HttpUrl() + "/only-sections.xml\r\n");
    m_sections = CInstalledSections();
    m_info.Clear();
    EXPECT_EQ(CCheckForUpdatesProcess::Run(Context()), c.exitCode);
    EXPECT_EQ(m_sections.GetCount(), c.installed ? 1 : 0);
    EXPECT_EQ(m_info.GetFileCount(), 0) << "the description is cleared at the end";
  }
}

}  // namespace
