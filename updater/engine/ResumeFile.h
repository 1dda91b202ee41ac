// The resume file beside a download (its name + ".rsm"): one stamp
// "%Y%m%d%H%M%S" of the remote file's modification time in local time, no
// line end. A download resumes only while the stamp equals the remote
// file's time now; the transfers write and read it, nothing deletes it.
// After a run whose resume the server failed (an error status, or no
// answer), a second line holds the number of such runs in a row.
//
// Also the renderings of a remote time that the transfers' date queries
// give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Seconds since 1970 (UTC), as the file systems and servers give them.
using RemoteTime = int64_t;

// "%04d-%02d-%02d" of the local time; year, month and day 0 when the
// platform cannot give the local time.
std::string RenderRemoteDate(RemoteTime time);
// "%04d-%02d-%02d/%02d:%02d:%02d"; the time part -1 in the same case.
std::string RenderRemoteDateTime(RemoteTime time);
// "%Y%m%d%H%M%S" of the local time; empty in the same case.
std::string RenderResumeStamp(RemoteTime time);

std::string GetResumeFilePath(const std::string& localPath);

// True when the local file and its resume file exist and the stored stamp
// is that of the remote time. Never without a remote time (or with time
// zero): a server that gives none cannot show that its file is unchanged.
bool ResumeCheckPasses(const std::string& localPath, std::optional<RemoteTime> remoteTime);
// Writes the stamp of the remote time (empty without one); a write error
// is ignored.
void WriteResumeFile(const std::string& localPath, std::optional<RemoteTime> remoteTime);
// The runs in a row whose resume of the file the server failed; 0 when the
// resume file notes none (or there is none).
int GetFailedResumes(const std::string& localPath);
// Notes that number beside the stamp (0: the stamp alone again); a write
// error is ignored.
void NoteFailedResumes(const std::string& localPath, int runs);

// Takes over a partial file for its resume: its bytes (read through
// partialFd) are copied into a file made new for this run beside it, with
// O_EXCL and the partial file's mode, which then takes localPath's name.
// A descriptor that anyone opened on the old file before (one who could
// write it once, say) reaches nothing of what is resumed, checked and
// installed. The new file's descriptor, open for writing at its end; -1
// (errno set) when it cannot be made, the old file then left as it was.
int ResumeIntoNewFile(int partialFd, const std::string& localPath);
