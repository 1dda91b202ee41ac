// The second install part: writes the INI items of the update description
// into their files, each file backed up whole (once per run) first when
// rollback is on. A value that cannot be written stops the part with
// UPDATE_ERROR_WRITE_FILE, the file's name as its item text.
#pragma once

#include "engine/InstallPart.h"

class CUpdateInfo;

class CInstallIni : public CInstallPart {
 public:
  CInstallIni(const CUpdateInfo& info, CBackupActionList& backups);

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

 private:
  void NextItem();
  void WriteItem();

  const CUpdateInfo& m_info;
  int m_index = -1;
};
