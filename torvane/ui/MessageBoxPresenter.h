// Shows the catalogue's messages as Qt message boxes.
#pragma once

#include "Misc/ErrCode.h"

class QWidget;

// Modal boxes owned by the window that has the keyboard focus, or by none.
class CMessageBoxPresenter final : public IMessagePresenter {
 public:
  int Show(const std::string& title, const std::string& text, MsgButtons buttons,
           MsgIcon icon) override;

  // The window that owns a box shown now; nullptr when no widget has the focus.
  static QWidget* FocusOwner();
};

// The program's assert handler: tells the user where the check failed in a
// box titled "ASSERTION FAILURE", then ends the process at once.
[[noreturn]] void ShowAssertionBoxAndExit(const char* pszSource, int nLine,
                                          const std::string& text);
