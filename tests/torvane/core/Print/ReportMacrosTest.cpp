/*
 * Checks CReportMacros::ExpandMacro one token at a time against the fixture engine.
 * ExpectedExpansions builds, from the document's own specs, the text each name should yield, using
 * the same escaping and number formats, so the first test can compare in both directions: each
 * vocabulary name needs an expectation, and each expectation must be in the vocabulary. The
 * fixture class wires one CReportMacros to the fixture document with a fixed clock. Each later
 * test changes one document or host field and expands a few names to cover an edge case: no cams,
 * no selected catalogue row, fit-score bounds, missing inputs, crank-scale wrapping, blower kinds,
 * included files, a short catalogue row, and date and time formatting.
 */
#include "Print/ReportMacros.h"

#include "Misc/NumParse.h"
#include "Print/ReportSpecs.h"
#include "support/FileText.h"
#include "support/MessageCapture.h"
#include "support/ReportFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

// What the report shows of a text: escaped, line ends as <br>, "_" as a
// character reference.
std::string Html(std::string text) {
  // Each character is mapped on its own; for example "A_B<\n" becomes "A&#95;B&lt;<br>". The
  // written-out underscore cannot start a "_[_0-9A-Z]*" token, so user text such as "_RPM1" in the
  // notes is not read as a macro.
  std::string out;
  for (char ch : text) {
    if (ch == '&')
      out += "&amp;";
    else if (ch == '<')
      out += "&lt;";
    else if (ch == '>')
      out += "&gt;";
    else if (ch == '"')
      out += "&quot;";
    else if (ch == '_')
      out += "&#95;";
    else if (ch == '\n')
      out += "<br>";
    else
      out += ch;
  }
  return out;
}

// V gives the escaped value alone, U gives it with its unit, and F formats a number as the report
// does.
std::string V(const CSimSpec& spec) {
  return Html(spec.GetValueString());
}
std::string U(const CSimSpec& spec) {
  return Html(spec.GetValueStringWithUnits());
}
std::string F(const char* pszFormat, double value) {
  return FormatNumber(pszFormat, value);
}
// Brings an angle into the range 0 to 720 by whole turns of 720. For example, -40 becomes 680 and
// 760 becomes 40; 0 and 720 are left as they are.
float N(float angle) {
  while (angle < 0) angle += 720;
  while (angle > 720) angle -= 720;
  return angle;
}

