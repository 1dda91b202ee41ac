/*
 * Exercises report generation from the shipped template through to printing. The first test checks
 * the template on disk against the macro vocabulary of CReportMacros. The fixture tests then drive
 * GenerateReport, PrintReport and ViewReport on a ReportFixture document. That fixture's host
 * records the chart pictures and print requests, and MessageCapture keeps every message box.
 * Generation writes the work file DefaultTempFile.html and the output DefaultFileOutput.html into
 * the fixture's folder, so the tests read those files back to see what each pass left. Later tests
 * check that a nitrous report restores the document, that unset settings are taken from the saved
 * file only once, that converted figures name both unit systems, and which shipped files
 * SeedReportFolder copies.
 */
#include "Print/ReportMacros.h"

#include "Print/ReportSpecs.h"
#include "support/FileText.h"
#include "support/MessageCapture.h"
#include "support/ReportFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh capture and fixture. m_capture is declared first, so it is built before
// the fixture and outlives it.
class ReportGenerationTest : public testing::Test {
 protected:
  // Generation reads the template here and writes the work file, the output and the chart picture
  // here, so every expected path is built with this helper.
  std::string InFolder(const char* pszName) const {
    return (m_fixture.Folder() / pszName).string();
  }

  MessageCapture m_capture;
  ReportFixture m_fixture;
};

TEST(ReportTemplate, HoldsEveryMacroAsAWholeToken) {
  // The page is read from the source tree rather than the fixture, so this checks the template
  // that ships.
  const std::string text =
      ReadFileText(std::string(TORVANE_SOURCE_DIR) +
                   "/data/program/Manuals & Videos/Folioset/DefaultFileInput.html");
  // An empty text stops the test here, because every later check would fail for that one reason.
  ASSERT_FALSE(text.empty());
  std::multiset<std::string> tokens;
  // Each match takes the longest run of capitals, digits and underscores, so a name counts only as
  // a whole token. For example, "_RPM10" in the page yields the token "_RPM10" and is no evidence
  // for "_RPM1". An escaped "&#95;" never starts a token.
  const std::regex token("_[_0-9A-Z]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), token);
       it != std::sregex_iterator(); ++it)
    tokens.insert(it->str());
  // The right-hand chart pictures are never drawn, so the shipped page leaves their macros out
  // (and says nothing about them to the customer); nor does a catalogue cam give its lobes a
  // lifter type of their own (the cam's lifter is the catalogue's, _RCLIFTER).
  const std::set<std::string> undrawn = {"_RIGHTCHARTFILE", "_RIGHTPORTPRESSURES",
                                         "_RIGHTPORTVELOCITIES", "_CMLTYPE"};
  // The check runs both ways: every drawn macro must be in the page, and every undrawn one must be
  // absent.
  for (const std::string& name : CReportMacros::GetMacroNames())
    EXPECT_EQ(tokens.count(name) > 0, !undrawn.count(name)) << name;
  EXPECT_EQ(text.find("later version"), std::string::npos);
  // Each include macro must occur exactly once, so each included file lands in the page a single
  // time.
  for (const char* pszInclude : {"_INCLUDEATBOTTOM", "_TABLEOFCONTENTS", "_GLOSSARY"})
    EXPECT_EQ(tokens.count(pszInclude), 1u) << pszInclude;
  // The curves' headings name the units of their figures: the manifold
  // pressure is absolute, in psi (14.70 for an unblown engine at sea level).
  const std::regex heading("<th>Manifold pressure \\(([^)]*)\\)</th>");
  std::smatch unit;
  // Assert rather than expect, since unit[1] is meaningless without a match.
  ASSERT_TRUE(std::regex_search(text, unit, heading));
  EXPECT_EQ(unit[1], "psia");
}

