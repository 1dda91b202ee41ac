#include "Sim/Fuel.h"

#include "Controls/SimUnits.h"
#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/TextFile.h"
#include "Misc/Util.h"

namespace {
constexpr const char* kSource = "Sim\\Fuel";
constexpr uint16_t kMsgNitrousFlowRequired = 15;
}  // namespace

CFuel::CFuel()
    : m_nitrousFlow("Nitrous Flow Rate", UNITS_HP, 0.0f, 500.0f, UNITS_HP, 1.0f),
      m_airFuelRatio("Air Fuel Ratio", UNITS_NONE_2, 1.0f, 36.0f, UNITS_NONE_2, 1.0f) {
  Reset();
}

void CFuel::Reset() {
  m_nitrousFlow.ClearValue();
  m_airFuelRatio.ClearValue();
  m_bFuelFlag = true;
  m_pairs.fill({0.0f, 1.0f});
}

void CFuel::SetUnits(bool bEnglish) {
  m_nitrousFlow.SetUnits(bEnglish);
}

bool CFuel::Validate(uint16_t& nCode) const {
  if (m_nitrousFlow.IsValid()) return true;
  nCode = kMsgNitrousFlowRequired;
  return false;
}

void CFuel::Write(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  m_nitrousFlow.Write(fp);
  WriteFlag(m_bFuelFlag, fp);
  m_airFuelRatio.Write(fp);
  for (const auto& [x, y] : m_pairs) WriteRawLine(FormatFileFloat(x) + " " + FormatFileFloat(y), fp);
}

void CFuel::Read(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  m_nitrousFlow.Read(fp);
  m_bFuelFlag = ReadFlag(fp);
  m_airFuelRatio.Read(fp);
  for (auto& [x, y] : m_pairs) {
    const std::string line = ReadRawLine(fp);
    CLineScanner scanner(line);
    // A number that no float holds is a value out of range, not a missing
    // one (it would be written back as "inf").
    double beyond;
    if (!scanner.ReadFloat(x)) {
      throw CFileError(scanner.ReadDouble(beyond) ? kMsgFileInvalidValue : kMsgFileRead);
    }
    // A line with one number leaves the second as it was.
    if (!scanner.ReadFloat(y) && scanner.ReadDouble(beyond)) throw CFileError(kMsgFileInvalidValue);
  }
}
