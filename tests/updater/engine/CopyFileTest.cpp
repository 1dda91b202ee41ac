// Copying files and folder trees, and the weights of paths and actions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "WorkerRun.h"
#include "engine/CopyFile.h"
#include "engine/CopyFolder.h"
#include "engine/InstallFiles.h"
#include "engine/ItemWeights.h"
#include "foundation/BackupActions.h"
#include "foundation/UpdateItems.h"
#include "support/FileText.h"
#include "support/LongFileNames.h"
#include "support/OrdinaryUser.h"
#include "support/TempFolder.h"

namespace {

// Arms SetWriteFaultAfter with a byte count for the life of the guard and sets it back to -1 when
// the scope ends, so the armed fault cannot reach later tests even when an assertion leaves the
// test early.
struct FaultGuard {
  explicit FaultGuard(int64_t bytes) { SetWriteFaultAfter(bytes); }
  ~FaultGuard() { SetWriteFaultAfter(-1); }
};

// Sets both the access and the modification time to `when` whole seconds; with flags 0 a link is
// followed, and ASSERT_EQ here returns only from this helper, not from the calling test.
void SetTime(const std::string& path, time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// Sets a kernel setting under /proc/sys for the life of the guard and puts
// the old value back afterwards; why tells what failed when it could not.
class ScopedSysctl {
 public:
  // An empty read is taken as unreadable, and nothing is written. If the write fails, m_why is set
  // as well, so the destructor writes nothing back over a value that never changed.
  ScopedSysctl(const std::string& path, const std::string& value) : m_path(path) {
    m_old = ReadFileText(path);
    if (m_old.empty()) {
      m_why = path + " cannot be read";
      return;
    }
    if (!Put(value)) m_why = path + " cannot be written here (" + std::strerror(errno) + ")";
  }
  // Restores the saved text only when the constructor's write succeeded, which is exactly when
  // Why() is empty.
  ~ScopedSysctl() {
    if (m_why.empty()) Put(m_old);
  }
  const std::string& Why() const { return m_why; }

 private:
  // Succeeds only when one write call takes every byte. The descriptor is closed whatever the
  // result, and O_CLOEXEC keeps it from being inherited across exec.
  bool Put(const std::string& value) const {
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    ::close(fd);
    return written;
  }
  // Path of the setting, the text read before the change, and the reason the change was not made
  // (empty once it was made).
  std::string m_path;
  std::string m_old;
  std::string m_why;
};

// Uses lstat, so a link's own time is read, not its target's. The result is not checked: a missing
// path leaves st zeroed and gives 0.
time_t ModTime(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mtim.tv_sec;
}

}  // namespace

// 600000 + 600000 = 1200000 bytes, more than 1048576, which puts the tree in a heavier class (20)
// than the one-byte file (10). A path that does not exist weighs 0.
TEST(ProgressWeights, PathsAndActionsWeighByWhatTheyMove) {
  TempFolder temp;
  temp.Write("tree/a", std::string(600000, 'a'));
  temp.Write("tree/sub/b", std::string(600000, 'b'));  // together above 1 MiB
  const std::string small = temp.Write("small", "x");
  EXPECT_EQ(0, GetPathProgressWeight(temp / "missing"));
  EXPECT_EQ(10, GetPathProgressWeight(small));
  EXPECT_EQ(20, GetPathProgressWeight(temp / "tree"));

  // A copy weighs what its source weighs (small, 10); a delete counts 1 whatever it removes; an
  // unzip of a missing archive weighs 0, like the missing path.
  EXPECT_EQ(10, GetInstallItemWeight(CFileCopyAction(small, temp / "to", true)));
  EXPECT_EQ(1, GetInstallItemWeight(CFileDeleteAction(small, false)));
  EXPECT_EQ(0, GetInstallItemWeight(CFileUnzipAction(temp / "missing.zip", temp / "to")));

  // A backup copy weighs its source tree (20), while delete and registry backups count 1 each.
  EXPECT_EQ(20, GetRollbackActionWeight(
                    CBackupAction(CBackupAction::BACKUP_COPY, temp / "tree", temp / "x")));
  EXPECT_EQ(1, GetRollbackActionWeight(CBackupAction(CBackupAction::BACKUP_DELETE, "/gone")));
  EXPECT_EQ(1, GetRollbackActionWeight(CBackupAction(CBackupAction::BACKUP_REGISTRY, "K\\v")));

  // A record weighs its actions and, with rollback, their backups: the
  // copy's existing target (20) and the delete (1) on top of the copy (10)
  // and the delete (1); one not to be updated weighs nothing.
  CUpdateFileItem file("F", "", "", "", "", "", "");
  file.AddAction(std::make_unique<CFileCopyAction>(small, temp / "tree", true));
  file.AddAction(std::make_unique<CFileDeleteAction>(small, false));
  // The download of a path that does not exist adds nothing to either sum: 10 + 1 = 11 without
  // rollback, and 11 + 20 + 1 = 32 with it.
  file.AddAction(std::make_unique<CFileDownloadAction>(temp / "x"));
  file.SetToUpdate(true);
  EXPECT_EQ(11, CInstallFiles::GetFileWeight(file, false));
  EXPECT_EQ(32, CInstallFiles::GetFileWeight(file, true));
  file.SetToUpdate(false);
  EXPECT_EQ(0, CInstallFiles::GetFileWeight(file, true));
}

TEST(CopyFile, CopiesEveryByteWithTheSourceTimeAndReportsProgressThenDone) {
  TempFolder temp;
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  // Fills the source with a pattern that is not constant, so a dropped or misplaced block shows
  // up. The size is 17 bytes past a whole number of MiB, so a final partial block must also be
  // copied.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  const std::string source = temp.Write("source.bin", bytes);
  SetTime(source, 1500000000);
  ::chmod(source.c_str(), 0750);
  const std::string target = temp / "new/deeper/target.bin";

  // The target's folders do not exist yet, so the copy must create "new/deeper" first.
  const auto posted = RunWorker(std::make_unique<CCopyFile>(source, target, false));
  EXPECT_EQ(bytes, ReadFileText(target));
  EXPECT_EQ(1500000000, ModTime(target));
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(0750u, st.st_mode & 07777) << "a new file takes the source's mode";
  // DONE must be the last message and posted once, after every progress message.
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(WM_TRANSFER_DONE, posted.back().m_id);
  EXPECT_EQ(1, CountOf(posted, WM_TRANSFER_DONE));
  EXPECT_EQ(0, CountOf(posted, WM_TASK_ERROR));
  // Each progress message carries the total 30 in m_lParam and a done count in m_wParam that rises
  // strictly and ends at the total.
  int last = 0;
  for (const SMessage& message : posted) {
    if (message.m_id != WM_TRANSFER_PROGRESS) continue;
    EXPECT_EQ(30, message.m_lParam);
    EXPECT_GT(message.m_wParam, last) << "progress only when the units change";
    last = static_cast<int>(message.m_wParam);
  }
  EXPECT_EQ(30, last);
}

TEST(CopyFile, OverwritesAReadOnlyTargetKeepingItsModeWritable) {
  TempFolder temp;
  const std::string source = temp.Write("source", "new contents");
  const std::string target = temp.Write("target", "old");
  ::chmod(target.c_str(), 0444);
  // CopyOneFile gives -1 on success and an UPDATE_ERROR_ code otherwise. Here the 0444 target is
  // rewritten and ends up 0644.
  EXPECT_EQ(-1, CopyOneFile(source, target, false));
  EXPECT_EQ("new contents", ReadFileText(target));
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(0644u, st.st_mode & 07777);
}

TEST(CopyFile, TheSkipFlagLeavesAnExistingTargetAlone) {
  TempFolder temp;
  const std::string source = temp.Write("source", "new");
  const std::string target = temp.Write("target", "old");
  // With skip set and a target present, the worker posts only DONE, with no progress messages and
  // no error.
  const auto posted = RunWorker(std::make_unique<CCopyFile>(source, target, true));
  EXPECT_EQ("old", ReadFileText(target));
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(WM_TRANSFER_DONE, posted[0].m_id);
  // Without a target the skip flag copies.
  EXPECT_EQ(-1, CopyOneFile(source, temp / "fresh", true));
  EXPECT_EQ("new", ReadFileText(temp / "fresh"));
}

TEST(CopyFile, AFullDiskLeavesTheTargetIntactAndReportsOneError) {
  TempFolder temp;
  const std::string source = temp.Write("source", std::string(200000, 'n'));
  const std::string target = temp.Write("target", "the old program");
  // Arms the fault after 100000 bytes of the 200000-byte source, so the copy fails partway
  // through.
  FaultGuard fault(100000);
  const auto posted = RunWorker(std::make_unique<CCopyFile>(source, target, false));
  EXPECT_EQ("the old program", ReadFileText(target));
  EXPECT_EQ(1, CountOf(posted, WM_TASK_ERROR));
  EXPECT_EQ(0, CountOf(posted, WM_TRANSFER_DONE));
  EXPECT_EQ(UPDATE_ERROR_COPY_FILE, posted.back().m_wParam);
  // Only source and target may remain in the folder, so any partial copy has been removed.
  const auto entries = std::distance(std::filesystem::directory_iterator(temp.Path()),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(2, entries) << "no temporary file is left behind";
}

TEST(CopyFile, ErrorsNameWhatFailed) {
  TempFolder temp;
  const std::string source = temp.Write("source", "x");
  temp.Write("blocker", "a file where a folder should be");
  // A missing source is reported as not found. A target path running through a regular file
  // ("blocker/sub") cannot be created and counts as a write error.
  EXPECT_EQ(UPDATE_ERROR_FILE_NOT_FOUND, CopyOneFile(temp / "missing", temp / "t", false));
  EXPECT_EQ(UPDATE_ERROR_WRITE_FILE, CopyOneFile(source, temp / "blocker/sub/t", false));
}

TEST(CopyFile, ALinkIsCopiedAsALink) {
  TempFolder temp;
  temp.Write("real", "data");
  ASSERT_EQ(0, ::symlink("real", (temp / "link").c_str()));
  // The link's stored text "real" is copied as it stands, not resolved, and the missing "copy"
  // folder is created on the way.
  EXPECT_EQ(-1, CopyOneFile(temp / "link", temp / "copy/link", false));
  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_symlink(temp / "copy/link"));
  EXPECT_EQ("real", std::filesystem::read_symlink(temp / "copy/link", error).string());

  // Under any name the folder takes, and over a link already there.
  for (const SLongFileName& name : LongFileNames(".so")) {
    SCOPED_TRACE(name.what);
    const std::string target = temp / "long/" + name.name;
    // The second pass copies over the link left by the first, which must succeed and leave the
    // same link text.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(-1, CopyOneFile(temp / "link", target, false));
      EXPECT_EQ("real", std::filesystem::read_symlink(target, error).string());
    }
    std::filesystem::remove(target);
    EXPECT_TRUE(std::filesystem::is_empty(temp / "long/")) << "no temporary link is left";
  }
}

