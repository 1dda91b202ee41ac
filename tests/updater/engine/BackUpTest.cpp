// Backups before the install changes something: where the saved copy goes,
// what is recorded, and that the first backup of a path stands.
#include "engine/BackUp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "WorkerRun.h"
#include "foundation/BackupActions.h"
#include "foundation/Paths.h"
#include "foundation/RegistryKey.h"
#include "foundation/Settings.h"
#include "support/FileText.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace {

class BackUp : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = std::filesystem::canonical(m_folder.Path()).string();
    m_env.Set("XDG_CONFIG_HOME", m_root + "/config");
    m_env.Set("XDG_DATA_HOME", m_root + "/data");
    m_folder.Write("app/updatersettings.ini", "[APPLICATION]\nNAME=Demo\nVERSION=1.0\n");
    m_env.ChangeFolder(m_root + "/app");
    CPaths::GetInstance().Init();
    CSettings::GetInstance().Load(m_root + "/app/updatersettings.ini");
    CSettings::GetInstance().ParseCommandLine("");
    ASSERT_TRUE(CPaths::GetInstance().InitUpdaterFolders());
  }

  std::vector<SMessage> Backup(CBackUp::EKind kind, const std::string& path) {
    return RunWorker(std::make_unique<CBackUp>(kind, path, m_list));
  }
  std::string Rollback() const { return CPaths::GetInstance().GetRollbackFolder(); }

  TempFolder m_folder;
  ScopedEnvironment m_env;
  std::string m_root;
  CBackupActionList m_list;
};

}  // namespace

TEST_F(BackUp, AFileIsSavedOnceWhateverItsPathLooksLike) {
  const std::string file = m_folder.Write("app/data/settings.ini", "[A]\nx=1\n");
  auto posted = Backup(CBackUp::File, file);
  ASSERT_EQ(WM_BACKUP_DONE, posted.back().m_id);
  EXPECT_EQ(1, CountOf(posted, WM_BACKUP_DONE));
  const std::string saved = Rollback() + file.substr(1);
  EXPECT_EQ("[A]\nx=1\n", ReadFileText(saved));
  ASSERT_EQ(1, m_list.GetCount());
  EXPECT_EQ(CBackupAction::BACKUP_COPY, m_list.GetAt(0)->GetKind());
  EXPECT_EQ(saved, m_list.GetAt(0)->GetFirst());
  EXPECT_EQ(file, m_list.GetAt(0)->GetSecond());

  // The same file again, relative to the start-up folder and written oddly,
  // after it changed: the first backup stands.
  m_folder.Write("app/data/settings.ini", "changed");
  for (const std::string& same :
       {std::string("data/settings.ini"), m_root + "/app/./data//../data/settings.ini"}) {
    posted = Backup(CBackUp::File, same);
    EXPECT_EQ(WM_BACKUP_DONE, posted.back().m_id) << same;
  }
  EXPECT_EQ(1, m_list.GetCount());
  EXPECT_EQ("[A]\nx=1\n", ReadFileText(saved));
}

TEST_F(BackUp, WhatDoesNotExistYetIsRecordedForDeletion) {
  Backup(CBackUp::File, m_root + "/app/new.txt");
  Backup(CBackUp::Folder, m_root + "/app/plugins/");
  Backup(CBackUp::Registration, m_root + "/app/lib.so");
  ASSERT_EQ(3, m_list.GetCount());
  EXPECT_EQ(CBackupAction::BACKUP_DELETE, m_list.GetAt(0)->GetKind());
  EXPECT_EQ(m_root + "/app/new.txt", m_list.GetAt(0)->GetFirst());
  EXPECT_EQ(CBackupAction::BACKUP_DELETE, m_list.GetAt(1)->GetKind());
  EXPECT_EQ(m_root + "/app/plugins", m_list.GetAt(1)->GetFirst());
  EXPECT_EQ(CBackupAction::BACKUP_UNREGISTER, m_list.GetAt(2)->GetKind());
}

// A path whose last part is "." or ".." after a link names the folder the
// system reaches, which is what a change through it writes; so that is the
// path recorded, as the kernel resolves it, whatever the text says.
TEST_F(BackUp, APathEndingInDotsIsRecordedWhereTheSystemLeadsIt) {
  std::filesystem::create_directories(m_root + "/app/sub");
  std::filesystem::create_directories(m_root + "/app/lib/deep");
  std::filesystem::create_symlink("..", m_root + "/app/sub/lup");
  std::filesystem::create_symlink("../lib/deep", m_root + "/app/sub/ldeep");
  const char* const paths[] = {
      "sub/lup/..",    // lup leads to app: its ".." is the folder above app
      "sub/ldeep/..",  // lib, not sub
      "sub/ldeep/.",   // lib/deep
      "sub/lup/./..",  // the folder above app
      "sub/..",        // no link: app, as the text says
      "sub/ldeep/../",
  };
  for (const char* path : paths) {
    for (const std::string& named : {std::string(path), m_root + "/app/" + path}) {
      char real[PATH_MAX];
      ASSERT_NE(nullptr, ::realpath((m_root + "/app/" + path).c_str(), real)) << path;
      CBackupActionList list;
      ASSERT_TRUE(CBackUp::RecordNewPath(list, named)) << named;
      ASSERT_EQ(1, list.GetCount()) << named;
      EXPECT_EQ(std::string(real), list.GetAt(0)->GetFirst()) << named;
    }
  }
}

