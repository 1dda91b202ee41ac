/*
 * Resets, writes and reads the cam set block of a document file. The block is a version line, the
 * dual-profile flag, the activation speed, a flag that is only carried through, then the low-speed
 * and the high-speed lobe blocks, and Read must take them in exactly the order Write puts them
 * out.
 */
#include "Sim/CamSet.h"

#include "Controls/SimUnits.h"
#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/TextFile.h"
#include "Misc/Util.h"

namespace {
constexpr const char* kSource = "Sim\\CamSet";
constexpr uint16_t kMsgWrongCamVersion = 50;
}  // namespace

CCamSet::CCamSet()
    : m_activationRpm("High Speed Activation RPM", UNITS_RPM, 2500.0f, 8000.0f, UNITS_RPM, 1.0f) {
  Clear();
}

void CCamSet::Clear() {
  m_bDualProfile = false;
  m_lowSpeed.Clear();
  m_highSpeed.Clear();
  m_activationRpm.ClearValue();
  // The cleared speed is given 5000 rpm, which lies inside its 2500..8000 range.
  m_activationRpm.SetValue(5000.0f);
  m_bReservedFlag = false;
}

void CCamSet::Write(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  // The version written is always "6.0", so a 4.10 or 4.11 cam set that was read in is saved back
  // under the current version.
  WriteRawLine("6.0", fp);
  WriteFlag(m_bDualProfile, fp);
  m_activationRpm.Write(fp);
  WriteFlag(m_bReservedFlag, fp);
  m_lowSpeed.Write(fp);
  m_highSpeed.Write(fp);
}

void CCamSet::Read(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  std::string version = ReadRawLine(fp);
  Trim(version);
  // Older cam sets differ only in their version line; their lobe blocks
  // must still be current ones.
  if (version != "6.0" && version != "4.11" && version != "4.10") {
    throw CFileError(kMsgWrongCamVersion);
  }
  m_bDualProfile = ReadFlag(fp);
  m_activationRpm.Read(fp);
  m_bReservedFlag = ReadFlag(fp);
  m_lowSpeed.Read(fp);
  m_highSpeed.Read(fp);
}
