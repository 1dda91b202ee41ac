#include "TorvaneDoc.h"

#include "Misc/FileError.h"
#include "Misc/TextFile.h"
#include "support/AppDirectoryOverride.h"
#include "support/EngineDocument.h"
#include "support/FileText.h"
#include "support/MessageCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

const std::filesystem::path kProgramFolder = TORVANE_BIN_DIR;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TextOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  throw std::runtime_error("no line " + line);
}

// Messages shown while reading, and whether the read succeeded.
struct ReadOutcome {
  bool m_bRead = false;
  std::vector<std::string> m_texts;
};

class DocumentFileTest : public testing::Test {
 protected:
  DocumentFileTest() {
    EXPECT_TRUE(m_doc.OnNewDocument());
    Build350V8(m_doc);
  }

  // The document's file as written now.
  std::string Written(CTorvaneDoc& doc, const std::string& name = "written.tvn") {
    const std::string path = m_folder / name;
    EXPECT_TRUE(doc.WriteFile(path.c_str()));
    return ReadFileText(path);
  }

  ReadOutcome ReadText(const std::string& text) {
    const std::string path = m_folder.Write("read.tvn", text);
    MessageCapture capture;
    CTorvaneDoc doc{kProgramFolder};
    ReadOutcome outcome;
    outcome.m_bRead = doc.ReadFile(path.c_str());
    for (const auto& box : capture.m_boxes) outcome.m_texts.push_back(box.m_text);
    return outcome;
  }

  // The one message a read that must fail showed.
  void ExpectReadFails(const std::string& text, uint16_t nMessage, const std::string& what) {
    const ReadOutcome outcome = ReadText(text);
    EXPECT_FALSE(outcome.m_bRead) << what;
    ASSERT_EQ(outcome.m_texts.size(), 1u) << what;
    EXPECT_EQ(outcome.m_texts[0], ErrorText(nMessage)) << what;
  }

  MessageCapture m_capture;
  TempFolder m_folder;
  CTorvaneDoc m_doc{kProgramFolder};
};

