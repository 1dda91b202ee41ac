// "Free N bytes or more" on small file systems of the test's own (tmpfs, and
// ext4 without blocks kept for root), filled to exactly what the run said
// it lacks: freed as printed, the next run ends 0, whether the updater and
// the application share one file system or not. The update writes what a
// real one does: Handover (self-update on), a program copied over with its
// backup, and an archive unpacked into a folder of 2,000 small files, which
// is backed up file by file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "foundation/FileDigest.h"
#include "support/FileText.h"
#include "support/MountsOfItsOwn.h"
#include "support/PublisherKey.h"
#include "support/RunProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TreeState.h"
#include "updater/engine/ZipWriter.h"
#include "updater/transfer/TestServers.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDataFiles = 2000;
constexpr int kArchiveEntries = 300;

uint64_t FreeBytes(const std::string& path) {
  struct statvfs vfs {};
  return ::statvfs(path.c_str(), &vfs) == 0 ? uint64_t(vfs.f_bavail) * vfs.f_frsize : 0;
}

uint64_t BlockSize(const std::string& path) {
  struct statvfs vfs {};
  return ::statvfs(path.c_str(), &vfs) == 0 ? vfs.f_frsize : 4096;
}

class FreeSpace : public ::testing::Test {
 protected:
  FreeSpace() {
    m_env.Set("XDG_CONFIG_HOME", m_folder / "config");
    m_env.Set("XDG_DATA_HOME", m_folder / "data");
    m_env.Set("LANG", "C");
    fs::create_directories(m_folder / "disk");
    fs::create_directories(m_folder / "other");
    fs::create_directories(m_folder / "report");
  }

  // The signed description of version 2.0 (rollback on, self-update as by
  // default): a program copied over the application's, and an archive
  // unpacked into its data folder.
  // beforeCopy, beforeUnzip: actions run before the program's copy, before
  // the archive's unzip.
  void Publish(const std::string& name, const std::string& beforeCopy = "",
               const std::string& beforeUnzip = "", bool rollback = true) {
    CTestServers& servers = CTestServers::Get();
    const std::string program(40 * 1024 + 17, 'p');
    servers.WriteDocument(name + "-prog.bin", program);
    std::vector<ZipEntry> entries;
    for (int i = 0; i < kArchiveEntries; ++i)
      entries.push_back({"new/e" + std::to_string(i) + ".txt", "n"});
    entries.push_back({"keep.txt", "the archive's keep.txt"});
    WriteZip(m_folder / "archive.zip", entries);
    m_archive = ReadFileText(m_folder / "archive.zip");
    servers.WriteDocument(name + "-data.zip", m_archive);
    const std::string description =
        "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION><ENABLEROLLBACK>" +
        std::string(rollback ? "true" : "false") +
        "</ENABLEROLLBACK></GENERAL><FILES><FILE name=\"Program\" location=\"%app%prog\">"
        "<ACTION type=\"download\"><LOCATION>" +
        servers.HttpUrl() + "/" + name + "-prog.bin</LOCATION><SHA256>" + Sha256Hex(program) +
        "</SHA256></ACTION>" + beforeCopy + "<ACTION type=\"copy\"><OLDLOCATION>%updatertemp%" +
        name +
        "-prog.bin</OLDLOCATION><NEWLOCATION>%app%prog</NEWLOCATION><OVERWRITE>true</OVERWRITE>"
        "</ACTION></FILE><FILE name=\"Data\" location=\"%app%data\"><ACTION type=\"download\">"
        "<LOCATION>" +
        servers.HttpUrl() + "/" + name + "-data.zip</LOCATION><SHA256>" + Sha256Hex(m_archive) +
        "</SHA256></ACTION>" + beforeUnzip + "<ACTION type=\"unzip\"><LOCATION>%updatertemp%" +
        name +
        "-data.zip</LOCATION><DESTINATION>%app%data</DESTINATION></ACTION></FILE></FILES>"
        "</UPDATEINFO>";
    servers.WriteDocument(name + ".xml", description);
    servers.WriteDocument(name + ".xml.sig", TestSignature(description));
    m_settings =
        "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\nLOCATION=@APP@/demo\r\n" +
        WithPublisherKey("[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nURL=" + servers.HttpUrl() +
                         "/" + name + ".xml\r\n");
    m_name = name;
  }

