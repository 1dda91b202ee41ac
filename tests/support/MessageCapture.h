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

// The text that error, warning or information message n shows, found through
// a presenter of its own so that a capture in place keeps its record.
inline std::string MessageText(int (*show)(uint16_t), uint16_t nMessage) {
  struct LastText final : IMessagePresenter {
    int Show(const std::string&, const std::string& text, MsgButtons, MsgIcon) override {
      m_text = text;
      return kMsgOk;
    }
    std::string m_text;
  } last;
  IMessagePresenter& previous = GetMessagePresenter();
  SetMessagePresenter(&last);
  show(nMessage);
  SetMessagePresenter(&previous);
  return last.m_text;
}
inline std::string ErrorText(uint16_t nMessage) {
  return MessageText([](uint16_t n) { return ShowErrorMessage(n); }, nMessage);
}
inline std::string WarningText(uint16_t nMessage) {
  return MessageText([](uint16_t n) { return ShowWarningMessage(n); }, nMessage);
}
inline std::string InfoText(uint16_t nMessage) {
  return MessageText([](uint16_t n) { return ShowInfoMessage(n); }, nMessage);
}
