/*
 * Tests CMacroProcessor::ProcessFile, which copies an input file to an output file and replaces
 * each token for which ExpandMacro gives an expansion. TestMacros overrides ExpandMacro with a
 * fixed table and records each token it is asked about, so the tests can check both the output
 * text and which runs of text count as tokens. Failures are checked through MessageCapture: each
 * one shows a single "Folioset Error" box and leaves any existing output untouched.
 */
#include "Print/MacroProcessor.h"

#include "support/FileText.h"
#include "support/MessageCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

// Knows a few macros and records every token it was asked about.
class TestMacros final : public CMacroProcessor {
 public:
  using CMacroProcessor::ExpandMacro;
  std::vector<std::string> m_tokens;

 protected:
  // Returning false for an unknown token leaves it in the output as it stands. "_A" expands to
  // "_RPM1", which the filter cases show is not expanded again.
  bool ExpandMacro(const std::string& token, std::string& expansion) override {
    m_tokens.push_back(token);
    static const std::map<std::string, std::string> macros = {
        {"_RPM1", "1000"}, {"_RPM10", "5500"}, {"__X", "[x]"}, {"_A", "_RPM1"}};
    const auto it = macros.find(token);
    if (it == macros.end()) return false;
    expansion = it->second;
    return true;
  }
};

struct FilterCase {
  const char* what;
  std::string input;
  std::string output;
};

TEST(MacroProcessor, FiltersTokens) {
  // A token starts at an underscore and runs over capitals, digits and underscores, and a small
  // letter, a space or a byte above 127 ends it. Only the whole run is looked up, so "_RPM10_RPM1"
  // is unknown and copied as it is, and a capital before the underscore stays plain text.
  const FilterCase cases[] = {
      {"empty input", "", ""},
      {"a macro between words", "at _RPM1 rpm\n", "at 1000 rpm\n"},
      {"the longest run is the token", "_RPM10_RPM1", "_RPM10_RPM1"},
      {"the longest run, expanded", "_RPM10 ", "5500 "},
      {"a small letter ends the token", "_RPM1x", "1000x"},
      {"a capital before the underscore is text", "X_RPM1", "X1000"},
      {"a lone underscore", "a _ b", "a _ b"},
      {"an underscore before small letters", "_rpm", "_rpm"},
      {"two underscores and capitals", "__X __Y", "[x] __Y"},
      {"a token at the end without a line end", "end _RPM1", "end 1000"},
      {"a byte above 127 ends a token", "_RPM1\xC2\xB0 \xE2\x80\x94", "1000\xC2\xB0 \xE2\x80\x94"},
      {"an expansion is not expanded again", "_A", "_RPM1"},
      {"line ends pass as they are", "_RPM1\r\n_RPM1\n", "1000\r\n1000\n"},
  };
  TempFolder folder;
  for (const FilterCase& c : cases) {
    MessageCapture capture;
    const std::string in = folder.Write("in.html", c.input);
    TestMacros macros;
    ASSERT_TRUE(macros.ProcessFile(in, folder / "out.html")) << c.what;
    EXPECT_EQ(ReadFileText(folder / "out.html"), c.output) << c.what;
    // A successful run shows no message box.
    EXPECT_TRUE(capture.m_boxes.empty()) << c.what;
  }
}

TEST(MacroProcessor, AsksOnlyAboutWholeTokens) {
  MessageCapture capture;
  TempFolder folder;
  TestMacros macros;
  ASSERT_TRUE(macros.ProcessFile(folder.Write("in", "A_B1c _ d__E\xC3_F"), folder / "out"));
  // "_B1" stops at the small letter, the lone "_" is still asked about, and the byte above 127
  // ends "__E" before "_F" begins.
  EXPECT_EQ(macros.m_tokens, (std::vector<std::string>{"_B1", "_", "__E", "_F"}));
}

TEST(MacroProcessor, OverwritesAnExistingOutput) {
  MessageCapture capture;
  TempFolder folder;
  const std::string out = folder.Write("out", "an older and much longer report");
  TestMacros macros;
  ASSERT_TRUE(macros.ProcessFile(folder.Write("in", "_RPM1"), out));
  // The shorter new text replaces the whole file, so nothing of the longer old text remains.
  EXPECT_EQ(ReadFileText(out), "1000");
}

TEST(MacroProcessor, FailuresShowTheirMessageAndKeepTheOldOutput) {
  TempFolder folder;
  const std::string out = folder.Write("out", "previous");
  struct Case {
    const char* what;
    std::string input, output;
    const char* text;
  } cases[] = {
      {"missing input", folder / "missing", out, "Unable to Open the Folioset Input File"},
      {"input that cannot be read", folder.Path().string(), out,
       "Unable to Close the Folioset Input File"},
      {"output folder missing", folder.Write("in", "_RPM1"), folder / "none/out",
       "Unable to Open the Folioset Ouput File"},
  };
  // Passing the folder itself as input gets past opening but is reported with the close message. A
  // missing output folder is reported as an open failure of the output.
  for (const Case& c : cases) {
    MessageCapture capture;
    TestMacros macros;
    EXPECT_FALSE(macros.ProcessFile(c.input, c.output)) << c.what;
    ASSERT_EQ(capture.m_boxes.size(), 1u) << c.what;
    EXPECT_EQ(capture.Last().m_title, "Folioset Error");
    EXPECT_EQ(capture.Last().m_text, c.text) << c.what;
    // In every case the earlier output keeps its text.
    EXPECT_EQ(ReadFileText(out), "previous") << c.what;
  }
  // A missing input creates no output.
  MessageCapture capture;
  TestMacros macros;
  EXPECT_FALSE(macros.ProcessFile(folder / "missing", folder / "new"));
  // A missing input stops ProcessFile before any output file is created.
  EXPECT_FALSE(std::filesystem::exists(folder / "new"));
}

TEST(MacroProcessor, TheBaseKnowsNoMacros) {
  MessageCapture capture;
  class Bare final : public CMacroProcessor {
   public:
    using CMacroProcessor::ExpandMacro;
  } bare;
  std::string expansion;
  // The base ExpandMacro raises AssertionFailed, so a processor that expands anything has to
  // override it.
  EXPECT_THROW(bare.ExpandMacro("_RPM1", expansion), AssertionFailed);
}

}  // namespace