TEST(CopyFolder, CopiesTheTreeWithoutDotNamesOrExcludedFolders) {
  TempFolder temp;
  temp.Write("src/a.txt", "a");
  temp.Write("src/sub/b.txt", "b");
  temp.Write("src/.hidden", "h");
  temp.Write("src/.git/config", "c");
  temp.Write("src/updater_temp/rollback/x", "x");
  std::filesystem::create_directories(temp.Path() / "src/empty");
  // The excluded folder is named with a trailing slash. The pairs exist before the run, and there
  // are only two: a.txt and sub/b.txt, since dot names, the excluded tree and the empty folder are
  // never listed.
  auto worker = std::make_unique<CCopyFolder>(temp / "src", temp / "dst", false,
                                              std::vector<std::string>{temp / "src/updater_temp/"});
  EXPECT_EQ(2u, worker->GetPairs().size());
  const auto posted = RunWorker(std::move(worker));
  EXPECT_EQ("a", ReadFileText(temp / "dst/a.txt"));
  EXPECT_EQ("b", ReadFileText(temp / "dst/sub/b.txt"));
  for (const char* absent : {"dst/.hidden", "dst/.git", "dst/updater_temp", "dst/empty"}) {
    EXPECT_FALSE(std::filesystem::exists(temp / absent)) << absent;
  }
  EXPECT_EQ(WM_TRANSFER_DONE, posted.back().m_id);
  EXPECT_EQ(1, CountOf(posted, WM_TRANSFER_DONE));
}

