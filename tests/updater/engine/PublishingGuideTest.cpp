// The publisher's guide (docs/publishing.md) and its worked example
// (docs/example/): the guide's own command blocks, run as they are written,
// publish the example release with the real tools, the loopback web server
// serves it, and the built updater, started as the guide says, installs it
// in hidden mode. So the guide cannot drift from the tools or the updater.
// Its tables marked "<!-- tested: NAME -->" are held to the same: what the
// updater makes in the installation (against the example's run), the
// capacities (against the reader's) and how PARAMETERS split (against a run
// action started as the install starts it).
//
// The only changes to what the guide says are its example addresses: the
// server https://updates.example.com/torvane becomes a folder of the
// loopback server, the installation folder /opt/torvane a folder of the
// test's own, and ../../build/ (the build folder seen from docs/example) the
// build folder of this test program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/UpdateInfo.h"
#include "platform/Shell.h"
#include "support/FileText.h"
#include "support/MarkdownTable.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/UpdaterStart.h"
#include "updater/transfer/TestServers.h"

namespace {

const std::string kSource = TORVANE_SOURCE_DIR;
const std::string kExampleServer = "https://updates.example.com/torvane";
const std::string kExampleInstallation = "/opt/torvane";
const std::string kExampleBuild = "../../build/";

// The shell block that follows "<!-- tested: NAME -->" in the guide.
std::string GuideBlock(const std::string& guide, const std::string& name) {
  const std::string marker = "<!-- tested: " + name + " -->";
  const size_t at = guide.find(marker);
  if (at == std::string::npos) return {};
  const std::string fence = "```sh\n";
  const size_t start = guide.find(fence, at);
  if (start == std::string::npos) return {};
  const size_t end = guide.find("\n```", start + fence.size());
  if (end == std::string::npos) return {};
  return guide.substr(start + fence.size(), end + 1 - start - fence.size());
}

// The rows of the table that follows "<!-- tested: NAME -->" in the guide,
// each a list of its cells (trimmed), without the head and its rule.
std::vector<std::vector<std::string>> GuideTable(const std::string& guide,
                                                 const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  const size_t at = guide.find("<!-- tested: " + name + " -->");
  if (at == std::string::npos) return rows;
  std::istringstream lines(guide.substr(guide.find('\n', at) + 1));
  int line = 0;
  for (std::string text; std::getline(lines, text) && text.starts_with("|"); ++line) {
    if (line >= 2) rows.push_back(MarkdownCells(text));
  }
  return rows;
}

// The texts in backticks of a cell.
std::vector<std::string> CodeSpans(const std::string& cell) {
  std::vector<std::string> spans;
  for (size_t start = cell.find('`'); start != std::string::npos;) {
    const size_t end = cell.find('`', start + 1);
    if (end == std::string::npos) break;
    spans.push_back(cell.substr(start + 1, end - start - 1));
    start = cell.find('`', end + 1);
  }
  return spans;
}

std::string ReplaceAll(std::string text, const std::map<std::string, std::string>& replacements) {
  for (const auto& [from, to] : replacements) {
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
      text.replace(pos, from.size(), to);
      pos += to.size();
    }
  }
  return text;
}

class PublishingGuide : public ::testing::Test {
 protected:
  void SetUp() override {
    m_guide = ReadFileText(kSource + "/docs/publishing.md");
    ASSERT_FALSE(m_guide.empty());
  }

