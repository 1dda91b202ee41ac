#include "engine/Download.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <vector>

#include "engine/PayloadCheck.h"
#include "engine/ResumeFile.h"
#include "foundation/FileDigest.h"
#include "foundation/Paths.h"
#include "platform/DiskSpace.h"
#include "platform/Shell.h"
#include "support/OrdinaryUser.h"
#include "support/WaitUntil.h"
#include "support/WayOutOwner.h"

#include "updater/engine/TaskFixture.h"

namespace {

class Download : public TaskTest {
 protected:
  void SetUp() override { Settings(""); }

  // Publishes a payload; the download actions made afterwards with it as
  // their first location carry its SHA-256, as a signed description would.
  std::string Publish(const std::string& name, const std::string& contents) {
    const std::string url = PublishUnsigned(name, contents);
    m_sha256[url] = Sha256Hex(contents);
    return url;
  }

  // A chosen FILE record with one download action.
  CUpdateFileItem& AddFile(const std::string& name, std::vector<std::string> locations,
                           const std::string& destination, bool chosen = true) {
    auto file = std::make_unique<CUpdateFileItem>(name, "/installed/" + name, "", "", "", "", "");
    const auto known = locations.empty() ? m_sha256.end() : m_sha256.find(locations.back());
    const auto size = locations.empty() ? m_size.end() : m_size.find(locations.back());
    auto download = std::make_unique<CFileDownloadAction>(
        destination, known == m_sha256.end() ? std::string() : known->second,
        size == m_size.end() ? -1 : size->second);
    for (std::string& location : locations) download->AddLocation(std::move(location));
    file->AddAction(std::move(download));
    file->SetToUpdate(chosen);
    CUpdateFileItem& added = *file;
    m_info.AddFile(std::move(file));
    return added;
  }
  STaskRun Run() { return RunTask(std::make_unique<CDownload>(Context())); }

  // The last file and total percentages reported.
  static std::pair<int64_t, int64_t> LastPercents(const STaskRun& run) {
    std::pair<int64_t, int64_t> last{-1, -1};
    for (const SMessage& message : run.messages) {
      if (message.m_id == WM_FILE_PROGRESS) last.first = message.m_wParam;
      if (message.m_id == WM_TOTAL_PROGRESS) last.second = message.m_wParam;
    }
    return last;
  }

  std::map<std::string, std::string> m_sha256;  // location, SHA-256
  std::map<std::string, int64_t> m_size;        // location, signed size
};

TEST_F(Download, ASecondLocationAnswersWhenTheFirstGivesAnHttpError) {
  const std::string contents = MakeContents(300'000, 3);
  const std::string good = Publish("second.bin", contents);
  AddFile("data\\second.bin", {Servers().HttpUrl() + "/404-first.bin", good},
          Temp("sub/second.bin"));
  // Not chosen: never asked, never fetched.
  AddFile("skipped.bin", {Servers().HttpUrl() + "/404-skipped.bin"}, Temp("skipped.bin"), false);
  const STaskRun run = Run();
  ASSERT_TRUE(run.Done()) << run.Detail();
  EXPECT_EQ(run.outcome->m_wParam, TASK_DOWNLOAD);
  EXPECT_EQ(ReadFile(Temp("sub/second.bin")), contents);
  EXPECT_EQ(LastPercents(run), std::make_pair(int64_t{100}, int64_t{100}));
  for (const SMessage& message : run.messages) {
    if (message.m_id == WM_FILE_PROGRESS) EXPECT_EQ(message.m_text, "second.bin");
  }
}

// A download without a destination (a pop-up bitmap's) is named in the
// temp folder by the file name given with the location that answered:
// the location as the description writes it, never with the credentials
// put into its URL.
TEST_F(Download, ADownloadWithoutADestinationIsNamedByTheLocationThatAnswered) {
  const std::string good = PublishUnsigned("named.bmp", "the bitmap");
  auto file = std::make_unique<CUpdateFileItem>("bitmaps", "", "", "", "", "hash", "");
  auto download = std::make_unique<CFileDownloadAction>("");
  download->SetDisplayedOnly(true);
  download->AddLocation(Servers().HttpUrl() + "/404-named.bmp", "first.bmp");
  download->AddLocation(good + "?key=secret", "named.bmp?key=%httppassword%");
  file->AddAction(std::move(download));
  file->SetToUpdate(true);
  m_info.AddFile(std::move(file));
  const STaskRun run = Run();
  ASSERT_TRUE(run.Done()) << run.Detail();
  EXPECT_EQ(ReadFile(Temp("named.bmp?key=%httppassword%")), "the bitmap");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Temp("")))
    EXPECT_EQ(entry.path().string().find("secret"), std::string::npos) << entry.path();
}

