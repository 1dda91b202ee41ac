/*
 * Turns message numbers into titled texts and hands them to a presenter. Three catalogues (errors,
 * warnings, information) are each built once on first use from groups of numbered entries that
 * share a title, and each entry's text is a list of pieces joined at lookup, where a placeholder
 * piece takes the caller's extra text. The Show functions verify the number against their family's
 * range, look it up (a number without an entry gets a generic "number N." text), and pass title,
 * text, buttons and icon to the installed presenter, or to a stderr writer when none is installed.
 * Assertion failures go to an optional handler and then end the process.
 */
#include "Misc/ErrCode.h"

#include <unistd.h>
#include <charconv>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Source name given to every TORVANE_VERIFY in this file; AssertionText would show only "ErrCode",
// the part after the backslash.
constexpr const char* kSource = "Misc\\ErrCode";

// Range bounds that the Show functions verify. A number inside a range that its catalogue lacks
// still passes and gets the fallback text: error 69 shows "Error number 69.", warning 209 "Warning
// number 209.".
constexpr uint16_t kLastError = 243;
constexpr uint16_t kFirstWarning = 200;
constexpr uint16_t kLastWarning = 213;
// Errors and information both use 101 and more: the families are separate catalogues, so the same
// number can name different messages in each, as 101 does.
constexpr uint16_t kFirstInfo = 101;
constexpr uint16_t kLastInfo = 134;

// Limits of the engine values that some texts quote.
constexpr double kMinCompressionRatio = 3.0;
// These two bounds appear in error 89 through Range with two decimals, as "3.00 to 18.00".
constexpr double kMaxCompressionRatio = 18.0;
// Error 99 shows these as "40.00 to 7000.00 cfm".
constexpr double kMinAirflowRating = 40.0;  // cfm
constexpr double kMaxAirflowRating = 7000.0;
// Error 169 prints the rod ratio bounds with one decimal, "1.0 to 3.0".
constexpr double kMinRodRatio = 1.0;
constexpr double kMaxRodRatio = 3.0;
// Rod length bounds in inches; the millimetre pair below is the same range times 25.4 (18 × 25.4 =
// 457.2) written as separate literals, so a change to one pair needs the same change to the other.
constexpr double kMinRodLength = 1.0;  // inches
constexpr double kMaxRodLength = 18.0;
constexpr double kMinRodLengthMm = 25.4;
constexpr double kMaxRodLengthMm = 457.2;
// Information 132 and 133 print it with three decimals, "1.500".
constexpr double kMaxBoreStrokeChange = 1.5;  // from the stock block's, inches

// "%.Nf" whatever the process locale is.
std::string Fixed(double value, int decimals) {
  // std::to_chars ignores the locale and writes no terminator, so the string is cut at result.ptr.
  // The largest value quoted here, Fixed(7000.0, 2), is "7000.00", well inside the 64 chars.
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, result.ptr);
}

// Range(3.0, 18.0, 2) gives "3.00 to 18.00"; both ends share one decimal count.
std::string Range(double low, double high, int decimals) {
  return Fixed(low, decimals) + " to " + Fixed(high, decimals);
}

// Gives "1.000 to 18.000 inches (25.400 to 457.200 mm)", the text error 170 quotes.
std::string RodLengthRange() {
  return Range(kMinRodLength, kMaxRodLength, 3) + " inches (" +
         Range(kMinRodLengthMm, kMaxRodLengthMm, 3) + " mm)";
}

// Marks the place of the caller's extra text in a message.
struct ExtraText {};
// Placed as one piece in an entry's text list, as in error 182: the text before it, then the
// caller's extra text, then the text after it.
constexpr ExtraText kExtra;

// One piece of a message text: fixed text or the caller's extra text.
class Piece {
 public:
  // The constructors are implicit so that an entry's brace list can mix literals, the shared
  // string_view lines, the strings that Range and Fixed build, and kExtra without casts.
  Piece(const char* text) : m_text(text) {}
  Piece(std::string_view text) : m_text(text) {}
  Piece(std::string text) : m_text(std::move(text)) {}
  // The placeholder leaves m_text empty; only m_isExtra marks it.
  Piece(ExtraText) : m_isExtra(true) {}

  // The placeholder adds pszExtra, or nothing when it is null, so a message with kExtra shown
  // without extra text is just its fixed pieces joined; ErrorMessageText always passes null.
  void AppendTo(std::string& out, const char* pszExtra) const {
    if (!m_isExtra)
      out += m_text;
    else if (pszExtra)
      out += pszExtra;
  }

 private:
  // Fixed text, copied into the piece so that the strings built at catalogue construction live as
  // long as the catalogue.
  std::string m_text;
  bool m_isExtra = false;
};

// The number is the catalogue's index key and must be unique within its catalogue, across all of
// that catalogue's groups.
struct Entry {
  uint16_t number;
  // The pieces in the order they are joined.
  std::vector<Piece> text;
};

// The messages of one family that share a title.
struct TitleGroup {
  // A string_view over a literal; Find copies it into the Message. Two groups may share a title,
  // as the two "Warning!" groups do; only numbers must differ.
  std::string_view title;
  std::vector<Entry> entries;
};

// What a lookup returns by value: the dialog title and the joined text.
struct Message {
  std::string title;
  std::string text;
};

// Keeps the groups and an index from number to the group and entry holding it, so Find is one map
// lookup instead of a walk through every group.
class Catalogue {
 public:
  // The loop walks the member m_groups, not the moved-from argument, so the stored pointers point
  // into the vector the catalogue keeps; only Find reads m_groups afterwards, so the pointers stay
  // valid.
  explicit Catalogue(std::vector<TitleGroup> groups) : m_groups(std::move(groups)) {
    for (const TitleGroup& group : m_groups)
      for (const Entry& entry : group.entries) {
        // emplace keeps the first entry for a number and reports false on a repeat, which fails
        // TORVANE_VERIFY when that catalogue is first used.
        bool inserted = m_index.emplace(entry.number, Located{&group, &entry}).second;
        TORVANE_VERIFY(inserted, kSource);
      }
  }

  // Fills in the listed message; false when the number has none.
  bool Find(uint16_t number, const char* pszExtra, Message& message) const {
    auto it = m_index.find(number);
    if (it == m_index.end()) return false;
    // Title and text are both overwritten, so a reused Message keeps nothing of an earlier lookup;
    // on a miss the message is left untouched for the caller to fill.
    message.title = it->second.group->title;
    message.text.clear();
    for (const Piece& piece : it->second.entry->text) piece.AppendTo(message.text, pszExtra);
    return true;
  }

