// Test helper: records the message boxes the core shows, answers them as
// scripted, and turns an assertion failure into an AssertionFailed exception,
// for the lifetime of the object.
#pragma once

#include "Misc/ErrCode.h"

#include <deque>
#include <string>
#include <vector>

struct AssertionFailed {
  std::string m_source;
  int m_nLine = 0;
  std::string m_text;  // the text the assertion box would show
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
    SetAssertHandler([](const char* pszSource, int nLine, const std::string& text) {
      throw AssertionFailed{pszSource ? pszSource : "", nLine, text};
    });
  }
  ~MessageCapture() override {
    SetMessagePresenter(nullptr);
    SetAssertHandler(nullptr);
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  // The next boxes are answered with these results in turn; then with OK.
  void Answer(int result) { m_answers.push_back(result); }

  int Show(const std::string& title, const std::string& text, MsgButtons buttons,
           MsgIcon icon) override {
    m_boxes.push_back({title, text, buttons, icon});
    if (m_answers.empty()) return kMsgOk;
    const int result = m_answers.front();
    m_answers.pop_front();
    return result;
  }

  const Box& Last() const { return m_boxes.back(); }

  std::vector<Box> m_boxes;

 private:
  std::deque<int> m_answers;
};