TEST(CopyFolder, StopsAtTheFirstFailedFileWithExactlyOneError) {
  TempFolder temp;
  temp.Write("src/a", "a");
  temp.Write("src/b", "b");
  temp.Write("src/c", "c");
  // A regular file stands where the target folder must go, so creating the first file fails, and
  // the run must end there with a single error and no DONE.
  temp.Write("dst", "a file in the way of the target folder");
  const auto posted = RunWorker(std::make_unique<CCopyFolder>(temp / "src", temp / "dst", false));
  EXPECT_EQ(1, CountOf(posted, WM_TASK_ERROR));
  EXPECT_EQ(0, CountOf(posted, WM_TRANSFER_DONE));
  EXPECT_EQ(WM_TASK_ERROR, posted.back().m_id);
}

TEST(CopyFile, AnExactCopyGivesBackModeAndFileAndLeavesAnEqualFileUnwritten) {
  TempFolder temp;
  const std::string saved = temp.Write("saved", "old bytes");
  ::chmod(saved.c_str(), 0444);
  // Each makes its target from its name and gives back its path.
  const auto file = [&](const std::string& name, const std::string& bytes, mode_t mode) {
    const std::string path = temp.Write(name, bytes);
    ::chmod(path.c_str(), mode);
    return path;
  };
  // Each case builds a target by its own means and says whether the copy must replace the file
  // (new inode) or may keep it.
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> make;
    bool rewritten;
  };
  const Case cases[] = {
      {"a file the run replaced, made writable",
       [&](const std::string& name) { return file(name, "new bytes", 0644); }, true},
      {"a link where the file stood",
       [&](const std::string& name) {
         std::filesystem::create_symlink(temp / "elsewhere", temp / name);
         return temp / name;
       },
       true},
      {"the same bytes, another mode",
       [&](const std::string& name) { return file(name, "old bytes", 0600); }, false},
  };
  // Written before any case runs, so the link case points at a real file whose bytes the loop
  // checks at the end.
  temp.Write("elsewhere", "not to be touched");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own target name (target0, target1, ...), so earlier cases do not disturb
    // later ones.
    const std::string target = c.make("target" + std::to_string(n++));
    struct stat before {};
    ::lstat(target.c_str(), &before);
    // Whatever the target was, afterwards it is a regular file with the saved file's bytes and its
    // mode 0444.
    EXPECT_EQ(-1, CopyOneFile(saved, target, false, {}, ECopySync::FileAndFolder, false, true));
    struct stat after {};
    ::lstat(target.c_str(), &after);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ("old bytes", ReadFileText(target));
    EXPECT_EQ(0444u, after.st_mode & 07777);
    // Replaced bytes and a link both need a new file. Equal bytes need only the mode changed, so
    // the inode stays the same.
    EXPECT_EQ(c.rewritten, before.st_ino != after.st_ino);
  }
  EXPECT_EQ("not to be touched", ReadFileText(temp / "elsewhere"));
}

