/*
 * Installs a presenter that records the title and answers Cancel, checks that ShowErrorText
 * reaches it with title "Error" and returns its answer, then removes it.
 */
#include <gtest/gtest.h>

#include "Misc/ErrCode.h"

namespace {
class Recorder : public IMessagePresenter {
public:
  int Show(const std::string& t, const std::string&, MsgButtons, MsgIcon) override {
    title = t;
    return kMsgCancel;
  }
  std::string title;
};
}  // namespace

TEST(MessagePresenter, InstalledPresenterAnswers) {
  Recorder r;
  SetMessagePresenter(&r);
  EXPECT_EQ(ShowErrorText("x"), kMsgCancel);
  EXPECT_EQ(r.title, "Error");
  // Removed before r is destroyed, so no pointer to it stays installed.
  SetMessagePresenter(nullptr);
}
