/*
 * Exercises the numbered message catalogue through a capture that records each box instead of
 * displaying it. The Family enum and the Show helper send a number to ShowErrorMessage,
 * ShowWarningMessage or ShowInfoMessage. The MessageCatalogue fixture then reads back the title,
 * text, buttons and icon of the latest captured box. Numbers without an entry are expected to
 * raise AssertionFailed from AssertFailure, whose text begins with the file name after the last
 * separator and then the line number. With no handler, or with a handler that returns, the process
 * ends with code 9999. Errors, warnings and information messages use separate number spaces, so
 * one number can mean different messages in two families.
 */
#include "Misc/ErrCode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/MessageCapture.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The order of the enumerators matters: Name indexes its label array by the enumerator's value, so
// Error, Warning and Info must stay at 0, 1 and 2.
enum class Family { Error, Warning, Info };

// Builds the trace label for a case. For example, Family::Warning with 203 gives "warning 203",
// because each label carries its own trailing space.
std::string Name(Family family, uint16_t number) {
  const char* names[] = {"error ", "warning ", "information "};
  return names[static_cast<int>(family)] + std::to_string(number);
}

// One expected box: the catalogue entry to show and the exact title and text it must produce.
struct ExactMessage {
  Family family;
  uint16_t number;
  const char* title;
  const char* text;
};

// Only the error form takes okCancel and extra together. Warnings ignore both, and information
// messages ignore extra. Returns the answer of the box, or 0 for a family value outside the enum.
int Show(Family family, uint16_t number, bool okCancel = false, const char* extra = nullptr) {
  switch (family) {
    case Family::Error:
      return ShowErrorMessage(number, okCancel, extra);
    case Family::Warning:
      return ShowWarningMessage(number);
    case Family::Info:
      return ShowInfoMessage(number, okCancel);
  }
  return 0;
}

// Splits the text with getline, so a trailing newline adds no empty last element, and an empty
// string gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LastLines(const std::string& text, size_t count) {
  std::vector<std::string> lines = Lines(text);
  if (lines.size() < count) return lines;
  return {lines.end() - static_cast<std::ptrdiff_t>(count), lines.end()};
}

class MessageCatalogue : public ::testing::Test {
 protected:
  // The text of a message, shown through the capture.
  std::string Text(Family family, uint16_t number, const char* extra = nullptr) {
    // Always uses the plain OK form. Extra matters only to the messages that insert it into their
    // text.
    Show(family, number, false, extra);
    return m_capture.Last().m_text;
  }

  void ExpectShows(const ExactMessage& expected) {
    // Labels any failing comparison with the entry, for example "error 1", so a mismatch in the
    // loop names its case.
    SCOPED_TRACE(Name(expected.family, expected.number));
    Show(expected.family, expected.number);
    EXPECT_EQ(m_capture.Last().m_title, expected.title);
    EXPECT_EQ(m_capture.Last().m_text, expected.text);
  }

  MessageCapture m_capture;
};

// The cases sit just outside the valid ranges checked by the next test, plus 0, 65535 and the
// error gaps 218 to 220.
TEST_F(MessageCatalogue, NumbersWithoutMessageFailAnAssertionInTheCatalogue) {
  const struct {
    Family family;
    uint16_t number;
  } cases[] = {
      {Family::Error, 0},   {Family::Error, 217}, {Family::Error, 218},   {Family::Error, 219},
      {Family::Error, 220}, {Family::Error, 244}, {Family::Error, 65535}, {Family::Info, 0},
      {Family::Info, 100},  {Family::Info, 135},  {Family::Warning, 199}, {Family::Warning, 214},
  };
  // Each case must throw before any box is shown. Reaching ADD_FAILURE means the number produced a
  // message instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.family, c.number));
    try {
      Show(c.family, c.number);
      ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailed& failure) {
      // The reported line is not fixed, so the header is checked against whatever m_nLine carries,
      // which must be positive.
      EXPECT_EQ(failure.m_source, "Misc\\ErrCode");
      EXPECT_GT(failure.m_nLine, 0);
      EXPECT_THAT(
          failure.m_text,
          StartsWith("File: ErrCode \nLine#: " + std::to_string(failure.m_nLine) + " \n\n"));
    }
  }
  // Checked once after the loop: no failing number may leave a box behind in the capture.
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