 private:
  // Pointers rather than copies: one group's title serves all of its numbers.
  struct Located {
    const TitleGroup* group;
    const Entry* entry;
  };
  std::vector<TitleGroup> m_groups;
  std::map<uint16_t, Located> m_index;
};

// Lines that several messages share.
constexpr std::string_view kSeeManualBlankEnd =
    "For more information, refer to the Installation And Overview \nmanual supplied with your "
    "software package.\n";
// Errors 194 and 195 show the same text under the same title and differ only in number.
constexpr std::string_view kAirFuelRatioRequired = "Valid Air Fuel Ratio value Required";
// Quoted by file errors 47 to 50 inside their version sentences.
constexpr std::string_view kCatalogueVersion = "6.0.042406, Release 1";
// Differs from kSeeManualBlankEnd only in where its line break falls and in having no closing
// newline.
constexpr std::string_view kSeeManual =
    "For more information, refer to the Installation And\nOverview manual supplied with your "
    "software package.";
// Completes a sentence the entry begins with "For more information, " (error 100, information 101
// and 102), so it starts in lower case.
constexpr std::string_view kReferToManual =
    "refer to the Installation And Overview\nmanual supplied with your software package.";
constexpr std::string_view kReaderRequired =
    "Adobe Acrobat Reader (version 4.0 or higher) must be \ninstalled in order to view the Torvane "
    "User Manual.\n";
// Starts with a space so that it follows "The Intake" or "The Exhaust" in errors 51 and 52.
constexpr std::string_view kValveLiftNotAscending =
    " Valve Lift Data Set contains a data point whose\nlift value is less than or equal to the "
    "lift value associated\nwith the Set's previous data point.\n\nMake sure that the valve lifts "
    "you enter define an\nascending data set. For more information, refer to the\nInstallation And "
    "Overview manual supplied with your\nsoftware package.";
// The middle of errors 48 to 50: it closes the bracket that kCreatedByThisVersion opens and ends
// with "Please select ", which each entry finishes with its own kind of file.
constexpr std::string_view kOtherVersionsIncompatible =
    " ).\n\nData files created with other versions of this program\nor with other simulation "
    "software are not compatible with\nthis version of the Torvane Program.\n\nPlease select ";
// Ends with "( Version ", so the version text must come next, as it does in errors 48 to 50.
constexpr std::string_view kCreatedByThisVersion =
    "by this version of the Torvane program ( Version ";
// Shared by errors 174 to 176, which differ only in their group titles, one per chart axis.
constexpr std::string_view kAxisRange =
    "The Range Maximum must be larger than \nRange Minimum when defining the axis range.";
constexpr std::string_view kNeedDirectX9 = "Make sure you have at least DirectX 9.0 installed.\n";
constexpr std::string_view kReinstallOrVisit =
    "Try reinstalling Torvane or visit the web site for\n";
// Used mid-sentence by errors 89, 99, 169 and 170, between "allowable" and the name of the
// quantity whose range follows.
constexpr std::string_view kSimulationNeedsRange =
    "by the Torvane program.\n\nIn order to run the simulation, ";
// Ends with "file ", so error 79 and warning 204 finish the sentence with "exporting." or
// "saving.".
constexpr std::string_view kResultsMissing =
    "Simulation results are missing. Run the simulation on\nthis Torvane document and then retry "
    "file ";
// Ends warnings 202 and 203 after their own first paragraph.
constexpr std::string_view kCalculatorDataCleared =
    "If you proceed, the Compression Ratio Calculator's data \nvalues for this engine will be "
    "cleared. Press OK to proceed \nor choose Cancel to leave the Compression Ratio Calculator's "
    "\ncurrent data intact.";
// Follows the valve-count line of information 103 and 104.
constexpr std::string_view kValvesSideBySide =
    "valves per cylinder. Make sure to select\nvalve sizes that will fit side-by-side within\nthe "
    "chamber (limited by bore size).\n\nIf you choose \"Auto Calculate Valve Size\", the\nprogram "
    "will select appropriate valve sizes.";
// Opens information 114 to 116; 114 and 116 add the advice in kLargerTurbineSmallerGear, while 115
// gives the opposite advice in its own text.
constexpr std::string_view kSuperchargerProblem =
    "A potential problem exists with the current supercharger configuration.\n";
constexpr std::string_view kTurbochargerTry =
    "If the supercharger is a turbocharger try selecting a different compressor or\n";
constexpr std::string_view kLargerTurbineSmallerGear =
    "select a larger turbine wheel and/or a larger A/R ratio.\nIf the supercharger is a "
    "centrifugal supercharger, select a different\ncompressor or a smaller belt or internal gear "
    "ratio.\n";
// Ends information 119, 121 and 122; 123 writes its own last line because it names the megaphone.
constexpr std::string_view kExitDiameterAdjusted =
    "The Exit Diameter has been adjusted accordingly.";
// Opens information 125 and 126, whose endings state what the user must do or what will happen.
constexpr std::string_view kWaveActionNoForced =
    "The Wave Action Simulation model does not support forced \ninduction. You ";
// Ends information 108 and 109 and starts with a space to follow their last sentence.
constexpr std::string_view kProceedOrReturn = " Press OK to proceed or choose\nCancel to return.\n";
// Opens errors 106 and 107, which then name the timing events that went out of limits.
constexpr std::string_view kCamSpecValidBut =
    "The cam specification entered is valid, but has resulted in\n";
// The last line of the graphics runtime messages.
constexpr std::string_view kGraphicsRuntimeSource =
    "The latest version is available from your operating system's update service.";

