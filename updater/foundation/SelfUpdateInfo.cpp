#include "foundation/SelfUpdateInfo.h"

#include "foundation/EventActions.h"
#include "foundation/FileVersion.h"
#include "foundation/Functions.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"
#include "foundation/XmlDocument.h"

namespace {

std::string GetOwnFileVersion() {
  CFileVersion version;
  return version.Load(CPaths::GetInstance().GetProgramPath()) ? version.GetFileVersion()
                                                              : std::string();
}

}  // namespace

CSelfUpdateInfo& CSelfUpdateInfo::GetInstance() {
  static CSelfUpdateInfo instance;
  return instance;
}

CSelfUpdateInfo::CSelfUpdateInfo() : m_version(GetOwnFileVersion()) {}

std::string CSelfUpdateInfo::ReadTextFile(const std::string& path) {
  return CUpdateInfo::ReadTextFile(path);
}

void CSelfUpdateInfo::Read(const std::string& path) {
  CXmlDocument document;
  document.ParseText(ReadTextFile(path));
  if (!document.FindNextElement("SELFUPDATE") || !document.EnterElement()) return;
  if (!document.FindNextElement("VERSION")) return;
  m_version = document.GetElementText();
  // LOCATION counts only after VERSION.
  if (document.FindNextElement("LOCATION")) m_location = document.GetElementText();
}

void CUpdateInfo::AddSelfUpdate(const std::string& path) {
  AddSelfUpdate(path, CSelfUpdateInfo::GetInstance());
}

void CUpdateInfo::AddSelfUpdate(const std::string& path, CSelfUpdateInfo& selfUpdate) {
  if (!m_selfUpdate) return;
  selfUpdate.Read(path);
  // Versions that differ only in how they are written ("1, 0, 0, 1" against
  // "1.0.0.1") are the same version; an older one still counts.
  if (m_functions.CompareVersions(GetOwnFileVersion(), selfUpdate.GetVersion()) == 0) return;

  // The new program is downloaded into the updater temp folder and staged
  // beside the running one; after the updater has ended, the handover helper
  // copies it over the running program.
  const std::string program = m_paths.GetProgramPath();
  const std::string downloaded = m_paths.GetUpdaterTempFolder() + GetTextAfterLast(program);
  const std::string staged = program + ".new";
  auto file = std::make_unique<CUpdateFileItem>(kSelfUpdateFileName, "", "", "", "", "", "");
  auto download = std::make_unique<CFileDownloadAction>(downloaded);
  download->AddLocation(selfUpdate.GetLocation());
  file->AddAction(std::move(download));
  file->AddAction(std::make_unique<CFileCopyAction>(downloaded, staged, true));
  // Without the record nothing is staged, so the helper must not run either.
  if (!AddFile(std::move(file))) return;
  m_events.GetEvent(ONCLOSE).Add(std::make_unique<CRunAction>(
      m_paths.GetStartupFolder() + kHandoverFileName, "\"" + staged + "\" \"" + program + "\""));
}