TEST_F(ReportGenerationTest, TwoPassesExpandTheIncludedFilesToo) {
  CTorvaneDoc& doc = m_fixture.Doc();
  CReportMacros macros(&doc, &doc.m_reportSpecs);
  // A fixed clock makes the _DATE and _TIME expansions predictable.
  macros.SetClock([] { return std::time_t{1797339909}; });
  ASSERT_TRUE(macros.GenerateReport());
  // A successful run shows no message box at all.
  EXPECT_TRUE(m_capture.m_boxes.empty());
  const std::string report = ReadFileText(InFolder("DefaultFileOutput.html"));
  // The page bottom brings in _DATE and _COMPANYNAME; the second pass expands them.
  const std::string printed =
      "Printed Tuesday, December 15, 2026 by Torvane 6.0.042406, Release 1.";
  // The company name is HTML-escaped in the output, and a space separates it from the sentence
  // before it.
  EXPECT_NE(report.find(printed + " Acme &amp; Sons &lt;Racing&gt;<br>"), std::string::npos);
  // The work file still holds the raw "_DATE" from the page bottom. This shows that the first pass
  // copies included text as it is, and that only the second pass, reading the work file, expands
  // it.
  EXPECT_NE(ReadFileText(InFolder("DefaultTempFile.html")).find("Printed _DATE"),
            std::string::npos);
  // Only the left chart picture is drawn, once per generation.
  EXPECT_EQ(m_fixture.m_host.m_chartPictures,
            std::vector<std::string>{InFolder("DefaultLeftChart.bmp")});
  // Without a company, as the settings come: the sentence stands alone.
  doc.m_reportSpecs.m_strCompany.clear();
  ASSERT_TRUE(macros.GenerateReport());
  const std::string plain = ReadFileText(InFolder("DefaultFileOutput.html"));
  // With an empty company the separating space is still written before the <br>.
  EXPECT_NE(plain.find(printed + " <br>"), std::string::npos);

  macros.PrintReport();
  macros.ViewReport();
  using Printed = std::vector<std::pair<std::string, bool>>;
  // Print and view both hand the host the same output file; the flag is false for PrintReport and
  // true for ViewReport.
  EXPECT_EQ(m_fixture.m_host.m_printed, (Printed{{InFolder("DefaultFileOutput.html"), false},
                                                 {InFolder("DefaultFileOutput.html"), true}}));
  EXPECT_TRUE(m_capture.m_boxes.empty());

  // When the host cannot start the viewer, a single box carries the fixed message.
  m_fixture.m_host.m_bPrintSucceeds = false;
  macros.PrintReport();
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_EQ(m_capture.Last().m_text,
            "Unable to start the Application required for viewing the Folioset Output file.");
}

TEST_F(ReportGenerationTest, AFailedGenerationIsNeitherPrintedNorPreviewed) {
  CTorvaneDoc& doc = m_fixture.Doc();
  const std::string oldReport = "an old report of another document";
  // The old output and work files are written first, so the test can see that a failed run
  // overwrites neither.
  std::ofstream(InFolder("DefaultFileOutput.html")) << oldReport;
  std::ofstream(InFolder("DefaultTempFile.html")) << "old work";
  // In the first case the template is missing, so generation stops before the work file is touched
  // and "old work" remains. In the second case the output folder does not exist, so only the
  // second pass fails, and the work file is not checked.
  struct Case {
    const char* what;
    const char* pszInput;
    const char* pszOutput;
    const char* pszMessage;
    const char* pszWork;  // the work file afterwards
  } cases[] = {
      {"missing template", "NoSuchTemplate.html", "DefaultFileOutput.html",
       "Unable to Open the Folioset Input File", "old work"},
      {"second pass cannot write", "DefaultFileInput.html", "no/such/folder.html",
       "Unable to Open the Folioset Ouput File", nullptr},
  };
  for (const Case& c : cases) {
    // The capture and the host are shared by both cases, so their records are emptied before each
    // one.
    m_capture.m_boxes.clear();
    m_fixture.m_host.m_printed.clear();
    m_fixture.m_host.m_chartPictures.clear();
    doc.m_reportSpecs.m_strInputFile = c.pszInput;
    doc.m_reportSpecs.m_strOutputFile = c.pszOutput;
    CReportMacros macros(&doc, &doc.m_reportSpecs);
    EXPECT_FALSE(macros.GenerateReport()) << c.what;
    // Printing and previewing after a failure reach neither the host nor add a second box.
    macros.PrintReport();
    macros.ViewReport();
    ASSERT_EQ(m_capture.m_boxes.size(), 1u) << c.what;
    EXPECT_EQ(m_capture.Last().m_text, c.pszMessage) << c.what;
    EXPECT_TRUE(m_fixture.m_host.m_printed.empty()) << c.what;
    // The chart picture is still drawn once even though generation fails.
    EXPECT_EQ(m_fixture.m_host.m_chartPictures.size(), 1u) << c.what;
    // The earlier report is left byte for byte as it was.
    EXPECT_EQ(ReadFileText(InFolder("DefaultFileOutput.html")), oldReport) << c.what;
    if (c.pszWork) EXPECT_EQ(ReadFileText(InFolder("DefaultTempFile.html")), c.pszWork) << c.what;
  }
}