// The catalogue is built on the first call; C++ runs a function-local static's initialisation
// once, even with concurrent first callers. Order within a group does not matter, since Find goes
// through the index.
const Catalogue& Errors() {
  // Groups are listed by theme, not number: 105 sits among the incomplete-engine messages while 62
  // to 68 come last in the iteration group. Numbers from 1 to 243 in no group, such as 69 or 111,
  // fall to Lookup's fallback text.
  static const Catalogue catalogue({
      // clang-format off
      {"Incomplete Engine", {
        {1, {"Bore/Stroke Selection Required"}},
        {2, {"Valid Bore value Required"}},
        {3, {"Valid Stroke value Required"}},
        {4, {"Valid Number of Cylinders value Required"}},
        {5, {"Cylinder Head Selection Required"}},
        {6, {"Valid Number of Intake Valves per Cylinder value Required"}},
        {7, {"Valid Number of Exhaust Valves per Cylinder value Required"}},
        {8, {"Valid Intake Valve Diameter Required"}},
        {9, {"Valid Exhaust Valve Diameter Required"}},
        {10, {"Compression Ratio Selection Required"}},
        {11, {"Induction Flow Selection Required"}},
        {12, {"Induction Flow Pressure Drop value Required"}},
        {13, {"Manifold Selection Required"}},
        {14, {"Fuel Type Selection Required"}},
        {15, {"Nitrous Flow Selection Required"}},
        {16, {"Blower Selection Required"}},
        {17, {"Valid Blower Flow value Required"}},
        {18, {"Valid Intercooler Pressure Drop value Required"}},
        {19, {"Valid Blower Efficiency value Required"}},
        {20, {"Valid Blower Turbine Size"}},
        {21, {"Valid Blower Turbine A/R Ratio."}},
        {22, {"Valid Blower Internal Gear Ratio Required"}},
        {23, {"Valid Blower Belt Gear Ratio value Required"}},
        {24, {"Valid Blower Boost Level Limit value Required"}},
        {25, {"Valid Intercooler Efficiency value Required"}},
        {26, {"Exhaust Selection Required"}},
        {27, {"Camshaft Selection Required"}},
        {28, {"A valid Cam Description is Required"}},
        {29, {"Lifter type entry Required"}},
        {30, {"A valid Cam Timing Method is Required"}},
        {31, {"A valid Cam Advance/Retard value is Required"}},
        {32, {"A valid Cam Intake Lift value is Required"}},
        {33, {"A valid Cam Exhaust Lift value is Required"}},
        {34, {"A valid Cam IVO value is Required"}},
        {35, {"A valid Cam IVC value is Required"}},
        {36, {"A valid Cam EVO value is Required"}},
        {37, {"A valid Cam EVC value is Required"}},
        {38, {"A valid Cam Intake Center Angle value is Required"}},
        {39, {"A valid Cam Lobe Center Angle value is Required"}},
        {40, {"A valid Cam Intake Duration value is Required"}},
        {41, {"A valid Cam Exhaust Duration value is Required"}},
        {105, {"A valid Cam Lifter Acceleration value is Required"}},
        {168, {"Valid Rod Ratio value Required"}},
        {171, {"A valid Cam High Speed Activation RPM is Required"}},
        {172, {"A valid Cam Exhaust Lobe Advance/Retard value is Required"}},
        {188, {"Valid Number of Simulation Cycles value Required"}},
        {189, {"Valid Simulation Accuracy Mode Required"}},
        {190, {"Valid Simulation Start RPM value Required"}},
        {191, {"Valid Simulation Finish RPM value Required"}},
        {192, {"Valid Simulation Step RPM value Required"}},
        {193, {"Valid Wrist Pin Offset value Required"}},
        {194, {kAirFuelRatioRequired}},
        {195, {kAirFuelRatioRequired}},
        {196, {"Valid Number of Cylinders per Carb value Required"}},
        {197, {"Valid Throttle Bore value Required"}},
        {198, {"Valid Throttle Style value Required"}},
        {199, {"Valid Intake Runner Length value Required"}},
        {200, {"Valid Intake Runner Beginning Area value Required"}},
        {201, {"Valid Intake Runner Minimum Port Area value Required"}},
        {202, {"Valid Intake Runner Taper Angle value Required"}},
        {203, {"Valid Exhaust Style value Required"}},
        {204, {"Valid Exhaust Minimum Port Area value Required"}},
        {205, {"Valid Number of Header Pipes per Cylinder value Required"}},
        {206, {"Valid Header Pipe Length value Required"}},
        {207, {"Valid Header Pipe Inlet Diameter value Required"}},
        {208, {"Valid Header Pipe Exit Diameter value Required"}},
        {209, {"Valid Header Pipe Taper Angle value Required"}},
        {210, {"Valid Collector Length value Required"}},
        {211, {"Valid Collector Inlet Diameter value Required"}},
        {212, {"Valid Collector Exit Diameter value Required"}},
        {213, {"Valid Collector Taper Angle value Required"}},
        {214, {"Valid Megaphone Length value Required"}},
        {215, {"Valid Megaphone End Diameter value Required"}},
        {216, {"Valid Megaphone Taper Angle value Required"}},
        {221, {"A valid Cam event is Required"}},
        {241, {"Usage Selection Required"}},
      }},
      {"Simulation Run Time Error", {
        {42, {"Torvane was unable to complete the simulation.\nA more balanced combination of engine components is required.\nTry increasing the induction flow, stroke length, or port flow.\nAlso try reducing the camshaft duration."}},
        {239, {"Torvane was unable to resolve pressure-wave dynamics\nat the port boundary. If you are using tapered\nheader/collector pipes, try reducing the taper angle."}},
      }},
      {"File Error", {
        {43, {"Unable to Open the Selected File"}},
        {44, {"Unable to Write to the Selected File"}},
        {45, {"Unable to Read from the Selected File"}},
        {46, {"Unable to Close the Selected File"}},
        {47, {"The File you have selected contains an invalid value or\na value created by the Vantor Edition.\n\nPlease select a File created by this version and Edition\nof the Torvane program ( Version ", kCatalogueVersion, " )."}},
        {173, {"Unable to Open the Selected Map File.\n"}},
      }},
      // A component menu file is plain text its user may edit: a value that
      // a choice cannot take is named, and the choice is not applied.
      {"Menu File Error", {
        {182, {"A component menu file holds a value that cannot be used:\n", kExtra, "\n\nThe menu choice has not been applied. Correct the value in\nthe menu file, or reinstall Torvane to restore its menu files."}},
        // Checked when the menus are loaded: such rows never reach a choice.
        {183, {"These rows of the component menu files cannot be used:\n", kExtra, "\n\nRows that cannot be used are left out of their menus. Correct\nthem in the menu files, or reinstall Torvane to restore its menu files."}},
        {184, {"These component menu files cannot be read:\n", kExtra, "\n\nTorvane goes on with their menus empty. Reinstalling Torvane\nrestores its menu files."}},
      }},
      // The cam catalogue and its notes are checked as they load, as the
      // menu files are: what cannot serve is named and left out.
      {"Cam Catalogue Error", {
        {185, {"These files of the cam catalogue cannot be read:\n", kExtra, "\n\nTorvane goes on without their cams or notes. Reinstalling\nTorvane restores the catalogue."}},
        {186, {"These rows of the cam catalogue cannot be used:\n", kExtra, "\n\nThe search leaves these cams out. Correct them in the\ncatalogue, or reinstall Torvane to restore it."}},
      }},
      {"Invalid File Version", {
        {48, {"The Torvane File you have selected was not created\n", kCreatedByThisVersion, kCatalogueVersion, kOtherVersionsIncompatible, "a File created by this program."}},
        {49, {"The Airflow Data File you have selected was not created\n", kCreatedByThisVersion, kCatalogueVersion, kOtherVersionsIncompatible, "an Airflow Data File created by this program."}},
        {50, {"The Cam Data File you have selected was not created\n", kCreatedByThisVersion, kCatalogueVersion, kOtherVersionsIncompatible, "an Cam Data File created by this program."}},
      }},
      {"Incomplete Airflow Data", {
        {51, {"The Intake", kValveLiftNotAscending}},
        {52, {"The Exhaust", kValveLiftNotAscending}},
        {53, {"A valid Intake Valve Test Diameter value is Required"}},
        {54, {"A valid Intake Valve Test Pressure value is Required"}},
        {55, {"A valid Exhaust Valve Test Diameter value is Required"}},
        {56, {"A valid Exhaust Valve Test Pressure value is Required"}},
        {57, {"A valid set of Intake Valve Lift Data is Required"}},
        {58, {"A valid set of Intake Valve Flow Data is Required"}},
        {59, {"A valid set of Exhaust Valve Lift Data is Required"}},
        {60, {"A valid set of Exhaust Valve Flow Data is Required"}},
        {61, {"A valid Airflow Data Description is Required"}},
      }},
      {"User Manual Error", {
        {70, {"Unable to open the Acrobat Reader file extension\n(.pdf) key in the System Registry.\n", kReaderRequired, kSeeManual}},
        {71, {"Unable to read the Document Type value associated\nwith the (.pdf) key in the System Registry.\n", kReaderRequired, kSeeManual}},
        {73, {"Unable to open the Acrobat Reader Document Type\nsub-key in the System Registry.\n", kReaderRequired, kSeeManual}},
        {74, {"Unable to read the command line value associated\nwith the Acrobat Reader Document Type sub-key in the\nSystem Registry.\n", kReaderRequired, kSeeManual}},
        {75, {"The command line value associated with the Acrobat\nReader Document Type in the System Registry is invalid.\n", kReaderRequired, kSeeManual}},
        {76, {"Unable to start the Acrobat Reader program.\nAdobe Acrobat Reader (version 4.0 or higher)\nis required for viewing of the Torvane User Manual.\n", kSeeManual}},
      }},
      {"Registry Error", {
        {72, {"Unable to close sub-key in the System Registry.\n", kSeeManual}},
      }},
      {"Torvane Software Error", {
        {77, {"Unable to start Torvane Software product info program.\n", kSeeManual}},
      }},
      {"File Export Error", {
        {78, {"After converting the file name entered to the DOS 8 \ncharacter limit, the resulting file name matches the \nname of a file already present. Please enter a unique file \nname that contains no more than 8 characters.\n", kSeeManualBlankEnd}},
        {79, {kResultsMissing, "exporting.\n"}},
        {80, {"The Auto Calculate Valve Sizes and/or Valve Lifts feature\nis enabled for the Torvane document selected. These\nfeatures must be disabled for file exporting."}},
        {81, {"Incompatible induction pressure drop specifed. The pressure \ndrop specified must be at 1.5 inches when exporting files.\n"}},
        {82, {"Custom airflow data specified. File exporting does not \nsupport this feature. Please select one the pre-defined \ncylinder heads and then retry file exporting.\n"}},
        {83, {"File exporting requires that for 4 valve heads, the\nnumber of intake valves must equal 2 and the number of \nexhaust valves must equal 2.\n"}},
        {84, {"File exporting requires that for 2 valve heads, the \nnumber of intake valves must equal 1 and the number of \nexhaust valves must equal 1.\n"}},
        {85, {"Forced Induction specified. File exporting does not \nsupport this feature. Please select one of the other\nNon-Forced Induction manifolds and then retry file exporting.\n"}},
        {87, {"File exporting requires that the units are set to \nDomestic/English. Please select these units and retry.\n"}},
      }},
      {"Incomplete Short Block", {
        {88, {"In order to use the Compression Ratio Calculator,\nall components in the SHORT BLOCK component \ncategory must be specified.\n"}},
      }},
      {"Out-of-Range Compression Ratio", {
        {89, {"The Compression Ratio calculated is correct, but is \nnot within the range of compression ratios allowable\n", kSimulationNeedsRange, "Compression Ratios\nmust be within the range of ", Range(kMinCompressionRatio, kMaxCompressionRatio, 2), " ."}},
      }},
      {"Incomplete Compression Ratio Data", {
        {90, {"Valid Cylinder Head Chamber Volume value Required"}},
        {91, {"Valid Head Gasket Bore Diameter value Required"}},
        {92, {"Valid Head Gasket Thickness value Required"}},
        {93, {"A Valid piston distance down bore value\nat TDC (top dead center) is required."}},
        {94, {"A Valid piston distance down bore value\nfrom TDC (top dead center) is required."}},
        {95, {"A Valid measured volume above the Domed Piston\nvalue is required."}},
        {96, {"A Valid Compression Ratio Value has not been computed.\nThis can occur when the Combustion Chamber data values specified \nresult in a Total Combustion Volume of zero.\n"}},
        {177, {"Valid Piston Dome Volume value Required"}},
        {178, {"Valid Piston Valve Reliefs Volume value Required"}},
        {179, {"Valid Piston to Deck Clearance value\nat TDC (top dead center) Required."}},
        {180, {"Valid Piston down bore value\nfrom TDC (top dead center) Required."}},
        {181, {"A Valid measured volume above the Piston\nvalue is required."}},
      }},
      {"Incomplete Airflow Math Data", {
        {97, {"Valid Airflow value Required"}},
        {98, {"Valid Airflow Pressure Drop value Required"}},
      }},
      {"Out-of-Range Airflow Rating Value", {
        {99, {"The Induction Airflow Rating value is correct, but is \nnot within the range of Induction Airflow ratings allowable\n", kSimulationNeedsRange, "Induction Airflow ratings\nmust be within the range of ", Range(kMinAirflowRating, kMaxAirflowRating, 2), " cfm."}},
      }},
      {"Data Zones Setup Error", {
        {100, {"A data zone range has been setup with its maximum limit\nless than or equal to its minimum limit.\n\nMake sure that the data zone range you enter defines\nthe zone's maximum limit to be greater than its minimum limit.\n\nFor more information, ", kReferToManual}},
        {101, {"A data zone range has been setup so that it overlaps one\nor more other zones.\n\nMake sure that the data zone range you enter contains minimum\nand maximum limits that do not overlap other data zone ranges.\n\nFor more information, ", kReferToManual}},
      }},
      {"Cam Search Error", {
        {102, {"A starting search folder must be specified."}},
        {103, {"A Cam spec search range is incomplete. Each Cam \nspec search range selected must contain valid\n'From' and 'To' values."}},
        {104, {"A Cam spec search range is incorrectly specified.\nA valid Cam spec search range requires the 'To' value\nto be greater than or equal to the 'From' value."}},
        {108, {"A problem has occured attempting to open the current Cam File:\n", kExtra, "\n\nThe problem could be due to an invalid file version or because\nthe file contains an invalid cam specification value.\n\nPress OK to continue with the current Cam search or \nchoose Cancel to abort.\n"}},
      }},
      {"Cam Timing Error", {
        {106, {kCamSpecValidBut, "a corresponding IVO or IVC value that is outside the limits\npermissible by this program.\n\nA valid IVO and IVC value is required.\n"}},
        {107, {kCamSpecValidBut, "a corresponding EVO or EVC value that is outside the limits\npermissible by this program.\n\nA valid EVO and EVC value is required.\n"}},
      }},
      {"Folioset Error", {
        {123, {"Unable to Open the Folioset Input File"}},
        {124, {"Unable to Write to the Folioset Input File"}},
        {125, {"Unable to Close the Folioset Input File"}},
        {126, {"Unable to Open the Folioset Ouput File"}},
        {127, {"Unable to Write to the Folioset Output File"}},
        {128, {"Unable to Close the Folioset Output File"}},
        {129, {"Unable to determine System Default Printer"}},
        {130, {"Unable to start the Application required for viewing the Folioset Output file."}},
        {131, {"Invalid Input Report File name specified."}},
        {132, {"Invalid Ouput Report File name specified."}},
        {133, {"Invalid Logo File name specified."}},
        {134, {"Invalid Page Bottom File name specified."}},
        {135, {"Unable to Open the Folioset Page Footer File"}},
        {136, {"Unable to Close the Folioset Page Footer File"}},
        {137, {"Invalid Table of Contents File name specified."}},
        {138, {"Invalid Full Glossary File name specified."}},
        {139, {"Invalid Mini Glossary File name specified."}},
        {140, {"Unable to Open the Folioset Glossary File"}},
        {141, {"Unable to Close the Folioset Glossary File"}},
        {142, {"Unable to Open the Folioset Table of Contents File"}},
        {143, {"Unable to Close the Folioset Table of Contents File"}},
      }},
      {"Out-of-Range Rod Ratio", {
        {169, {"The Rod Length entered is valid and the calculated Rod Ratio value of \n", kExtra, " is correct, but is not within the range of Rod Ratios allowable \n", kSimulationNeedsRange, "Rod Ratios must be within the range\nof ", Range(kMinRodRatio, kMaxRodRatio, 1), " ."}},
      }},
      {"Out-of-Range Rod Length", {
        {170, {"The Rod Ratio entered is valid and the calculated Rod Length value of\n", kExtra, " is correct, but is not within the range of Rod Lengths allowable \n", kSimulationNeedsRange, "Rod Lengths must be within the range\nof ", RodLengthRange(), " ."}},
      }},
      {"Invalid X-Axis Graph Range!", {
        {174, {kAxisRange}},
      }},
      {"Invalid Y1-Axis Graph Range!", {
        {175, {kAxisRange}},
      }},
      {"Invalid Y2-Axis Graph Range!", {
        {176, {kAxisRange}},
      }},
      {"Cam Import Error", {
        {222, {"The file you have selected is not a valid cam file in\neither of the two cam-measuring program formats\nthat this import accepts."}},
        {229, {"A location to import the cam data to must be selected."}},
      }},
      {"DirectX Error", {
        {223, {"Direct 3D has failed to intialize.\n", kNeedDirectX9, kGraphicsRuntimeSource}},
        {224, {"Direct 3D lighting mode has failed to intialize.\nYour video card may not be capable of supporting lighting.\n", kNeedDirectX9, kGraphicsRuntimeSource}},
        {225, {"Direct 3D rendering failed.\nYour video card may not be capable of rendering.\n", kNeedDirectX9, kGraphicsRuntimeSource}},
      }},
      {"Quellmark Import Error", {
        {226, {"Invalid Quellmark DOS file."}},
      }},
      {"Sport-Compact Pistora Import Error", {
        {227, {"Invalid Sport-Compact Pistora file."}},
      }},
      {"Pistora Import Error", {
        {228, {"Invalid Pistora file."}},
      }},
      {"Import Error", {
        {230, {"A opening timing point you have specified is out of the.\nprogram's range limits. The intake opening point must be\nbetween -10 and 80 degrees before TDC."}},
        {231, {"A closing timing point you have specified is out of the.\nprogram's range limits. The intake opening point must be\nbetween 0 and 120 degrees after BDC."}},
        {232, {"A opening timing point you have specified is out of the.\nprogram's range limits. The exhaust opening point must be\nbetween 0 and 125 degrees before BDC."}},
        {233, {"A closing timing point you have specified is out of the.\nprogram's range limits. The exhaust closing point must be\nbetween -15 and 80 degrees before TDC."}},
        {234, {"The opening point you have specified will force the closing\npoint to exceed the program's range limits. Try choosing\nan earlier opening point."}},
        {235, {"The closing point you have specified will force the opening\npoint to exceed the program's range limits. Try choosing\na later closing point."}},
        {236, {"The centerline you have specified will force the either\nthe opening or closing point to exceed the program's\nrange limits. Choosing another centerline."}},
        {237, {"One of the timing points you have specified has caused the\nopening or closing event to exceed the program's range\nlimits. Choosing a different centerline may help resolve this."}},
        {238, {"The file you have selected is not a valid cam file.\nCam import accepts only the cam files of the four\nother cam programs whose formats it reads. Please\nselect a cam file saved in one of those formats."}},
      }},
      {"Updater Error", {
        {242, {"Unable to run the Updater program.\nThe updater must be in the same directory as Torvane.\n", kReinstallOrVisit, "additional instructions."}},
      }},
      {"Tutorial Error", {
        {243, {"Unable to start the Tutorial program.\nThe tutorial must have been previously installed.\n", kReinstallOrVisit, "additional information."}},
      }},
      // Messages of the stepped-run iteration tool, which this program does
      // not have; kept so that every number of the range has a message.
      {"Iteration Error", {
        {62, {"A valid Iteration Start value is Required"}},
        {63, {"A valid Iteration Finish value is Required"}},
        {64, {"A valid Iteration Step value is Required"}},
        {65, {"The Iteration Finish value must be greater than\nthe Iteration Start value."}},
        {66, {"An engine value to iterate must be selected."}},
        {67, {"The Iteration Step value is too small for the range\nselected. Increase the Step value or narrow the range."}},
        {68, {"The iteration series could not be completed because\none of its simulation runs failed."}},
        {86, {"File exporting does not support iteration results.\nRun a single simulation on this Torvane document\nand then retry file exporting.\n"}},
        {109, {"Unable to store the iteration results."}},
        {110, {"The iteration series was stopped before all of its\nsimulation runs were completed."}},
      }},
      // clang-format on
  });
  return catalogue;
}