// Every macro and what it must give for the fixture engine, written from the
// meaning of each name.
std::map<std::string, std::string> ExpectedExpansions(const CTorvaneDoc& d) {
  // One entry per macro name. Keys are assigned again where a later loop or default is overridden,
  // such as the accessory slots.
  std::map<std::string, std::string> x;
  const CReportSpecs& s = d.m_reportSpecs;
  const CCam& lo = d.m_camSet.m_lowSpeed;
  const CCam& hi = d.m_camSet.m_highSpeed;
  // The date and time match the clock the fixture class sets.
  x["_VERSION"] = "6.0.042406, Release 1";
  x["_DATE"] = "Tuesday, December 15, 2026";
  x["_TIME"] = "01:05 PM";
  x["_TESTFILE"] = "Fixture 350";
  x["_COMPANYNAME"] = "Acme &amp; Sons &lt;Racing&gt;";
  x["_ADDRESSLINE1"] = x["_ADDRESSLINE2"] = x["_PHONEFAX"] = x["_EMAILWEB"] = "";
  x["_TESTEDBY"] = "J. Smith";
  x["_DESIGNBY"] = "";
  x["_LOGOFILE"] = "DefaultLogo.bmp";
  x["_LEFTCHARTFILE"] = "DefaultLeftChart.bmp";
  x["_RIGHTCHARTFILE"] = "DefaultRightTopChart.bmp";
  x["_RIGHTPORTPRESSURES"] = "DefaultRightMidChart.bmp";
  x["_RIGHTPORTVELOCITIES"] = "DefaultRightBotChart.bmp";
  // Included parts come in exactly as CReportSpecs reads them, without escaping.
  x["_INCLUDEATBOTTOM"] = s.ReadPageBottomText();
  x["_TABLEOFCONTENTS"] = s.ReadTableOfContentsText();
  x["_GLOSSARY"] = s.ReadGlossaryText();

  x["_RCUSAGE"] = V(d.m_typeOfUse);
  // Catalogue values come from the fixture's selected cam row.
  x["_RCPARTNUM"] = "12-345-6 [3]";
  x["_RCGRIND"] = "XE274H";
  x["_RCLIFTER"] = "Hydraulic Lifter";
  x["_RCRPMRANGE"] = "1800-6200";
  x["_RCACCURACY"] = "Great Fit";
  x["_RCCAMFAMILY"] = "Xtreme Energy";
  x["_RCCAMDESC"] = "Street &amp; strip &lt;torque&gt;";
  // The duration is the opening and closing figures plus 180; for example, 30 and 60 give "270.0".
  x["_RCINTDUR5"] = F("%.1f", lo.m_nominalIvo2.GetValue() + lo.m_nominalIvc2.GetValue() + 180);
  x["_RCINTDURS"] = V(lo.m_intakeDuration);
  x["_RCINTLIFT"] = V(lo.m_intakeLift);
  x["_RCINTLASH"] = "0.016";
  x["_RCINTOPEN5"] = V(lo.m_nominalIvo2);
  x["_RCINTCLOSE5"] = V(lo.m_nominalIvc2);
  x["_RCINTOPENS"] = V(lo.m_nominalIvo);
  x["_RCINTCLOSES"] = V(lo.m_nominalIvc);
  x["_RCLOBEANGLE"] = V(lo.m_lobeCenter);
  x["_RCEXHDUR5"] = F("%.1f", lo.m_nominalEvo2.GetValue() + lo.m_nominalEvc2.GetValue() + 180);
  x["_RCEXHDURS"] = V(lo.m_exhaustDuration);
  x["_RCEXHLIFT"] = V(lo.m_exhaustLift);
  x["_RCEXHLASH"] = "0.018";
  x["_RCEXHOPEN5"] = V(lo.m_nominalEvo2);
  x["_RCEXHCLOSE5"] = V(lo.m_nominalEvc2);
  x["_RCEXHOPENS"] = V(lo.m_nominalEvo);
  x["_RCEXHCLOSES"] = V(lo.m_nominalEvc);
  x["_RCINTCLINE"] = V(lo.m_nominalIntakeCenterline);

  x["_OATYPE"] = "Marine";
  x["_OAWEIGHT"] = V(d.m_vehicleWeight);
  x["_OATEMP"] = V(d.m_airTemperature);
  x["_OAALT"] = V(d.m_altitude);
  x["_OACARB"] = "Electronic Fuel Injection";
  x["_OANA"] = "No";
  x["_OANI"] = "Yes";
  x["_PPHP"] = V(d.m_maxHorsepower);
  x["_PPHPRPM"] = V(d.m_maxHorsepowerRpm);
  x["_PAHP"] = V(d.m_averageHorsepower);
  x["_PPTQ"] = V(d.m_maxTorque);
  x["_PPTQRPM"] = V(d.m_maxTorqueRpm);
  x["_PATQ"] = V(d.m_averageTorque);
  x["_SBTYPE"] = V(d.m_shortBlockType);
  x["_SBBORE"] = U(d.m_bore);
  x["_SBSTROKE"] = U(d.m_stroke);
  x["_SBNUMCYL"] = "8";
  x["_SBCYLVOL"] = U(d.m_cylinderVolume);
  x["_SBTOTVOL"] = U(d.m_totalBlockVolume);
  x["_SBRODLEN"] = U(d.m_rodLength);
  x["_SBRODRAT"] = V(d.m_rodRatio);
  x["_SBPINOFF"] = U(d.m_wristPinOffset);

  // Both head-type names give the same text.
  x["_CHTYPE"] = x["_CHFTYPE"] = V(d.m_cylinderHeadType);
  x["_CHNUMIV"] = V(d.m_numIntakeValves);
  x["_CHNUMEV"] = V(d.m_numExhaustValves);
  x["_CHIVDIA"] = U(d.m_intakeValveDiameter);
  x["_CHEVDIA"] = U(d.m_exhaustValveDiameter);
  // The underscore in the flow file path is written as a character reference, like any user text.
  x["_CHFFILENAME"] = "/heads/ported&#95;350.pfw";
  // "***" marks a value that is not there.
  x["_CHFIPFNAME"] = x["_CHFEPFNAME"] = "***";
  const CCylHeadFlow& h = d.m_cylHeadFlow;
  x["_CHFIVTDIA"] = U(h.m_intake.m_testDiameter);
  x["_CHFIVTP"] = U(h.m_intake.m_testPressure);
  x["_CHFIVTNUM"] = V(h.m_intake.m_valvesPerPort);
  x["_CHFEVTDIA"] = U(h.m_exhaust.m_testDiameter);
  x["_CHFEVTP"] = U(h.m_exhaust.m_testPressure);
  x["_CHFEVTNUM"] = V(h.m_exhaust.m_valvesPerPort);
  for (int n = 1; n <= 10; ++n) {
    // Points 7 to 10 have no value.
    x["_CHFIVFLOW" + std::to_string(n)] = V(h.m_intake.m_flow[n - 1]);
    x["_CHFIVLIFT" + std::to_string(n)] = V(h.m_intake.m_lift[n - 1]);
    x["_CHFEVFLOW" + std::to_string(n)] = V(h.m_exhaust.m_flow[n - 1]);
    x["_CHFEVLIFT" + std::to_string(n)] = V(h.m_exhaust.m_lift[n - 1]);
  }
  x["_CHFNOTES1"] = "Ported &amp; polished";
  x["_CHFNOTES2"] = "As cast";

  // Calculator on, method 1 (measured volumes).
  x["_CRVALUE"] = V(d.m_compressionRatio);
  x["_CRTYPE"] = "Measured Volumes";
  x["_CRCHVOL"] = U(d.m_headChamberVolume);
  x["_CRHGVOL"] = U(d.m_headGasketVolume);
  // With the measured-volumes method, the other method's volumes read as "***".
  x["_CRKDMVOL"] = x["_CRKRLVOL"] = x["_CRKDECK"] = "***";
  x["_CRDECKVOL"] = U(d.m_deckVolume);
  x["_CRBDIST"] = U(d.m_pistonDownBoreDistance);
  x["_CRBMVOL"] = U(d.m_pistonToDeckMeasuredVolume);

  // No blower (kind 0).
  x["_IMANTYPE"] = V(d.m_manifoldType);
  x["_IFLOW"] = U(d.m_inductionFlow);
  x["_IPRES"] = U(d.m_pressureDrop);
  x["_IIRTBDIA"] = U(d.m_throttleBoreDiameter);
  x["_IIRTSTYLE"] = V(d.m_throttleStyle);
  // The coefficient is the flow times one of two factors, chosen by whether the pressure drop is
  // below 3. For example, a flow of 600 with a drop of 1.5 gives 600 × 5.387931e-05 = 0.0323276,
  // printed as "0.03233".
  x["_IFCOEF"] = F("%1.5f", d.m_inductionFlow.GetValue() *
                                (d.m_pressureDrop.GetValue() < 3 ? 5.387931e-05f : 3.810418e-05f));
  x["_IPCARBN"] = V(d.m_numCarburetors);
  x["_IPCARBF"] = "***";
  x["_IFORCED"] = V(d.m_forcedInductionType);
  // Every blower-specific figure is "NA" when there is no blower.
  x["_INUMTURBO"] = x["_ITURBSIZE"] = x["_IARRATIO"] = "NA";
  x["_IIRATIO"] = x["_IBELTR"] = x["_IBOOST"] = "NA";
  x["_IINTRCOOL"] = U(d.m_intercoolerEfficiency);
  x["_IICPD"] = U(d.m_intercoolerPressureDrop);
  x["_FTYPE"] = V(d.m_fuelType);
  x["_FNITROUSHP"] = U(d.m_fuel.m_nitrousFlow);
  x["_FWARATIO"] = U(d.m_fuel.m_airFuelRatio);
  x["_ETYPE"] = V(d.m_exhaustSystem);

  x["_CMNAME"] = V(lo.m_camType);
  x["_CMLTYPE"] = V(lo.m_lifterType);
  x["_CMVT"] = "On";
  x["_CMHSRPM"] = U(d.m_camSet.m_activationRpm);
  // Each row pairs a low-speed name and a high-speed name with one accessor. The two names do not
  // always follow one pattern, so each is written out in full.
  struct LobeNames {
    const char* ls;
    const char* hs;
    std::string (*value)(const CCam&);
  };
  const LobeNames lobes[] = {
      {"_CMILIFTLS", "_CMILIFTHS", [](const CCam& c) { return U(c.m_intakeLift); }},
      {"_CMIDURLS", "_CMIDURHS", [](const CCam& c) { return U(c.m_intakeDuration); }},
      {"_CMICTLLS", "_CMICTLHS", [](const CCam& c) { return U(c.m_nominalIntakeCenterline); }},
      {"_CMITCTLLS", "_CMTICTLHS", [](const CCam& c) { return U(c.m_actualIntakeCenterline); }},
      {"_CMIARLS", "_CMIARHS", [](const CCam& c) { return U(c.m_intakeAdvance); }},
      {"_CMIWALS", "_CMIWAHS",
       [](const CCam& c) { return std::string(c.m_bProfile1Valid ? "Profile" : "10-Point"); }},
      {"_CMILALS", "_CMILAHS", [](const CCam& c) { return U(c.m_rampRate); }},
      {"_CMELALS", "_CMELAHS", [](const CCam& c) { return U(c.m_rampRate); }},
      {"_CMELIFTLS", "_CMELIFTHS", [](const CCam& c) { return U(c.m_exhaustLift); }},
      {"_CMEDURLS", "_CMEDURHS", [](const CCam& c) { return U(c.m_exhaustDuration); }},
      {"_CMECTLS", "_CMECTLHS", [](const CCam& c) { return U(c.m_nominalExhaustCenterline); }},
      {"_CMETCLLS", "_CMTECTLHS", [](const CCam& c) { return U(c.m_actualExhaustCenterline); }},
      {"_CMEARLS", "_CMEARHS", [](const CCam& c) { return U(c.m_exhaustAdvance); }},
      {"_CMEWALS", "_CMEWAHS",
       [](const CCam& c) { return std::string(c.m_bProfile2Valid ? "Profile" : "10-Point"); }},
      {"_CMCLLS", "_CMLCTAHS", [](const CCam& c) { return U(c.m_lobeCenter); }},
      {"_CMOVLLS", "_CMOVLHS", [](const CCam& c) { return U(c.m_overlap); }},
      {"_CMMETHLS", "_CMMETHHS", [](const CCam& c) { return V(c.m_timingMethod); }},
  };
  for (const LobeNames& l : lobes) {
    x[l.ls] = l.value(lo);
    x[l.hs] = l.value(hi);
  }

  // L and H pick the low- and high-speed cam. Suffixes 1 and 2 are the nominal and actual events,
  // 3 and 4 put those on the 0–720 crank scale, 5 is the second set of nominal events, and 6
  // shifts that set by the advance.
  for (const auto& [lobe, cam] : {std::pair<const char*, const CCam*>{"L", &lo}, {"H", &hi}}) {
    const CCam& c = *cam;
    const std::string v = lobe;
    const float a = c.m_intakeAdvance.GetValue(), b = c.m_exhaustAdvance.GetValue();
    x["_IVO" + v + "1"] = U(c.m_nominalIvo);
    x["_IVC" + v + "1"] = U(c.m_nominalIvc);
    x["_EVO" + v + "1"] = U(c.m_nominalEvo);
    x["_EVC" + v + "1"] = U(c.m_nominalEvc);
    x["_IVO" + v + "2"] = U(c.m_actualIvo);
    x["_IVC" + v + "2"] = U(c.m_actualIvc);
    x["_EVO" + v + "2"] = U(c.m_actualEvo);
    x["_EVC" + v + "2"] = U(c.m_actualEvc);
    // For example, a nominal intake opening of 20 gives N(340), "340.0 Deg", and a closing of 60
    // gives 600.
    x["_IVO" + v + "3"] = F("%3.1f Deg", N(360 - c.m_nominalIvo.GetValue()));
    x["_IVC" + v + "3"] = F("%3.1f Deg", N(c.m_nominalIvc.GetValue() + 540));
    x["_EVO" + v + "3"] = F("%3.1f Deg", N(180 - c.m_nominalEvo.GetValue()));
    x["_EVC" + v + "3"] = F("%3.1f Deg", N(c.m_nominalEvc.GetValue() + 360));
    x["_IVO" + v + "4"] = F("%3.1f Deg", N(360 - c.m_actualIvo.GetValue()));
    x["_IVC" + v + "4"] = F("%3.1f Deg", N(c.m_actualIvc.GetValue() + 540));
    x["_EVO" + v + "4"] = F("%3.1f Deg", N(180 - c.m_actualEvo.GetValue()));
    x["_EVC" + v + "4"] = F("%3.1f Deg", N(c.m_actualEvc.GetValue() + 360));
    x["_IVO" + v + "5"] = U(c.m_nominalIvo2);
    x["_IVC" + v + "5"] = U(c.m_nominalIvc2);
    x["_EVO" + v + "5"] = U(c.m_nominalEvo2);
    x["_EVC" + v + "5"] = U(c.m_nominalEvc2);
    // Openings add the advance and closings subtract it; with an advance of 4, 30 and 60 become
    // "34.0 Deg" and "56.0 Deg".
    x["_IVO" + v + "6"] = F("%3.1f Deg", c.m_nominalIvo2.GetValue() + a);
    x["_IVC" + v + "6"] = F("%3.1f Deg", c.m_nominalIvc2.GetValue() - a);
    x["_EVO" + v + "6"] = F("%3.1f Deg", c.m_nominalEvo2.GetValue() + b);
    x["_EVC" + v + "6"] = F("%3.1f Deg", c.m_nominalEvc2.GetValue() - b);
  }
  // The notes keep their line break as <br>, escape the tag, and write the underscore as a
  // reference.
  x["_NOTES"] = "First line<br>User &lt;b&gt;bold&lt;/b&gt; &#95;RPM1";

  // Without a nitrous run the base-fuel curves are the curves themselves.
  struct Family {
    const char* prefix;
    int curve;  // -1: the nitrous gain, always 0 here
    const char* format;
    // Applied before formatting; for example, a flow of 400.0 with scale 1.3 prints as "520".
    float scale = 1;
  };
  const Family families[] = {
      {"_RPM", kCurveRpm, "%.0f"},
      {"_HP", kCurveHorsepower, "%.0f"},
      {"_HPGAS", kCurveHorsepower, "%.0f"},
      {"_HPNINC", -1, "%.0f"},
      {"_TORQ", kCurveTorque, "%.0f"},
      {"_TQGAS", kCurveTorque, "%.0f"},
      {"_TQNINC", -1, "%.0f"},
      {"_IMPRES", kCurveManifoldPressure, "%.2f"},
      {"_VEFF", kCurveVolEfficiency, "%.1f"},
      {"_BMEP", kCurveBmep, "%.1f"},
      {"_IHP", kCurveIndicatedHp, "%.0f"},
      {"_FHP", kCurveFrictionHp, "%.0f"},
      {"_PHP", kCurvePumpingHp, "%.0f"},
      {"_MEFF", kCurveMechEfficiency, "%.1f"},
      {"_INDFLOW", kCurveInductionFlow, "%.1f"},
      {"_RINDFLOW", kCurveInductionFlow, "%.0f", 1.3f},
      {"_PFORCE", kCurvePistonForce, "%.0f"},
      {"_PSPEED", kCurvePistonSpeed, "%.0f"},
      {"_IMEP", kCurveImep, "%.1f"},
      {"_FMEP", kCurveFmep, "%.1f"},
      {"_PMEP", kCurvePmep, "%.1f"},
  };
  // Every family has 28 points, named 1 to 28, which read curve entries 0 to 27.
  for (const Family& f : families)
    for (int n = 1; n <= 28; ++n)
      x[f.prefix + std::to_string(n)] =
          F(f.format, f.curve < 0 ? 0.0f : d.m_results.m_curves[f.curve][n - 1] * f.scale);
  x["_LOWSTALLRPM"] = "3200.0";
  x["_HIGHSTALLRPM"] = "3800.0";

  // All 20 slots start as "***", and only the slots the fixture fills are overwritten below.
  for (int n = 1; n <= 20; ++n) {
    x["_ACCESSORY" + std::to_string(n)] = x["_PARTNO" + std::to_string(n)] = "***";
  }
  x["_ACCESSORY1"] = "Complete K-Kit";
  x["_PARTNO1"] = "K12-345 [3, 12]";
  x["_ACCESSORY3"] = "Cam &amp; Lifter CL-Kit";
  x["_PARTNO3"] = "CL12-345";
  x["_ACCESSORY6"] = "Timing Set";
  x["_PARTNO6"] = "3022 [12]";
  // Each note ends with <br>, including the last one.
  x["_ACCESSORYNOTES"] =
      "Use the supplied lube<br>Check piston to valve clearance<br>Last note of the "
      "sheet<br>Degree the cam &lt;in&gt; steps<br>";
  return x;
}