// Pins the edges of each family's range: errors 1 to 243, warnings 200 to 213, information 101 to
// 134.
TEST_F(MessageCatalogue, FirstAndLastNumberOfEachFamilyShowTheirMessage) {
  const ExactMessage cases[] = {
      {Family::Error, 1, "Incomplete Engine", "Bore/Stroke Selection Required"},
      {Family::Error, 243, "Tutorial Error",
       "Unable to start the Tutorial program.\nThe tutorial must have been previously "
       "installed.\nTry reinstalling Torvane or visit the web site for\nadditional information."},
      {Family::Warning, 200, "Warning!",
       "If you proceed, all displayed flow data will\nbe reset to default values.\n\nPress OK to "
       "reset flow data or choose\nCancel to leave data values intact."},
      {Family::Warning, 213, "Warning!",
       "Do you want to keep any changes made to the current lobe?\nSelect 'OK' to keep the "
       "changes, otherwise select 'CANCEL'."},
      {Family::Info, 101, "Important!",
       "Cam timing values have been changed FROM\n0.050-inch lifter rise TO Seat-To-Seat "
       "figures.\n\nMake sure the cam timing specs you enter are\nmeasured at seat-to-seat: "
       "variously described as\n0.006-open/0.010-close valve rise, 0.020-inch\nlifter rise and "
       "others. For more information,\nrefer to the Installation And Overview\nmanual supplied "
       "with your software package."},
      {Family::Info, 134, "Important!",
       "In order to edit this parameter a block type must be selected.\nSelect a block from the "
       "Shortblock menu before attempting to\nmodify this parameter."},
  };
  for (const ExactMessage& c : cases) ExpectShows(c);
}

// Texts joined from lines that other messages share.
TEST_F(MessageCatalogue, TextsBuiltFromSharedLinesReadAsWritten) {
  // Exact comparison catches a wrong join between the shared pieces, such as a missing space
  // before a newline or a doubled blank line.
  const ExactMessage cases[] = {
      {Family::Error, 48, "Invalid File Version",
       "The Torvane File you have selected was not created\nby this version of the Torvane "
       "program ( Version 6.0.042406, Release 1 ).\n\nData files created with other versions of "
       "this program\nor with other simulation software are not compatible with\nthis version of "
       "the Torvane Program.\n\nPlease select a File created by this program."},
      {Family::Error, 52, "Incomplete Airflow Data",
       "The Exhaust Valve Lift Data Set contains a data point whose\nlift value is less than or "
       "equal to the lift value associated\nwith the Set's previous data point.\n\nMake sure that "
       "the valve lifts you enter define an\nascending data set. For more information, refer to "
       "the\nInstallation And Overview manual supplied with your\nsoftware package."},
      {Family::Error, 74, "User Manual Error",
       "Unable to read the command line value associated\nwith the Acrobat Reader Document Type "
       "sub-key in the\nSystem Registry.\nAdobe Acrobat Reader (version 4.0 or higher) must be "
       "\ninstalled in order to view the Torvane User Manual.\nFor more information, refer to the "
       "Installation And\nOverview manual supplied with your software package."},
      {Family::Error, 79, "File Export Error",
       "Simulation results are missing. Run the simulation on\nthis Torvane document and then "
       "retry file exporting.\n"},
      {Family::Error, 176, "Invalid Y2-Axis Graph Range!",
       "The Range Maximum must be larger than \nRange Minimum when defining the axis range."},
      {Family::Warning, 203, "Warning!",
       "The specification of a new cylinder-bore or crankshaft-stroke\nvalue will invalidate the "
       "current Total Combustion Volume value\ncomputed by the Compression Ratio Calculator.\n\n"
       "If you proceed, the Compression Ratio Calculator's data \nvalues for this engine will be "
       "cleared. Press OK to proceed \nor choose Cancel to leave the Compression Ratio "
       "Calculator's \ncurrent data intact."},
      {Family::Info, 104, "Important!",
       "4-Valve heads use two intake and exhaust\nvalves per cylinder. Make sure to select\nvalve "
       "sizes that will fit side-by-side within\nthe chamber (limited by bore size).\n\nIf you "
       "choose \"Auto Calculate Valve Size\", the\nprogram will select appropriate valve sizes."},
      {Family::Info, 116, "Important!",
       "A potential problem exists with the current supercharger configuration.\nThe compressor "
       "appears to enter the 'choke' area of the compressor.\nWhen the compressor enters choke, "
       "the compressor is not longer operating\nin an ideal state and can no longer produce any "
       "more boost.\nIf the supercharger is a turbocharger try selecting a different compressor "
       "or\nselect a larger turbine wheel and/or a larger A/R ratio.\nIf the supercharger is a "
       "centrifugal supercharger, select a different\ncompressor or a smaller belt or internal "
       "gear ratio.\n"},
      {Family::Info, 121, "Collector Error",
       "The collector Exit Diameter must be the same size\nor larger than the Inlet Diameter.\n"
       "The Exit Diameter has been adjusted accordingly."},
  };
  for (const ExactMessage& c : cases) ExpectShows(c);
}

