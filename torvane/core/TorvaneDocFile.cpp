// The document file (".tvn"): a fixed sequence of lines that the writer and
// the reader share, values always in English units, and the document's open
// and save operations built on them.
#include "TorvaneDoc.h"

#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/NumParse.h"
#include "Misc/TextFile.h"
#include "Misc/Util.h"
#include "Sim/EngineInput.h"
#include "Sim/SimInterface.h"

#include <cmath>
#include <vector>

namespace {

constexpr const char* kSource = "TorvaneDocFile";
constexpr const char* kFileVersion = "6.0";
constexpr uint16_t kMsgWrongDocumentVersion = 48;
constexpr const char* kPnUserSpecifiedHead = "PN_CYLHD_USER_SPECIFIED";

// Restores the document's units however the read or write ends.
class UnitsRestorer {
 public:
  UnitsRestorer(CTorvaneDoc& doc, int nUnits) : m_doc(doc), m_nUnits(nUnits) {}
  ~UnitsRestorer() { m_doc.SetUnits(m_nUnits); }
  UnitsRestorer(const UnitsRestorer&) = delete;
  UnitsRestorer& operator=(const UnitsRestorer&) = delete;

 private:
  CTorvaneDoc& m_doc;
  int m_nUnits;
};

// Results are never read back; a point that is not a number is written as 0
// so the line keeps its form.
std::string FormatPoint(float v, const char* pszFormat) {
  return FormatNumber(pszFormat, std::isfinite(v) ? v : 0.0f);
}

void ReadPointLine(FILE* fp) {
  const std::string line = ReadRawLine(fp);
  CLineScanner scan(line);
  double v = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (!scan.ReadDouble(v)) throw CFileError(kMsgFileRead);
  }
}

void Refuse() {
  throw CFileError(kMsgFileInvalidValue);
}

// A key the consuming table knows, or "PN_NONE".
void CheckKeyOrNone(const CSimSpecPopUp& spec, int16_t (*codeOf)(std::string_view)) {
  const std::string pn = spec.GetPN();
  if (pn != kPnNone && codeOf(pn) == 0) Refuse();
}

}  // namespace

// The runs of spec lines of the file, shared by the writer and the reader.
std::vector<CSimSpec*> CTorvaneDoc::FileSpecs(FileSpecGroup group) {
  switch (group) {
    case FileSpecGroup::Usage:
      return {&m_typeOfUse, &m_usageValue,     &m_vehicleWeight,
              &m_altitude,  &m_airTemperature, &m_useTypeValue};
    case FileSpecGroup::ShortBlock:
      return {&m_shortBlockType, &m_bore, &m_stroke, &m_numCylinders, &m_rodLength, &m_rodRatio};
    case FileSpecGroup::Head:
      return {&m_wristPinOffset, &m_cylinderHeadType};
    case FileSpecGroup::HeadToManifold:
      return {&m_numIntakeValves,      &m_numExhaustValves, &m_intakeValveDiameter,
              &m_exhaustValveDiameter, &m_compressionRatio, &m_inductionFlow,
              &m_pressureDrop,         &m_manifoldType};
    case FileSpecGroup::Carburetion:
      return {&m_numCarburetors, &m_cylindersPerCarb, &m_throttleBoreDiameter, &m_throttleStyle,
              &m_forcedInductionType};
    case FileSpecGroup::Blower:
      return {&m_blowerTurbineDiameter, &m_blowerTurbineAR,         &m_numTurbos,
              &m_blowerInternalRatio,   &m_blowerBeltRatio,         &m_blowerBoostLimit,
              &m_intercoolerEfficiency, &m_intercoolerPressureDrop, &m_fuelType};
    case FileSpecGroup::ValveTrain:
      return {&m_intakeValveLash, &m_exhaustValveLash, &m_intakeRockerRatio, &m_exhaustRockerRatio,
              &m_airflowFile};
    case FileSpecGroup::Calculator:
      return {&m_headChamberVolume,      &m_gasketBoreDiameter,
              &m_gasketThickness,        &m_pistonDomeVolume,
              &m_pistonReliefsVolume,    &m_pistonToDeckAtTdc,
              &m_pistonDownBoreDistance, &m_pistonToDeckMeasuredVolume,
              &m_headGasketVolume,       &m_deckVolume,
              &m_combustionSpace};
  }
  AssertFailure(kSource, __LINE__);
}

