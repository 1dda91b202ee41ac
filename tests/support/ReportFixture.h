// Test helper: everything a report needs. A program folder with the shipped
// menus and report files, a one-cam catalogue and a small notes sheet; an
// engine document in it whose values are all set and differ from each other,
// with that cam found and selected, a stall range, and result curves.
#pragma once

#include "CamCatalog.h"
#include "Sim/ValveSizes.h"
#include "TorvaneDoc.h"
#include "support/AppDirectoryOverride.h"
#include "support/ScriptedDocumentHost.h"
#include "support/TempFolder.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

class ReportFixture {
 public:
  // The catalogue row of the cam, and its texts.
  static constexpr int kCamRow = 5;
  static constexpr const char* kPartNumber = "12-345-6 [3]";
  static constexpr const char* kDescription = "Street & strip <torque>";

  // kCutShort writes the cam's row with its lash and component cells empty
  // and its trailing tabs stripped, as some text editors save it.
  enum class CamRow { kFull, kCutShort };

  explicit ReportFixture(CamRow camRow = CamRow::kFull) : m_program(m_root.Path().string()) {
    namespace fs = std::filesystem;
    const fs::path shipped = fs::path(TORVANE_BIN_DIR) / "Manuals & Videos";
    const fs::path menus = m_root.Path() / "Manuals & Videos" / "Menus";
    fs::create_directories(menus);
    fs::copy(shipped / "Menus" / "Parts", menus / "Parts", fs::copy_options::recursive);
    fs::copy(fs::path(TORVANE_SOURCE_DIR) / "data/program/Manuals & Videos/Folioset", Folder(),
             fs::copy_options::recursive);
    m_root.Write("Manuals & Videos/Menus/BrackwellData6.txt",
                 camRow == CamRow::kFull ? Catalog() : CutShortCatalog());
    // Note 7 is the sheet's last row.
    m_root.Write("Manuals & Videos/Menus/Notes.txt",
                 "Index\tNote\n3\tUse the supplied lube\n12\tDegree the cam <in> steps\n"
                 "5\tCheck piston to valve clearance\n7\tLast note of the sheet\n");
    m_pDoc = std::make_unique<CTorvaneDoc>(m_root.Path());
    m_pDoc->SetHost(&m_host);
    m_pDoc->SetTitle("Fixture 350");
    FillEngine(*m_pDoc);
    m_host.m_nSelectedCamRow = 0;
  }
  ~ReportFixture() { m_pDoc->SetHost(nullptr); }

  CTorvaneDoc& Doc() { return *m_pDoc; }
  std::filesystem::path Folder() const { return m_root.Path() / "Manuals & Videos" / "Folioset"; }

  // A value between the bounds that no other value of the engine shares.
  static float Distinct(float fMin, float fMax, int& k) {
    const double f = 0.1 + std::fmod(0.137 + 0.6180339887 * ++k, 0.8);
    return static_cast<float>(fMin + (fMax - fMin) * f);
  }
  // Values the new-document state or the runnable engine gave stay.
  static void Fill(CSimSpecFloat& spec, int& k) {
    if (!spec.HasValue()) spec.SetValue(Distinct(spec.GetMinimum(), spec.GetMaximum(), k));
  }

 private:
  static std::string Catalog() {
    std::string head =
        "Part Number\tGrind\tInt Lash\tExh Lash\tRPM Range\tLifter Type\t"
        "Description\tCamshaft Family";
    std::string row = std::string(kPartNumber) + "\tXE274H\t0.016\t0.018\t1800-6200\t" +
                      "Hydraulic Lifter\t" + kDescription + "\tXtreme Energy";
    for (const char* pszColumn : kCatalogApplicationColumns) {
      head += std::string("\t") + pszColumn;
      row += "\tYes";
    }
    head += "\tEngine Family\tInt Dur 050";
    row += "\tSmall Block Chevrolet\t224";
    for (size_t n = 0; n < kCatalogComponentColumns.size(); ++n) {
      head += std::string("\t") + kCatalogComponentColumns[n];
      // Column 1 a kit with two notes, column 2 a cell that starts with the
      // slash, column 3 a part with a remark, column 6 a timing set whose note
      // repeats, column 25 (no family member) the sheet's last note.
      const char* cells[] = {"K12-345 [3, 12]", "/none", "CL12-345/with lifters [5]", "", "",
                             "3022 [12]"};
      row += "\t";
      if (n < std::size(cells)) row += cells[n];
      if (n == kCatalogComponentColumns.size() - 1) row += "1027 [7]";
    }
    return head + "\n\n\n\n" + row + "\n";
  }