  // Runs a block of the guide with sh -e in the publisher's copy of the
  // example; false (with what it wrote) when it fails. The test's folders
  // stand in it as words of the shell (quoted where they hold a blank).
  ::testing::AssertionResult RunBlock(const std::string& name) {
    const std::string block = GuideBlock(m_guide, name);
    if (block.empty()) return ::testing::AssertionFailure() << "the guide has no block " << name;
    std::map<std::string, std::string> words;
    for (const auto& [from, to] : m_addresses) words[from] = platform::ShellWord(to);
    const SProgramResult result =
        RunBuiltProgram("/bin/sh", m_example, {"-ec", ReplaceAll(block, words)});
    if (result.exitCode == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "block " << name << " ended with " << result.exitCode << ":\n"
           << result.errors;
  }

  // The example as a publisher has it: a copy, its addresses made the test's.
  void CopyExample() {
    std::filesystem::copy(kSource + "/docs/example", m_example,
                          std::filesystem::copy_options::recursive);
    for (const std::string text : {"updatefile.xml", "installed/updatersettings.ini"}) {
      const std::string path = m_example + "/" + text;
      m_folder.Write("example/" + text, ReplaceAll(ReadFileText(path), m_addresses));
    }
  }

  // What the guide says to put on the server, put there.
  void Upload(const std::string& description) {
    const std::filesystem::path site = CTestServers::Get().GetDocumentFolder() / m_site;
    std::filesystem::create_directories(site / "2.0");
    for (const std::string file : {description, description + ".sig"})
      std::filesystem::copy_file(m_example + "/" + file, site / file);
    std::filesystem::copy(m_example + "/release/2.0", site / "2.0",
                          std::filesystem::copy_options::recursive);
  }

  std::string Installed(const std::string& name) const {
    return ReadFileText(m_installation + "/" + name);
  }

  std::string m_guide;
  TempFolder m_folder;
  std::string m_example = m_folder / "example";
  std::string m_installation = m_folder / "opt/torvane";
  std::string m_site;
  std::map<std::string, std::string> m_addresses;
};

// The release installs from a plain description and from a scrambled one:
// keygen, hash, scramble and sign in the order the README and the guide
// give, the signature over the scrambled bytes as served.
TEST_F(PublishingGuide, TheExampleReleaseIsPublishedAndInstalledAsTheGuideSays) {
  const struct {
    const char* what;
    std::vector<std::string> blocks;
    const char* served;
  } rows[] = {
      {"plain", {"publish"}, "updatefile.xml"},
      {"scrambled", {"publish", "scramble"}, "updatefile.enc.xml"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(m_folder.Path());
    std::filesystem::create_directories(m_folder.Path());
    m_site = std::string("guide-") + row.what + "/torvane";
    m_addresses = {{kExampleServer, CTestServers::Get().HttpUrl() + "/" + m_site},
                   {kExampleInstallation, m_installation},
                   {kExampleBuild, std::string(TORVANE_BIN_DIR) + "/../"}};
    CopyExample();
    for (const std::string& block : row.blocks) ASSERT_TRUE(RunBlock(block));
    Upload(row.served);
    ASSERT_TRUE(RunBlock("install"));

    const std::string log = Installed("Updater log for Torvane.txt");
    EXPECT_NE(log.find("Updatefile.xml succesfully parsed"), std::string::npos) << log;
    EXPECT_NE(log.find("task ready: TASK_INSTALL"), std::string::npos) << log;
    // The copy, the unzip and the delete, and the new version written.
    EXPECT_EQ(Installed("torvane"), ReadFileText(m_example + "/release/2.0/torvane"));
    struct stat st {};
    ASSERT_EQ(::stat((m_installation + "/torvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(Installed("manuals/getting-started.txt").rfind("Getting started with Torvane 2.0", 0),
              0u);
    EXPECT_NE(Installed("manuals/whats-new.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(m_installation + "/readme-1.0.txt"));
    EXPECT_NE(Installed("updatersettings.ini").find("VERSION=2.0"), std::string::npos);
    // Whatever else is in the installation now, the guide says Updater makes.
    std::set<std::string> named = {"torvane", "updatersettings.ini", "updater", "manuals"};
    for (const auto& row : GuideTable(m_guide, "made")) {
      ASSERT_FALSE(CodeSpans(row.at(0)).empty());
      std::string name = ReplaceAll(CodeSpans(row[0])[0], {{"NAME", "Torvane"}});
      if (name.ends_with('/')) name.pop_back();
      named.insert(name);
    }
    for (const auto& entry : std::filesystem::directory_iterator(m_installation)) {
      EXPECT_TRUE(named.count(entry.path().filename().string()))
          << entry.path().filename() << " is made by the run but not named in the guide";
    }
    // The backups of the install, for "updater -restore".
    EXPECT_TRUE(
        std::filesystem::exists(m_installation + "/updater_temp_Torvane/1.0/restoreinfo.xml"));
  }
}

// The guide's table of capacities gives the reader's, and what becomes of
// a description past each (the reader's tests show it does).
TEST_F(PublishingGuide, TheCapacitiesAreTheReadersOwn) {
  const std::string damaged = "damaged";
  const std::string unread = "left unread";
  const std::map<std::string, std::pair<size_t, std::string>> capacities = {
      {"SECTION", {CUpdateInfo::kMaxSections, damaged}},
      {"FILE", {CUpdateInfo::kMaxFiles, damaged}},
      {"CONSTANT", {CUpdateInfo::kMaxConstants, damaged}},
      {"INI ITEM", {CUpdateInfo::kMaxIniItems, damaged}},
      {"REGISTRY ITEM", {CUpdateInfo::kMaxRegistryItems, damaged}},
      {"SHORTCUT", {CUpdateInfo::kMaxShortcuts, damaged}},
      {"ACTION of one FILE", {CUpdateFileItem::kMaxActions, damaged}},
      {"ACTION of one event", {CEventActionList::kMaxActions, damaged}},
      {"LOCATION of one download ACTION", {CFileDownloadAction::kMaxLocations, damaged}},
      {"FEATURE", {CUpdateInfo::kMaxFeatures, unread}},
      {"POPUPMENU ITEM",
       {CUpdateInfo::kMaxPopupItems,
        unread + ", but one without a TEXT, read or not, makes the description damaged"}},
  };
  std::map<std::string, std::pair<size_t, std::string>> listed;
  for (const auto& row : GuideTable(m_guide, "capacities")) {
    ASSERT_EQ(row.size(), 3u);
    // The kind is what stands before a comma, " with" or " (".
    const std::string kind =
        row[0].substr(0, std::min({row[0].find(','), row[0].find(" with"), row[0].find(" (")}));
    listed[kind] = {std::stoul(row[1]), row[2]};
  }
  EXPECT_EQ(listed, capacities);

  // An ITEM past the menu's capacity is left unread, yet it needs its TEXT.
  UpdaterStart start;
  ASSERT_TRUE(start.Settings("[APPLICATION]\r\nNAME=Demo\r\n"));
  const struct {
    const char* what;
    std::string last;  // the ITEM after the first ten
    bool read;
  } rows[] = {
      {"with a TEXT", "<ITEM><TEXT>eleventh</TEXT></ITEM>", true},
      {"without a TEXT", "<ITEM><LOCATION>/bin/true</LOCATION></ITEM>", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string items;
    for (size_t i = 0; i < CUpdateInfo::kMaxPopupItems; ++i)
      items += "<ITEM><TEXT>entry " + std::to_string(i) + "</TEXT></ITEM>";
    CEventActionTable events(CPaths::GetInstance(), CFunctions::GetInstance());
    CUpdateInfo info(CFunctions::GetInstance(), CPaths::GetInstance(), CLog::GetInstance(), events);
    EXPECT_EQ(row.read, info.LoadUpdateFile(start.Folder().Write(
                            "popup.xml",
                            "<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL>"
                            "<POPUPMENU>" +
                                items + row.last + "</POPUPMENU></UPDATEINFO>")));
    if (row.read)
      EXPECT_EQ(info.GetPopupItemCount(), static_cast<int>(CUpdateInfo::kMaxPopupItems));
  }
}

// The guide's PARAMETERS reach the program as the guide says, %app% in a
// folder whose name holds a blank: read from a run ACTION of a description,
// started as the install starts it.
TEST_F(PublishingGuide, ParametersBecomeTheArgumentsTheGuideSays) {
  // The guide's /opt/ is the test's own folder.
  UpdaterStart start;
  const std::string app = start.Root() + "opt/my apps/torvane/";
  ASSERT_TRUE(start.Settings("[APPLICATION]\r\nNAME=Demo\r\nLOCATION=" + app + "torvane\r\n"));
  const std::string program = start.Folder().Write(
      "args", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out\"\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  const auto rows = GuideTable(m_guide, "parameters");
  ASSERT_FALSE(rows.empty());
  std::string actions;
  for (const auto& row : rows) {
    ASSERT_EQ(CodeSpans(row.at(0)).size(), 1u) << row[0];
    actions += "<ACTION type=\"run\"><LOCATION>" + program + "</LOCATION><PARAMETERS>" +
               CodeSpans(row[0])[0] + "</PARAMETERS></ACTION>";
  }
  CEventActionTable events(CPaths::GetInstance(), CFunctions::GetInstance());
  CUpdateInfo info(CFunctions::GetInstance(), CPaths::GetInstance(), CLog::GetInstance(), events);
  ASSERT_TRUE(info.LoadUpdateFile(start.Folder().Write(
      "updatefile.xml", "<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL><FILES><FILE>" +
                            actions + "</FILE></FILES></UPDATEINFO>")));
  ASSERT_EQ(info.GetFileCount(), 1);
  ASSERT_EQ(info.GetFile(0)->GetActionCount(), static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i][0]);
    const auto& run = static_cast<const CFileRunAction&>(*info.GetFile(0)->GetAction(int(i)));
    std::filesystem::remove(program + ".out");
    auto process = platform::ShellExecute({run.GetLocation(), run.GetParameters(), ""});
    ASSERT_TRUE(process);
    ASSERT_EQ(process->Wait(), 0);
    // The guide's /opt/ stands for the test's folder. A path the guide shows
    // split at the blank of "my apps" stood unquoted, so it is split at the
    // blanks of the test's folder as well.
    std::string expected;
    for (const std::string& argument : CodeSpans(rows[i].at(1))) {
      if (!argument.starts_with("/opt/")) {
        expected += argument + "\n";
        continue;
      }
      const std::string path = start.Root() + argument.substr(1);
      if (argument.starts_with("/opt/my apps/")) {
        expected += path + "\n";
        continue;
      }
      std::istringstream words(path);
      for (std::string word; words >> word;) expected += word + "\n";
    }
    EXPECT_EQ(ReadFileText(program + ".out"), expected);
  }
}

// Every settings key that Updater reads is in the guide's table of keys.
TEST_F(PublishingGuide, ListsEverySettingsKeyUpdaterReads) {
  const std::string settings = ReadFileText(kSource + "/updater/foundation/Settings.cpp");
  ASSERT_FALSE(settings.empty());
  int keys = 0;
  // Each read is text("SECTION", "KEY", ...), flag(...), number(...) and so on.
  for (size_t at = settings.find("(\""); at != std::string::npos;
       at = settings.find("(\"", at + 2)) {
    const size_t sectionEnd = settings.find('"', at + 2);
    if (settings.compare(sectionEnd, 4, "\", \"") != 0) continue;
    const size_t keyEnd = settings.find('"', sectionEnd + 4);
    const std::string section = settings.substr(at + 2, sectionEnd - at - 2);
    const std::string key = settings.substr(sectionEnd + 4, keyEnd - sectionEnd - 4);
    if (section.empty() ||
        section.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      continue;
    ++keys;
    EXPECT_NE(m_guide.find("| " + section + " | " + key + " |"), std::string::npos)
        << section << " " << key << " is not in the guide's table of keys";
  }
  EXPECT_GT(keys, 40);
}

}  // namespace
