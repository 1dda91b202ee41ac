// Shared helpers of the record tests: assertion failures become exceptions,
// and shown messages are recorded instead of reaching a box.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Misc/ErrCode.h"

struct AssertionFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class MessageRecorder : public IMessagePresenter {
 public:
  int Show(const std::string& title, const std::string& text, MsgButtons, MsgIcon) override {
    shown.push_back(title + ": " + text);
    return kMsgOk;
  }
  std::vector<std::string> shown;
};

// Installs the recorder and a throwing assertion handler for each test.
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessagePresenter(&m_messages);
    SetAssertHandler([](const char* source, int line, const std::string&) {
      throw AssertionFailed(std::string(source) + ":" + std::to_string(line));
    });
  }
  void TearDown() override {
    SetMessagePresenter(nullptr);
    SetAssertHandler(nullptr);
  }
  MessageRecorder m_messages;
};