void CTorvaneDoc::WriteLines(FILE* fp, int nShownUnits) {
  const auto write = [fp](std::vector<CSimSpec*> specs) {
    for (CSimSpec* pSpec : specs) pSpec->Write(fp);
  };
  WriteRawLine(kFileVersion, fp);
  WriteIntLine(nShownUnits, fp);
  WriteFlag(m_bAutoValveSize, fp);
  WriteFlag(m_bSimulate, fp);
  write(FileSpecs(FileSpecGroup::Usage));
  WriteFlag(m_bEfi, fp);
  WriteFlag(m_bForcedInduction, fp);
  m_lifterType.Write(fp);
  m_lifterValue.Write(fp);
  WriteFlag(m_bNitrous, fp);
  write(FileSpecs(FileSpecGroup::ShortBlock));
  WriteFlag(m_bRodRatioIsInput, fp);
  write(FileSpecs(FileSpecGroup::Head));
  write(FileSpecs(FileSpecGroup::HeadToManifold));
  write(FileSpecs(FileSpecGroup::Carburetion));
  WriteIntLine(m_nBlowerKind, fp);
  WriteRawLine(SingleLine(m_strCompressorMap), fp);  // an empty name is an empty line
  m_blowerFlowPerRev.Write(fp);
  WriteFloatLine(m_fBlowerParam1, fp);
  WriteFloatLine(m_fBlowerParam2, fp);
  write(FileSpecs(FileSpecGroup::Blower));
  m_fuel.Write(fp);
  m_exhaustSystem.Write(fp);
  m_camDataFile.Write(fp);
  m_camSet.Write(fp);
  write(FileSpecs(FileSpecGroup::ValveTrain));
  m_cylHeadFlow.Write(fp);
  WriteFlag(m_bCalculatorUsed, fp);
  WriteIntLine(m_nCalculatorMethod, fp);
  write(FileSpecs(FileSpecGroup::Calculator));
  WriteIntLine(m_fuel.m_nitrousFlow.GetValue() > 0.0f ? 1 : 0, fp);

  float fMin = 0.0f, fMax = 0.0f;
  int nPoints = 0;
  GetSimInterface()->GetRPMRange(this, &fMin, &fMax, &nPoints);
  TORVANE_VERIFY(nPoints > 0 && nPoints <= CSimResults::kMaxPoints, kSource);
  WriteIntLine(nPoints, fp);
  for (int i = 0; i < nPoints; ++i) {
    WriteRawLine(FormatPoint(GetRpmAt(i), "%.0f") + " " + FormatPoint(GetHorsepowerAt(i), "%f") +
                     " " + FormatPoint(GetTorqueAt(i), "%f"),
                 fp);
  }
}

bool CTorvaneDoc::WriteFile(const char* pszPath) {
  TORVANE_VERIFY(pszPath != nullptr, kSource);
  const int nUnits = m_nUnits;
  try {
    UnitsRestorer restore(*this, nUnits);
    SetUnits(0);
    CSafeFileWriter file;
    if (!file.Open(pszPath)) throw CFileError(kMsgFileOpen);
    WriteLines(file.Get(), nUnits);
    if (!file.Commit()) throw CFileError(kMsgFileClose);
  } catch (const CFileError& e) {
    ShowErrorMessage(e.GetMessageNumber());
    return false;
  }
  return true;
}