class ReportMacrosTest : public testing::Test {
 protected:
  // The macros are built from m_fixture, which is declared before m_macros and so already exists
  // here.
  ReportMacrosTest() : m_macros(&m_fixture.Doc(), &m_fixture.Doc().m_reportSpecs) {
    // Tuesday, December 15, 2026, 13:05:09 UTC.
    m_macros.SetClock([] { return std::time_t{1797339909}; });
  }
  // The check uses EXPECT so that a name that fails to expand is reported while the test goes on
  // with an empty text.
  std::string Expand(const std::string& token) {
    std::string expansion;
    EXPECT_TRUE(m_macros.ExpandMacro(token, expansion)) << token;
    return expansion;
  }

  MessageCapture m_capture;
  ReportFixture m_fixture;
  CReportMacros m_macros;
};

TEST_F(ReportMacrosTest, EveryMacroExpandsToWhatItNames) {
  const std::map<std::string, std::string> expected = ExpectedExpansions(m_fixture.Doc());
  const std::vector<std::string> names = CReportMacros::GetMacroNames();
  // The vocabulary must hold no duplicates. Only then do the two loops together mean that it and
  // the expected map list the same names.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
      << "a name occurs twice";
  std::set<std::string> seen;
  for (const std::string& name : names) {
    seen.insert(name);
    const auto it = expected.find(name);
    if (it == expected.end()) {
      ADD_FAILURE() << name << " is not a macro of the report";
      continue;
    }
    EXPECT_EQ(Expand(name), it->second) << name;
  }
  for (const auto& [name, text] : expected)
    EXPECT_TRUE(seen.count(name)) << name << " is missing from the vocabulary";
}

