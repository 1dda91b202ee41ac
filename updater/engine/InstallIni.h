// The second install part: writes the INI items of the update description
// into their files, each file backed up whole (once per run) first when
// rollback is on. A value that cannot be written stops the part with
// UPDATE_ERROR_WRITE_FILE, the file's name as its item text.
#pragma once

#include "engine/InstallPart.h"

class CUpdateInfo;

class CInstallIni : public CInstallItemsPart {
 public:
  CInstallIni(const CUpdateInfo& info, CBackupActionList& backups);

 protected:
  bool InitInstance() override;
  int ExitInstance() override;
  CBackUp::EKind GetBackupKind() const override { return CBackUp::File; }
  std::string GetBackupPath(int index) const override;
  bool WriteItem(int index) override;

 private:
  const CUpdateInfo& m_info;
};