  // The lash columns last but for the components, and the row ending before them.
  static std::string CutShortCatalog() {
    std::string head =
        "Part Number\tGrind\tRPM Range\tLifter Type\tDescription\tCamshaft Family";
    std::string row = std::string(kPartNumber) + "\tXE274H\t1800-6200\tHydraulic Lifter\t" +
                      kDescription + "\tXtreme Energy";
    for (const char* pszColumn : kCatalogApplicationColumns) {
      head += std::string("\t") + pszColumn;
      row += "\tYes";
    }
    head += "\tEngine Family\tInt Dur 050";
    row += "\tSmall Block Chevrolet\t224";
    head += "\tInt Lash\tExh Lash";
    for (const char* pszColumn : kCatalogComponentColumns) head += std::string("\t") + pszColumn;
    return head + "\n\n\n\n" + row + "\n";
  }

  static void FillEngine(CTorvaneDoc& doc) {
    doc.OnNewDocument();
    MakeRunnable(doc);
    int k = 0;
    int nChoice = 0;
    auto fillCam = [&](CCam& cam) {
      for (CSimSpecFloat* p : {&cam.m_lobeCenter,
                               &cam.m_overlap,
                               &cam.m_intakeAdvance,
                               &cam.m_exhaustAdvance,
                               &cam.m_intakeLift,
                               &cam.m_exhaustLift,
                               &cam.m_intakeDuration,
                               &cam.m_exhaustDuration,
                               &cam.m_nominalIvo,
                               &cam.m_nominalIvc,
                               &cam.m_nominalEvo,
                               &cam.m_nominalEvc,
                               &cam.m_nominalIntakeCenterline,
                               &cam.m_nominalExhaustCenterline,
                               &cam.m_actualIvo,
                               &cam.m_actualIvc,
                               &cam.m_actualEvo,
                               &cam.m_actualEvc,
                               &cam.m_actualIntakeCenterline,
                               &cam.m_actualExhaustCenterline,
                               &cam.m_nominalIvo2,
                               &cam.m_nominalIvc2,
                               &cam.m_nominalEvo2,
                               &cam.m_nominalEvc2,
                               &cam.m_rampRate})
        Fill(*p, k);
      for (CSimSpecPopUp* p : {&cam.m_camType, &cam.m_lifterType, &cam.m_timingMethod})
        if (!p->HasValue())
          p->SetSelection("PN_TEST", ("Choice " + std::to_string(++nChoice)).c_str(), false);
    };
    for (int n = 1; n <= CTorvaneDoc::kSpecCount; ++n) {
      CSimSpec& spec = doc.GetSpec(n);
      if (auto* p = dynamic_cast<CSimSpecFloat*>(&spec)) {
        Fill(*p, k);
      } else if (spec.HasValue()) {
        continue;
      } else if (auto* p = dynamic_cast<CSimSpecInt*>(&spec)) {
        p->SetValue(p->GetMinimum() + (++k) % (p->GetMaximum() - p->GetMinimum() + 1));
      } else if (auto* p = dynamic_cast<CSimSpecPopUp*>(&spec)) {
        p->SetSelection("PN_TEST", ("Choice " + std::to_string(++nChoice)).c_str(), false);
      }
    }
    doc.m_useTypeValue.SetValue(2);
    doc.m_numCylinders.SetValue(8);
    doc.m_airflowFile.SetFromString("/heads/ported_350.pfw", false);
    doc.m_notes.SetFromString("First line\nUser <b>bold</b> _RPM1", false);
    fillCam(doc.m_camSet.m_lowSpeed);
    // The high-speed lobes: the low-speed ones with other lifts, events and
    // advances (lobes filled at random would not simulate).
    CCam& high = doc.m_camSet.m_highSpeed;
    high = doc.m_camSet.m_lowSpeed;
    high.m_intakeLift.SetValue(0.52f);
    high.m_exhaustLift.SetValue(0.53f);
    high.m_intakeAdvance.SetValue(4.0f);
    high.m_exhaustAdvance.SetValue(-3.0f);
    high.m_nominalIvo.SetValue(35.0f);
    high.m_nominalIvc.SetValue(67.0f);
    high.m_nominalEvo.SetValue(80.0f);
    high.m_nominalEvc.SetValue(32.0f);
    high.m_rampRate.SetValue(3.2f);
    high.m_camType.SetSelection("PN_TEST", "High-speed lobes", false);
    high.m_bProfile2Valid = true;
    doc.m_camSet.m_lowSpeed.m_bProfile1Valid = true;
    doc.m_camSet.SetDualProfile(true);
    Fill(doc.m_camSet.m_activationRpm, k);
    for (CCylHeadFlow::CFlowSide* side :
         {&doc.m_cylHeadFlow.m_intake, &doc.m_cylHeadFlow.m_exhaust}) {
      Fill(side->m_testDiameter, k);
      Fill(side->m_testPressure, k);
      for (int i = 0; i < 6; ++i) {
        Fill(side->m_flow[i], k);
        Fill(side->m_lift[i], k);
      }
    }
    doc.m_cylHeadFlow.SetIntakeNote("Ported & polished");
    doc.m_cylHeadFlow.SetExhaustNote("As cast");
    doc.m_fuel.m_nitrousFlow.SetValue(100.0f);
    Fill(doc.m_fuel.m_airFuelRatio, k);
    doc.m_bEfi = true;
    doc.m_bNitrous = true;
    doc.m_bCalculatorUsed = true;
    doc.m_nCalculatorMethod = 1;

    doc.m_search.m_candidates = {{kCamRow, 0.95f, 0.0f}};
    doc.m_search.m_results = doc.m_search.m_candidates;
    doc.m_search.m_nResultCount = 1;
    doc.m_search.m_fStallLow = 3200.0f;
    doc.m_search.m_fStallHigh = 3800.0f;

    doc.m_results.m_nPointCount = 28;
    for (int c = 0; c < CSimResults::kCurveCount; ++c)
      for (int i = 0; i < 28; ++i)
        doc.m_results.m_curves[c][i] =
            c == kCurveRpm ? 1000.0f + 500.0f * i : 100.0f * c + 3.0f * i + 0.25f * c + 0.5f;

    doc.m_reportSpecs.SetDefaults("Fixture 350");
    doc.m_reportSpecs.m_strCompany = "Acme & Sons <Racing>";
    doc.m_reportSpecs.m_strTester = "J. Smith";
  }