TEST_F(Download, FailsWithTheRecordsNameWhenNoLocationAnswers) {
  struct Case {
    const char* what;
    std::vector<std::string> locations;
  } cases[] = {
      {"no location", {}},
      {"none answers", {Servers().HttpUrl() + "/404-a.bin", Servers().HttpUrl() + "/404-b.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_info.Clear();
    AddFile("first.bin", {Publish("first.bin", "1")}, Temp("first.bin"));
    AddFile("data\\lost.bin", c.locations, Temp("lost.bin"));
    const STaskRun run = Run();
    EXPECT_EQ(run.Error(), UPDATE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(run.Detail(), "data\\lost.bin");
    EXPECT_FALSE(std::filesystem::exists(Temp("first.bin"))) << "nothing is fetched";
  }
}

// The room a file of these bytes takes where path lies: whole blocks.
int64_t Blocks(const std::string& path, int64_t bytes) {
  const int64_t block =
      std::max<int64_t>(static_cast<int64_t>(platform::CDiskSpace().Query(path)->blockSize), 1);
  return (bytes + block - 1) / block * block;
}

// What the run's own files (log, journals, settings) are given room for.
int64_t OwnBytes(int actions) {
  return CDownload::kOwnBytes + CDownload::kOwnBytesPerAction * actions;
}

// Each file system must have more room than the run needs there: the
// downloads and their resume files in whole blocks, the folders they make,
// and the run's own files. The need is what a refusal reports.
int64_t CDownloadNeedOf(const STaskRun& refused) {
  EXPECT_EQ(refused.Error(), UPDATE_ERROR_NO_DISK_SPACE);
  EXPECT_EQ(refused.Detail(), std::to_string(refused.Number()));
  return refused.Number();
}

TEST_F(Download, EveryFileSystemMustHaveMoreRoomThanTheRunNeedsThere) {
  AddFile("a.bin", {Publish("space-a.bin", std::string(1000, 'a'))}, Temp("a.bin"));
  AddFile("b.bin", {Publish("space-b.bin", std::string(234, 'b'))}, "");
  m_disks.SetFree(Temp(""), 1);
  const int64_t needed = CDownloadNeedOf(Run());
  EXPECT_GE(needed, Blocks(Temp(""), 1000) + Blocks(Temp(""), 234) + 2 * Blocks(Temp(""), 1) +
                        Blocks(Temp(""), OwnBytes(2)));
  struct Case {
    const char* what;
    uint64_t freeBytes;
    bool passes;
  } cases[] = {
      {"free space equal to the downloads", 1234, false},
      {"free space equal to what the run needs", static_cast<uint64_t>(needed), false},
      {"one byte more", static_cast<uint64_t>(needed) + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_disks.SetFree(Temp(""), c.freeBytes);
    const STaskRun run = Run();
    if (c.passes) {
      EXPECT_TRUE(run.Done()) << run.Detail();
      EXPECT_EQ(ReadFile(Temp("space-b.bin")), std::string(234, 'b')) << "named after the location";
    } else {
      EXPECT_EQ(CDownloadNeedOf(run), needed);
      EXPECT_FALSE(std::filesystem::exists(Temp("a.bin")));
    }
  }
}

// What the install writes counts where it writes it: a copy of a download
// over an installed file, and with rollback the backup of that file.
TEST_F(Download, TheInstallsCopiesAndBackupsCountOnTheirFileSystems) {
  const std::string installed = m_start.Folder().Write("app/payload.bin", std::string(3000, 'o'));
  const std::string url = Publish("space-copy.bin", std::string(9000, 'n'));
  const auto describe = [&](bool rollback) {
    const std::string path = m_start.Folder().Write(
        "space-copy.xml",
        std::string("<UPDATEINFO><GENERAL><VERSION>2.0</VERSION><ENABLEROLLBACK>") +
            (rollback ? "true" : "false") +
            "</ENABLEROLLBACK></GENERAL><FILES><FILE name=\"payload.bin\" location=\"" + installed +
            "\"><ACTION type=\"download\"><LOCATION>" + url + "</LOCATION><SHA256>" +
            m_sha256[url] +
            "</SHA256></ACTION><ACTION type=\"copy\"><OLDLOCATION>%updatertemp%space-copy.bin"
            "</OLDLOCATION><NEWLOCATION>" +
            installed +
            "</NEWLOCATION><OVERWRITE>true</OVERWRITE></ACTION></FILE></FILES>"
            "</UPDATEINFO>");
    m_info.Clear();
    ASSERT_TRUE(m_info.LoadUpdateFile(path));
    m_info.GetFile(0)->SetToUpdate(true);
  };
  const int64_t downloads = Blocks(Temp(""), 9000) + Blocks(Temp(""), 1);
  const int64_t copy = Blocks(installed, 9000);
  const int64_t backup = Blocks(Temp(""), 3000);
  const int64_t own = Blocks(Temp(""), OwnBytes(2));
  const bool oneDisk = m_disks.Query(installed)->fileSystem == m_disks.Query(Temp(""))->fileSystem;
  // The bytes the last refusal's line gives a part, or -1.
  const auto part = [&](const std::string& name) {
    const std::string log = ReadFileText(m_start.LogPath());
    const size_t line = log.rfind("No disk space for the update");
    const std::string last = line == std::string::npos ? "" : log.substr(line);
    std::smatch match;
    return std::regex_search(last, match, std::regex(name + " (\\d+)")) ? std::stoll(match[1].str())
                                                                        : int64_t{-1};
  };
  for (const bool rollback : {false, true}) {
    SCOPED_TRACE(rollback ? "with rollback" : "without rollback");
    describe(rollback);
    m_disks.SetFree(Temp(""), 1);
    const int64_t needed = CDownloadNeedOf(Run());
    EXPECT_GE(part("the downloads"), downloads);
    EXPECT_GE(part("the install's copies"), oneDisk ? copy : -1);
    EXPECT_GE(part("its backups"), rollback ? backup : -1);
    if (!rollback) EXPECT_EQ(part("its backups"), -1);
    EXPECT_GE(part("the run's own files"), own);
    EXPECT_EQ(needed, std::max<int64_t>(part("the downloads"), 0) +
                          std::max<int64_t>(part("the install's copies"), 0) +
                          std::max<int64_t>(part("its backups"), 0) +
                          std::max<int64_t>(part("the run's own files"), 0));
    m_disks.SetFree(Temp(""), static_cast<uint64_t>(needed));
    EXPECT_EQ(CDownloadNeedOf(Run()), needed);
    m_disks.SetFree(Temp(""), static_cast<uint64_t>(needed) + 1);
    EXPECT_TRUE(Run().Done());
  }
}

TEST_F(Download, ADownloadGoingElsewhereIsCountedOnItsOwnFileSystem) {
  // /dev/shm is a memory file system of its own where there is one.
  std::error_code error;
  if (!std::filesystem::is_directory("/dev/shm", error) ||
      m_disks.Query("/dev/shm")->fileSystem == m_disks.Query(Temp(""))->fileSystem)
    GTEST_SKIP() << "no second file system";
  const std::string target = "/dev/shm/torvane-download-" + std::to_string(::getpid()) + "/x.bin";
  AddFile("x.bin", {Publish("elsewhere.bin", std::string(500, 'x'))}, target);
  m_disks.SetFree(Temp(""), 1 << 30);
  const int64_t needed = Blocks("/dev/shm", 500);
  m_disks.SetFree("/dev/shm", static_cast<uint64_t>(needed));
  STaskRun run = Run();
  EXPECT_EQ(run.Error(), UPDATE_ERROR_NO_DISK_SPACE);
  EXPECT_EQ(run.outcome->m_lParam, needed) << "the bytes needed where they are lacking";
  m_disks.SetFree("/dev/shm", static_cast<uint64_t>(needed) + 1);
  run = Run();
  EXPECT_TRUE(run.Done());
  std::filesystem::remove_all(std::filesystem::path(target).parent_path(), error);
}

TEST_F(Download, NothingToFetchStillCompletesAfterTheSpaceCheck) {
  AddFile("unchosen.bin", {Servers().HttpUrl() + "/404.bin"}, Temp("u.bin"), false);
  // Room for the run's own files, which every run writes.
  m_disks.SetFree(Temp(""), 1);
  const int64_t own = CDownloadNeedOf(Run());
  EXPECT_GE(own, Blocks(Temp(""), OwnBytes(0)));
  m_disks.m_asked.clear();
  m_disks.SetFree(Temp(""), static_cast<uint64_t>(own) + 1);
  const STaskRun run = Run();
  ASSERT_TRUE(run.Done());
  ASSERT_EQ(run.messages.size(), 3u);
  EXPECT_EQ(run.messages[0].m_id, WM_FILE_PROGRESS);
  EXPECT_EQ(run.messages[0].m_wParam, 100);
  EXPECT_EQ(run.messages[0].m_text, "");
  EXPECT_EQ(run.messages[1].m_id, WM_TOTAL_PROGRESS);
  EXPECT_EQ(run.messages[1].m_wParam, 100);
  // The temp folder's disk is asked first, though nothing is fetched.
  ASSERT_FALSE(m_disks.m_asked.empty());
  EXPECT_EQ(m_disks.m_asked.front() + "/", Temp(""));

  m_disks.SetFree(Temp(""), static_cast<uint64_t>(own));
  EXPECT_EQ(Run().Error(), UPDATE_ERROR_NO_DISK_SPACE);
}

TEST_F(Download, AFailureOnTheThirdOfFiveKeepsTheFirstTwoAndFetchesNoMore) {
  std::vector<std::string> contents;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "five-" + std::to_string(i) + ".bin";
    contents.push_back(MakeContents(20'000 + i, i));
    // The third announces its size and drops the connection halfway.
    const std::string location =
        i == 2 ? Servers().FaultUrl() + "/drop/10000/20002" : Publish(name, contents.back());
    AddFile("files\\" + name, {location}, Temp(name));
  }
  const STaskRun run = Run();
  EXPECT_EQ(run.Error(), UPDATE_ERROR_COPY_FILE);
  EXPECT_EQ(run.Detail(), "five-2.bin");
  EXPECT_EQ(ReadFile(Temp("five-0.bin")), contents[0]);
  EXPECT_EQ(ReadFile(Temp("five-1.bin")), contents[1]);
  EXPECT_FALSE(std::filesystem::exists(Temp("five-3.bin")));
  EXPECT_FALSE(std::filesystem::exists(Temp("five-4.bin")));
}

TEST_F(Download, AFileThatIsNotTheSignedOneIsDeletedWithItsResumeFileAndFailsTheTask) {
  struct Case {
    const char* what;
    bool hashed;  // the action carries the SHA-256 of what was published
  } cases[] = {
      {"a changed byte", true},
      {"no SHA256", false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_info.Clear();
    const std::string suffix = std::to_string(row++) + ".bin";
    const std::string contents = MakeContents(50'000, 7);
    AddFile("first.bin", {Publish("intact-" + suffix, contents)}, Temp("intact-" + suffix));
    const std::string tampered = Publish("tampered-" + suffix, contents);
    if (!c.hashed) m_sha256.erase(tampered);
    AddFile("data\\tampered.bin", {tampered}, Temp("sub/tampered-" + suffix));
    AddFile("last.bin", {Publish("last-" + suffix, "last")}, Temp("last-" + suffix));
    std::string changed = contents;
    changed[25'000] ^= 1;
    Servers().WriteDocument("tampered-" + suffix, changed);

    const STaskRun run = Run();
    EXPECT_EQ(run.Error(), UPDATE_ERROR_FILE_CORRUPT);
    EXPECT_EQ(run.Detail(), "tampered-" + suffix);
    EXPECT_EQ(run.Number(), c.hashed ? REFUSAL_HASH : REFUSAL_NO_HASH);
    EXPECT_EQ(ReadFile(Temp("intact-" + suffix)), contents);
    // The refused one's resume file is gone with it, so that no later run
    // resumes from its bytes.
    const std::string staged = GetStagingPath(Temp(""), Temp("sub/tampered-" + suffix));
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_FALSE(std::filesystem::exists(GetResumeFilePath(staged)));
    EXPECT_FALSE(std::filesystem::exists(Temp("sub/tampered-" + suffix)));
    EXPECT_FALSE(std::filesystem::exists(Temp("last-" + suffix))) << "nothing more is fetched";
    // Nor the folders it was fetched into.
    EXPECT_FALSE(std::filesystem::exists(Temp("downloads")));
    EXPECT_TRUE(m_start.Logged(
        std::string(c.hashed ? "Download refused (its SHA-256 is not the one the update "
                               "description gives): "
                             : "Download refused (the update description gives no SHA256 for "
                               "it): ") +
        tampered + " -> " + Temp("sub/tampered-" + suffix)));
  }
}

TEST_F(Download, NeverWritesADestinationOutsideTheTempFolder) {
  // An installed file the download would replace: only the install may.
  const std::string installed = m_start.Folder().Write("app/data/settings.cfg", "old settings");
  const std::string staged = GetStagingPath(Temp(""), installed);
  const std::string contents = MakeContents(20'000, 5);
  struct Case {
    const char* what;
    std::string location;
    std::string published;  // what the SHA256 is of
    int64_t error;
    int64_t staged;  // the bytes left at the staging path; -1 no file
  } cases[] = {
      {"altered in transit", PublishUnsigned("altered.cfg", contents + "!"), contents,
       UPDATE_ERROR_FILE_CORRUPT, -1},
      {"cut half-way", Servers().FaultUrl() + "/drop/10000/20000", contents, UPDATE_ERROR_COPY_FILE,
       10'000},
      {"intact", PublishUnsigned("intact.cfg", contents), contents, -1, 20'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_info.Clear();
    DeletePayload(staged);
    m_sha256[c.location] = Sha256Hex(c.published);
    AddFile("settings.cfg", {c.location}, installed);
    const STaskRun run = Run();
    EXPECT_EQ(run.Error(), c.error) << run.Detail();
    EXPECT_EQ(ReadFile(installed), "old settings");
    if (c.staged < 0) {
      EXPECT_FALSE(std::filesystem::exists(staged));
      EXPECT_FALSE(std::filesystem::exists(Temp("downloads"))) << "no empty folders are left";
    } else {
      EXPECT_EQ(ReadFile(staged).size(), static_cast<size_t>(c.staged));
    }
  }
  EXPECT_EQ(GetPayloadPath(Temp(""), installed), staged);
  EXPECT_EQ(GetPayloadPath(Temp(""), Temp("sub/x.bin")), Temp("sub/x.bin"));
}

}  // namespace

namespace {

// No server can make a download write more than its signed size: the
// transfer is cut at once, nothing of it stays, and the task fails as for a
// wrong SHA-256. Without a signed size the free space bounds it.
TEST_F(Download, APayloadPastItsSignedSizeIsCutAndNothingOfItStays) {
  const std::string fault = Servers().FaultUrl();
  const struct {
    const char* name;
    std::string url;
    int64_t signedSize;  // -1: none; the free space is 20 MB then
    int64_t error;
    std::string logged;
  } cases[] = {
      {"an endless body", fault + "/endless", 100000, UPDATE_ERROR_FILE_CORRUPT,
       "Download refused (it is larger than the 100000 bytes the update description gives for "
       "it): " +
           fault + "/endless"},
      {"an announced length above it", fault + "/endless/1000000000000", 100000,
       UPDATE_ERROR_FILE_CORRUPT, "Download refused (it is larger than the 100000 bytes"},
      {"a whole file longer than it", fault + "/drop/300000/300000", 100000,
       UPDATE_ERROR_FILE_CORRUPT, "Download refused (it is larger than the 100000 bytes"},
      {"an endless body without a signed size", fault + "/endless", -1, UPDATE_ERROR_NO_DISK_SPACE,
       "Download stopped (the update description gives no size for it, and it passed the "
       "18874368 bytes the free space leaves it): " +
           fault + "/endless"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    m_info.Clear();
    m_disks.m_free.clear();
    if (row.signedSize < 0) m_disks.SetFree(Temp(""), 20 * 1024 * 1024);
    m_sha256[row.url] = Sha256Hex("the signed payload");
    if (row.signedSize >= 0) m_size[row.url] = row.signedSize;
    AddFile("data\\endless.bin", {row.url}, Temp("endless.bin"));
    const STaskRun run = Run();
    EXPECT_EQ(run.Error(), row.error) << run.Detail();
    if (row.error == UPDATE_ERROR_FILE_CORRUPT) {
      EXPECT_EQ(run.Number(), REFUSAL_SIZE);
    }
    EXPECT_NE(ReadFileText(m_start.LogPath()).find(row.logged), std::string::npos)
        << ReadFileText(m_start.LogPath());
    const std::string staged = GetStagingPath(Temp(""), Temp("endless.bin"));
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_FALSE(std::filesystem::exists(GetResumeFilePath(staged)));
    EXPECT_FALSE(std::filesystem::exists(Temp("endless.bin")));
    m_size.clear();
  }
}

// The signed size is what the free-space check counts when the server
// gives none.
TEST_F(Download, TheSpaceCheckCountsTheSignedSizeOfAFileWithoutAnAnsweredOne) {
  const std::string url = Servers().FaultUrl() + "/chunked/5000";
  m_sha256[url] = Sha256Hex(FaultServerBody(5000, 0));
  m_size[url] = 5000;
  AddFile("chunked.bin", {url}, Temp("chunked.bin"));
  m_disks.SetFree(Temp(""), 1);
  const int64_t needed = CDownloadNeedOf(Run());
  EXPECT_GE(needed, Blocks(Temp(""), 5000) + Blocks(Temp(""), 1) + Blocks(Temp(""), OwnBytes(1)));
  m_disks.SetFree(Temp(""), static_cast<uint64_t>(needed));
  EXPECT_EQ(CDownloadNeedOf(Run()), needed);
  m_disks.SetFree(Temp(""), static_cast<uint64_t>(needed) + 1);
  const STaskRun run = Run();
  ASSERT_TRUE(run.Done()) << run.Detail();
  EXPECT_EQ(ReadFile(Temp("chunked.bin")), FaultServerBody(5000, 0));
}

// The staging below the temp folder is the run's own: a folder there that
// another account may change (one left open by an earlier run's umask,
// one given to that account, a link it swapped in) stops the download
// before anything is fetched, a file it planted or holds open is never
// written into, and the cleanup after the task follows no link.
TEST_F(Download, NoOtherAccountCanSteerTheStaging) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << why;
  // nobody may pass through the test's own folder (above the installation).
  ASSERT_EQ(0, ::chmod(m_start.Root().c_str(), 0755));
  const std::string contents = MakeContents(40'000, 9);
  const std::string installed = m_start.Folder().Write("app/data/settings.cfg", "old settings");
  const std::string staged = GetStagingPath(Temp(""), installed);
  const std::string downloads = Temp("downloads");
  const std::string stagingFolder = std::filesystem::path(staged).parent_path().string();
  const std::string outside = m_start.Root() + "outside";
  const std::string uid = std::to_string(nobody->uid);
  const auto asNobody = [&](const std::function<int()>& step) {
    ASSERT_EQ(0, RunAsUser(*nobody, step));
  };
  // The staging chain as a run under umask 000 of the last release left it.
  const auto openChain = [&] {
    std::filesystem::create_directories(stagingFolder);
    for (std::string folder = stagingFolder; folder.size() >= downloads.size();
         folder = std::filesystem::path(folder).parent_path().string())
      ::chmod(folder.c_str(), 0777);
  };
  int heldFd = -1;  // nobody's descriptor of the file it planted
  pid_t holder = -1;
  int rewrite[2] = {-1, -1};  // a byte on it: the holder rewrites what it holds
  // The holder is ended however the test leaves: a failed assertion returns
  // at once, and a holder left running keeps ctest waiting on its output.
  struct SEndHolder {
    pid_t& pid;
    ~SEndHolder() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } const endHolder{holder};
  struct Row {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> reasons;  // each named in the refusal; none: the download is done
    std::string wayOut;
  };
  const Row rows[] = {
      {"a link on the staging path",
       [&] {
         openChain();
         std::filesystem::create_directories(outside + "/a/b");
         GiveTreeTo(outside, *nobody);
         const std::string target = outside;
         asNobody([&] {
           return ::rmdir(stagingFolder.c_str()) == 0 &&
                          ::symlink(target.c_str(), stagingFolder.c_str()) == 0
                      ? 0
                      : 1;
         });
       },
       {stagingFolder + " is a symbolic link", downloads + " is writable by group or others",
        downloads + "/tmp is writable by group or others"},
       "chmod -R go-w " + platform::ShellWord(downloads) + "; rm " +
           platform::ShellWord(stagingFolder)},
      {"a staging folder of another account",
       [&] {
         std::filesystem::create_directories(stagingFolder);
         GiveTreeTo(downloads, *nobody);
       },
       {downloads + " is owned by another user (uid " + uid + ")",
        stagingFolder + " is owned by another user (uid " + uid + ")"},
       "chown -R root " + platform::ShellWord(downloads)},
      {"a staging folder open to all",
       [&] { openChain(); },
       {downloads + " is writable by group or others",
        stagingFolder + " is writable by group or others"},
       "chmod -R go-w " + platform::ShellWord(downloads)},
      {"a staging file planted and held open",
       [&] {
         openChain();
         const std::string path = staged;
         holder = StartAsUser(*nobody, [path] {
           const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
           if (fd < 0 || ::write(fd, "nobody's", 8) != 8) return 1;
           ::pause();  // holds it open until it is ended
           return 0;
         });
         ASSERT_TRUE(WaitUntil([&] {
           std::error_code ec;
           return std::filesystem::file_size(staged, ec) == 8;
         }));
       },
       {stagingFolder + " is writable by group or others"},
       "chmod -R go-w " + platform::ShellWord(downloads)},
      {"a staging file of another account in the run's own folder",
       [&] {
         std::filesystem::create_directories(stagingFolder);
         m_start.Folder().Write(staged.substr(m_start.Root().size()), "nobody's");
         ASSERT_EQ(0, ::chown(staged.c_str(), nobody->uid, nobody->gid));
         heldFd = ::open(staged.c_str(), O_RDWR);
       },
       {},
       ""},
      {"a partial file held open for writing since it was open to all, then resumed",
       [&] {
         // A run cut off while downloading, its staging made open to all
         // (chmod -R a+rwX): nobody opens the partial file for writing and
         // keeps it; the run after refuses the folders, and its way out is
         // run as printed. The partial file is the run's own again, but
         // nobody still holds it.
         openChain();
         const std::string partial = staged;
         m_start.Folder().Write(staged.substr(m_start.Root().size()), contents.substr(0, 20'000));
         struct stat published {};
         ASSERT_EQ(0, ::stat((Servers().GetDocumentFolder() / "steered.cfg").c_str(), &published));
         m_start.Folder().Write(GetResumeFilePath(staged).substr(m_start.Root().size()),
                                RenderResumeStamp(published.st_mtime));
         ASSERT_EQ(0, ::chmod(staged.c_str(), 0666));
         ASSERT_EQ(0, ::pipe(rewrite));
         const int told = rewrite[0];
         holder = StartAsUser(*nobody, [partial, told] {
           const int fd = ::open(partial.c_str(), O_WRONLY);
           if (fd < 0) return 1;
           char byte = 0;
           if (::read(told, &byte, 1) != 1) return 2;
           return ::pwrite(fd, "nobody's", 8, 0) == 8 ? 0 : 3;
         });
         ASSERT_TRUE(WaitUntil([&] {
           std::error_code ec;
           for (const auto& fd : std::filesystem::directory_iterator(
                    "/proc/" + std::to_string(holder) + "/fd", ec)) {
             if (std::filesystem::read_symlink(fd.path(), ec) == partial) return true;
           }
           return false;
         }));
         ASSERT_EQ(0, std::system(("chmod -R go-w " + platform::ShellWord(downloads)).c_str()));
       },
       {},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    m_info.Clear();
    std::filesystem::remove_all(downloads);
    std::filesystem::remove_all(outside);
    AddFile("settings", {Publish("steered.cfg", contents)}, installed);
    row.prepare();
    // The refusal the task reports, which the run's last line on stderr
    // says (and the log).
    const STaskRun run = Run();
    const std::string log = run.outcome ? run.outcome->m_text2 + "\n" : std::string();
    if (row.reasons.empty()) {
      ASSERT_TRUE(run.Done()) << run.Detail() << log;
      // A file of the run's own, made new: what nobody holds is another.
      struct stat st {};
      ASSERT_EQ(0, ::lstat(staged.c_str(), &st));
      EXPECT_EQ(0u, st.st_uid);
      EXPECT_EQ(1u, st.st_nlink);
      EXPECT_EQ(0u, st.st_mode & (S_IWGRP | S_IWOTH));
      if (heldFd >= 0) EXPECT_EQ(8, ::pwrite(heldFd, "rewrite!", 8, 0));
      if (rewrite[1] >= 0) {
        // The holder rewrites what it holds once the file is checked.
        ASSERT_EQ(1, ::write(rewrite[1], "w", 1));
        int status = -1;
        ASSERT_EQ(holder, ::waitpid(holder, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody wrote";
        holder = -1;
        // What it held was resumed, not fetched again.
        EXPECT_TRUE(m_start.Logged("Download resumed at byte 20000"))
            << ReadFileText(m_start.LogPath());
      }
      EXPECT_TRUE(ReadFile(staged) == contents) << "the file checked holds other bytes now";
    } else {
      EXPECT_EQ(run.Error(), UPDATE_ERROR_WRITE_FILE) << run.Detail() << log;
      // Every folder, why, and the way out.
      EXPECT_NE(log.find("The download is refused, nothing was changed: "), std::string::npos)
          << log;
      for (const std::string& reason : row.reasons)
        EXPECT_NE(log.find(reason), std::string::npos) << reason << "\n" << log;
      EXPECT_NE(log.find(", so another account could lead its writes out of the installation; "
                         "the way out: " +
                         WayOutOwner() + ", no write for group or others: " + row.wayOut + "\n"),
                std::string::npos)
          << log;
      // Nothing was fetched, into the staging or through it.
      EXPECT_EQ(ReadFileText(m_start.Root() + "app/data/settings.cfg"), "old settings");
      if (std::filesystem::exists(outside)) {
        EXPECT_TRUE(std::filesystem::is_directory(outside + "/a/b")) << "the cleanup left it";
        EXPECT_FALSE(std::filesystem::exists(outside + "/settings.cfg"));
      }
      std::error_code ec;
      if (std::filesystem::is_regular_file(std::filesystem::symlink_status(staged, ec)))
        EXPECT_EQ(ReadFileText(staged).substr(0, 8), "nobody's");
    }
    if (holder > 0) {
      ::kill(holder, SIGKILL);
      ::waitpid(holder, nullptr, 0);
      holder = -1;
    }
    if (heldFd >= 0) ::close(heldFd);
    heldFd = -1;
    for (int& end : rewrite) {
      if (end >= 0) ::close(end);
      end = -1;
    }
  }

  // The cleanup after a task, next to a link that leads out of the staging:
  // the empty folders the link leads to stay.
  std::filesystem::remove_all(downloads);
  std::filesystem::create_directories(stagingFolder);
  std::filesystem::create_directories(outside + "/a/b");
  std::filesystem::remove(stagingFolder);
  std::filesystem::create_symlink(outside, stagingFolder);
  RemoveEmptyFoldersAbove(stagingFolder + "/a/b/file", Temp(""));
  EXPECT_TRUE(std::filesystem::is_directory(outside + "/a/b"));
  EXPECT_TRUE(std::filesystem::is_symlink(stagingFolder));
  // Without the link, the empty chain goes, up to the temp folder.
  std::filesystem::remove(stagingFolder);
  std::filesystem::create_directories(stagingFolder + "/a/b");
  RemoveEmptyFoldersAbove(stagingFolder + "/a/b/file", Temp(""));
  EXPECT_FALSE(std::filesystem::exists(downloads));
  EXPECT_TRUE(std::filesystem::is_directory(Temp("")));
}

}  // namespace