// Only numbers 200 to 213 reach this catalogue through ShowWarningMessage; 209 has no entry and
// gets "Warning number 209.".
const Catalogue& Warnings() {
  // 201, 205 and 206 sit in a second "Warning!" group; a lookup goes through the index and reports
  // the same title whichever group holds the number.
  static const Catalogue catalogue({
      // clang-format off
      {"Warning!", {
        {200, {"If you proceed, all displayed flow data will\nbe reset to default values.\n\nPress OK to reset flow data or choose\nCancel to leave data values intact."}},
        {202, {"The specification of a new Compression Ratio value will\ninvalidate the current Compression Ratio and Total Combustion\nVolume values computed by the Compression Ratio Calculator.\n\n", kCalculatorDataCleared}},
        {203, {"The specification of a new cylinder-bore or crankshaft-stroke\nvalue will invalidate the current Total Combustion Volume value\ncomputed by the Compression Ratio Calculator.\n\n", kCalculatorDataCleared}},
        {204, {kResultsMissing, "saving.\n\nIf the simulation is unable to run this document using its \ncurrent component settings, it can still be saved to file without\nits simulation results by pressing the OK button. However, doing\nso may cause problems when trying to import the file into other\nTorvane compatible programs.\n\nPress OK to proceed with saving of this document or choose \nCancel to abort saving.\n"}},
        {207, {"You must select a fuel type before you can fill the table\nwith the default Air/Fuel ratio."}},
        {210, {"The values entered for Seat-To-Seat and 0.050-Inch Timing\nvalues are too similar or incorrect. Lifter acceleration\ncannot be calculated..."}},
        {211, {"An error occured while initializing the supercharger.\nThis is usually caused by a missing or corrupt map\nfile. Make sure the installed directory has not changed\nor reinstall the product from the original CD."}},
        {212, {"The calculated flow is outside the simulation's usable.\nrange. The flow has been adjusted to be within range."}},
        {213, {"Do you want to keep any changes made to the current lobe?\nSelect 'OK' to keep the changes, otherwise select 'CANCEL'."}},
      }},
      {"Import Warning", {
        {208, {"The imported file has a value that is out of range\nof the current program limits. The value has been\nadjusted to fit within the acceptable limits."}},
      }},
      {"Warning!", {
        {201, {"If you proceed, the current iteration results will\nbe cleared.\n\nPress OK to proceed or choose\nCancel to keep the results."}},
        {205, {"The iteration series selected requires a large number\nof simulation runs and may take a long time to complete.\n\nPress OK to proceed or choose Cancel to return."}},
        {206, {"If you proceed, the iteration series in progress will\nbe stopped.\n\nPress OK to stop the series or choose\nCancel to continue."}},
      }},
      // clang-format on
  });
  return catalogue;
}

