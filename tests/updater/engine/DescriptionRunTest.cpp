// Whole runs of the built updater, hidden and check-only, against signed
// descriptions served on loopback that must not install what they say: one
// holding more records of a kind than its capacity (damaged), and an older
// release that recalls the installed version. Each is set beside the run
// that does install, so the refusal is the description's and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/UpdateProcess.h"
#include "foundation/FileDigest.h"
#include "foundation/Scrambler.h"
#include "foundation/UrlOrigin.h"
#include "platform/Base64.h"
#include "platform/IniFile.h"
#include "support/FileText.h"
#include "support/PublisherKey.h"
#include "support/RunProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "updater/transfer/TestServers.h"

namespace {

constexpr const char* kNewProgram = "the new program";
constexpr int kCheckFailed = 255;  // -1

class DescriptionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.IsolateProgram(m_folder.Path());
    std::filesystem::create_directories(m_updater);
    CTestServers::Get().WriteDocument("description-run-program", kNewProgram);
  }

  // The installation at that version (and "sections.xml" only when given),
  // its settings pointing at the signed description, served under name.
  void Install(const std::string& version, const std::string& name, const std::string& description,
               const std::string& updateInfo = "") {
    std::filesystem::remove_all(m_folder / "app");
    std::filesystem::remove_all(m_updater);
    m_folder.Write("app/program", "the old program");
    CTestServers& servers = CTestServers::Get();
    servers.WriteDocument(name, description);
    servers.WriteDocument(name + ".sig", TestSignature(description));
    m_folder.Write("updater/updatersettings.ini",
                   "[APPLICATION]\r\nNAME=Demo\r\nVERSION=" + version + "\r\nLOCATION=" +
                       (m_folder / "app/program") + "\r\n[UPDATER]\r\nRUNMODE=hidden\r\n" +
                       WithPublisherKey("[UPDATEINFO]\r\nURL=" + servers.HttpUrl() + "/" + name +
                                        "\r\n" + updateInfo));
  }

  // A description whose FILE, of the SECTION "core" at 2.0, downloads the
  // new program after the actions given and copies it over the installed
  // one; files go into FILES after that FILE, elements into UPDATEINFO.
  static std::string Description(const std::string& general, const std::string& actions = "",
                                 const std::string& files = "", const std::string& elements = "") {
    return "<UPDATEINFO><GENERAL>" + general +
           "<SELFUPDATE>false</SELFUPDATE></GENERAL><FILES><FILE name=\"Program\" "
           "section=\"core\">" +
           actions + "<ACTION type=\"download\"><LOCATION>" + CTestServers::Get().HttpUrl() +
           "/description-run-program</LOCATION><SHA256>" + Sha256Hex(kNewProgram) +
           "</SHA256></ACTION><ACTION type=\"copy\"><OLDLOCATION>%updatertemp%description-run-"
           "program</OLDLOCATION><NEWLOCATION>%app%program</NEWLOCATION><OVERWRITE>true</"
           "OVERWRITE></ACTION></FILE>" +
           files + "</FILES><SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS>" +
           elements + "</UPDATEINFO>";
  }

  int CheckOnly() {
    return RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-checkforupdates"}).exitCode;
  }
  int Hidden() {
    return RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-mode", "hidden"}).exitCode;
  }
  std::string Program() const { return ReadFileText(m_folder / "app/program"); }
  std::string Log() const { return ReadFileText(m_updater + "/Updater log for Demo.txt"); }
  std::string InstalledVersion() const {
    platform::CIniFile ini;
    ini.Load(m_updater + "/updatersettings.ini");
    return ini.Find("APPLICATION", "VERSION").value_or("");
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_updater = m_folder / "updater";
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string Repeat(const std::string& text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

// At its capacity a kind installs; one record more and the check fails as
// damaged, the kind, the capacity and the count in the log, nothing
// installed. Past the capacity of one FILE's actions the copy that installs
// the program would be the one lost. The lists that are only shown are cut
// instead, and the release installs.
TEST_F(DescriptionRun, ADescriptionPastACapacityInstallsNothing) {
  const std::string general = "<VERSION>2.0</VERSION>";
  const struct {
    const char* kind;
    size_t capacity;
    std::string (*description)(const std::string& general, size_t count);
    const char* over;           // the parse error after the count
    const char* cut = nullptr;  // for a list cut instead, the line past its capacity
  } rows[] = {
      {"FILE records", 1024,
       [](const std::string& general, size_t count) {
         return Description(general, "", Repeat("<FILE name=\"empty\"/>", count - 1));
       },
       "FILEs, more than the 1024 a description may hold"},
      {"actions of one FILE", 1024,
       [](const std::string& general, size_t count) {
         return Description(general,
                            Repeat("<ACTION type=\"delete\"><LOCATION>%app%never-there</LOCATION>"
                                   "</ACTION>",
                                   count - 2));
       },
       "ACTIONs in the FILE \"Program\", more than the 1024 one FILE may hold"},
      {"FEATUREs", 5,
       [](const std::string& general, size_t count) {
         return Description(
             general, "", "",
             "<FEATURES>" + Repeat("<FEATURE><TEXT>new</TEXT></FEATURE>", count) + "</FEATURES>");
       },
       "", "FEATURES: 1 FEATURE after the first 5 is left unread"},
      {"POPUPMENU ITEMs", 10,
       [](const std::string& general, size_t count) {
         return Description(
             general, "", "",
             "<POPUPMENU>" + Repeat("<ITEM><TEXT>entry</TEXT></ITEM>", count) + "</POPUPMENU>");
       },
       "", "POPUPMENU: 1 ITEM after the first 10 is left unread"},
  };
  int served = 0;
  for (const auto& row : rows) {
    for (const size_t count : {row.capacity, row.capacity + 1}) {
      SCOPED_TRACE(std::string(row.kind) + ": " + std::to_string(count));
      const bool within = count == row.capacity;
      const bool fits = within || row.cut;
      Install("1.0", "capacity-" + std::to_string(served++) + ".xml",
              row.description(general, count));
      EXPECT_EQ(CheckOnly(), fits ? 1 : kCheckFailed);
      EXPECT_EQ(Hidden(), fits ? RUN_RESULT_OK : RUN_RESULT_FAILED);
      const std::string log = Log();
      if (row.cut) {
        EXPECT_EQ(log.find(row.cut) != std::string::npos, !within) << log;
        EXPECT_EQ(log.find("UPDATEFILE PARSE ERROR"), std::string::npos) << log;
      } else {
        const std::string error =
            "UPDATEFILE PARSE ERROR: " + std::to_string(count) + " " + row.over;
        EXPECT_EQ(log.find(error) != std::string::npos, !fits) << log;
      }
      EXPECT_EQ(Program(), fits ? kNewProgram : "the old program");
      EXPECT_EQ(InstalledVersion(), fits ? "2.0" : "1.0");
    }
  }
}

// An installation at 3.0 without "sections.xml" is offered the signed 2.0
// that recalls 3.0, with a SECTION of 2.0: it finds nothing newer and keeps
// 3.0's files and version. One at 1.0 gets 2.0 from the same description.
TEST_F(DescriptionRun, ARecallInstallsNothingWhereTheRecalledVersionIs) {
  const std::string recall = Description("<VERSION>2.0</VERSION><RECALL>3.0</RECALL>");
  const struct {
    const char* what;
    std::string installed;
    int checkOnly;
    bool installs;
  } rows[] = {
      {"at the recalled version", "3.0", 2, false},
      {"at an older version", "1.0", 1, true},
  };
  int served = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Install(row.installed, "recall-" + std::to_string(served++) + ".xml", recall);
    ASSERT_FALSE(std::filesystem::exists(m_updater + "/sections.xml"));
    EXPECT_EQ(CheckOnly(), row.checkOnly);
    EXPECT_EQ(Hidden(), RUN_RESULT_OK);
    EXPECT_EQ(Program(), row.installs ? kNewProgram : "the old program");
    EXPECT_EQ(InstalledVersion(), row.installs ? "2.0" : row.installed);
    EXPECT_EQ(std::filesystem::exists(m_updater + "/sections.xml"), row.installs);
    EXPECT_EQ(Log().find("Nothing is installed: the update description's version 2.0 is lower "
                         "than the installed version 3.0, which it recalls") != std::string::npos,
              !row.installs)
        << Log();
  }
}

// A refusal is logged once, with the file that was served and its real
// reason: a whole file whose signature does not verify is not "corrupt",
// and a scrambled one is not "updatefile.xml". A run refused before its
// install changed nothing and starts no rollback.
TEST_F(DescriptionRun, ARefusalIsLoggedOnceByTheServedFileAndRollsNothingBack) {
  const auto scrambled = [](std::string text, const std::string& phrase = "phrase") {
    CScrambler().ScrambleString(phrase, text);
    return "enc" + text;
  };
  const std::string release = Description("<VERSION>2.0</VERSION>");
  CTestServers& servers = CTestServers::Get();
  servers.WriteDocument("refusal-payload", "not the signed payload");
  const std::string otherPayload =
      Description("<VERSION>2.0</VERSION>", "",
                  "<FILE name=\"Other\"><ACTION type=\"download\"><LOCATION>" + servers.HttpUrl() +
                      "/refusal-payload</LOCATION><SHA256>" + Sha256Hex("the signed payload") +
                      "</SHA256></ACTION></FILE>");
  const std::string unsigned_ =
      "Update description refused (its signature does not verify with any key of PUBLICKEY";
  const std::string wrongKey =
      "UPDATEFILE PARSE ERROR: the update description is scrambled, and unscrambled with the key "
      "phrase of UPDATEINFO SCRAMBLEKEY it has no updateinfo node (the key phrase is not the one "
      "it was scrambled with, or the file is damaged)";
  const struct {
    const char* what;
    std::string name;  // as served
    std::string served;
    bool signedAsServed;
    std::string reason;  // the one line that says why
  } rows[] = {
      {"a plain description changed after signing", "refusal.xml", release, false, unsigned_},
      {"a scrambled description changed after signing", "refusal.enc.xml", scrambled(release),
       false, unsigned_},
      {"a signed plain file that is no description", "damaged.xml", "<NOTANUPDATE/>", true,
       "ERROR: file damaged.xml corrupt"},
      // Unscrambled it holds no UPDATEINFO, as with a wrong key phrase: the
      // reason names both, never a corrupt file.
      {"a signed scrambled file that is no description", "damaged.enc.xml",
       scrambled("<NOTANUPDATE/>"), true, wrongKey},
      {"a signed description scrambled with another key phrase", "otherkey.enc.xml",
       scrambled(release, "another phrase"), true, wrongKey},
      {"a payload that is not the signed one", "payload.xml", otherPayload, true,
       "Download refused (its SHA-256 is not the one the update description gives): " +
           servers.HttpUrl() + "/refusal-payload"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Install("1.0", row.name, row.served, "SCRAMBLEKEY=phrase\r\n");
    if (!row.signedAsServed)
      servers.WriteDocument(row.name + ".sig", TestSignature(row.served + " "));
    EXPECT_EQ(Hidden(), RUN_RESULT_FAILED);
    const std::string log = Log();
    EXPECT_EQ(Count(log, row.reason), 1u) << log;
    if (!row.signedAsServed) {
      // The line with the reason ends with the location served.
      const size_t at = log.find(row.reason);
      const std::string line = log.substr(at, log.find("\r\n", at) - at);
      EXPECT_TRUE(line.ends_with("): " + servers.HttpUrl() + "/" + row.name)) << line;
    }
    EXPECT_EQ(Count(log, "corrupt"), row.reason.find("corrupt") != std::string::npos ? 1u : 0u)
        << log;
    EXPECT_EQ(log.find("updatefile.xml corrupt"), std::string::npos) << log;
    EXPECT_EQ(log.find("TASK_ROLLBACK"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "ROLLBACK: nothing was changed, so there is nothing to roll back"), 1u)
        << log;
    EXPECT_EQ(Program(), "the old program");
  }
}

// A LOCATION that carries a credential on the update host, without a
// DESTINATION: the download is named by the LOCATION as written, so a later
// action takes it by that name, and no file name, no log line and no file
// of the run holds the password, as it is or percent-encoded.
TEST_F(DescriptionRun, ACredentialInALocationReachesNoFileNameAndNoLog) {
  const std::string password = "pa ss@w#rd/?";
  const std::string encoded = "pa%20ss%40w%23rd%2F%3F";
  const std::string location = "description-run-program?key=%httppassword%";
  const std::string description =
      "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION><SELFUPDATE>false</SELFUPDATE></GENERAL>"
      "<FILES><FILE name=\"Program\" section=\"core\"><ACTION type=\"download\"><LOCATION>" +
      CTestServers::Get().HttpUrl() + "/" + location + "</LOCATION><SHA256>" +
      Sha256Hex(kNewProgram) +
      "</SHA256></ACTION><ACTION type=\"copy\"><OLDLOCATION>%updatertemp%" + location +
      "</OLDLOCATION><NEWLOCATION>%app%program</NEWLOCATION><OVERWRITE>true</OVERWRITE>"
      "</ACTION></FILE></FILES><SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS>"
      "</UPDATEINFO>";
  Install("1.0", "credential-location.xml", description);
  {
    platform::CIniFile ini;
    ASSERT_TRUE(ini.Load(m_updater + "/updatersettings.ini"));
    ASSERT_TRUE(ini.SetString("CONNECTION", "HTTPUSERNAME", "user"));
    ASSERT_TRUE(ini.SetString("CONNECTION", "HTTPPASSWORD", password));
    ASSERT_TRUE(ini.Save(m_updater + "/updatersettings.ini"));
  }
  EXPECT_EQ(Hidden(), 0) << Log();
  EXPECT_EQ(Program(), kNewProgram);
  EXPECT_EQ(InstalledVersion(), "2.0");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder.Path())) {
    const std::string path = entry.path().string();
    for (const std::string& secret : {password, encoded, std::string("pa ss")}) {
      EXPECT_EQ(path.find(secret), std::string::npos) << path;
      if (entry.is_regular_file() && entry.path().filename() != "updatersettings.ini")
        EXPECT_EQ(ReadFileText(path).find(secret), std::string::npos) << path;
    }
  }
}

