#include "foundation/UpdateItems.h"

namespace {

constexpr struct {
  FileActionKind kind;
  const char* type;
} kFileTypes[] = {
    {FileActionKind::Download, "download"}, {FileActionKind::Copy, "copy"},
    {FileActionKind::Run, "run"},           {FileActionKind::Delete, "delete"},
    {FileActionKind::Unzip, "unzip"},       {FileActionKind::SetFileAttr, "setfileattr"},
    {FileActionKind::Register, "register"},
};

}  // namespace

const char* CFileAction::GetTypeText(FileActionKind kind) {
  for (const auto& entry : kFileTypes)
    if (entry.kind == kind) return entry.type;
  return "";
}

bool CFileAction::GetKindOf(const std::string& type, FileActionKind& kind) {
  for (const auto& entry : kFileTypes) {
    if (type == entry.type) {
      kind = entry.kind;
      return true;
    }
  }
  return false;
}

bool CFileDownloadAction::AddLocation(std::string location) {
  if (m_locations.size() >= kMaxLocations) return false;
  m_locations.push_back(std::move(location));
  return true;
}

int CUpdateFileItem::AddAction(std::unique_ptr<CFileAction> action) {
  if (m_actions.size() >= kMaxActions) return -1;
  m_actions.push_back(std::move(action));
  return static_cast<int>(m_actions.size()) - 1;
}