// Numbers 101 to 134, with 112 absent. Several groups have error-like titles such as "Header
// Error"; ShowInfoMessage still gives them the information icon, because the icon comes from the
// family, not from the title.
const Catalogue& Infos() {
  // 117 is listed in a second "Important!" group, apart from its neighbouring numbers, which the
  // index allows.
  static const Catalogue catalogue({
      // clang-format off
      {"Important!", {
        {101, {"Cam timing values have been changed FROM\n0.050-inch lifter rise TO Seat-To-Seat figures.\n\nMake sure the cam timing specs you enter are\nmeasured at seat-to-seat: variously described as\n0.006-open/0.010-close valve rise, 0.020-inch\nlifter rise and others. For more information,\n", kReferToManual}},
        {102, {"Cam timing values have been changed FROM\nSeat-To-Seat TO 0.050-inch figures.\n\nMake sure the cam timing specs you enter are\nmeasured at 0.050-inch lifter (tappet) rise. For more\ninformation, ", kReferToManual}},
        {103, {"3-Valve heads use either two intake or two exhaust\n", kValvesSideBySide}},
        {104, {"4-Valve heads use two intake and exhaust\n", kValvesSideBySide}},
        {105, {"The Individual Runner induction model feeds each cylinder\nthrough a separate runner and uses no common plenum.\nInduction airflow will be divided equally between all\ncylinders with no flow sharing or pressure wave interaction\nbetween cylinders.\n\nEnter an Induction Flow equal to the SUM of the flow\nratings of all individual barrels/injector stacks."}},
        {106, {"The Display Monitor's color depth setting has been changed to a \nlow color mode with less than or equal to 256 colors available.\n\nIn this low color mode, Torvane's enhanced color features will \nnot be available for use.\n\n", kSeeManualBlankEnd}},
        {107, {"In order to automatically compute the Lifter Acceleration Ramp Rate\nvalue, valid values for the Intake and Exhaust Valve Lifts and for \nthe Seat-To-Seat and 0.050-inch cam timing specs must be entered.\n\nBecause one or more of these cam specs have not been assigned values\nyet, the Ramp Rate value can not be computed and is labeled Undefined.\n\nPress OK to proceed or choose Cancel to restore the Ramp Rate\nvalue to its previous value.\n"}},
        {108, {"The Cylinder Head Flow Data has been modified and no longer\nmatches the data in the indicated Air Flow File. It is recommended\nthat you Save the modified data so that it can continue to be\nassociated with the indicated Air Flow File.\n\nIf you proceed, the data will longer be associated with the\nindicated Air Flow File.", kProceedOrReturn}},
        {109, {"The Cam Data has been modified and no longer matches\nthe data in the indicated Cam File. It is recommended\nthat you Save the modified data so that it can continue\nto be associated with the indicated Cam File.\n\nIf you proceed, the data will longer be associated with\nthe indicated Cam File.", kProceedOrReturn}},
        {110, {"The Torvane File you have selected contains one or more advanced \nchart settings only available in the Vantor Edition of this Product.\n\nIn order to remain compatible with this Edition, all chart settings\nwill be set to meaningful defaults.\n"}},
        {111, {"The use of Combo Style Axis Data Types is not supported when \nusing Multiple Documents for a Chart's data sets.\n\nIf you proceed, the Axis Data Types will be set to types that\ncan be used when charting Multiple Document data sets.\nPress OK to proceed or choose Cancel to return.\n"}},
        {113, {"You must exit and restart the program to use a different color scheme.\nPress OK to exit the program or choose Cancel to return.\n"}},
        {114, {kSuperchargerProblem, "The compressor appears to be exceeding it maximum rated RPM.\n", kTurbochargerTry, kLargerTurbineSmallerGear}},
        {115, {kSuperchargerProblem, "The compressor appears to enter the 'surge' area of the compressor.\nWhen the compressor enters surge, the compressor is no longer operating\nin an ideal state. The condition may or may not be a potential problem but\nshould be evaluated further.\n", kTurbochargerTry, "select a smaller turbine wheel and/or a smaller A/R ratio.\nIf the supercharger is a centrifugal supercharger, select a different\ncompressor or a larger belt or internal gear ratio.\n"}},
        {116, {kSuperchargerProblem, "The compressor appears to enter the 'choke' area of the compressor.\nWhen the compressor enters choke, the compressor is not longer operating\nin an ideal state and can no longer produce any more boost.\n", kTurbochargerTry, kLargerTurbineSmallerGear}},
        {128, {"Induction and Exhaust system component selections between\nTorvane and Pistora are not identical. To ensure accurate\npower predictions, reselect Filling-And-Emptying Manifold Type\nand Exhaust Model choices after importing a Pistora file."}},
        {129, {"The imported file had one or more values out of the program's\nrange limits. These values have been adjusted. Because of this,\nthe sim results my not be identical to the DOS file's results."}},
        {130, {"Making the intake and exhaust advance/retard different values\nwill simulate a dual-cam setup. If this was not your intention\nyou will need to set the intake and exhaust to the same value."}},
        {131, {"The crank angle data does not exist. Rerun the simulation in\nwave-action mode to generate crank angle data before exporting."}},
        {132, {"The bore entered varies too much from the standard bore for this\nengine block. The bore must be within ", Fixed(kMaxBoreStrokeChange, 3), " of the stock block.\nThe entered value has been adjusted to reflect this range."}},
        {133, {"The stroke entered varies too much from the standard stroke for this\nengine block. The stroke must be within ", Fixed(kMaxBoreStrokeChange, 3), " of the stock block.\nThe entered value has been adjusted to reflect this range."}},
        {134, {"In order to edit this parameter a block type must be selected.\nSelect a block from the Shortblock menu before attempting to\nmodify this parameter."}},
      }},
      {"Import Warning", {
        {118, {"Modifying this field has invalidated the imported\nprofile data. The entered data will be used to\napproximate the imported data but if you want to\nuse the actual profile data you must re-import the\ncam file and adjust the event data there."}},
      }},
      {"Header Error", {
        {119, {"The header Exit Diameter must be the same size\nor larger than the header Inlet Diameter.\n", kExitDiameterAdjusted}},
      }},
      {"Induction Error", {
        {120, {"The induction Beginning Area must be the same size\nor larger than the Minimum Port Area.\nThe Beginning Area has been adjusted accordingly."}},
        {124, {"You currently have Individual-Runner AND Common-Plenum induction \nsystems selected. If you wish to use results from both\nthe Filling-And-Emptying and Wave-Action Simulations, make sure \nto select the same manifold modeling for both simulation models."}},
        {125, {kWaveActionNoForced, "must select 'None' in the Forced Induction\nmenu in order to run the Wave Action Simulation."}},
        {126, {kWaveActionNoForced, "will be switched to the Filling and Emptying\nsimulation model in order to complete the selection."}},
      }},
      {"Collector Error", {
        {121, {"The collector Exit Diameter must be the same size\nor larger than the Inlet Diameter.\n", kExitDiameterAdjusted}},
      }},
      {"Megaphone Error", {
        {122, {"The megaphone Exit Diameter must be the same size\nor larger than the collector Inlet Diameter.\n", kExitDiameterAdjusted}},
        {123, {"The megaphone Exit Diameter must be the same size\nor larger than the header Exit Diameter.\nThe megaphone Exit Diameter has been adjusted accordingly."}},
      }},
      {"Intercooler Warning", {
        {127, {"Intercooler pressure drop lowers boost pressure at the intake\nmanifold. To restore boost to the level set at the wastegate\n(Boost Limit), increase the Boost Limit pressure by the same\namount as the IC Pressure Drop. (Boost Limit is referenced to\nthe outlet of the compressor.)"}},
      }},
      {"Important!", {
        {117, {"The iteration series has finished. The results of\neach simulation run are listed in the iteration table."}},
      }},
      // clang-format on
  });
  return catalogue;
}

