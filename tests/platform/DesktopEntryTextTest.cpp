// Desktop entry values: every control character is either escaped or makes
// the value one that is not written.
#include "platform/DesktopEntryText.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntryText, ControlCharactersAreEscapedInExecArgumentsAndValues) {
  const struct {
    std::string argument;
    std::string exec;
  } cases[] = {
      {"/opt/a\rb", "\"/opt/a\\rb\""},
      {"/opt/a\tb", "\"/opt/a\\tb\""},
      {"/opt/a\nb", "\"/opt/a\\nb\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.exec, platform::QuoteExecArgument(c.argument));
  EXPECT_EQ("a\\rb\\tc\\nd\\\\e", platform::EscapeDesktopValue("a\rb\tc\nd\\e"));

  EXPECT_TRUE(platform::IsDesktopValueWritable("/opt/a\r\n\tb \"$x\""));
  for (const char c : {'\x01', '\x1b', '\x7f', '\0'}) {
    EXPECT_FALSE(platform::IsDesktopValueWritable(std::string("/opt/a") + c + "b")) << int(c);
  }
}

}  // namespace