TEST_F(MessageCatalogue, RelatedMessagesShareTheirClosingLines) {
  // The first four lines of 202 and 203 must differ while the last four match, so the shared tail
  // is not the whole text.
  EXPECT_EQ(LastLines(Text(Family::Warning, 202), 4), LastLines(Text(Family::Warning, 203), 4));
  EXPECT_NE(Lines(Text(Family::Warning, 202))[0], Lines(Text(Family::Warning, 203))[0]);

  // Information 103 and 104 share a six-line tail.
  EXPECT_EQ(LastLines(Text(Family::Info, 103), 6), LastLines(Text(Family::Info, 104), 6));
  EXPECT_NE(Lines(Text(Family::Info, 103))[0], Lines(Text(Family::Info, 104))[0]);

  // Only the tails of 114 and 116 are compared, and 116 ends with a newline. This works because
  // Lines drops the empty piece after that newline.
  EXPECT_EQ(LastLines(Text(Family::Info, 114), 4), LastLines(Text(Family::Info, 116), 4));

  const std::vector<std::string> adjusted{"The Exit Diameter has been adjusted accordingly."};
  // Information 119, 121 and 122 all end with the same one-line adjustment sentence.
  for (uint16_t number : {119, 121, 122})
    EXPECT_EQ(LastLines(Text(Family::Info, number), 1), adjusted);
}

TEST_F(MessageCatalogue, GraphicsRuntimeMessagesEndWithOneLineSayingWhereToGetIt) {
  // The requirement line must appear, followed by exactly one more line with no newline after it.
  const std::string needed = "Make sure you have at least DirectX 9.0 installed.\n";
  for (uint16_t number : {223, 224, 225}) {
    SCOPED_TRACE(number);
    const std::string text = Text(Family::Error, number);
    const size_t at = text.find(needed);
    ASSERT_NE(at, std::string::npos);
    // Everything after the requirement line must be non-empty and contain no line break. This pins
    // a single closing sentence.
    const std::string last = text.substr(at + needed.size());
    EXPECT_FALSE(last.empty());
    EXPECT_EQ(last.find('\n'), std::string::npos) << last;
  }
}

TEST_F(MessageCatalogue, ErrorsAndInformationKeepSeparateNumberSpaces) {
  // The first assertion compares two captured texts. The next one reads Last, which still holds
  // the box shown for 195.
  EXPECT_EQ(Text(Family::Error, 194), Text(Family::Error, 195));
  EXPECT_EQ(m_capture.Last().m_text, "Valid Air Fuel Ratio value Required");

  // Error 108 inserts a file name and must get one, while information 108 is an unrelated message
  // with its own title.
  Show(Family::Error, 108, false, "cam.cam");
  const MessageCapture::Box error = m_capture.Last();
  Show(Family::Info, 108);
  const MessageCapture::Box info = m_capture.Last();
  EXPECT_EQ(error.m_title, "Cam Search Error");
  EXPECT_EQ(info.m_title, "Important!");
  EXPECT_NE(error.m_text, info.m_text);
  EXPECT_THAT(info.m_text, StartsWith("The Cylinder Head Flow Data has been modified"));
}