  // The installation as it was: the program, a data folder of many small
  // files, the settings.
  void Install(const std::string& updater, const std::string& app) const {
    fs::create_directories(app + "/data");
    std::ofstream(app + "/prog") << std::string(30 * 1024, 'o');
    std::ofstream(app + "/demo") << "the application";
    for (int i = 0; i < kDataFiles; ++i) std::ofstream(app + "/data/f" + std::to_string(i)) << "d";
    std::ofstream(app + "/data/keep.txt") << "the user's keep.txt";
    fs::create_directories(updater);
    std::ofstream(updater + "/updatersettings.ini")
        << std::regex_replace(m_settings, std::regex("@APP@"), app);
  }

  // The archive as an earlier run left it fetched.
  void LeaveArchive(const std::string& updater) const {
    const std::string temp = updater + "/updater_temp_Demo/1.0";
    fs::create_directories(temp);
    std::ofstream(temp + "/" + m_name + "-data.zip", std::ios::binary) << m_archive;
  }

  // Leaves slack bytes free on the file system of folder, in whole blocks.
  static bool Fill(const std::string& folder, uint64_t slack) {
    const uint64_t block = BlockSize(folder);
    const uint64_t free = FreeBytes(folder);
    if (free <= slack) return false;
    const uint64_t bytes = (free - slack) / block * block;
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const bool done = fd >= 0 && ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) == 0;
    if (fd >= 0) ::close(fd);
    return done;
  }

  // Frees bytes of the filler there, as the way out asks.
  static bool Free(const std::string& folder, uint64_t bytes) {
    std::error_code error;
    const uintmax_t size = fs::file_size(folder + "/filler", error);
    if (error || size < bytes) return false;
    fs::resize_file(folder + "/filler", size - bytes, error);
    return !error;
  }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_settings;
  std::string m_archive;
  std::string m_name;
};

// The way out of a run's last line: the bytes to free and where.
struct SWayOut {
  uint64_t bytes = 0;
  std::string folder;
};
std::optional<SWayOut> WayOutOf(const std::string& errors) {
  std::smatch match;
  if (!std::regex_search(
          errors, match,
          std::regex(R"(free (\d+) bytes or more there \(df (.+?) shows its space\))")))
    return std::nullopt;
  return SWayOut{std::stoull(match[1].str()), match[2].str()};
}

