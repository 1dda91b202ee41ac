/*
 * Turns protocol numbers into text: a task number into its enumerator's name, and an error code
 * into the log line the update process writes, with the detail filling a file code's %s.
 */
#include "engine/TaskProtocol.h"

#include "foundation/TextFormat.h"

std::string_view GetTaskName(int32_t task) {
  switch (task) {
    case TASK_INIT:
      return "TASK_INIT";
    case TASK_CHECKVERSION:
      return "TASK_CHECKVERSION";
    case TASK_HTMLMESSAGE:
      return "TASK_HTMLMESSAGE";
    case TASK_LICENSE:
      return "TASK_LICENSE";
    case TASK_SELECTUPDATE:
      return "TASK_SELECTUPDATE";
    case TASK_DOWNLOAD:
      return "TASK_DOWNLOAD";
    case TASK_INSTALL:
      return "TASK_INSTALL";
    case TASK_ROLLBACK:
      return "TASK_ROLLBACK";
    // Task 4, TASK_END_OF_FORWARD_PATH and any other unlisted number get no name.
    default:
      return {};
  }
}

std::optional<std::string> FormatErrorLogText(int32_t error, std::string_view detail) {
  static constexpr const char* kTexts[] = {
      "ERROR: unknown error",   "ERROR: no connection",     "ERROR: server",
      "ERROR: no disk space",   "ERROR: file %s not found", "ERROR: copy file %s",
      "ERROR: delete file %s",  "ERROR: run file %s",       "ERROR: close app",
      "ERROR: file %s corrupt", "No new version is found",  "ERROR: write file %s",
      "ERROR: unzip file %s",
  };
  // kTexts is indexed by the error code, so its order must follow UpdateError. Its 13 texts cover
  // codes 0 to 12; a negative code or one past the end gets no line.
  if (error < 0 || error >= static_cast<int32_t>(std::size(kTexts))) return std::nullopt;
  return FormatText(kTexts[error], {detail});
}