// Numbers of a range that have no message of their own still say which
// number was raised, so that a user can report it.
Message Lookup(const Catalogue& catalogue, uint16_t number, const char* pszExtra,
               const char* fallbackTitle, const char* fallbackText) {
  // Lookup(Infos(), 112, nullptr, "Important!", "Information number ") finds no entry and returns
  // title "Important!" with text "Information number 112.".
  Message message;
  if (!catalogue.Find(number, pszExtra, message)) {
    message.title = fallbackTitle;
    // Each caller's fallbackText ends with a space, which separates the number from it.
    message.text = std::string(fallbackText) + std::to_string(number) + ".";
  }
  return message;
}

// The default presenter: one stderr line per message, buttons and icon ignored, and the answer is
// always kMsgOk, so an OK/Cancel question without an installed presenter always reads as OK.
class StderrPresenter final : public IMessagePresenter {
 public:
  int Show(const std::string& title, const std::string& text, MsgButtons, MsgIcon) override {
    // Printed as "title: text" with the text's own newlines kept, so a multi-line message spans
    // several stderr lines.
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return kMsgOk;
  }
};

StderrPresenter g_stderrPresenter;
// Not owned; while it is null, GetMessagePresenter falls back to g_stderrPresenter.
IMessagePresenter* g_presenter = nullptr;
// Null until SetAssertHandler installs one; AssertFailure then skips the call.
AssertHandler g_assertHandler = nullptr;

}  // namespace

