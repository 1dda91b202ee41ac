// The third install part: writes the registry items of the update
// description, each value backed up first (its text, type and whether it
// existed) when rollback is on. A key that cannot be opened or made, a
// root or a type that is not known writes nothing and is no error.
#pragma once

#include "engine/InstallPart.h"

class CUpdateInfo;
class CRegistryItem;

class CInstallRegistry : public CInstallItemsPart {
 public:
  CInstallRegistry(const CUpdateInfo& info, CBackupActionList& backups);

  // Writes one item; false when nothing could be written.
  static bool WriteValue(const CRegistryItem& item);

 protected:
  bool InitInstance() override;
  int ExitInstance() override;
  CBackUp::EKind GetBackupKind() const override { return CBackUp::RegistryValue; }
  std::string GetBackupPath(int index) const override;
  bool WriteItem(int index) override;

 private:
  const CUpdateInfo& m_info;
};