TEST_F(ReportMacrosTest, TokensThatAreNoMacrosAnswerFalse) {
  // The invalid tokens are bare underscores, point numbers outside 1 to 28, lowercase letters, a
  // name with extra letters after it, and a low-speed form of a name that exists only for the
  // high-speed cam. On false, the output string is left untouched.
  for (const char* pszToken : {"_", "__", "_RPM0", "_RPM29", "_rpm1", "_VERSIONX", "_CMTECTLLS"}) {
    std::string expansion = "kept";
    EXPECT_FALSE(m_macros.ExpandMacro(pszToken, expansion)) << pszToken;
    EXPECT_EQ(expansion, "kept") << pszToken;
  }
}

TEST_F(ReportMacrosTest, WithoutCamsEveryMacroIsStars) {
  // With no search results, every name, dates included, expands to "***".
  m_fixture.Doc().m_search.m_nResultCount = 0;
  for (const std::string& name : CReportMacros::GetMacroNames())
    EXPECT_EQ(Expand(name), "***") << name;
}

TEST_F(ReportMacrosTest, WithoutASelectedRowTheCatalogueMacrosAreEmpty) {
  // With no selected row, the catalogue names read empty, the accessory slots keep "***", and
  // names outside the catalogue are unaffected.
  m_fixture.m_host.m_nSelectedCamRow = -1;
  for (const char* pszName :
       {"_RCPARTNUM", "_RCGRIND", "_RCLIFTER", "_RCRPMRANGE", "_RCCAMFAMILY", "_RCCAMDESC",
        "_RCINTLASH", "_RCEXHLASH", "_RCACCURACY", "_ACCESSORYNOTES"})
    EXPECT_EQ(Expand(pszName), "") << pszName;
  EXPECT_EQ(Expand("_PARTNO1"), "***");
  EXPECT_EQ(Expand("_ACCESSORY1"), "***");
  EXPECT_EQ(Expand("_OATYPE"), "Marine");
  // A row beyond the results counts as none.
  m_fixture.m_host.m_nSelectedCamRow = 1;
  EXPECT_EQ(Expand("_RCPARTNUM"), "");
}