TEST_F(ReportGenerationTest, TheNitrousRunLeavesTheDocumentAsItWas) {
  CTorvaneDoc& doc = m_fixture.Doc();
  // The simulation is run and the document is marked modified, so the test can show that the
  // report's own runs leave both the results and the flag untouched.
  doc.RunSimulation(false, false);
  doc.SetModifiedFlag(true);
  const CSimSpecPopUp fuel = doc.m_fuelType;
  const CSimSpecFloat nitrous = doc.m_fuel.m_nitrousFlow;
  const auto curves = doc.m_results.m_curves;
  const int nPoints = doc.m_results.m_nPointCount;

  CReportMacros macros(&doc, &doc.m_reportSpecs);
  ASSERT_TRUE(macros.GenerateReport());
  // The fixture's fuel carries a nitrous flow with a value, so the report treats this as a nitrous
  // run.
  EXPECT_TRUE(macros.IsNitrous());
  EXPECT_EQ(doc.m_fuelType.GetPN(), fuel.GetPN());
  EXPECT_EQ(doc.m_fuelType.GetText(), fuel.GetText());
  EXPECT_EQ(doc.m_fuelType.HasValue(), fuel.HasValue());
  EXPECT_EQ(doc.m_fuel.m_nitrousFlow.GetValue(), nitrous.GetValue());
  EXPECT_TRUE(doc.m_fuel.m_nitrousFlow.HasValue());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.m_results.m_nPointCount, nPoints);
  EXPECT_EQ(doc.m_results.m_curves, curves);
  // The gains are the difference to the run without nitrous.
  std::string hp, gas, gain;
  ASSERT_TRUE(macros.ExpandMacro("_HP10", hp) && macros.ExpandMacro("_HPGAS10", gas) &&
              macros.ExpandMacro("_HPNINC10", gain));
  // Each figure is rounded with "%.0f" on its own, so the difference can be off by one. For
  // example, 400.4 gives "400" and 350.6 gives "351", a difference of 49, while a gain of 49.8
  // gives "50".
  EXPECT_NEAR(std::stod(hp) - std::stod(gas), std::stod(gain), 1.0);

  // A nitrous flow without a value is no nitrous.
  doc.SetModifiedFlag(false);
  // Clearing the value, with the modified flag reset first, shows that this path neither marks the
  // document nor sets the flow again.
  doc.m_fuel.m_nitrousFlow.ClearValue();
  CReportMacros without(&doc, &doc.m_reportSpecs);
  ASSERT_TRUE(without.GenerateReport());
  EXPECT_FALSE(without.IsNitrous());
  EXPECT_FALSE(doc.m_fuel.m_nitrousFlow.HasValue());
  EXPECT_FALSE(doc.IsModified());
  std::string zero;
  ASSERT_TRUE(without.ExpandMacro("_HPNINC10", zero));
  // Without nitrous the gain is written as a plain "0".
  EXPECT_EQ(zero, "0");
}

TEST_F(ReportGenerationTest, UnsetSettingsComeFromTheSavedFileOnce) {
  CTorvaneDoc& doc = m_fixture.Doc();
  CReportSpecs saved;
  saved.SetDefaults("Saved title");
  saved.m_strCompany = "Saved company";
  ASSERT_TRUE(saved.SaveAsDefault());
  // Clear leaves the document's settings unset, which is what makes GenerateReport load the saved
  // file.
  doc.m_reportSpecs.Clear();
  {
    CReportMacros macros(&doc, &doc.m_reportSpecs);
    ASSERT_TRUE(macros.GenerateReport());
  }
  EXPECT_TRUE(doc.m_reportSpecs.IsSet());
  // The title comes from the document, while the company comes from the saved file.
  EXPECT_EQ(doc.m_reportSpecs.m_strTitle, "Fixture 350");
  EXPECT_EQ(doc.m_reportSpecs.m_strCompany, "Saved company");
  saved.m_strCompany = "Changed later";
  ASSERT_TRUE(saved.SaveAsDefault());
  CReportMacros again(&doc, &doc.m_reportSpecs);
  ASSERT_TRUE(again.GenerateReport());
  // Once the settings are set, a later generation does not read the saved file again, so the
  // changed company is ignored.
  EXPECT_EQ(doc.m_reportSpecs.m_strCompany, "Saved company");
}