TEST_F(DocumentFileTest, AnOpenedDocumentWritesTheSameFileAgainInEitherUnits) {
  for (int nUnits : {0, 1}) {
    SCOPED_TRACE(nUnits);
    m_doc.SetUnits(nUnits);
    const std::string first = m_folder / "first.tvn";
    ASSERT_TRUE(m_doc.OnSaveDocument(first));
    EXPECT_EQ(LinesOf(ReadFileText(first)).at(1), std::to_string(nUnits));

    CTorvaneDoc second{kProgramFolder};
    ASSERT_TRUE(second.OnOpenDocument(first));
    EXPECT_EQ(second.GetUnits(), nUnits);
    EXPECT_FALSE(second.IsModified());
    EXPECT_EQ(second.GetPathName(), first);
    const std::string secondText = Written(second, "second.tvn");
    CTorvaneDoc third{kProgramFolder};
    ASSERT_TRUE(third.OnOpenDocument(m_folder / "second.tvn"));
    EXPECT_EQ(Written(third, "third.tvn"), secondText);

    // Opening recomputes what the file does not hold.
    EXPECT_EQ(third.m_cylinderVolume.GetValueString(), "716.62");
    EXPECT_GT(third.m_maxHorsepower.GetValue(), 200.0f);
    EXPECT_TRUE(third.m_bOpenedComplete);
  }
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

// Shown in metric, the engine is still the one it was: its file holds the
// numbers it was given (the airflow test pressure 28 came back as
// 27.999998), however often the units change, and an engine built through
// the menus while shown in metric writes what the English one writes.
TEST_F(DocumentFileTest, ShowingTheDocumentInMetricChangesNoNumberItStores) {
  const std::vector<std::string> english = LinesOf(Written(m_doc));
  ASSERT_NE(std::find(english.begin(), english.end(), "1 28.000000"), english.end());
  auto expectSameNumbers = [&](const std::vector<std::string>& lines, const std::string& what) {
    ASSERT_EQ(lines.size(), english.size()) << what;
    for (size_t i = 0; i < lines.size(); ++i)
      if (i != 1) EXPECT_EQ(lines[i], english[i]) << what << ", line " << i + 1;
  };
  for (int nRound = 0; nRound < 3; ++nRound) {
    m_doc.SetUnits(1);
    m_doc.Recalculate();
    expectSameNumbers(LinesOf(Written(m_doc)), "metric");
    m_doc.SetUnits(0);
    expectSameNumbers(LinesOf(Written(m_doc)), "English again");
  }
  CTorvaneDoc metric{kProgramFolder};
  ASSERT_TRUE(metric.OnNewDocument());
  metric.SetUnits(1);
  Build350V8(metric);
  expectSameNumbers(LinesOf(Written(metric)), "built in metric");
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

// "Number Turbos" shows what the engine has, the same once its file is
// opened again: no count for an engine that never had a turbo (the file
// holds a count for every engine), and the count it was given otherwise,
// also when a supercharger replaced the turbo later.
TEST_F(DocumentFileTest, TheTurboCountReadsBackAsTheMenusLeftIt) {
  const AppDirectoryOverride program(kProgramFolder.string());  // the compressor maps
  const struct {
    std::vector<std::pair<int, const char*>> choices;
    const char* pszShown;
  } rows[] = {
      {{}, "***"},
      {{{kMenuForcedInduction, "PN_FI_ROOTS_420"}}, "***"},
      {{{kMenuForcedInduction, "PN_FI_CENTRI_2"}}, "***"},
      {{{kMenuForcedInduction, "PN_FI_TURBO_50"}}, "1"},
      {{{kMenuForcedInduction, "PN_FI_TURBO_50"}, {kMenuNumberOfTurbos, "PN_TURBOS_2"}}, "2"},
      {{{kMenuForcedInduction, "PN_FI_TURBO_50"},
        {kMenuNumberOfTurbos, "PN_TURBOS_3"},
        {kMenuForcedInduction, "PN_FI_ROOTS_420"}},
       "3"},
      {{{kMenuForcedInduction, "PN_FI_TURBO_60"}, {kMenuForcedInduction, "PN_FORCED_INDUC_NONE"}},
       "1"},
  };
  for (const auto& row : rows) {
    CTorvaneDoc doc{kProgramFolder};
    ASSERT_TRUE(doc.OnNewDocument());
    Build350V8(doc);
    std::string what;
    for (const auto& [nMenu, pszKey] : row.choices) {
      const CSimSpec& spec = nMenu == kMenuNumberOfTurbos
                                 ? static_cast<const CSimSpec&>(doc.m_numTurbos)
                                 : doc.m_forcedInductionType;
      ChooseMenuItem(doc, spec, nMenu, pszKey);
      what += std::string(pszKey) + " ";
    }
    doc.Recalculate();
    EXPECT_EQ(doc.m_numTurbos.GetValueString(), row.pszShown) << what;
    const std::string path = m_folder / "turbos.tvn";
    ASSERT_TRUE(doc.OnSaveDocument(path));
    CTorvaneDoc reopened{kProgramFolder};
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(reopened.m_numTurbos.GetValueString(), row.pszShown) << what;
    EXPECT_EQ(reopened.m_maxHorsepower.GetValueString(), doc.m_maxHorsepower.GetValueString())
        << what;
  }
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

// A metric turbo four built in the windows: bore and stroke typed in
// millimetres (85 and 88, in inches numbers that six decimals cannot hold),
// the valves sized by the heads, a medium turbo held to 18 psi. Opened
// again, it is the engine that was saved: the same inputs, each value read
// back to its last bit, and the same curves.
TEST_F(DocumentFileTest, AMetricTurboFourBuiltInTheWindowsReopensToItsInputsAndCurves) {
  const AppDirectoryOverride program(kProgramFolder.string());  // the compressor maps
  CTorvaneDoc built{kProgramFolder};
  ASSERT_TRUE(built.OnNewDocument());
  BuildMetricTurboFour(built, "PN_FI_TURBO_50", "PN_INDUCT_EFI_600");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(built.IsAutoValveSize());
  ASSERT_GT(built.m_maxHorsepower.GetValue(), 100.0f);
  const std::string path = m_folder / "turbo-four.tvn";
  ASSERT_TRUE(built.OnSaveDocument(path));
  const std::string builtText = ReadFileText(path);

  CTorvaneDoc reopened{kProgramFolder};
  ASSERT_TRUE(reopened.OnOpenDocument(path));
  EXPECT_TRUE(reopened.m_bCamKept);
  EXPECT_EQ(reopened.GetUnits(), 1);
  // The inputs (in English units, as the file holds them) and the values
  // derived from them, line by line.
  const std::vector<std::string> builtLines = LinesOf(builtText);
  const std::vector<std::string> reopenedLines = LinesOf(Written(reopened, "reopened.tvn"));
  ASSERT_EQ(reopenedLines.size(), builtLines.size());
  for (size_t i = 0; i < builtLines.size(); ++i)
    EXPECT_EQ(reopenedLines[i], builtLines[i]) << "line " << i + 1;
  for (CTorvaneDoc* pDoc : {&built, &reopened}) pDoc->SetUnits(0);
  EXPECT_EQ(reopened.m_bore.GetValue(), built.m_bore.GetValue());
  EXPECT_EQ(reopened.m_intakeValveDiameter.GetValue(), built.m_intakeValveDiameter.GetValue());
  EXPECT_EQ(reopened.m_maxHorsepower.GetValueString(), built.m_maxHorsepower.GetValueString());
  // Every curve, exactly.
  ASSERT_EQ(reopened.m_results.m_nPointCount, built.m_results.m_nPointCount);
  for (int nCurve = 0; nCurve < CSimResults::kCurveCount; ++nCurve)
    for (int i = 0; i < built.m_results.m_nPointCount; ++i)
      EXPECT_EQ(reopened.m_results.m_curves[nCurve][i], built.m_results.m_curves[nCurve][i])
          << "curve " << nCurve << ", point " << i;

  // The file as older builds wrote it, six decimals to a number, still opens.
  std::string older;
  const std::regex longNumber(R"(-?\d+\.\d{7,})");
  for (const std::string& line : builtLines) {
    std::string cut;
    auto from = line.cbegin();
    for (std::sregex_iterator it(line.begin(), line.end(), longNumber), end; it != end; ++it) {
      cut.append(from, (*it)[0].first);
      char six[64];
      std::snprintf(six, sizeof six, "%f", std::strtof(it->str().c_str(), nullptr));
      cut += six;
      from = (*it)[0].second;
    }
    older += cut.append(from, line.cend()) + "\n";
  }
  ASSERT_NE(older, builtText);
  CTorvaneDoc old{kProgramFolder};
  ASSERT_TRUE(old.OnOpenDocument(m_folder.Write("older.tvn", older)));
  old.SetUnits(0);
  EXPECT_EQ(old.m_bore.GetValueString(), built.m_bore.GetValueString());
  EXPECT_GT(old.m_maxHorsepower.GetValue(), 100.0f);
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(DocumentFileTest, OpeningKeepsTheSavedCamWhileTheSearchStillOffersIt) {
  // The second result cam, so that keeping it differs from taking the first.
  CTorvaneDoc chosen{kProgramFolder};
  ASSERT_TRUE(chosen.OnNewDocument());
  Build350V8(chosen, 1);
  const std::string key = chosen.m_camSet.m_lowSpeed.m_camType.GetPN();
  ASSERT_NE(key, ResultCamKey(chosen, 0));
  ASSERT_TRUE(chosen.OnSaveDocument(m_folder / "chosen.tvn"));

  CTorvaneDoc opened{kProgramFolder};
  ASSERT_TRUE(opened.OnOpenDocument(m_folder / "chosen.tvn"));

  EXPECT_EQ(opened.m_camSet.m_lowSpeed.m_camType.GetPN(), key);
  EXPECT_TRUE(opened.m_camSet.m_lowSpeed.m_nominalIvo.IsValid());
  EXPECT_TRUE(opened.m_bCamKept);
  EXPECT_EQ(opened.m_search.m_nSelectedRow, 1);

  // A cam set cleared before saving keeps its type but loses its events: it
  // must not come back.
  chosen.m_camSet.Clear();
  ASSERT_TRUE(chosen.OnSaveDocument(m_folder / "cleared.tvn"));
  CTorvaneDoc cleared{kProgramFolder};
  ASSERT_TRUE(cleared.OnOpenDocument(m_folder / "cleared.tvn"));
  EXPECT_FALSE(cleared.m_camSet.m_lowSpeed.m_camType.IsValid());
  EXPECT_FALSE(cleared.m_bCamKept);

  // A cam the search no longer offers is dropped for the first match.
  std::vector<std::string> lines = LinesOf(ReadFileText(m_folder / "chosen.tvn"));
  for (std::string& line : lines) {
    if (line == key) line = "PN_99-999-9";
  }
  const std::string gone = m_folder.Write("gone.tvn", TextOf(lines));
  CTorvaneDoc other{kProgramFolder};
  ASSERT_TRUE(other.OnOpenDocument(gone));
  EXPECT_FALSE(other.m_camSet.m_lowSpeed.m_camType.IsValid());
  EXPECT_FALSE(other.m_bCamKept);
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(DocumentFileTest, AFileCutShortFailsToRead) {
  const std::string text = Written(m_doc);
  const std::vector<std::string> lines = LinesOf(text);
  ASSERT_TRUE(ReadText(text).m_bRead);
  // Every prefix that ends at a line end is short by whole lines.
  std::string prefix;
  for (size_t n = 0; n < lines.size(); ++n) {
    ExpectReadFails(prefix, kMsgFileRead, "first " + std::to_string(n) + " lines");
    prefix += lines[n] + "\n";
  }
  // A prefix cut inside a line can still read as a whole but wrong line.
  const std::set<std::string> allowed = {ErrorText(45), ErrorText(47), ErrorText(48), ErrorText(49),
                                         ErrorText(50)};
  size_t offset = 0;
  for (const std::string& line : lines) {
    if (line.size() >= 2) {
      const ReadOutcome outcome = ReadText(text.substr(0, offset + line.size() / 2));
      EXPECT_FALSE(outcome.m_bRead) << line;
      ASSERT_EQ(outcome.m_texts.size(), 1u) << line;
      EXPECT_TRUE(allowed.count(outcome.m_texts[0])) << line << ": " << outcome.m_texts[0];
    }
    offset += line.size() + 1;
  }
}

TEST_F(DocumentFileTest, DamagedOrUnusableValuesAreRefused) {
  const std::vector<std::string> lines = LinesOf(Written(m_doc));
  const size_t map = IndexOf(lines, "NO_MAP");
  const size_t blowerKind = map - 1;
  const size_t param1 = map + 2;  // after the map name and the flow per revolution
  const size_t profilePoint = IndexOf(lines, "0.000000", param1 + 2);
  const size_t fuelPair = IndexOf(lines, "0.000000 1.000000");
  // From the end: 28 points, their count, the nitrous line, 11 calculator
  // and combustion values, then the calculator method.
  const size_t pointCount = lines.size() - 29;
  const size_t method = pointCount - 13;
  const auto with = [&](size_t i, const std::string& line) {
    std::vector<std::string> edited = lines;
    edited.at(i) = line;
    return TextOf(edited);
  };
  const auto replacing = [&](const std::string& from, const std::string& to) {
    return with(IndexOf(lines, from), to);
  };
  struct Case {
    const char* m_what;
    std::string m_text;
    uint16_t m_nMessage;
  };
  const Case cases[] = {
      {"an older version", with(0, "4.11"), 48},
      {"units 2", with(1, "2"), 47},
      {"no result points", with(pointCount, "0"), 47},
      {"a part-number line without PN", replacing("PN_APP_AUTO_03", "APP_AUTO_03"), 47},
      {"an unknown short block", replacing("PN_SHORTBLOCK_CHEV_350", "PN_SHORTBLOCK_NONE"), 47},
      {"an unknown manifold",
       replacing("PN_MANIFOLD_DUAL_PLANE_MAX_FLOW", "PN_MANIFOLD_DUAL_PLANE"), 47},
      {"an unknown exhaust", replacing("PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "PN_EXHAUST_S_HDRS"), 47},
      {"an unknown fuel", replacing("PN_FUEL_GASOLINE", "PN_FUEL_DIESEL"), 47},
      {"a blower kind beyond the kinds", with(blowerKind, "5"), 47},
      {"a blower kind without a blower", with(blowerKind, "1"), 47},
      {"a blower without a kind", replacing("PN_FORCED_INDUC_NONE", "PN_FI_TURBO_40"), 47},
      {"an unknown calculator method", with(method, "3"), 47},
      {"blower parameter 1 beyond a float", with(param1, "1e39"), 47},
      {"blower parameter 2 beyond a float", with(param1 + 1, "-1e39"), 47},
      {"a cam profile point beyond a float", with(profilePoint, "1e39"), 47},
      {"a fuel pair beyond a float", with(fuelPair, "0.0 1e39"), 47},
  };
  for (const Case& c : cases) ExpectReadFails(c.m_text, c.m_nMessage, c.m_what);

  // What the writer may legitimately put there still reads.
  const std::pair<const char*, std::string> fine[] = {
      {"a version with trailing blanks", with(0, "6.0   ")},
      {"no manifold chosen", replacing("PN_MANIFOLD_DUAL_PLANE_MAX_FLOW", kPnNone)},
      {"no exhaust chosen", replacing("PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", kPnNone)},
  };
  for (const auto& [what, text] : fine) EXPECT_TRUE(ReadText(text).m_bRead) << what;
}

TEST_F(DocumentFileTest, ReadingTakesItsSideStepsAndShowsTheFilesUnits) {
  m_doc.SetUnits(1);
  m_doc.m_cylinderHeadType.SetSelection("PN_CYLHD_USER_SPECIFIED", "My heads", false);
  m_doc.SetAutoValveSize(true);
  m_doc.m_strCompressorMap.clear();
  const float fFactor = m_doc.m_fInductionFactor;
  const std::string path = m_folder / "side.tvn";
  ASSERT_TRUE(m_doc.WriteFile(path.c_str()));
  EXPECT_EQ(m_doc.GetUnits(), 1);

  const std::vector<std::string> lines = LinesOf(ReadFileText(path));
  EXPECT_EQ(lines.at(IndexOf(lines, "PN_FORCED_INDUC_NONE") + 2), "");  // the empty map name
  CTorvaneDoc read{kProgramFolder};
  ASSERT_TRUE(read.ReadFile(path.c_str()));
  EXPECT_FALSE(read.IsAutoValveSize());  // a user-specified head has no automatic sizes
  EXPECT_EQ(read.m_fInductionFactor, fFactor);
  EXPECT_EQ(read.m_strCompressorMap, "");
  EXPECT_EQ(read.GetUnits(), 1);
  EXPECT_FALSE(read.m_bore.IsEnglish());
  EXPECT_NEAR(read.m_bore.GetValue(), 101.6f, 0.001f);
}

TEST_F(DocumentFileTest, OneLineTextsAndUnusableResultsStillReadBackInOrder) {
  m_doc.m_airflowFile.SetFromString("/home/me/two\nlines.pfw", false);
  m_doc.m_camSet.m_lowSpeed.m_texts[0] = "grind\r\nnotes";
  m_doc.m_results.m_curves[kCurveHorsepower][3] = std::nanf("");
  m_doc.m_results.m_curves[kCurveTorque][4] = INFINITY;
  const std::string text = Written(m_doc);
  const std::vector<std::string> lines = LinesOf(text);
  IndexOf(lines, "/home/me/two lines.pfw");
  IndexOf(lines, "grind  notes");
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
  EXPECT_TRUE(ReadText(text).m_bRead);
}

TEST_F(DocumentFileTest, ASaveThatFailsOrIsRefusedKeepsTheOldFile) {
  const std::string path = m_folder / "kept.tvn";
  ASSERT_TRUE(m_doc.OnSaveDocument(path));
  const std::string before = ReadFileText(path);
  m_doc.SetModifiedFlag();

  // A short block without its bore is refused before the file is touched.
  m_doc.m_bore.ClearValue();
  EXPECT_FALSE(m_doc.OnSaveDocument(path));
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_EQ(m_capture.Last().m_text, ErrorText(2));
  EXPECT_TRUE(m_doc.IsModified());
  m_doc.m_bore.SetValue(4.03f);

  // A disk that fills up part way through the write.
  m_capture.m_boxes.clear();
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 2048;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool bSaved = m_doc.OnSaveDocument(path);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(bSaved);
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_TRUE(m_capture.Last().m_text == ErrorText(44) || m_capture.Last().m_text == ErrorText(46))
      << m_capture.Last().m_text;
  EXPECT_EQ(ReadFileText(path), before);
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(m_doc.GetUnits(), 0);
}

TEST_F(DocumentFileTest, AFileThatCannotBeOpenedIsNotADocument) {
  CTorvaneDoc doc{kProgramFolder};
  EXPECT_FALSE(doc.OnOpenDocument(m_folder / "missing.tvn"));
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_EQ(m_capture.Last().m_text, ErrorText(43));
}

}  // namespace