TEST_F(ReportMacrosTest, FitRatingBounds) {
  const struct {
    float fScore;
    const char* pszRating;
  } cases[] = {
      {0.9f, "Great Fit"}, {0.8999f, "Good Fit"}, {0.78f, "Good Fit"}, {0.7799f, "Acceptable"}};
  for (const auto& c : cases) {
    m_fixture.Doc().m_search.m_results[0].m_fScore = c.fScore;
    EXPECT_EQ(Expand("_RCACCURACY"), c.pszRating) << c.fScore;
  }
}

// Values computed from others give "***" while one of them is missing.
TEST_F(ReportMacrosTest, MissingInputsGiveStarsNotNumbers) {
  CTorvaneDoc& doc = m_fixture.Doc();
  struct Case {
    const char* pszName;
    CSimSpecFloat* pMissing;
  };
  CCam& lo = doc.m_camSet.m_lowSpeed;
  const Case cases[] = {
      {"_RCINTDUR5", &lo.m_nominalIvc2},
      {"_RCEXHDUR5", &lo.m_nominalEvo2},
      {"_IVOL3", &lo.m_nominalIvo},
      {"_EVCL4", &lo.m_actualEvc},
      {"_IVCL6", &lo.m_intakeAdvance},
      {"_EVOL6", &lo.m_nominalEvo2},
      {"_IFCOEF", &doc.m_pressureDrop},
      {"_IINTRCOOL", &doc.m_intercoolerEfficiency},
      {"_IICPD", &doc.m_intercoolerEfficiency},
  };
  // Each spec is cleared, checked and then restored, so that every later case sees a complete
  // document.
  for (const Case& c : cases) {
    const CSimSpecFloat kept = *c.pMissing;
    c.pMissing->ClearValue();
    EXPECT_EQ(Expand(c.pszName), "***") << c.pszName;
    *c.pMissing = kept;
  }
  // Stall speeds of zero count as missing.
  doc.m_search.m_fStallLow = doc.m_search.m_fStallHigh = 0.0f;
  EXPECT_EQ(Expand("_LOWSTALLRPM"), "***");
  EXPECT_EQ(Expand("_HIGHSTALLRPM"), "***");
  // An efficiency of zero means no intercooler, and both of its names then read "None".
  doc.m_intercoolerEfficiency.SetValue(0.0f);
  EXPECT_EQ(Expand("_IINTRCOOL"), "None");
  EXPECT_EQ(Expand("_IICPD"), "None");
}