// Stores the pointer only: the presenter must stay alive while installed, and null restores the
// stderr fallback.
void SetMessagePresenter(IMessagePresenter* presenter) {
  g_presenter = presenter;
}

IMessagePresenter& GetMessagePresenter() {
  // Read on every call, so a presenter installed later takes effect from the next message on.
  return g_presenter ? *g_presenter : g_stderrPresenter;
}

// With bOkCancel the dialog has OK and Cancel and the information icon; otherwise OK alone and the
// stop icon. The presenter's answer is returned unchanged.
int ShowErrorMessage(uint16_t nMessage, bool bOkCancel, const char* pszExtra) {
  TORVANE_VERIFY(nMessage >= 1 && nMessage <= kLastError, kSource);
  // Error numbers 217 to 220 are refused even though they lie inside the range checked above.
  TORVANE_VERIFY(nMessage < 217 || nMessage > 220, kSource);
  // Only 108 is checked for extra text; 169, 170 and 182 to 186 also hold kExtra, but show nothing
  // in its place when pszExtra is null.
  TORVANE_VERIFY(nMessage != 108 || pszExtra != nullptr, kSource);
  const Message message = Lookup(Errors(), nMessage, pszExtra, "Torvane Error", "Error number ");
  return GetMessagePresenter().Show(message.title, message.text,
                                    bOkCancel ? MsgButtons::OkCancel : MsgButtons::Ok,
                                    bOkCancel ? MsgIcon::Information : MsgIcon::Stop);
}

