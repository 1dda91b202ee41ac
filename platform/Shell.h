// Starting programs and opening documents and web addresses, as the Windows
// shell does for both programs. Nothing ever goes through a command shell:
// a program gets its arguments as a vector, split from one parameter text
// by the rules Windows programs use for their command line, and a document
// or web address goes to xdg-open, which starts the user's program for it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a parameter text into arguments the way a Windows program's
// start-up code splits its command line: blanks and tabs separate; double
// quotes group and are removed; inside quotes a doubled quote is a literal
// one; backslashes are literal unless they precede a quote, where each pair
// gives one backslash and an odd one makes the quote literal.
std::vector<std::string> SplitCommandLine(std::string_view text);
// One argument in double quotes, written so that SplitCommandLine gives it
// back unchanged: a quote as \", backslashes doubled where a quote (or the
// closing quote) follows them.
std::string QuoteArgument(std::string_view argument);
// Arguments as one parameter text that SplitCommandLine splits back into
// exactly these arguments, whatever characters they hold.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// "scheme://...", "mailto:..." or "www...." (the last opened as http://).
bool IsWebAddress(std::string_view text);

// A text as a POSIX shell takes it as one word (quoted where it must be),
// for a command a message gives to be run as it stands.
std::string ShellWord(const std::string& text);

struct SShellRequest {
  std::string file;        // a program, a document or a web address
  std::string parameters;  // one text, split by SplitCommandLine; for programs only
  std::string folder;      // the working folder; empty keeps the current one
  // Starts the program as the leader of a process group of its own, so that
  // it can be ended together with everything it started (kill of -pid).
  bool ownProcessGroup = false;
  // A program nobody waits for gets /dev/null as its standard input, output
  // and error, none of ours: a pipe or cron's mail that reads our output
  // would otherwise stay open until that program ends.
  bool letGo = false;
};

// A program that was started. Wait for it, or let it go: one that is not
// waited for is reaped in the background when it ends, so no zombie stays.
class CShellProcess {
 public:
  explicit CShellProcess(pid_t pid) : m_pid(pid) {}
  CShellProcess(CShellProcess&& other) noexcept : m_pid(other.m_pid) { other.m_pid = -1; }
  CShellProcess& operator=(CShellProcess&& other) noexcept;
  CShellProcess(const CShellProcess&) = delete;
  CShellProcess& operator=(const CShellProcess&) = delete;
  ~CShellProcess();

  pid_t GetPid() const { return m_pid; }
  // Waits for the end: the exit status, or -1 for a program ended by a
  // signal (or one already waited for).
  int Wait();

 private:
  void Release();
  pid_t m_pid = -1;
};

// Runs an executable file directly (the file as given, argv[0] its path,
// then the split parameters) in the working folder; hands a web address,
// or an existing file that is not executable, to xdg-open. None when
// nothing could be started (errno tells why: ENOENT for a missing file).
std::optional<CShellProcess> ShellExecute(const SShellRequest& request);

// Hands a web address or a file to xdg-open as its one argument, whatever
// the file is (a program is opened as a document, never run), let go (see
// SShellRequest::letGo). None when xdg-open could not be started.
std::optional<CShellProcess> OpenWithDesktop(const std::string& target);

}  // namespace platform