// Another account put a hard link to a file of root's, holding the same
// bytes, where its own file stood: putting its own file back (mode 0666,
// its owner) must not hand root's file over.
TEST(CopyFile, AnExactCopyOverAHardLinkOfTheSameBytesLeavesTheOtherFileAlone) {
  std::string why;
  const std::optional<SOrdinaryUser> nobody = FindOrdinaryUser(&why);
  if (!nobody) GTEST_SKIP() << why;
  // Without it the kernel refuses a link to a file one does not own.
  const ScopedSysctl unprotected("/proc/sys/fs/protected_hardlinks", "0");
  if (!unprotected.Why().empty()) GTEST_SKIP() << unprotected.Why();
  TempFolder temp;
  // Lets the other account pass through the temporary folder to reach "outside" and "app/data".
  ASSERT_EQ(0, ::chmod(temp.Path().c_str(), 0755));
  // Created by the account running the test, which is expected to be uid 0 below.
  const std::string roots = temp.Write("outside/roots", "the same bytes");
  ASSERT_EQ(0, ::chmod(roots.c_str(), 0644));
  const std::string saved = temp.Write("saved/file", "the same bytes");
  ASSERT_EQ(0, ::chown(saved.c_str(), nobody->uid, nobody->gid));
  ASSERT_EQ(0, ::chmod(saved.c_str(), 0666));
  std::filesystem::create_directories(temp.Path() / "app/data");
  // The other account owns the folder, so it may create the link there.
  ASSERT_EQ(0, ::chown((temp / "app/data").c_str(), nobody->uid, nobody->gid));
  const std::string target = temp / "app/data/file";
  // RunAsUser must give back 0, the lambda's value for a successful link.
  ASSERT_EQ(0,
            RunAsUser(*nobody, [&] { return ::link(roots.c_str(), target.c_str()) == 0 ? 0 : 1; }))
      << "nobody links root's file";

  EXPECT_EQ(-1, CopyOneFile(saved, target, false, {}, ECopySync::FileAndFolder, false, true));
  struct stat root {};
  ASSERT_EQ(0, ::lstat(roots.c_str(), &root));
  EXPECT_EQ(0u, root.st_uid) << "root's file keeps its owner";
  EXPECT_EQ(0644u, root.st_mode & 07777) << "and its mode";
  // One link left on root's file means the target name no longer shares its inode.
  EXPECT_EQ(1u, root.st_nlink) << "the link is replaced";
  EXPECT_EQ("the same bytes", ReadFileText(roots));
  struct stat put {};
  ASSERT_EQ(0, ::lstat(target.c_str(), &put));
  // The target is a new file carrying the saved file's owner and mode, not root's file with
  // changed ownership.
  EXPECT_NE(root.st_ino, put.st_ino);
  EXPECT_EQ(nobody->uid, put.st_uid);
  EXPECT_EQ(0666u, put.st_mode & 07777);
  EXPECT_EQ("the same bytes", ReadFileText(target));
}

