// The install task (TASK_INSTALL): closes the application when the update
// description asks for it (after asking the user), then runs the three
// install parts one after the other (file actions, INI items, registry
// items), turns their progress into one item and one total percentage, and
// passes errors, questions and registration warnings between the parts and
// the update process. Done (100 %, 100 %, WM_TASK_DONE) only when all three
// parts finished without an error; after an error no further part starts.
// With self-update on it writes the Handover program when it starts. With
// rollback on, nothing is changed unless the backup journal is open. Nothing
// is changed either while a folder the install writes into could be changed
// by another account (TargetFolders.h): the task fails with
// UPDATE_ERROR_WRITE_FILE and that folder.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "engine/Thread.h"

class CBackupActionList;
class CUpdateInfo;
class CInstallPart;

class CInstall : public CThread {
 public:
  struct SContext {
    const CUpdateInfo* info = nullptr;
    std::string applicationName;
    std::string applicationLocation;
    // Only a program run from inside it counts as the application running.
    std::string applicationFolder;
    std::string startupFolder;
    // Where the backups go (the process's list) and, with rollback on, the
    // journal that records them as they are made.
    CBackupActionList* backups = nullptr;
    std::string journalPath;
    // Writes the Handover program; default: the one carried in the program.
    std::function<bool(const std::string& path)> writeHandover;
  };
  explicit CInstall(SContext context);
  // The process's singletons.
  static SContext Singletons();

  // Writes the Handover program carried in Updater to path with its run bit;
  // false (logged) when it cannot be written.
  static bool WriteHandoverProgram(const std::string& path);

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

 private:
  void OnTaskControl(int64_t control);
  void OnQuestionAnswer(const SMessage& message);
  void OnInstallProgress(const SMessage& message);
  void OnInstallPartDone();
  void StartPart(int index);
  void CloseFailed();
  void ToParts(const SMessage& message);

  SContext m_context;
  std::array<CInstallPart*, 3> m_parts{};
  int m_partIndex = 0;
  bool m_failed = false;
  int64_t m_lastUnits = 0;
  int64_t m_accumulatedUnits = 0;
  int m_itemPercent = -1;
  int m_totalPercent = -1;
  std::string m_itemText;
};
