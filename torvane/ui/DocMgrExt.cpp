/*
 * Fills a file-chooser request for documents from the open or save mode and the start folder. Also
 * picks the folder documents live in, falling back to a per-user copy of the program's document
 * folder.
 */
#include "DocMgrExt.h"

#include <filesystem>
#include <system_error>

#include "Misc/AppDirectory.h"
#include "Misc/FileChooser.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr const char* kDocumentFolder = "TorvaneFiles (.TVN)";

}  // namespace

bool CDocManagerExt::DoPromptFileName(IFileChooser& chooser, std::string& fileName,
                                      bool bOpen) const {
  FileChooserRequest request;
  // Open requires an existing file and skips the overwrite prompt; Save allows a new name and
  // prompts before replacing a file.
  request.bSave = !bOpen;
  request.defaultExtension = "tvn";
  request.filters = {{"Torvane Files (*.tvn)", "*.tvn"}, {"All Files (*.*)", "*.*"}};
  request.bHideReadOnly = true;
  request.bOverwritePrompt = !bOpen;
  request.bFileMustExist = bOpen;
  request.bPathMustExist = true;
  request.initialFolder = m_strInitialFolder;
  // Only the last path component is offered: "/home/a/engine.tvn" proposes "engine.tvn".
  request.proposedName = std::filesystem::path(fileName).filename().string();
  std::string name;
  std::string path;
  // On cancel, fileName keeps its old value; the bare name the chooser returns is not used.
  if (!chooser.Choose(request, name, path)) return false;
  fileName = path;
  return true;
}

std::string EnsureDocumentFolder(const std::string& appDirectory) {
  const std::filesystem::path shared = std::filesystem::path(appDirectory) / kDocumentFolder;
  if (!appDirectory.empty() && MakeWritableFolder(shared.string())) return shared.string();
  const std::string data = platform::GetSpecialFolderPath(platform::SpecialFolder::AppData);
  if (data.empty()) return std::string();
  const std::filesystem::path own = std::filesystem::path(data) / "Torvane" / kDocumentFolder;
  if (!MakeWritableFolder(own.string())) return std::string();
  // The documents that came with the program are copied once, so the
  // user finds them where the dialogs start.
  std::error_code error;
  if (std::filesystem::is_directory(shared, error)) {
    // Each call copies only the regular files missing from the per-user folder. The error_code
    // overloads turn failures into skipped entries instead of exceptions.
    for (const auto& entry : std::filesystem::directory_iterator(shared, error)) {
      const std::filesystem::path target = own / entry.path().filename();
      if (entry.is_regular_file(error) && !std::filesystem::exists(target, error))
        std::filesystem::copy_file(entry.path(), target, error);
    }
  }
  return own.string();
}