TEST_F(ReportMacrosTest, ValveEventsOnTheCrankScale) {
  CCam& lo = m_fixture.Doc().m_camSet.m_lowSpeed;
  ASSERT_TRUE(lo.m_nominalIvo.IsInRange(20.0f));
  lo.m_nominalIvo.SetValue(20.0f);
  // 360 - 20 = 340, already within range.
  EXPECT_EQ(Expand("_IVOL3"), "340.0 Deg");
  // 360 - 400 wraps to 680.
  if (lo.m_actualIvo.IsInRange(400.0f)) {
    lo.m_actualIvo.SetValue(400.0f);
    EXPECT_EQ(Expand("_IVOL4"), "680.0 Deg");
  }
}

TEST_F(ReportMacrosTest, ForcedInductionByBlowerKind) {
  const struct {
    int nKind;
    bool bTurbo, bInternal, bBelt, bBoost;
  } cases[] = {{kBlowerNone, false, false, false, false},
               {kBlowerTurbo, true, false, false, true},
               {kBlowerCentrifugal, false, true, true, true},
               {kBlowerRoots, false, false, true, true},
               {kBlowerScrew, false, false, true, true}};
  for (const auto& c : cases) {
    m_fixture.Doc().m_nBlowerKind = c.nKind;
    EXPECT_EQ(Expand("_INUMTURBO") == "NA", !c.bTurbo) << c.nKind;
    EXPECT_EQ(Expand("_IARRATIO") == "NA", !c.bTurbo) << c.nKind;
    EXPECT_EQ(Expand("_IIRATIO") == "NA", !c.bInternal) << c.nKind;
    EXPECT_EQ(Expand("_IBELTR") == "NA", !c.bBelt) << c.nKind;
    EXPECT_EQ(Expand("_IBOOST") == "NA", !c.bBoost) << c.nKind;
  }
}