// The text alone, for callers that show it their own way: there is no range check, so
// ErrorMessageText(0) gives "Error number 0.", and kExtra places stay empty.
std::string ErrorMessageText(uint16_t nMessage) {
  return Lookup(Errors(), nMessage, nullptr, "Torvane Error", "Error number ").text;
}

// Always OK and Cancel with the exclamation icon; the caller reads the answer to decide whether to
// go on.
int ShowWarningMessage(uint16_t nMessage) {
  TORVANE_VERIFY(nMessage >= kFirstWarning && nMessage <= kLastWarning, kSource);
  const Message message = Lookup(Warnings(), nMessage, nullptr, "Warning!", "Warning number ");
  return GetMessagePresenter().Show(message.title, message.text, MsgButtons::OkCancel,
                                    MsgIcon::Exclamation);
}

// The same range check as warnings, with 101 to 134; the icon is information whichever buttons are
// asked for.
int ShowInfoMessage(uint16_t nMessage, bool bOkCancel) {
  TORVANE_VERIFY(nMessage >= kFirstInfo && nMessage <= kLastInfo, kSource);
  const Message message = Lookup(Infos(), nMessage, nullptr, "Important!", "Information number ");
  return GetMessagePresenter().Show(message.title, message.text,
                                    bOkCancel ? MsgButtons::OkCancel : MsgButtons::Ok,
                                    MsgIcon::Information);
}

// Free text without a catalogue number: title "Error", OK only, information icon, and no check of
// the text.
int ShowErrorText(const std::string& text) {
  return GetMessagePresenter().Show("Error", text, MsgButtons::Ok, MsgIcon::Information);
}

// Replaces any earlier handler; null removes it, and a failure then goes straight to stderr and
// _exit.
void SetAssertHandler(AssertHandler handler) {
  g_assertHandler = handler;
}

namespace {

// "File: %s \nLine#: %d \n\n%s\n%s\n%s\n%s" with the four fixed lines, built
// without a fixed-size buffer so that a long source name is never cut.
std::string AssertionText(const char* pszSource, int nLine) {
  // A null source shows as an empty name.
  std::string_view source = pszSource ? pszSource : "";
  // Both separators are searched, so "Misc\\ErrCode" and "Misc/ErrCode" both reduce to "ErrCode";
  // a name with neither separator is kept whole.
  const size_t cut = source.find_last_of("\\/");
  if (cut != std::string_view::npos) source.remove_prefix(cut + 1);
  std::string text = "File: ";
  text.append(source);
  text += " \nLine#: " + std::to_string(nLine) + " \n\n";
  // The four fixed lines end without a newline; the stderr copy in AssertFailure adds the only
  // one.
  text +=
      "Write down all of this error information and a short\n"
      "description of the events that lead up to this error and\n"
      "send it to Halcyra. Sorry for the inconvenience.\n"
      "Press OK to terminate the Pistora.";
  return text;
}

}  // namespace

// The handler receives the unstripped source together with the built text and may show it or end
// the process itself; this function never returns.
void AssertFailure(const char* pszSource, int nLine) {
  const std::string text = AssertionText(pszSource, nLine);
  if (g_assertHandler) g_assertHandler(pszSource, nLine, text);
  // No handler, or one that came back: end at once, without clean-up.
  std::fprintf(stderr, "ASSERTION FAILURE\n%s\n", text.c_str());
  // _exit skips atexit functions, static destructors and stdio flushing; a POSIX parent reads only
  // the status's low eight bits, 15 for 9999.
  _exit(9999);
}
