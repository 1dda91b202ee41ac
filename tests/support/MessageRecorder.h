// Test doubles for the message catalogue: a presenter that records every box
// and answers as scripted, and an assert handler that throws, so that a
// broken invariant can be tested instead of ending the test program.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Misc/ErrCode.h"

struct ShownMessage {
  std::string title;
  std::string text;
  MsgButtons buttons;
  MsgIcon icon;
};

// Installs itself for its lifetime.
class MessageRecorder : public IMessagePresenter {
 public:
  MessageRecorder() { SetMessagePresenter(this); }
  ~MessageRecorder() override { SetMessagePresenter(nullptr); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  // Answers given in order; OK once they run out.
  void Answer(int result) { m_answers.push_back(result); }

  int Show(const std::string& title, const std::string& text, MsgButtons buttons,
           MsgIcon icon) override {
    shown.push_back({title, text, buttons, icon});
    if (m_answers.empty()) return kMsgOk;
    const int result = m_answers.front();
    m_answers.pop_front();
    return result;
  }

  const ShownMessage& Last() const { return shown.back(); }

  std::vector<ShownMessage> shown;

 private:
  std::deque<int> m_answers;
};

// What the throwing assert handler throws.
struct AssertionFailed {
  std::string source;
  int line;
  std::string text;
};

// Makes AssertFailure throw AssertionFailed for its lifetime.
class ThrowingAsserts {
 public:
  ThrowingAsserts() { SetAssertHandler(&Throw); }
  ~ThrowingAsserts() { SetAssertHandler(nullptr); }
  ThrowingAsserts(const ThrowingAsserts&) = delete;
  ThrowingAsserts& operator=(const ThrowingAsserts&) = delete;

 private:
  static void Throw(const char* pszSource, int nLine, const std::string& text) {
    throw AssertionFailed{pszSource ? pszSource : "", nLine, text};
  }
};
