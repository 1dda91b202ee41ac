// The core's message boxes answered silently, and its assertion routine
// either stopping the run (a finding) or thrown back to the harness where a
// damaged file ends there by design.
#pragma once

#include "FuzzSupport.h"
#include "Misc/ErrCode.h"

#include <string>

namespace fuzz {

class SilentMessages final : public IMessagePresenter {
 public:
  int Show(const std::string&, const std::string&, MsgButtons, MsgIcon) override {
    ++m_count;
    return kMsgOk;
  }
  int m_count = 0;
};

// Thrown by the assertion handler of the harnesses whose damaged inputs end
// in the assertion routine after their message.
struct ExpectedAssertion {};

inline SilentMessages& InstallCoreHandlers(bool assertionsExpected) {
  static SilentMessages messages;
  SetMessagePresenter(&messages);
  if (assertionsExpected)
    SetAssertHandler([](const char*, int, const std::string&) { throw ExpectedAssertion{}; });
  else
    SetAssertHandler(&UnexpectedAssertion);
  return messages;
}

}  // namespace fuzz