int CTorvaneDoc::ReadLines(FILE* fp) {
  const auto read = [fp](std::vector<CSimSpec*> specs) {
    for (CSimSpec* pSpec : specs) pSpec->Read(fp);
  };
  std::string version = ReadRawLine(fp);
  Trim(version);
  if (version != kFileVersion) throw CFileError(kMsgWrongDocumentVersion);
  const int nUnits = ReadIntLine(fp);
  if (nUnits != 0 && nUnits != 1) Refuse();
  m_bAutoValveSize = ReadFlag(fp);
  m_bSimulate = ReadFlag(fp);
  read(FileSpecs(FileSpecGroup::Usage));
  m_bEfi = ReadFlag(fp);
  m_bForcedInduction = ReadFlag(fp);
  m_lifterType.Read(fp);
  m_lifterValue.Read(fp);
  m_bNitrous = ReadFlag(fp);
  read(FileSpecs(FileSpecGroup::ShortBlock));
  m_bRodRatioIsInput = ReadFlag(fp);
  read(FileSpecs(FileSpecGroup::Head));
  // A head the user describes has no automatic valve sizes.
  if (m_cylinderHeadType.GetPN() == kPnUserSpecifiedHead) m_bAutoValveSize = false;
  read(FileSpecs(FileSpecGroup::HeadToManifold));
  UpdateInductionFactor();
  read(FileSpecs(FileSpecGroup::Carburetion));
  m_nBlowerKind = ReadIntLine(fp);
  std::string map = ReadRawLine(fp);
  Trim(map);
  m_strCompressorMap = map;
  m_blowerFlowPerRev.Read(fp);
  m_fBlowerParam1 = ReadFloatLine(fp);
  m_fBlowerParam2 = ReadFloatLine(fp);
  read(FileSpecs(FileSpecGroup::Blower));
  // The file holds a count of turbos even for an engine that has none: one
  // that has no turbo and never had one set up (it has no turbine size)
  // shows no count, as the same engine built through the menus does.
  if (m_nBlowerKind != kBlowerTurbo && !m_blowerTurbineDiameter.HasValue())
    m_numTurbos.ClearValue();
  m_fuel.Read(fp);
  m_exhaustSystem.Read(fp);
  m_camDataFile.Read(fp);
  m_camSet.Read(fp);
  read(FileSpecs(FileSpecGroup::ValveTrain));
  m_cylHeadFlow.ReadPfw(fp);
  m_bCalculatorUsed = ReadFlag(fp);
  m_nCalculatorMethod = ReadIntLine(fp);
  read(FileSpecs(FileSpecGroup::Calculator));
  ReadIntLine(fp);  // nitrous in use: follows from the nitrous flow
  const int nPoints = ReadIntLine(fp);
  if (nPoints <= 0) Refuse();
  // Results are always computed again; their lines are read for their form.
  for (int i = 0; i < nPoints; ++i) ReadPointLine(fp);

  CheckKnownKeys();
  return nUnits;
}

void CTorvaneDoc::CheckKnownKeys() const {
  const ComponentData& data = GetComponentData();
  // The search needs its short block and application in the menus.
  if (FindShortBlockIndex() == -1) Refuse();
  bool bApplication = false;
  for (const ComponentMenuItem& item : data.GetTable(kMenuApplication).m_items) {
    if (LegacyAtoi(item.m_values[0].c_str()) == m_useTypeValue.GetValue() &&
        LegacyAtoi(item.m_values[1].c_str()) == m_usageValue.GetValue()) {
      bApplication = true;
      break;
    }
  }
  if (!bApplication) Refuse();
  // The dyno model's tables; no choice yet is no key.
  CheckKeyOrNone(m_manifoldType, ManifoldTypeFromKey);
  CheckKeyOrNone(m_exhaustSystem, ExhaustTypeFromKey);
  CheckKeyOrNone(m_fuelType, FuelTypeFromKey);
  // A blower kind belongs to a blower, no kind to no blower.
  if (m_nBlowerKind < kBlowerNone || m_nBlowerKind > kBlowerScrew) Refuse();
  const std::string blower = m_forcedInductionType.GetPN();
  const bool bNoBlower = blower == kPnForcedInductionNone || blower == kPnNone;
  if (bNoBlower != (m_nBlowerKind == kBlowerNone)) Refuse();
  if (m_nCalculatorMethod != 1 && m_nCalculatorMethod != 2) Refuse();
}