TEST_F(ReportMacrosTest, IncludedFilesGoInAsHtmlFromTheFolderOrAnAbsolutePath) {
  CReportSpecs& specs = m_fixture.Doc().m_reportSpecs;
  // The default page bottom comes from the report folder.
  EXPECT_NE(Expand("_INCLUDEATBOTTOM").find("<p align=\"center\">"), std::string::npos);
  const std::string elsewhere = (m_fixture.Folder().parent_path() / "bottom.txt").string();
  // A file outside the report folder is named by its absolute path, and its text goes in raw, with
  // "_DATE" left for the second pass to expand.
  std::ofstream(elsewhere, std::ios::binary) << "<i>_DATE</i>";
  specs.m_strPageBottomFile = elsewhere;
  EXPECT_EQ(Expand("_INCLUDEATBOTTOM"), "<i>_DATE</i>");
  specs.m_bPageBottom = false;
  EXPECT_EQ(Expand("_INCLUDEATBOTTOM"), "");
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST(ReportMacrosCutShortRow, MissingCellsReadAsEmptyAndTheReportIsMade) {
  MessageCapture capture;
  // The kCutShort row ends before the lash, accessory and notes cells.
  ReportFixture fixture(ReportFixture::CamRow::kCutShort);
  CTorvaneDoc& doc = fixture.Doc();
  CReportMacros macros(&doc, &doc.m_reportSpecs);
  std::string expansion;
  const std::map<std::string, std::string> expected = {
      {"_RCPARTNUM", "12-345-6 [3]"}, {"_RCCAMDESC", Html(ReportFixture::kDescription)},
      {"_RCINTLASH", ""},             {"_RCEXHLASH", ""},
      {"_ACCESSORY1", "***"},         {"_PARTNO1", "***"},
      {"_ACCESSORYNOTES", ""}};
  for (const auto& [name, text] : expected) {
    ASSERT_TRUE(macros.ExpandMacro(name, expansion)) << name;
    EXPECT_EQ(expansion, text) << name;
  }
  EXPECT_TRUE(macros.GenerateReport());
  EXPECT_TRUE(capture.m_boxes.empty());
}

TEST(ReportMacrosDateTest, EnglishNamesAndTwelveHourTime) {
  MessageCapture capture;
  ReportFixture fixture;
  CReportMacros macros(&fixture.Doc(), &fixture.Doc().m_reportSpecs);
  const struct {
    std::time_t when;
    const char* pszDate;
    const char* pszTime;
  } cases[] = {{0, "Thursday, January 01, 1970", "12:00 AM"},
               {1797339540, "Tuesday, December 15, 2026", "12:59 PM"},
               {951865200, "Tuesday, February 29, 2000", "11:00 PM"}};
  for (const auto& c : cases) {
    // The lambda holds c by reference, which stays valid because both expansions follow within the
    // same iteration.
    macros.SetClock([&] { return c.when; });
    std::string date, time;
    ASSERT_TRUE(macros.ExpandMacro("_DATE", date));
    ASSERT_TRUE(macros.ExpandMacro("_TIME", time));
    EXPECT_EQ(date, c.pszDate);
    // The clock is read in UTC. Hour 0 shows as 12 AM and hour 12 as 12 PM, with the minutes
    // zero-padded.
    EXPECT_EQ(time, c.pszTime);
  }
}

}  // namespace
