// Test helper: records the message boxes the core shows and turns an
// assertion failure into an AssertionFailed exception, for the lifetime of
// the object.
#pragma once

#include "Misc/ErrCode.h"

#include <string>
#include <vector>

struct AssertionFailed {
  std::string m_source;
  int m_nLine = 0;
};

class MessageCapture final : public IMessagePresenter {
 public:
  struct Box {
    std::string m_title;
    std::string m_text;
    MsgButtons m_buttons;
    MsgIcon m_icon;
  };

  MessageCapture() {
    SetMessagePresenter(this);
    SetAssertHandler([](const char* pszSource, int nLine, const std::string&) {
      throw AssertionFailed{pszSource, nLine};
    });
  }
  ~MessageCapture() override {
    SetMessagePresenter(nullptr);
    SetAssertHandler(nullptr);
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  int Show(const std::string& title, const std::string& text, MsgButtons buttons,
           MsgIcon icon) override {
    m_boxes.push_back({title, text, buttons, icon});
    return kMsgOk;
  }

  std::vector<Box> m_boxes;
};
