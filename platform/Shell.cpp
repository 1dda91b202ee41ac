/*
 * Starts programs and hands documents and web addresses to xdg-open, always through posix_spawn
 * with an argument vector and never through a shell. ShellExecute stats the file and chooses
 * between running it directly, with parameters split by SplitCommandLine, and passing it to
 * xdg-open. Every path ends in the internal Spawn, which returns a CShellProcess owning the
 * child's pid. That object either Waits for the child or, when released or destroyed, hands the
 * pid to a detached thread that reaps it. QuoteArgument and JoinCommandLine build text that
 * SplitCommandLine parses back into the same arguments.
 */
#include "platform/Shell.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <thread>

extern char** environ;

namespace platform {

// Returns the text unchanged when every character is in the plain set; otherwise it wraps the text
// in single quotes. An empty text fails the first test, so it becomes '' rather than vanishing.
std::string ShellWord(const std::string& text) {
  if (!text.empty() &&
      text.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%") ==
          std::string::npos)
    return text;
  std::string quoted = "'";
  // A single quote cannot appear inside single quotes, so each one closes the quote, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> arguments;
  size_t i = 0;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  for (;;) {
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string argument;
    bool quoted = false;
    while (i < text.size()) {
      const char c = text[i];
      // Counts a run of backslashes; only a following double quote gives them meaning. Three
      // backslashes then a quote give one backslash and a literal quote (3/2 = 1, and 3 is odd).
      // Two backslashes then a quote give one backslash, and the quote then toggles quoting.
      if (c == '\\') {
        size_t backslashes = 0;
        while (i < text.size() && text[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < text.size() && text[i] == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(backslashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes, "" yields one literal quote, and quoting stays on.
        if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
          argument += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && isBlank(c)) break;
      argument += c;
      ++i;
    }
    // An argument is pushed even when it is empty, so a lone "" gives one empty argument.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string QuoteArgument(std::string_view argument) {
  std::string text = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows whether they precede a quote.
    // Before a quote they double, and one more escapes the quote: a\"b becomes "a\\\"b".
    text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, '\\');
  return text + '"';
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += ' ';
    text += QuoteArgument(argument);
  }
  return text;
}

bool IsWebAddress(std::string_view text) {
  if (text.starts_with("www.") || text.starts_with("mailto:")) return true;
  const size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

CShellProcess& CShellProcess::operator=(CShellProcess&& other) noexcept {
  if (this != &other) {
    Release();
    m_pid = other.m_pid;
    other.m_pid = -1;
  }
  return *this;
}

CShellProcess::~CShellProcess() {
  Release();
}

// Clears m_pid first, so a later Wait or Release finds nothing to do. The detached thread blocks
// in waitpid until the child ends, retrying on EINTR.
void CShellProcess::Release() {
  if (m_pid <= 0) return;
  const pid_t pid = m_pid;
  m_pid = -1;
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until this process ends.
  }
}

// Blocks until the child ends, retrying when a signal interrupts waitpid. The pid is cleared even
// when waitpid fails, so a second call returns -1 and the destructor does not reap again.
int CShellProcess::Wait() {
  if (m_pid <= 0) return -1;
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(m_pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  m_pid = -1;
  if (result < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

namespace {

std::optional<CShellProcess> Spawn(const std::string& program, bool searchPath,
                                   const std::vector<std::string>& arguments,
                                   const std::string& folder, bool ownProcessGroup, bool letGo) {
  // argv points into the strings of arguments, which live past the spawn call; its last entry must
  // be null.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  // The child gets standard input, output and error and nothing else of
  // ours: a descriptor a library opened without close-on-exec (a socket of
  // a transfer, say) must not live on in the programs a run starts. One let
  // go gets none of ours at all.
  int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // For a child that is let go, descriptors 0, 1 and 2 are reopened on /dev/null: standard input
  // read-only, the other two write-only.
  if (letGo) {
    const int modes[] = {O_RDONLY, O_WRONLY, O_WRONLY};
    for (int fd = 0; fd < 3 && error == 0; ++fd)
      error = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", modes[fd], 0);
  }
  // Each step runs only while error is still 0, so the first failure is kept and later setup is
  // skipped.
  if (error == 0 && !folder.empty())
    error = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::nullopt;
  }
  // Process group 0 together with POSIX_SPAWN_SETPGROUP makes the child's own pid its group id.
  if (error == 0 && ownProcessGroup) {
    error = posix_spawnattr_setpgroup(&attributes, 0);
    if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  pid_t pid = -1;
  if (error == 0) {
    error = searchPath
                ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno, so the error is copied into errno for
  // callers.
  if (error != 0) {
    errno = error;
    return std::nullopt;
  }
  return CShellProcess(pid);
}

}  // namespace

std::optional<CShellProcess> ShellExecute(const SShellRequest& request) {
  if (request.file.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  struct stat info {};
  // An existing file wins over a name that merely looks like a web address.
  const bool exists = ::stat(request.file.c_str(), &info) == 0;
  if (!exists && IsWebAddress(request.file)) {
    const std::string address =
        request.file.starts_with("www.") ? "http://" + request.file : request.file;
    return Spawn("xdg-open", true, {"xdg-open", address}, request.folder, false, request.letGo);
  }
  if (!exists) {
    errno = ENOENT;
    return std::nullopt;
  }
  // The working folder changes before the program starts: a relative path
  // means one relative to the folder we are in now.
  std::error_code ec;
  const std::string path = std::filesystem::absolute(request.file, ec).string();
  // Only a regular file this process may execute is run directly, with argv[0] its absolute path.
  // A folder or a non-executable file goes to xdg-open below, which ignores the parameters and
  // ownProcessGroup.
  if (S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0) {
    std::vector<std::string> arguments{path};
    for (std::string& argument : SplitCommandLine(request.parameters)) {
      arguments.push_back(std::move(argument));
    }
    return Spawn(path, false, arguments, request.folder, request.ownProcessGroup, request.letGo);
  }
  return Spawn("xdg-open", true, {"xdg-open", path}, request.folder, false, request.letGo);
}

std::optional<CShellProcess> OpenWithDesktop(const std::string& target) {
  if (target.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  // Always let go and with no working folder; the target is xdg-open's single argument.
  return Spawn("xdg-open", true, {"xdg-open", target}, {}, false, true);
}

}  // namespace platform