// Errors show Stop with OK, but the okCancel form switches to OK/Cancel with the Information icon.
// Warnings always show OK/Cancel with Exclamation. Free text shows OK with Information.
TEST_F(MessageCatalogue, BoxStyleFollowsFamilyAndFlag) {
  const struct {
    const char* what;
    std::function<int()> show;
    int answer;
    MsgButtons buttons;
    MsgIcon icon;
  } cases[] = {
      {"error", [] { return ShowErrorMessage(45); }, kMsgOk, MsgButtons::Ok, MsgIcon::Stop},
      {"error ok/cancel", [] { return ShowErrorMessage(45, true); }, kMsgCancel,
       MsgButtons::OkCancel, MsgIcon::Information},
      {"warning", [] { return ShowWarningMessage(210); }, kMsgCancel, MsgButtons::OkCancel,
       MsgIcon::Exclamation},
      {"warning ok", [] { return ShowWarningMessage(210); }, kMsgOk, MsgButtons::OkCancel,
       MsgIcon::Exclamation},
      {"information", [] { return ShowInfoMessage(132); }, kMsgOk, MsgButtons::Ok,
       MsgIcon::Information},
      {"information ok/cancel", [] { return ShowInfoMessage(108, true); }, kMsgCancel,
       MsgButtons::OkCancel, MsgIcon::Information},
      {"free text", [] { return ShowErrorText("Menu file damaged"); }, kMsgOk, MsgButtons::Ok,
       MsgIcon::Information},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Presets the answer the capture returns. A matching return value shows that each show
    // function passes the box's answer through, whichever button is chosen.
    m_capture.Answer(c.answer);
    EXPECT_EQ(c.show(), c.answer);
    EXPECT_EQ(m_capture.Last().m_buttons, c.buttons);
    EXPECT_EQ(m_capture.Last().m_icon, c.icon);
  }
  // Free text carries its own words under the fixed title "Error".
  ShowErrorText("Menu file damaged");
  EXPECT_EQ(m_capture.Last().m_title, "Error");
  EXPECT_EQ(m_capture.Last().m_text, "Menu file damaged");

  // The okCancel form keeps the same title and text as the plain form of error 45.
  ShowErrorMessage(45, true);
  EXPECT_EQ(m_capture.Last().m_title, "File Error");
  EXPECT_EQ(m_capture.Last().m_text, "Unable to Read from the Selected File");
}

TEST_F(MessageCatalogue, ExtraTextGoesIntoTheMessagesThatTakeIt) {
  // The file name goes on its own line after the first sentence, with no quoting or path changes.
  EXPECT_EQ(Text(Family::Error, 108, "C:\\Cams\\Street.cam"),
            "A problem has occured attempting to open the current Cam File:\nC:\\Cams\\Street.cam"
            "\n\nThe problem could be due to an invalid file version or because\nthe file contains "
            "an invalid cam specification value.\n\nPress OK to continue with the current Cam "
            "search or \nchoose Cancel to abort.\n");

  // In error 169 the value starts the second line.
  const std::vector<std::string> rodRatio = Lines(Text(Family::Error, 169, "3.25"));
  ASSERT_GE(rodRatio.size(), 2u);
  EXPECT_EQ(rodRatio[1], "3.25 is correct, but is not within the range of Rod Ratios allowable ");

  EXPECT_EQ(Text(Family::Error, 170, "20.125"),
            "The Rod Ratio entered is valid and the calculated Rod Length value of\n20.125 is "
            "correct, but is not within the range of Rod Lengths allowable \nby the Torvane "
            "program.\n\nIn order to run the simulation, Rod Lengths must be within the range\nof "
            "1.000 to 18.000 inches (25.400 to 457.200 mm) .");

  // Any other message ignores it.
  EXPECT_EQ(Text(Family::Error, 45, "ignored"), "Unable to Read from the Selected File");
}

