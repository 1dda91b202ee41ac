#include "engine/PayloadCheck.h"

#include <filesystem>

#include "engine/ResumeFile.h"
#include "foundation/FileDigest.h"
#include "foundation/UpdateInfo.h"

bool IsPayloadIntact(const CFileDownloadAction& action, const std::string& path) {
  if (action.IsDisplayedOnly()) return true;
  return !action.GetSha256().empty() && FileSha256Hex(path) == action.GetSha256();
}

void DeletePayload(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  std::filesystem::remove(GetResumeFilePath(path), error);
}

std::optional<std::string> FindTamperedPayload(const CUpdateInfo& info) {
  for (int f = 0; f < info.GetFileCount(); ++f) {
    const CUpdateFileItem& file = *info.GetFile(f);
    if (!file.GetToUpdate()) continue;
    for (int a = 0; a < file.GetActionCount(); ++a) {
      const auto* download = dynamic_cast<const CFileDownloadAction*>(file.GetAction(a));
      if (download != nullptr && !IsPayloadIntact(*download, download->GetDestination()))
        return download->GetDestination();
    }
  }
  return std::nullopt;
}
