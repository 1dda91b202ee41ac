// The plain message boxes of Updater's start-up (a refused language file, a
// command-line error). The foundation has no windows: the ui installs a
// presenter, tests install a recorder.
#pragma once

#include <string>

class IMessageBoxPresenter {
 public:
  virtual ~IMessageBoxPresenter() = default;
  // A modal box with a stop icon and an OK button.
  virtual void ShowErrorBox(const std::string& text) = 0;
};

// Not owned; nullptr restores the default, which writes the text to stderr.
void SetMessageBoxPresenter(IMessageBoxPresenter* presenter);
void ShowErrorMessageBox(const std::string& text);