TEST_F(BackUp, AFolderIsSavedWithoutTheUpdaterTemporaryFolderInsideIt) {
  m_folder.Write("app/bin/tool", "tool");
  m_folder.Write("app/lib/a.so", "a");
  std::filesystem::create_directories(CPaths::GetInstance().GetRollbackFolder());
  m_folder.Write("app/stale/x", "x");
  const auto posted = Backup(CBackUp::Folder, m_root + "/app");
  ASSERT_EQ(WM_BACKUP_DONE, posted.back().m_id);
  const std::string saved = CPaths::GetInstance().GetBackupPath(m_root + "/app");
  EXPECT_EQ("tool", ReadFileText(saved + "/bin/tool"));
  EXPECT_EQ("a", ReadFileText(saved + "/lib/a.so"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(saved)) {
    EXPECT_EQ(std::string::npos, entry.path().string().find("updater_temp", saved.size()))
        << entry.path();
  }
  ASSERT_EQ(1, m_list.GetCount());
  EXPECT_EQ(CBackupAction::BACKUP_COPY, m_list.GetAt(0)->GetKind());
}

TEST_F(BackUp, OnlyTheFirstBackupOfAPathInARunCounts) {
  const std::string app = m_root + "/app";
  m_folder.Write("app/payload.bin", "old payload");
  m_folder.Write("app/other", "old other");
  m_folder.Write("app/sub/x", "old x");
  // A copy action replaces the payload and another one adds a file.
  Backup(CBackUp::File, app + "/payload.bin");
  m_folder.Write("app/payload.bin", "new payload");
  Backup(CBackUp::File, app + "/created");
  m_folder.Write("app/created", "created");
  ASSERT_EQ(2, m_list.GetCount());

  // The folder's backup leaves both out: the payload's saved copy stays the
  // old one, and the added file is not saved to be put back.
  Backup(CBackUp::Folder, app);
  ASSERT_EQ(3, m_list.GetCount());
  const std::string saved = CPaths::GetInstance().GetBackupPath(app);
  EXPECT_EQ("old payload", ReadFileText(saved + "/payload.bin"));
  EXPECT_EQ("old other", ReadFileText(saved + "/other"));
  EXPECT_FALSE(std::filesystem::exists(saved + "/created"));

  // Whatever that folder backup holds is not saved again, alone or with a
  // folder inside it; a path it does not hold is recorded as new.
  m_folder.Write("app/other", "changed other");
  m_folder.Write("app/sub/x", "changed x");
  Backup(CBackUp::File, app + "/other");
  Backup(CBackUp::Folder, app + "/sub");
  EXPECT_TRUE(CBackUp::BackupReplacedFile(m_list, app + "/sub/x"));
  EXPECT_TRUE(CBackUp::RecordNewPath(m_list, app + "/other"));
  EXPECT_EQ(3, m_list.GetCount());
  EXPECT_EQ("old other", ReadFileText(saved + "/other"));
  EXPECT_EQ("old x", ReadFileText(saved + "/sub/x"));
  EXPECT_TRUE(CBackUp::RecordNewPath(m_list, app + "/sub/y"));
  ASSERT_EQ(4, m_list.GetCount());
  EXPECT_EQ(CBackupAction::BACKUP_DELETE, m_list.GetAt(3)->GetKind());
  EXPECT_EQ(app + "/sub/y", m_list.GetAt(3)->GetFirst());
}

TEST_F(BackUp, AFailedCopyFailsTheBackupAndRecordsNothing) {
  m_folder.Write("app/big", std::string(10000, 'b'));
  SetWriteFaultAfter(100);
  const auto posted = Backup(CBackUp::File, m_root + "/app/big");
  SetWriteFaultAfter(-1);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(WM_TASK_ERROR, posted.back().m_id);
  EXPECT_EQ(UPDATE_ERROR_COPY_FILE, posted.back().m_wParam);
  EXPECT_EQ(0, CountOf(posted, WM_BACKUP_DONE));
  EXPECT_EQ(0, m_list.GetCount());
}

TEST_F(BackUp, ARegistryValueKeepsItsTypeAndWhetherItExisted) {
  {
    CRegistryKey key;
    ASSERT_TRUE(key.Create("HKEY_CURRENT_USER", "Software\\Demo"));
    ASSERT_TRUE(key.SetDword("Count", 42));
    ASSERT_TRUE(key.SetString("Name", "old name"));
  }
  Backup(CBackUp::RegistryValue, "hkey_current_user\\Software\\Demo\\Count");
  Backup(CBackUp::RegistryValue, "HKEY_CURRENT_USER\\Software\\Demo\\Name");
  Backup(CBackUp::RegistryValue, "HKEY_CURRENT_USER\\Software\\Demo\\Missing");
  Backup(CBackUp::RegistryValue, "HKEY_CURRENT_USER\\Software\\Demo\\Name");
  ASSERT_EQ(3, m_list.GetCount());
  const struct {
    const char* text;
    const char* type;
    bool existed;
  } expected[] = {{"42", "dword", true}, {"old name", "string", true}, {"", "string", false}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CBackupAction::BACKUP_REGISTRY, m_list.GetAt(i)->GetKind());
    EXPECT_EQ(expected[i].text, m_list.GetAt(i)->GetSecond()) << i;
    EXPECT_EQ(expected[i].type, m_list.GetAt(i)->GetValueType()) << i;
    EXPECT_EQ(expected[i].existed, m_list.GetAt(i)->GetExisted()) << i;
  }
}