TEST_F(MessageCatalogue, CamFileErrorWithoutFileNameFailsAnAssertion) {
  // Error 108 requires extra, so a null file name is rejected before any box appears.
  EXPECT_THROW(ShowErrorMessage(108, true, nullptr), AssertionFailed);
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(MessageCatalogue, TextsQuoteTheValueLimits) {
  const struct {
    Family family;
    uint16_t number;
    const char* expected;
  } cases[] = {
      {Family::Error, 89,
       "In order to run the simulation, Compression Ratios\nmust be within the range of 3.00 to "
       "18.00 ."},
      {Family::Error, 99,
       "In order to run the simulation, Induction Airflow ratings\nmust be within the range of "
       "40.00 to 7000.00 cfm."},
      {Family::Error, 169, "Rod Ratios must be within the range\nof 1.0 to 3.0 ."},
      {Family::Error, 170, "within the range\nof 1.000 to 18.000 inches (25.400 to 457.200 mm) ."},
      {Family::Info, 132,
       "The bore must be within 1.500 of the stock block.\nThe entered value has been adjusted to "
       "reflect this range."},
      {Family::Info, 133,
       "The stroke must be within 1.500 of the stock block.\nThe entered value has been adjusted "
       "to reflect this range."},
  };
  // Passes "2.0" as extra to every case, including those that insert it. Each text must still end
  // with its quoted limits.
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.family, c.number));
    EXPECT_THAT(Text(c.family, c.number, "2.0"), EndsWith(c.expected));
  }
}

// These entries have no real text, yet each still shows a box whose text contains its number and
// whose title is not empty.
TEST_F(MessageCatalogue, NumbersLeftWithoutTextStillNameTheNumber) {
  const struct {
    Family family;
    uint16_t number;
  } cases[] = {
      {Family::Error, 69},    {Family::Error, 144}, {Family::Error, 240},
      {Family::Warning, 209}, {Family::Info, 112},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.family, c.number));
    const std::string text = Text(c.family, c.number);
    EXPECT_THAT(text, HasSubstr(std::to_string(c.number)));
    EXPECT_FALSE(m_capture.Last().m_title.empty());
  }
}

TEST(AssertFailure, TextNamesTheFileAndLineThenTheFixedLines) {
  // While the capture exists, the failure arrives as a thrown AssertionFailed that the test can
  // inspect.
  MessageCapture capture;
  try {
    AssertFailure("Sim\\SimRun", 412);
    ADD_FAILURE() << "returned";
  } catch (const AssertionFailed& failure) {
    EXPECT_EQ(failure.m_source, "Sim\\SimRun");
    EXPECT_EQ(failure.m_nLine, 412);
    // "Sim\\SimRun" is shown as SimRun. Each header line ends with a space before its newline, and
    // a blank line separates the header from the fixed closing lines.
    EXPECT_EQ(failure.m_text,
              "File: SimRun \nLine#: 412 \n\n"
              "Write down all of this error information and a short\n"
              "description of the events that lead up to this error and\n"
              "send it to Halcyra. Sorry for the inconvenience.\n"
              "Press OK to terminate the Pistora.");
  }
}

TEST(AssertFailure, FileNameIsWhatFollowsTheLastSeparator) {
  const struct {
    const char* source;
    const char* shown;
  } cases[] = {
      {"Misc\\ErrCode", "ErrCode"},
      {"TorvaneDoc", "TorvaneDoc"},
      {"ui/Dialogs/Airflow", "Airflow"},
      {"Sim\\ui/Mixed.cpp", "Mixed.cpp"},
      {"a/b\\c", "c"},
      {"Trailing\\", ""},
  };
  MessageCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      AssertFailure(c.source, 7);
    } catch (const AssertionFailed& failure) {
      EXPECT_THAT(failure.m_text, StartsWith(std::string("File: ") + c.shown + " \nLine#: 7 \n"));
    }
  }
}

// Returns normally instead of throwing, to show that returning does not keep the process alive.
void ReturningHandler(const char*, int, const std::string&) {}

// Each EXPECT_EXIT runs in a child process, so the handler set in the third does not reach other
// tests. The parent sees only the low eight bits of the exit status, so 9999 & 255 = 15.
TEST(AssertFailureDeathTest, EndsTheProcessWithCode9999) {
  // No handler: the default reports on stderr.
  EXPECT_EXIT(AssertFailure("Misc\\ErrCode", 1), ::testing::ExitedWithCode(9999 & 255),
              "ASSERTION FAILURE");
  // An unknown error number reaches the same assertion, so the default report names the catalogue
  // file.
  EXPECT_EXIT(ShowErrorMessage(217), ::testing::ExitedWithCode(9999 & 255), "File: ErrCode");
  // A handler that comes back does not keep the process alive.
  EXPECT_EXIT(
      {
        SetAssertHandler(&ReturningHandler);
        AssertFailure("x", 2);
      },
      ::testing::ExitedWithCode(9999 & 255), "");
}

}  // namespace