// A password written against a word of a location ("Bearer%httppassword%",
// "%httpusername%_%httppassword%", "%httppassword%2026") stands in the URL
// inside a longer word, raw where letters and digits stay as they are when
// encoded: a run whose size query fails names the location, and neither its
// log nor what it says on stderr (which cron mails) holds the password in
// any form, raw, percent-encoded or as the Basic header.
TEST_F(DescriptionRun, APasswordWrittenAgainstAWordReachesNoLogAndNoStderr) {
  const std::string user = "anna";
  const std::string password = "Tr0ub4dor";
  const struct {
    const char* what;
    std::string location;
    std::string password;
  } rows[] = {
      {"a bearer token", "missing-run-program?auth=Bearer%httppassword%", password},
      {"a path of the login", "dl/%httpusername%_%httppassword%.zip", password},
      {"a signature before a year", "missing-run-program?sig=%httppassword%2026", password},
      {"encoded against a word", "missing-run-program?auth=Bearer%httppassword%", "Tr0 ub4dor"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string description =
        "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION><SELFUPDATE>false</SELFUPDATE></GENERAL>"
        "<FILES><FILE name=\"Program\"><ACTION type=\"download\"><LOCATION>" +
        CTestServers::Get().HttpUrl() + "/" + row.location + "</LOCATION><SHA256>" +
        Sha256Hex(kNewProgram) + "</SHA256></ACTION></FILE></FILES></UPDATEINFO>";
    Install("1.0", "against-a-word.xml", description);
    platform::CIniFile ini;
    ASSERT_TRUE(ini.Load(m_updater + "/updatersettings.ini"));
    ASSERT_TRUE(ini.SetString("CONNECTION", "HTTPUSERNAME", user));
    ASSERT_TRUE(ini.SetString("CONNECTION", "HTTPPASSWORD", row.password));
    ASSERT_TRUE(ini.Save(m_updater + "/updatersettings.ini"));
    const SProgramResult run = RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {});
    EXPECT_EQ(run.exitCode, 3) << run.errors << Log();
    EXPECT_NE(Log().find("Size query of "), std::string::npos) << Log();
    const std::string basic = platform::EncodeBase64(user + ":" + row.password);
    for (const std::string& form : {row.password, PercentEncode(row.password), basic}) {
      EXPECT_EQ(Log().find(form), std::string::npos) << form << "\n" << Log();
      EXPECT_EQ(run.errors.find(form), std::string::npos) << form << "\n" << run.errors;
    }
  }
}

}  // namespace