// The template's rows name units in their labels; a figure that the unit
// system converts must not sit under a label that names only one system's unit.
TEST_F(ReportGenerationTest, LabelsNameTheUnitsOfBothSystemsWhereTheFigureIsConverted) {
  CTorvaneDoc& doc = m_fixture.Doc();
  // Each call runs a full generation and maps every two-cell row's label to its value. Rows whose
  // cells hold further tags are not matched.
  const auto rows = [&] {
    CReportMacros macros(&doc, &doc.m_reportSpecs);
    EXPECT_TRUE(macros.GenerateReport());
    const std::string report = ReadFileText(InFolder("DefaultFileOutput.html"));
    const std::regex row("<tr><td[^>]*>([^<]*)</td><td>([^<]*)</td></tr>");
    std::map<std::string, std::string> values;
    for (auto it = std::sregex_iterator(report.begin(), report.end(), row);
         it != std::sregex_iterator(); ++it)
      values[(*it)[1]] = (*it)[2];
    return values;
  };
  const std::map<std::string, std::string> english = rows();
  // Unit system 1 is metric, as the paired names show.
  doc.SetUnits(1);
  const std::map<std::string, std::string> metric = rows();
  ASSERT_EQ(english.size(), metric.size());
  const std::pair<const char*, const char*> units[] = {
      {"lb", "kg"}, {"ft", "m"}, {"in", "mm"}, {"ci", "cc"}};
  int nConverted = 0;
  for (const auto& [label, value] : english) {
    // A value that reads the same in both systems is not converted, so its label is not checked.
    if (metric.at(label) == value) continue;
    ++nConverted;
    const auto open = label.find('(');
    // A converted row without a parenthesis is counted but has no unit list to check.
    if (open == std::string::npos) continue;
    std::set<std::string> named;
    const std::regex word("[A-Za-z]+");
    const std::string inside = label.substr(open);
    for (auto it = std::sregex_iterator(inside.begin(), inside.end(), word);
         it != std::sregex_iterator(); ++it)
      named.insert(it->str());
    // Both units of a pair must be named, or neither. For example, "Bore (in / mm)" passes, while
    // "Bore (in)" gives a count of 1 for "in" against 0 for "mm".
    for (const auto& [pszEnglish, pszMetric] : units)
      EXPECT_EQ(named.count(pszEnglish), named.count(pszMetric))
          << label << ": " << value << " / " << metric.at(label);
  }
  // Weight, altitude, bore, stroke, volumes, rod length, pin offset at least.
  EXPECT_GE(nConverted, 8);
}

TEST(ReportFolderSeed, CopiesMissingAndNewerShippedFilesOnly) {
  TempFolder program, home;
  const fs::path shipped = program.Path() / "Folioset";
  const fs::path user = home.Path() / "Torvane" / "Folioset";
  program.Write("Folioset/DefaultFileInput.html", "template v2");
  program.Write("Folioset/DefaultToc.html", "toc v1");
  program.Write("Folioset/Folioset.INI", "shipped settings");
  program.Write("Folioset/DefaultFileOutput.html", "a report");
  home.Write("Torvane/Folioset/DefaultToc.html", "my own toc");
  home.Write("Torvane/Folioset/DefaultFileInput.html", "template v1");
  // The user's template is set back a day, so the shipped one is newer.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(user / "DefaultFileInput.html", past);

  // The newer shipped template replaces the user's copy. The user's own table of contents is kept
  // because it is not older than the shipped one.
  SeedReportFolder(shipped, user);
  EXPECT_EQ(ReadFileText((user / "DefaultFileInput.html").string()), "template v2");
  EXPECT_EQ(ReadFileText((user / "DefaultToc.html").string()), "my own toc");
  // The settings file and the shipped report are not copied even though the user folder lacks
  // them.
  EXPECT_FALSE(fs::exists(user / "Folioset.INI"));
  EXPECT_FALSE(fs::exists(user / "DefaultFileOutput.html"));
  fs::remove(user / "DefaultToc.html");
  // Once the user's file is gone, the shipped one is copied again.
  SeedReportFolder(shipped, user);
  EXPECT_EQ(ReadFileText((user / "DefaultToc.html").string()), "toc v1");
  // A first use makes the folder.
  SeedReportFolder(shipped, home.Path() / "fresh");
  EXPECT_EQ(ReadFileText((home.Path() / "fresh" / "DefaultToc.html").string()), "toc v1");
}

}  // namespace
