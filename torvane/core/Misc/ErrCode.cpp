#include "Misc/ErrCode.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class StderrPresenter final : public IMessagePresenter {
public:
  int Show(const std::string& title, const std::string& text, MsgButtons, MsgIcon) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return kMsgOk;
  }
};

StderrPresenter g_stderrPresenter;
IMessagePresenter* g_presenter = nullptr;
AssertHandler g_assertHandler = nullptr;

}  // namespace

void SetMessagePresenter(IMessagePresenter* presenter) { g_presenter = presenter; }

IMessagePresenter& GetMessagePresenter() {
  return g_presenter ? *g_presenter : g_stderrPresenter;
}

int ShowErrorMessage(uint16_t nMessage, bool bOkCancel, const char*) {
  return GetMessagePresenter().Show("Error", "Error " + std::to_string(nMessage),
                                    bOkCancel ? MsgButtons::OkCancel : MsgButtons::Ok,
                                    bOkCancel ? MsgIcon::Information : MsgIcon::Stop);
}

int ShowWarningMessage(uint16_t nMessage) {
  return GetMessagePresenter().Show("Warning", "Warning " + std::to_string(nMessage),
                                    MsgButtons::OkCancel, MsgIcon::Exclamation);
}

int ShowInfoMessage(uint16_t nMessage, bool bOkCancel) {
  return GetMessagePresenter().Show("Information", "Information " + std::to_string(nMessage),
                                    bOkCancel ? MsgButtons::OkCancel : MsgButtons::Ok,
                                    MsgIcon::Information);
}

int ShowErrorText(const std::string& text) {
  return GetMessagePresenter().Show("Error", text, MsgButtons::Ok, MsgIcon::Information);
}

void SetAssertHandler(AssertHandler handler) { g_assertHandler = handler; }

void AssertFailure(const char* pszSource, int nLine) {
  std::string text = std::string("File: ") + pszSource + " \nLine#: " + std::to_string(nLine);
  if (g_assertHandler) g_assertHandler(pszSource, nLine, text);
  std::fprintf(stderr, "ASSERTION FAILURE\n%s\n", text.c_str());
  _exit(9999);
}
