// The numbers that Updater's threads and windows exchange: the tasks (also
// the steps the run-mode window shows), the commands, the error codes, the
// questions, and the messages that carry them. Every task, worker, process
// and window speaks these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number of a task of the update process, and of the step its window
// shows. 4 is not used; 8 is the end of the forward path.
enum UpdateTask : int32_t {
  TASK_INIT = 0,
  TASK_CHECKVERSION = 1,
  TASK_HTMLMESSAGE = 2,
  TASK_LICENSE = 3,
  TASK_SELECTUPDATE = 5,
  TASK_DOWNLOAD = 6,
  TASK_INSTALL = 7,
  TASK_END_OF_FORWARD_PATH = 8,
  TASK_ROLLBACK = 9,
};

// Commands: the wParam of WM_TASK_CONTROL.
enum TaskControl : int32_t {
  TASKCTL_START = 0,
  TASKCTL_PAUSE = 1,
  TASKCTL_RESUME = 2,
  TASKCTL_NEXT_TASK = 3,
  TASKCTL_SKIP_TASK = 4,
  TASKCTL_FINISH = 5,
  TASKCTL_CANCEL = 6,
  TASKCTL_START_TASK = 7,
};

// Error codes: the wParam of WM_TASK_ERROR.
enum UpdateError : int32_t {
  UPDATE_ERROR_UNKNOWN = 0,
  UPDATE_ERROR_NO_CONNECTION = 1,
  UPDATE_ERROR_SERVER = 2,
  UPDATE_ERROR_NO_DISK_SPACE = 3,
  UPDATE_ERROR_FILE_NOT_FOUND = 4,
  UPDATE_ERROR_COPY_FILE = 5,
  UPDATE_ERROR_DELETE_FILE = 6,
  UPDATE_ERROR_RUN_FILE = 7,
  UPDATE_ERROR_CLOSE_APP = 8,
  UPDATE_ERROR_FILE_CORRUPT = 9,
  UPDATE_ERROR_NO_NEW_VERSION = 10,
  UPDATE_ERROR_WRITE_FILE = 11,
  UPDATE_ERROR_UNZIP_FILE = 12,
};

// Why a file that is not damaged was refused: the number (lParam) of a
// WM_TASK_ERROR with UPDATE_ERROR_FILE_CORRUPT, so that the windows name the
// reason the log gives. 0 stands for a file that is damaged (cannot be read
// as what it should be).
enum FileRefusal : int32_t {
  REFUSAL_DAMAGED = 0,
  REFUSAL_UNSIGNED = 1,   // its signature cannot be fetched
  REFUSAL_SIGNATURE = 2,  // it does not verify under any key of UPDATEINFO PUBLICKEY:
                          // changed after it was signed, or signed by another key
  REFUSAL_NO_KEY = 3,     // UPDATEINFO PUBLICKEY is not set: nothing can be verified
  REFUSAL_REPLAY = 4,     // older than what is installed, and it withdraws nothing
  REFUSAL_SIZE = 5,       // the server sent more than the signed size
  REFUSAL_HASH = 6,       // its SHA-256 is not the signed one
  REFUSAL_NO_HASH = 7,    // the signed description gives it no SHA-256
  // A signed description that is scrambled, with no key phrase set to
  // unscramble it, or with one that does not unscramble it.
  REFUSAL_NO_SCRAMBLE_KEY = 8,
  REFUSAL_SCRAMBLE_KEY = 9,
};

// Whether a WM_TASK_ERROR's error and number tell a refusal (a whole file
// refused for a reason of its own), not a damaged file.
constexpr bool IsFileRefusal(int64_t error, int64_t number) {
  return error == UPDATE_ERROR_FILE_CORRUPT && number >= REFUSAL_UNSIGNED &&
         number <= REFUSAL_SCRAMBLE_KEY;
}