TEST_F(FreeSpace, FreedAsPrintedTheNextRunEndsZeroOnEveryLayout) {
  const std::string image = m_folder / "disk.img";
  const std::string otherImage = m_folder / "other.img";
  bool ext4 = false;
  const std::string disk = m_folder / "disk";
  const std::string other = m_folder / "other";
  const auto tmpfs = [](const std::string& at) {
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=40m,mode=0755") == 0;
  };
  const auto loop = [&](const std::string& file, const std::string& at) {
    return ext4 && MountExt4Image(file, at);
  };
  struct Row {
    const char* what;
    std::function<bool()> mount;
    std::string updater;  // the updater folder
    std::string app;      // the application folder
    std::string filled;   // the file system left short
    bool archiveThere;    // an earlier run fetched the archive
    int runs;             // the runs until the one that installs
  };
  const std::string oneUpdater = disk + "/updater";
  const std::string oneApp = disk + "/app";
  const std::string apart = other + "/app";
  const Row rows[] = {
      {"one tmpfs", [&] { return tmpfs(disk); }, oneUpdater, oneApp, disk, true, 2},
      {"one ext4", [&] { return loop(image, disk); }, oneUpdater, oneApp, disk, true, 2},
      {"the updater's tmpfs short, the application on ext4",
       [&] { return tmpfs(disk) && loop(otherImage, other); }, oneUpdater, apart, disk, true, 2},
      {"the application's ext4 short, the updater on tmpfs",
       [&] { return tmpfs(disk) && loop(otherImage, other); }, oneUpdater, apart, other, true, 2},
      {"the application's tmpfs short, the updater on ext4",
       [&] { return loop(image, disk) && tmpfs(other); }, oneUpdater, apart, other, true, 2},
      // What a fetched archive unpacks to is known once it is there: the
      // run fails before its install with the room the next run needs.
      {"one ext4, the archive still to be fetched", [&] { return loop(image, disk); }, oneUpdater,
       oneApp, disk, false, 3},
  };
  std::vector<std::string> skipped;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Publish("space-" + std::to_string(&row - rows));
    // Each row on file systems made anew.
    ext4 = MakeExt4Image(image, "40M", 12000) && MakeExt4Image(otherImage, "40M", 12000);
    const std::string report = m_folder / "report/";
    fs::remove_all(report);
    fs::create_directories(report);
    const int status = InMountsOfItsOwn(
        [&] {
          if (!row.mount()) return false;
          Install(row.updater, row.app);
          if (row.archiveThere) LeaveArchive(row.updater);
          return true;
        },
        [&] {
          const std::string before = TreeState(row.app);
          // Room for the check to be made, not for the update.
          if (!Fill(row.filled, 256 * 1024)) return;
          for (int run = 1; run <= row.runs; ++run) {
            const SProgramResult result =
                RunBuiltProgram(TORVANE_BIN_DIR "/updater", row.updater, {});
            const std::string at = report + std::to_string(run);
            std::ofstream(at + ".code") << result.exitCode;
            std::ofstream(at + ".errors") << result.errors;
            if (run < row.runs) {
              std::ofstream(at + ".unchanged") << (before == TreeState(row.app) ? "yes" : "no");
              const std::optional<SWayOut> way = WayOutOf(result.errors);
              if (!way || !Free(row.filled, way->bytes)) return;
              std::ofstream(at + ".where") << way->folder;
            }
          }
          std::ofstream(report + "prog") << ReadFileText(row.app + "/prog").size();
          std::ofstream(report + "keep") << ReadFileText(row.app + "/data/keep.txt");
          std::ofstream(report + "entries")
              << fs::exists(row.app + "/data/new/e" + std::to_string(kArchiveEntries - 1) + ".txt");
          std::ofstream(report + "handover") << fs::exists(row.updater + "/handover");
        });
    if (status == 125) {
      skipped.push_back(row.what);
      continue;
    }
    ASSERT_EQ(status, 0);
    for (int run = 1; run < row.runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const std::string at = report + std::to_string(run);
      const std::string errors = ReadFileText(at + ".errors");
      EXPECT_EQ("3", ReadFileText(at + ".code")) << errors;
      EXPECT_TRUE(WayOutOf(errors)) << errors;
      EXPECT_EQ("yes", ReadFileText(at + ".unchanged")) << "nothing was installed";
      EXPECT_NE(ReadFileText(at + ".where").find(row.filled), std::string::npos) << errors;
    }
    const std::string last = report + std::to_string(row.runs);
    EXPECT_EQ("0", ReadFileText(last + ".code")) << ReadFileText(last + ".errors");
    EXPECT_EQ(std::to_string(40 * 1024 + 17), ReadFileText(report + "prog"));
    EXPECT_EQ("the archive's keep.txt", ReadFileText(report + "keep"));
    EXPECT_EQ("1", ReadFileText(report + "entries"));
    EXPECT_EQ("1", ReadFileText(report + "handover")) << "Handover is written at every install";
  }
  if (!skipped.empty()) {
    std::string list;
    for (const std::string& what : skipped) list += (list.empty() ? "" : ", ") + what;
    GTEST_SKIP() << "no mount namespace, tmpfs or loop ext4 can be made here for: " << list;
  }
}