TEST(CopyFolder, AReplayGoesOnPastAFileThatFailsAndNamesIt) {
  TempFolder temp;
  temp.Write("src/a", "a");
  temp.Write("src/b", "b");
  temp.Write("src/c", "c");
  temp.Write("dst/b/in-the-way", "a folder where b should be");
  // The last two arguments make the folder copy go on after a failed file instead of stopping at
  // it.
  const auto posted = RunWorker(std::make_unique<CCopyFolder>(
      temp / "src", temp / "dst", false, std::vector<std::string>{}, true, true));
  EXPECT_EQ("a", ReadFileText(temp / "dst/a"));
  EXPECT_EQ("c", ReadFileText(temp / "dst/c"));
  ASSERT_EQ(WM_TASK_ERROR, posted.back().m_id);
  EXPECT_EQ(1, CountOf(posted, WM_TASK_ERROR));
  // The error text lists each failed target followed by a newline; here only dst/b fails, blocked
  // by a folder.
  EXPECT_EQ(temp / "dst/b" + "\n", posted.back().m_text);
}

TEST(CopyFile, AWriteThroughALinkOutOfTheFolderIsFound) {
  TempFolder temp;
  std::filesystem::create_directories(temp.Path() / "app/lib");
  temp.Write("outside/ext.so", "x");
  // A relative link that resolves inside the folder, an absolute link to a file outside it, a link
  // to an outside file that does not exist, and a folder link leading outside.
  std::filesystem::create_symlink("libx.so.1", temp / "app/lib/libx.so");
  std::filesystem::create_symlink(temp / "outside/ext.so", temp / "app/lib/ext.so");
  std::filesystem::create_symlink(temp / "outside/new.so", temp / "app/lib/dangling.so");
  std::filesystem::create_symlink(temp / "outside", temp / "app/linked");
  const std::string app = temp / "app/";
  // An empty result means the write stays inside the folder, or the path is not under the folder
  // at all.
  EXPECT_EQ("", FindWriteOutsideFolder(temp / "app/lib/libx.so", app));
  EXPECT_EQ("", FindWriteOutsideFolder(temp / "app/lib/new.so", app));
  EXPECT_EQ("", FindWriteOutsideFolder(temp / "elsewhere/file", app)) << "not named inside";
  EXPECT_EQ(temp / "outside/ext.so", FindWriteOutsideFolder(temp / "app/lib/ext.so", app));
  // A dangling link is still reported with the path it would create.
  EXPECT_EQ(temp / "outside/new.so", FindWriteOutsideFolder(temp / "app/lib/dangling.so", app));
  // A link in a parent folder counts too: app/linked/x resolves to outside/x.
  EXPECT_EQ(temp / "outside/x", FindWriteOutsideFolder(temp / "app/linked/x", app));
}