  // A 350 V8 on a seat-to-seat cam where the simulation needs its values, so
  // the engine passes every check and can be run.
  static void MakeRunnable(CTorvaneDoc& doc) {
    doc.m_bore.SetValue(4.0f);
    doc.m_stroke.SetValue(3.48f);
    doc.m_rodRatio.SetValue(5.7f / 3.48f);
    doc.m_wristPinOffset.SetValue(0.0f);
    doc.m_compressionRatio.SetValue(9.5f);
    doc.m_inductionFlow.SetValue(750.0f);
    doc.m_pressureDrop.SetValue(1.5f);
    float fIntake = 0, fExhaust = 0;
    CalcValveSizesForHead("PN_CYLHD_WEDGE_STOCK_PORT_VAL", 4.0f, fIntake, fExhaust);
    doc.m_intakeValveDiameter.SetValue(fIntake);
    doc.m_exhaustValveDiameter.SetValue(fExhaust);
    doc.m_numIntakeValves.SetValue(1);
    doc.m_numExhaustValves.SetValue(1);
    doc.m_cylHeadFlow.SetHeadTypeDefaults("PN_CYLHD_WEDGE_STOCK_PORT_VAL");
    doc.m_manifoldType.SetSelection("PN_MANIFOLD_DUAL_PLANE_MAX_FLOW", "Dual plane", false);
    doc.m_exhaustSystem.SetSelection("PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", "Headers", false);
    doc.m_fuelType.SetSelection("PN_FUEL_GASOLINE", "Gasoline", false);
    doc.m_forcedInductionType.SetSelection(kPnForcedInductionNone, "None", false);
    CCam& cam = doc.m_camSet.m_lowSpeed;
    cam.m_timingMethod.SetSelection(kTimingSeatToSeatPN, kTimingSeatToSeatText, false);
    cam.m_nominalIvo.SetValue(29.0f);
    cam.m_nominalIvc.SetValue(61.0f);
    cam.m_nominalEvo.SetValue(74.0f);
    cam.m_nominalEvc.SetValue(26.0f);
    cam.m_intakeLift.SetValue(0.47f);
    cam.m_exhaustLift.SetValue(0.48f);
    cam.m_rampRate.SetValue(3.0f);
    cam.m_intakeAdvance.SetValue(2.0f);
    cam.m_exhaustAdvance.SetValue(-1.0f);
  }

  TempFolder m_root;
  AppDirectoryOverride m_program;

 public:
  ScriptedDocumentHost m_host;

 private:
  std::unique_ptr<CTorvaneDoc> m_pDoc;
};
