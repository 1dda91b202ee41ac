// The check that every downloaded file is the one the signed update
// description names, made by the download task as each file arrives and by
// the install again right before it changes anything: the file's SHA-256
// must equal the SHA256 its download action carries. A download action
// without one passes only when its content is merely displayed (the pop-up
// menu bitmaps); everything copied, run, registered or unpacked needs it.
#pragma once

#include <optional>
#include <string>

class CFileDownloadAction;
class CUpdateInfo;

// Whether the file at path is the one the action names.
bool IsPayloadIntact(const CFileDownloadAction& action, const std::string& path);

// Deletes a refused download and its resume file, so that no later run
// resumes from its bytes.
void DeletePayload(const std::string& path);

// The path of the first downloaded file of the chosen FILE records that is
// not intact (its download's destination), or none when all are.
std::optional<std::string> FindTamperedPayload(const CUpdateInfo& info);
