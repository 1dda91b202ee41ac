// Hidden runs of the built updater that fetch several files from one
// loopback server: what the run costs beside the bytes (the connections it
// opens, the folders it makes in the updater temp folder), and that a run
// refused or cut off in the middle leaves no empty folders behind there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/UpdateProcess.h"
#include "foundation/FileDigest.h"
#include "support/FileText.h"
#include "support/PublisherKey.h"
#include "support/RunProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"
#include "updater/transfer/TestServers.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kFiles = 6;
constexpr size_t kSize = 3000;

// A number the fault server answers with (its counters).
int AskFaultServer(const std::string& path) {
  const std::string url = CTestServers::Get().FaultUrl() + path;
  TempFolder folder;
  const std::string out = (folder.Path() / "answer").string();
  const std::string command = "curl -s --noproxy '*' -o '" + out + "' '" + url + "'";
  if (std::system(command.c_str()) != 0) return -1;
  const std::string text = ReadFileText(out);
  return text.empty() ? -1 : std::stoi(text);
}

// The folders made in a folder (and taken away) while it is watched.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) ::inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_DELETE);
  }
  ~FolderWatch() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool IsWatching() const { return m_fd >= 0; }
  // Counts what happened to folders of that name since the last call.
  void Read(const std::string& name, int& made, int& removed) const {
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_ISDIR) && event->len > 0 && name == event->name) {
          if (event->mask & IN_CREATE) ++made;
          if (event->mask & IN_DELETE) ++removed;
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  int m_fd = -1;
};

// Every folder at or under root that holds no file, however deep.
std::vector<std::string> EmptyChains(const std::filesystem::path& root) {
  std::vector<std::string> empty;
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return empty;
  const auto holdsFile = [](const std::filesystem::path& folder) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_directory(error)) return true;
    }
    return false;
  };
  if (!holdsFile(root)) empty.push_back(root.string());
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !holdsFile(it->path())) empty.push_back(it->path().string());
  }
  return empty;
}

class ManyFilesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.IsolateProgram(m_folder.Path());
    m_folder.Write("app/program", "the old program");
    // Made before the run, so that it can be watched from the start.
    std::filesystem::create_directories(m_temp);
  }

  // The FILE of file i: its download from the fault server (the location
  // given, else its own pattern) and a copy into the installation.
  static std::string File(size_t i, const std::string& location = {}) {
    const std::string name = "many-" + std::to_string(i) + ".bin";
    const std::string url =
        CTestServers::Get().FaultUrl() +
        (location.empty() ? "/pattern/" + std::to_string(i) + "/" + std::to_string(kSize)
                          : location);
    return "<FILE name=\"" + name + "\" section=\"core\"><ACTION type=\"download\"><LOCATION>" +
           url + "</LOCATION><DESTINATION>" + name + "</DESTINATION><SHA256>" +
           Sha256Hex(FaultServerBody(kSize, static_cast<int>(i))) +
           "</SHA256></ACTION><ACTION type=\"copy\"><OLDLOCATION>%updatertemp%" + name +
           "</OLDLOCATION><NEWLOCATION>%app%files/" + name +
           "</NEWLOCATION><OVERWRITE>true</OVERWRITE></ACTION></FILE>";
  }

  // Serves the signed description of the FILEs and points the settings at it.
  void Publish(const std::string& name, const std::string& files, const std::string& general = {}) {
    const std::string description =
        "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION><SELFUPDATE>false</SELFUPDATE>" + general +
        "</GENERAL><FILES>" + files +
        "</FILES><SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS></UPDATEINFO>";
    CTestServers& servers = CTestServers::Get();
    servers.WriteDocument(name, description);
    servers.WriteDocument(name + ".sig", TestSignature(description));
    m_folder.Write(
        "updater/updatersettings.ini",
        "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\nLOCATION=" + (m_folder / "app/program") +
            "\r\n[UPDATER]\r\nRUNMODE=hidden\r\n" +
            WithPublisherKey("[UPDATEINFO]\r\nURL=" + servers.HttpUrl() + "/" + name + "\r\n"));
  }

  std::string Log() const { return ReadFileText(m_updater + "/Updater log for Demo.txt"); }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_updater = m_folder / "updater";
  std::string m_temp = m_updater + "/updater_temp_Demo/1.0";
};

// The files of one server come over one kept-alive connection (their size
// queries too), and the folders they are fetched into are made once and
// removed once, not again for every file.
TEST_F(ManyFilesRun, FetchesTheFilesOfAServerOverOneConnectionIntoFoldersMadeOnce) {
  std::string files;
  for (size_t i = 0; i < kFiles; ++i) files += File(i);
  Publish("many-files.xml", files);
  FolderWatch watch(m_temp);
  ASSERT_TRUE(watch.IsWatching());
  const int before = AskFaultServer("/connections");
  ASSERT_GE(before, 0);

  const SProgramResult result =
      RunBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-mode", "hidden"});
  ASSERT_EQ(result.exitCode, RUN_RESULT_OK) << result.errors << Log();
  for (size_t i = 0; i < kFiles; ++i) {
    EXPECT_EQ(ReadFileText(m_folder / ("app/files/many-" + std::to_string(i) + ".bin")),
              FaultServerBody(kSize, static_cast<int>(i)));
  }

  // The question about the count is a connection of its own.
  const int connections = AskFaultServer("/connections") - before - 1;
  EXPECT_GE(connections, 1);
  EXPECT_LT(connections, static_cast<int>(kFiles)) << "a connection for each file";
  int made = 0;
  int removed = 0;
  watch.Read("downloads", made, removed);
  EXPECT_EQ(made, 1) << "the staging folders are made again for each file";
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(EmptyChains(m_temp + "/downloads"), std::vector<std::string>{});
}

// A run refused at its third file, and one cut off by SIGTERM while its
// third file does not come (with resume off, so no partial file is kept),
// take the folders the files before were fetched into.
TEST_F(ManyFilesRun, ARunRefusedOrCutOffLeavesNoEmptyFoldersBehind) {
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "cut off");
    const std::string stalled = "/stall/1/" + std::to_string(kSize);
    std::string files;
    for (size_t i = 0; i < kFiles; ++i) {
      // A file that is not the one signed: its body is another's.
      const std::string location = i != 2    ? std::string()
                                   : refused ? "/pattern/99/" + std::to_string(kSize)
                                             : stalled;
      files += File(i, location);
    }
    Publish(refused ? "many-refused.xml" : "many-cut.xml", files,
            refused ? "" : "<RESUMEDOWNLOADS>false</RESUMEDOWNLOADS>");
    const std::string errors = m_updater + "/errors.txt";
    const int asked = AskFaultServer("/requests" + stalled);
    const pid_t updater =
        StartBuiltProgram(TORVANE_BIN_DIR "/updater", m_updater, {"-mode", "hidden"}, errors);
    if (!refused) {
      // Its size query, then the download itself.
      ASSERT_TRUE(WaitUntil([&] { return AskFaultServer("/requests" + stalled) >= asked + 2; }))
          << Log();
      ::kill(updater, SIGTERM);
    }
    const SProgramResult result = WaitForBuiltProgram(updater, errors);
    EXPECT_NE(result.exitCode, RUN_RESULT_OK) << Log();
    EXPECT_EQ(ReadFileText(m_folder / "app/files/many-0.bin"), "") << "nothing is installed";
    EXPECT_EQ(EmptyChains(m_temp + "/downloads"), std::vector<std::string>{}) << Log();
  }
}

}  // namespace