// Room that something else takes after the check: the backup, the copy or
// the unpack that then finds none says so in the words of the check, with
// the bytes to free; freed as printed, the next run ends 0.
TEST_F(FreeSpace, AWriteThatFindsNoRoomSaysHowMuchToFree) {
  const std::string disk = m_folder / "disk";
  const std::string updater = disk + "/updater";
  const std::string app = disk + "/app";
  // Once: takes all the room but a block.
  const std::string fill = m_folder.Write(
      "bin/fill",
      "#!/bin/sh\n[ -e \"$1.done\" ] && exit 0\n: > \"$1.done\"\n"
      "exec fallocate -l $(( $(stat -f -c '%a * %S' \"$1\") - 4096 )) \"$1/taken\"\n");
  ASSERT_EQ(0, ::chmod(fill.c_str(), 0755));
  const std::string takeRoom = "<ACTION type=\"run\"><LOCATION>" + fill +
                               "</LOCATION><PARAMETERS>\"" + disk +
                               "\"</PARAMETERS><WAIT>true</WAIT></ACTION>";
  const struct {
    const char* what;
    std::string beforeCopy, beforeUnzip;
    bool rollback;
    std::string words;  // where the run's last line says it
  } rows[] = {
      {"the copy's backup", takeRoom, "", true,
       "BACKUP: failed for " + app + "/prog: no disk space is left for the update"},
      {"the copy, without rollback", takeRoom, "", false,
       "Copy error: " + app + "/prog: No space left on device; no disk space is left"},
      {"the unpack, without rollback", "", takeRoom, false,
       "it cannot be written: No space left on device; no disk space is left for the update"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Publish("space-taken-" + std::to_string(&row - rows), row.beforeCopy, row.beforeUnzip,
            row.rollback);
    const std::string report = m_folder / "report/";
    fs::remove_all(report);
    fs::create_directories(report);
    fs::remove(disk + ".done");
    const int status = InMountsOfItsOwn(
        [&] {
          if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=40m,mode=0755") != 0) return false;
          Install(updater, app);
          return true;
        },
        [&] {
          const SProgramResult first = RunBuiltProgram(TORVANE_BIN_DIR "/updater", updater, {});
          std::ofstream(report + "first.code") << first.exitCode;
          std::ofstream(report + "first.errors") << first.errors;
          const std::optional<SWayOut> way = WayOutOf(first.errors);
          std::error_code error;
          const uintmax_t taken = fs::file_size(disk + "/taken", error);
          if (!way || error || taken < way->bytes) return;
          fs::resize_file(disk + "/taken", taken - way->bytes, error);
          const SProgramResult next = RunBuiltProgram(TORVANE_BIN_DIR "/updater", updater, {});
          std::ofstream(report + "next.code") << next.exitCode;
          std::ofstream(report + "next.errors") << next.errors;
          std::ofstream(report + "prog") << ReadFileText(app + "/prog").size();
          std::ofstream(report + "keep") << ReadFileText(app + "/data/keep.txt");
        });
    if (status == 125) GTEST_SKIP() << "no mount namespace or tmpfs can be made here";
    ASSERT_EQ(status, 0);
    const std::string errors = ReadFileText(report + "first.errors");
    EXPECT_NE("0", ReadFileText(report + "first.code")) << errors;
    EXPECT_NE(errors.find(row.words), std::string::npos) << errors;
    EXPECT_TRUE(WayOutOf(errors)) << errors;
    EXPECT_EQ("0", ReadFileText(report + "next.code")) << ReadFileText(report + "next.errors");
    EXPECT_EQ(std::to_string(40 * 1024 + 17), ReadFileText(report + "prog"));
    EXPECT_EQ("the archive's keep.txt", ReadFileText(report + "keep"));
  }
}

}  // namespace