// Questions to the user: the wParam of WM_QUESTION and WM_QUESTION_ANSWER.
// The answer's lParam is QUESTION_ANSWER_YES or QUESTION_ANSWER_NO.
enum QuestionId : int32_t {
  QUESTION_DELETE_FILE = 1,
  QUESTION_CLOSE_APPLICATION = 2,
  QUESTION_REGISTER_FILE = 3,
};
constexpr int32_t QUESTION_ANSWER_YES = 0;
constexpr int32_t QUESTION_ANSWER_NO = 1;

constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_APP = 0x8000;

// Texts that a message carries are owned by the message (SMessage::m_text
// and m_text2); records travel in SMessage::m_value.
// WM_TASK_ERROR: UpdateError; detail text or number; m_text2 the refusal's
// own text (what stderr and the log say), which the windows show as it stands.
constexpr uint32_t WM_TASK_ERROR = WM_APP + 0x02;
constexpr uint32_t WM_SHOW_STEP = WM_APP + 0x03;          // UpdateTask
constexpr uint32_t WM_TASK_DONE = WM_APP + 0x04;          // UpdateTask
constexpr uint32_t WM_REFRESH_STATUS = WM_APP + 0x05;     //
constexpr uint32_t WM_FILE_PROGRESS = WM_APP + 0x06;      // percent; item text
constexpr uint32_t WM_TOTAL_PROGRESS = WM_APP + 0x07;     // percent
constexpr uint32_t WM_SET_OWNER = WM_APP + 0x09;          // the owner (CThreadRef in m_value)
constexpr uint32_t WM_TRAY_NOTIFY = WM_APP + 0x0A;        // icon id; mouse message
constexpr uint32_t WM_TASK_CONTROL = WM_APP + 0x0B;       // TaskControl; UpdateTask for START_TASK
constexpr uint32_t WM_TRANSFER_PROGRESS = WM_APP + 0x0C;  // units done; units of the item
constexpr uint32_t WM_TRANSFER_DONE = WM_APP + 0x0D;
constexpr uint32_t WM_START_TRANSFER = WM_APP + 0x0E;
constexpr uint32_t WM_INSTALL_PROGRESS = WM_APP + 0x10;  // progress record in m_value
constexpr uint32_t WM_INSTALL_PART_DONE = WM_APP + 0x11;
constexpr uint32_t WM_INSTALL_START = WM_APP + 0x12;
constexpr uint32_t WM_INSTALL_NEXT_ITEM = WM_APP + 0x13;
constexpr uint32_t WM_INSTALL_NEXT_ACTION = WM_APP + 0x14;
constexpr uint32_t WM_RESTORE_NEXT_ITEM = WM_APP + 0x15;
constexpr uint32_t WM_BACKUP_PROGRESS = WM_APP + 0x16;  // units done; units of the item
constexpr uint32_t WM_BACKUP_DONE = WM_APP + 0x17;
constexpr uint32_t WM_SHOW_ABOUT = WM_APP + 0x18;
constexpr uint32_t WM_REGISTER_RESULT = WM_APP + 0x19;  // 0: not registered; file path text
constexpr uint32_t WM_REGISTER_ACK = WM_APP + 0x1A;
constexpr uint32_t WM_QUESTION = WM_APP + 0x1B;          // QuestionId; text or record
constexpr uint32_t WM_QUESTION_ANSWER = WM_APP + 0x1C;   // QuestionId; yes or no
constexpr uint32_t WM_SHOW_NOTIFIER = WM_APP + 0x1D;     // title text; description text
constexpr uint32_t WM_INSTALL_RUN_POLL = WM_APP + 0x1E;  // a waited-for program may have ended
constexpr uint32_t WM_END_REQUEST =
    WM_APP + 0x1F;  // signal number: the session or a service ends the run

// The message kernel's own: a thread that has ended tells its creator
// (wParam: the exit code; the sender is the thread).
constexpr uint32_t WM_THREAD_ENDED = WM_APP + 0x100;

// "TASK_CHECKVERSION" and the like; empty for a number without a name.
std::string_view GetTaskName(int32_t task);

// The line the update process logs for an error ("ERROR: copy file " + the
// detail, ...); none for a code above 12. The detail text fills the file
// codes' "%s"; the others take no detail.
std::optional<std::string> FormatErrorLogText(int32_t error, std::string_view detail);