bool CTorvaneDoc::ReadFile(const char* pszPath) {
  TORVANE_VERIFY(pszPath != nullptr, kSource);
  ResetToDefaults();
  try {
    FilePtr fp = OpenFileForReading(pszPath);
    if (!fp) throw CFileError(kMsgFileOpen);
    SetUnits(0);
    ResetToDefaults();
    // Values stay English until the whole file is read.
    SetUnits(ReadLines(fp.get()));
    if (std::fclose(fp.release()) != 0) throw CFileError(kMsgFileClose);
  } catch (const CFileError& e) {
    ShowErrorMessage(e.GetMessageNumber());
    return false;
  }
  return true;
}

bool CTorvaneDoc::OnSaveDocument(const std::string& path) {
  uint16_t nCode = 0;
  if (!ValidateUsage(nCode) || !ValidateShortBlock(nCode)) {
    ShowErrorMessage(nCode);
    return false;
  }
  if (!WriteFile(path.c_str())) return false;
  SetModifiedFlag(false);
  return true;
}

bool CTorvaneDoc::OnOpenDocument(const std::string& path) {
  if (!CDocument::OnOpenDocument(path)) return false;
  if (!ReadFile(path.c_str())) return false;
  UpdateDisplacement();
  // The displacement leaves bore and stroke in inches; the rod figures of
  // the recalculation need them in the units of the rod length again.
  SetUnits(m_nUnits);
  // The cam the file was saved with, to keep when the search still offers it.
  const CCamSet savedCams = m_camSet;
  SearchAndSimulate(true);
  if (!KeepCamFromFile(savedCams)) m_camSet.Clear();
  Recalculate();

  uint16_t nCode = 0;
  m_bOpenedComplete = m_search.m_nResultCount > 0 && ValidateUsage(nCode) &&
                      ValidateShortBlock(nCode) && ValidateCylinderHeads(nCode) &&
                      ValidateCompression(nCode) && ValidateInduction(nCode) &&
                      ValidateFuel(nCode) && ValidateExhaust(nCode);
  SetPathName(path);
  SetModifiedFlag(false);
  return true;
}

bool CTorvaneDoc::KeepCamFromFile(const CCamSet& saved) {
  m_bCamKept = false;
  uint16_t nCode = 0;
  const std::string pn = saved.m_lowSpeed.m_camType.GetPN();
  if (pn.rfind("PN_", 0) != 0) return false;
  const CSpreadSheet& catalog = GetComponentData().GetCatalog();
  const int nColumn = catalog.FindColumn("Part Number");
  if (nColumn <= 0) return false;
  const int nResults = std::min<int>(m_search.m_nResultCount, m_search.m_results.size());
  for (int i = 0; i < nResults; ++i) {
    const std::optional<std::string_view> cell =
        catalog.Cell(m_search.m_results[i].m_nRow, nColumn);
    if (!cell) continue;
    std::string partNumber(*cell);
    Trim(partNumber);
    if ("PN_" + partNumber != pn) continue;
    m_camSet = saved;
    // The centrelines are not stored: they follow from the events.
    m_camSet.m_lowSpeed.CalcFromEvents();
    m_camSet.m_highSpeed.CalcFromEvents();
    if (!ValidateCamEvents(nCode)) return false;
    m_search.m_nSelectedRow = i;
    m_bCamKept = true;
    return true;
  }
  return false;
}
