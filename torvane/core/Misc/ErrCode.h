// The numbered message catalogue and the assertion routine.
//
// The rest of the program names a message only by its number; the texts live
// in ErrCode.cpp. Boxes are shown through an IMessagePresenter so that the core
// never touches a window: the ui installs one, tests install a recorder.
#pragma once

#include <cstdint>
#include <string>

enum class MsgButtons { Ok, OkCancel };
enum class MsgIcon { Stop, Information, Exclamation };

// Results of a box, as the message operations return them.
constexpr int kMsgOk = 1;
constexpr int kMsgCancel = 2;

class IMessagePresenter {
public:
  virtual ~IMessagePresenter() = default;
  // Shows a modal box owned by the window with the keyboard focus (or none)
  // and returns kMsgOk or kMsgCancel.
  virtual int Show(const std::string& title, const std::string& text, MsgButtons buttons,
                   MsgIcon icon) = 0;
};

// Installs the presenter (not owned); nullptr restores the default, which
// writes the box to stderr and answers OK.
void SetMessagePresenter(IMessagePresenter* presenter);
IMessagePresenter& GetMessagePresenter();

int ShowErrorMessage(uint16_t nMessage, bool bOkCancel = false, const char* pszExtra = nullptr);
// The text the box of error message nMessage shows, for a place that shows
// it without a box (a light's tool tip).
std::string ErrorMessageText(uint16_t nMessage);
int ShowWarningMessage(uint16_t nMessage);
int ShowInfoMessage(uint16_t nMessage, bool bOkCancel = false);

// A free text in a box titled "Error" with the information icon (used by the
// menu and catalogue loaders for damaged installation files).
int ShowErrorText(const std::string& text);

// Called with the source name, the line and the finished box text. The
// program's handler shows the box and ends the process; tests throw.
using AssertHandler = void (*)(const char* pszSource, int nLine, const std::string& text);
void SetAssertHandler(AssertHandler handler);

[[noreturn]] void AssertFailure(const char* pszSource, int nLine);

#define TORVANE_VERIFY(cond, source)                                                              \
  do {                                                                                             \
    if (!(cond)) ::AssertFailure(source, __LINE__);                                                \
  } while (0)
