/*
 * Sends error text to the presenter installed most recently, held in an atomic pointer; with none
 * installed, the text is printed with an "Updater: " prefix.
 */
#include "foundation/MessageBox.h"

#include <atomic>
#include <cstdio>

#include "foundation/Log.h"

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
  PrintOwn("Updater: " + text);
}
