#include "foundation/SelfUpdateInfo.h"

#include <filesystem>

#include "foundation/EventActions.h"
#include "foundation/FileDigest.h"
#include "foundation/FileVersion.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"
#include "foundation/XmlDocument.h"
#include "platform/Shell.h"

std::string CSelfUpdateInfo::GetOwnVersion() {
  CFileVersion version;
  return version.Load(CPaths::GetInstance().GetProgramPath()) ? version.GetFileVersion()
                                                              : std::string();
}

CSelfUpdateInfo& CSelfUpdateInfo::GetInstance() {
  static CSelfUpdateInfo instance;
  return instance;
}

CSelfUpdateInfo::CSelfUpdateInfo() : m_version(GetOwnVersion()) {}

std::string CSelfUpdateInfo::ReadTextFile(const std::string& path) {
  return CUpdateInfo::ReadTextFile(path);
}

std::optional<SDescriptionFault> CSelfUpdateInfo::Read(const std::string& path) {
  m_sha256.clear();
  m_size = -1;
  m_damage.clear();
  m_recall.clear();
  std::optional<SDescriptionFault> damage;
  CXmlDocument document;
  document.ParseText(CUpdateInfo::ReadTextFile(path, &damage));
  if (damage) return damage;
  if (!document.FindNextElement("SELFUPDATE") || !document.EnterElement()) return {};
  if (document.FindNextElement("SHA256")) {
    m_sha256 = NormaliseSha256(document.GetElementText());
    if (document.HasAttribute(kSha256SizeAttribute)) {
      const std::string text = document.GetAttribute(kSha256SizeAttribute);
      if (!ParsePayloadSize(text, m_size)) m_damage = DescribePayloadSizeAttribute(text);
    }
  }
  document.ResetSearch();
  if (document.FindNextElement("RECALL")) m_recall = document.GetElementText();
  document.ResetSearch();
  if (!document.FindNextElement("VERSION")) return {};
  m_version = document.GetElementText();
  // LOCATION counts only after VERSION.
  if (document.FindNextElement("LOCATION")) m_location = document.GetElementText();
  return {};
}

bool CUpdateInfo::AddSelfUpdate(const std::string& path) {
  return AddSelfUpdate(path, CSelfUpdateInfo::GetInstance());
}

bool CUpdateInfo::AddSelfUpdate(const std::string& path, CSelfUpdateInfo& selfUpdate) {
  if (!m_selfUpdate) return true;
  if (const std::optional<SDescriptionFault> damage = selfUpdate.Read(path)) {
    m_log.WriteOwn("Self-update refused: the self-update description is damaged (" +
                   damage->Where() + ")");
    return false;
  }
  if (!selfUpdate.GetDamage().empty()) {
    m_log.WriteOwn(
        "Self-update refused: the self-update description is damaged: its SHA256 size "
        "is not a number of bytes:" +
        selfUpdate.GetDamage());
    return false;
  }
  // Versions that differ only in how they are written ("1, 0, 0, 1" against
  // "1.0.0.1") are the same version.
  const std::string own = CSelfUpdateInfo::GetOwnVersion();
  const std::string offered = selfUpdate.GetVersion();
  if (m_functions.CompareVersions(own, offered) == 0) return true;
  // An older updater only when the publisher withdraws exactly this one: an
  // old signed self-update description replayed must not put it back.
  if (m_functions.CompareVersions(offered, own) == 2 &&
      m_functions.CompareVersions(selfUpdate.GetRecall(), own) != 0) {
    m_log.WriteOwn("Self-update refused: the offered version " + offered +
                   " is lower than the running version " + own +
                   " and the self-update description recalls no such version");
    return false;
  }

  // The new program is downloaded into the updater temp folder and staged
  // beside the running one; after the updater has ended, the handover helper
  // copies it over the running program.
  const std::string program = m_paths.GetProgramPath();
  // The program's own file name: a backslash is part of a name here.
  const std::string downloaded =
      m_paths.GetUpdaterTempFolder() + std::filesystem::path(program).filename().string();
  const std::string staged = program + ".new";
  auto file = std::make_unique<CUpdateFileItem>(kSelfUpdateFileName, "", "", "", "", "", "");
  auto download = std::make_unique<CFileDownloadAction>(downloaded, selfUpdate.GetSha256(),
                                                        selfUpdate.GetSize());
  download->AddLocation(selfUpdate.GetLocation());
  file->AddAction(std::move(download));
  file->AddAction(std::make_unique<CFileCopyAction>(downloaded, staged, true));
  // The updater's own record and run are not the description's: they have
  // room past its capacities, so a full description cannot drop them.
  AddFile(std::move(file));
  // The two paths reach the helper as two arguments, whatever they hold; it
  // answers at once whether it takes the hand-over.
  m_events.GetEvent(ONCLOSE).Add(
      std::make_unique<CRunAction>(m_paths.GetStartupFolder() + kHandoverFileName,
                                   platform::JoinCommandLine({staged, program}), true));
  return true;
}
