#include "foundation/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<IMessageBoxPresenter*> g_presenter{nullptr};

}  // namespace

void SetMessageBoxPresenter(IMessageBoxPresenter* presenter) {
  g_presenter = presenter;
}

void ShowErrorMessageBox(const std::string& text) {
  if (IMessageBoxPresenter* presenter = g_presenter.load()) {
    presenter->ShowErrorBox(text);
    return;
  }
  std::fprintf(stderr, "Updater: %s\n", text.c_str());
}
