#include "Sim/Supercharger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ComponentData.h"
#include "Misc/AppDirectory.h"
#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/TextFile.h"

namespace {

constexpr const char* kSource = "Sim\\Supercharger";

constexpr float kAmbientPressure = 14.7f;
constexpr float kAmbientTemperature = 539.67f;  // 80 deg F
constexpr int kBlowerRounds = 101;
// Past this many times its reference speed a turbine works as it works
// there: its efficiency, and the back pressure it needs for a compressor's
// work, hold at their figures at this speed.
constexpr float kTurbineHeldSpeedRatio = 1.3f;

const BlowerInput& EmptyInput() {
  static const BlowerInput input;
  return input;
}

bool HasMapName(const std::string& name) {
  return !name.empty() && name != "NO_MAP";
}

// A map is named by its file name alone: no folder part may lead the reader
// out of the Maps folder.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

double DegreesToRadians(double degrees) {
  return degrees * 3.14159265358979323846 / 180.0;
}

// Reads the numbers of a map file the way "%d " and "%f " would, except that
// a number must be finite and end at white space. The file is read a block
// at a time, and the characters taken from the block.
class MapScanner {
 public:
  explicit MapScanner(FILE* fp) : m_fp(fp) {}

  // The first line into a five-byte buffer: at most four characters, the
  // line end included when it comes within them.
  bool SkipFirstLine() {
    int c = Next();
    if (c == EOF) return false;
    for (int n = 1; c != '\n' && n < 4; ++n) {
      c = Next();
      if (c == EOF) break;
    }
    return true;
  }

  bool ReadInt(int32_t& value) {
    if (!NextToken()) return false;
    const char* pBegin = m_pToken;
    if (*pBegin == '+') ++pBegin;
    const char* pEnd = m_pToken + m_nToken;
    const auto result = std::from_chars(pBegin, pEnd, value);
    return result.ec == std::errc() && result.ptr == pEnd;
  }

  bool ReadFloat(float& value) {
    if (!NextToken()) return false;
    const char* pBegin = m_pToken;
    if (*pBegin == '+') ++pBegin;
    const char* pEnd = m_pToken + m_nToken;
    const auto result = std::from_chars(pBegin, pEnd, value);
    return result.ec == std::errc() && result.ptr == pEnd && std::isfinite(value);
  }

 private:
  static constexpr size_t kLongestToken = 64;

  static bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  // The next character as getc gives it; the end of the file, or the first
  // block that cannot be read, ends the characters.
  int Next() {
    if (m_nPos == m_nHeld) {
      if (m_bEnd) return EOF;
      m_nHeld = std::fread(m_block, 1, sizeof m_block, m_fp);
      m_nPos = 0;
      if (m_nHeld == 0) {
        m_bEnd = true;
        return EOF;
      }
    }
    return static_cast<unsigned char>(m_block[m_nPos++]);
  }

  // The next run of non-blank characters; a run too long to be a number
  // fails. A run that ends within the block (with the blank after it) is
  // taken where it lies; one the block's end cuts is gathered a character
  // at a time.
  bool NextToken() {
    size_t nPos = m_nPos;
    const size_t nHeld = m_nHeld;
    while (nPos < nHeld && IsSpace(static_cast<unsigned char>(m_block[nPos]))) ++nPos;
    const size_t nStart = nPos;
    while (nPos < nHeld && !IsSpace(static_cast<unsigned char>(m_block[nPos]))) ++nPos;
    if (nPos < nHeld && nPos > nStart) {
      m_nPos = nPos + 1;
      m_pToken = m_block + nStart;
      m_nToken = nPos - nStart;
      return m_nToken <= kLongestToken;
    }
    int c;
    do {
      c = Next();
    } while (IsSpace(c));
    m_pToken = m_token;
    m_nToken = 0;
    while (c != EOF && !IsSpace(c)) {
      if (m_nToken >= kLongestToken) return false;
      m_token[m_nToken++] = static_cast<char>(c);
      c = Next();
    }
    return m_nToken > 0;
  }

  FILE* m_fp;
  char m_block[8192];
  size_t m_nHeld = 0;
  size_t m_nPos = 0;
  bool m_bEnd = false;
  char m_token[kLongestToken];  // a run the block's end cut
  const char* m_pToken = m_token;
  size_t m_nToken = 0;
};

}  // namespace

std::filesystem::path CompressorMapFolder(const std::filesystem::path& programFolder) {
  return ComponentDataFolder(programFolder) / "Maps";
}

float ScaleFlowToMapAxis(float volume, float /*flow*/, float lineSpeed) {
  const double t = 2.0 * std::sqrt(static_cast<double>(volume) * 1.3020833f * 1728.0 * 2.4084818f /
                                   (static_cast<double>(lineSpeed) * 1.8181818f) * 0.22736421f);
  if (!(t >= 1.0)) return 1.0f;  // also a speed of 0 or below
  return static_cast<float>(std::min(t, 10.0));
}

CSupercharger::CSupercharger() : CSupercharger(EmptyInput()) {}

CSupercharger::CSupercharger(const BlowerInput& input) : m_pInput(&input) {}

int CSupercharger::Init() {
  const BlowerInput& in = *m_pInput;
  m_inputTemperature = m_outputTemperature = kAmbientTemperature;
  m_inputPressure = m_outputPressure = kAmbientPressure;
  m_driveLossPressure = 0.0f;
  m_backPressureRise = 0.0f;
  m_speed = 0.0f;

  int nResult = 1;
  m_bNewMapFailure = false;
  // Only the turbocharger and the centrifugal run on a map; a name left over
  // from one of them does not concern the other kinds.
  if (in.m_blowerKind == 1 || in.m_blowerKind == 2) {
    const MapFailure failure{in.m_mapName,
                             IsPlainFileName(in.m_mapName)
                                 ? StampOf(CompressorMapFolder(GetAppDirectory()) / in.m_mapName)
                                 : MapFileStamp{}};
    const auto known = std::find(m_failedMaps.begin(), m_failedMaps.end(), failure);
    if (known != m_failedMaps.end()) {
      nResult = 0;  // as it failed before: reading it again would fail the same way
    } else if (HasMapName(in.m_mapName) && LoadMap(in.m_mapName, false)) {
      std::erase_if(m_failedMaps, [&](const MapFailure& f) { return f.m_name == in.m_mapName; });
    } else {
      nResult = 0;
      std::erase_if(m_failedMaps, [&](const MapFailure& f) { return f.m_name == in.m_mapName; });
      m_failedMaps.push_back(failure);
      m_bNewMapFailure = true;
    }
  }

  m_turbineArRatio = in.m_turbineArRatio;
  m_turbineRadius = in.m_turbineDiameter / 2.0f;
  m_turboCount = in.m_turboCount;
  m_internalGearRatio = in.m_internalGearRatio;
  m_beltGearRatio = in.m_beltGearRatio;
  m_peakEfficiency = in.m_blowerParameter1 * 0.01f;
  m_peakEfficiencySpeed = in.m_blowerParameter2;
  m_flowPerRevolution = in.m_flowPerRevolution;
  m_efficiency = 0.5f;
  m_limitState.fill(0);
  m_limitRpm.fill(0.0f);
  m_limitSpeed.fill(0.0f);
  m_previousOutputPressure = 0.0f;
  m_surgeCount = 0;

  const float d = in.m_turbineDiameter - 1.0f;
  m_turbineEfficiencyBase = 0.019999994f * d + 0.6f;
  m_referenceSpeed = 13333.333f * d + 80000.0f;
  return nResult;
}

bool CSupercharger::LoadMap(const std::string& name, bool bShow) {
  const auto fail = [bShow](uint16_t nMessage) {
    if (bShow) ShowErrorMessage(nMessage);
    return false;
  };
  if (!IsPlainFileName(name)) return fail(kMsgMapOpen);
  const std::filesystem::path path = CompressorMapFolder(GetAppDirectory()) / name;
  // Every run of a blower engine starts here: its map is read only when it
  // is another file, or the file has changed, since it was last read well.
  const MapFileStamp stamp = StampOf(path);
  if (!stamp.m_path.empty() && stamp == m_loadedMap) return true;
  m_loadedMap = {};
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return fail(kMsgMapOpen);

  MapScanner scanner(fp);
  bool bRead = scanner.SkipFirstLine();
  for (int r = 0; bRead && r < kGridRows; ++r)
    for (int c = 0; bRead && c < kGridColumns; ++c) bRead = scanner.ReadInt(m_mapGrid[r][c]);
  for (int k = 0; bRead && k < kLineCount; ++k) {
    SpeedLine& line = m_speedLines[k];
    bRead = scanner.ReadFloat(line.m_lineSpeed);
    for (int i = 0; bRead && i < kLinePoints; ++i)
      bRead = scanner.ReadFloat(line.m_pressureRatio[i]) && scanner.ReadFloat(line.m_flow[i]);
  }
  const bool bClosed = std::fclose(fp) == 0;

  // The lookup needs a first line in use, speeds that rise, flows that rise
  // along each line and every point inside the grid.
  for (int k = 0; bRead && k < kLineCount; ++k) {
    const SpeedLine& line = m_speedLines[k];
    if (line.m_lineSpeed == -1.0f) {
      bRead = k > 0;
      break;
    }
    if (line.m_lineSpeed <= 0.0f || (k > 0 && line.m_lineSpeed <= m_speedLines[k - 1].m_lineSpeed))
      bRead = false;
    for (int i = 0; bRead && i < kLinePoints; ++i) {
      int nColumn = 0, nRow = 0;
      MapGridIndex(line.m_flow[i], line.m_pressureRatio[i], nColumn, nRow);
      if (nColumn >= kGridColumns || nRow >= kGridRows) bRead = false;
      if (i > 0 && line.m_flow[i] <= line.m_flow[i - 1]) bRead = false;
    }
  }

  if (!bRead) return fail(kMsgFileRead);
  if (!bClosed) return fail(kMsgFileClose);
  // A file that changed while it was read is read again next time.
  if (StampOf(path) == stamp) m_loadedMap = stamp;
  return true;
}

CSupercharger::MapFileStamp CSupercharger::StampOf(const std::filesystem::path& path) {
  std::error_code error;
  MapFileStamp stamp;
  stamp.m_nSize = std::filesystem::file_size(path, error);
  if (error) return {};
  stamp.m_time = std::filesystem::last_write_time(path, error);
  if (error) return {};
  stamp.m_path = path;
  return stamp;
}

int CSupercharger::TopLine() const {
  int nTop = -1;
  for (int k = 0; k < kLineCount && m_speedLines[k].m_lineSpeed != -1.0f; ++k) nTop = k;
  return nTop;
}

bool CSupercharger::BestEfficiencyPoint(float& flow, float& lineSpeed) const {
  int32_t best = 0;
  for (const SpeedLine& line : m_speedLines) {
    if (line.m_lineSpeed == -1.0f) continue;
    for (int p = 0; p < kLinePoints; ++p) {
      int column = 0, row = 0;
      MapGridIndex(line.m_flow[p], line.m_pressureRatio[p], column, row);
      if (column >= kGridColumns || row >= kGridRows) return false;
      const int32_t cell = m_mapGrid[row][column];
      if (cell > best) {
        best = cell;
        flow = line.m_flow[p];
        lineSpeed = line.m_lineSpeed;
      }
    }
  }
  return best > 0;
}

CSupercharger::BoostState CSupercharger::SaveBoostState() const {
  return {m_inputTemperature,
          m_inputPressure,
          m_outputTemperature,
          m_outputPressure,
          m_pressureRatio,
          m_airDemand,
          m_driveLossPressure,
          m_backPressureRise,
          m_volEffTable,
          m_speed,
          m_limitState,
          m_limitRpm,
          m_limitSpeed,
          m_efficiency,
          m_deliveryFactor,
          m_deliveredFlow,
          m_turbineEfficiency,
          m_flowPerTurbo,
          m_turboFactor,
          m_arEffective,
          m_previousOutputPressure,
          m_surgeCount};
}

void CSupercharger::RestoreBoostState(const BoostState& state) {
  m_inputTemperature = state.inputTemperature;
  m_inputPressure = state.inputPressure;
  m_outputTemperature = state.outputTemperature;
  m_outputPressure = state.outputPressure;
  m_pressureRatio = state.pressureRatio;
  m_airDemand = state.airDemand;
  m_driveLossPressure = state.driveLossPressure;
  m_backPressureRise = state.backPressureRise;
  m_volEffTable = state.volEffTable;
  m_speed = state.speed;
  m_limitState = state.limitState;
  m_limitRpm = state.limitRpm;
  m_limitSpeed = state.limitSpeed;
  m_efficiency = state.efficiency;
  m_deliveryFactor = state.deliveryFactor;
  m_deliveredFlow = state.deliveredFlow;
  m_turbineEfficiency = state.turbineEfficiency;
  m_flowPerTurbo = state.flowPerTurbo;
  m_turboFactor = state.turboFactor;
  m_arEffective = state.arEffective;
  m_previousOutputPressure = state.previousOutputPressure;
  m_surgeCount = state.surgeCount;
}

namespace {

// A cell of the grid for a scaled figure: below it counts as its first
// cell, and a figure far beyond it stays far beyond it (an int cannot hold
// every float a map file may give).
int GridCell(float scaled) {
  constexpr float kFarBeyond = 1.0e9f;
  if (!(scaled > 0.0f)) return 0;
  return scaled < kFarBeyond ? static_cast<int>(scaled) : static_cast<int>(kFarBeyond);
}

// Where a compressor's map and the engine's demand meet: the ratio the map
// gives back for the demand of that ratio, closed in on from start between
// tries the map gives more and less than, to a millionth. mapRatio(tried)
// is the map's ratio for a try, and the last try is the one the ratio was
// taken from. Not met only when no try gives less than a ratio beyond all
// a map holds.
// Where the map's ratio steps over the tried ones (a turbo's map read steps
// from the top line's ratio at the flow to its first pressure as the shaft
// passes that line), no try gives back itself: the meeting is the try the
// two sides close in on, not the map's ratio on whichever side the last
// try fell (which flipped with the engine's smallest changes).
struct Meeting {
  float ratio;
  bool met;
  bool stepped = false;
};

template <class MapRatio>
Meeting MeetingRatio(float start, MapRatio&& mapRatio) {
  float below = 0.0f, above = 0.0f;  // tried ratios the map gave more, less than
  float tried = std::max(start, 0.01f);
  float made = mapRatio(tried);
  bool met = made == tried;
  for (float step = 0.005f; made != tried && (below == 0.0f || above == 0.0f); step *= 2.0f) {
    if (made > tried) {
      below = tried;
      if (above == 0.0f) tried += step;
    } else {
      above = tried;
      if (below == 0.0f) tried = std::max(tried - step, 0.5f * tried);
    }
    if (below == 0.0f || above == 0.0f) made = mapRatio(tried);
    met = made == tried;
    if (step > 1.0e6f) break;
  }
  if (made != tried && below > 0.0f && above > below) {
    for (int n = 0; n < 60 && above - below > 1.0e-6f * above; ++n) {
      tried = 0.5f * (below + above);
      if (mapRatio(tried) > tried)
        below = tried;
      else
        above = tried;
    }
    const float closed = 0.5f * (below + above);
    made = mapRatio(closed);
    if (std::fabs(made - closed) > 1.0e-3f * closed) return {closed, true, true};
    met = true;
  }
  return {made, met};
}

}  // namespace

void CSupercharger::MapGridIndex(float flow, float pressureRatio, int& column, int& row) {
  column = GridCell(2.0f * flow);
  row = GridCell((pressureRatio - 1.0f) * 26.315788f);
}

int CSupercharger::MapLookup(float speed, float flow) {
  const int nTop = TopLine();
  if (nTop < 0) {
    // No map: nothing to read the pressure from.
    m_outputPressure = m_inputPressure;
    return kMapOverSpeed;
  }
  std::array<float, kLinePoints> x{};
  std::array<float, kLinePoints> r{};
  const SpeedLine& first = m_speedLines[0];
  if (speed <= first.m_lineSpeed) {
    const float f = speed / first.m_lineSpeed;
    for (int i = 0; i < kLinePoints; ++i) {
      x[i] = first.m_flow[i] * f;
      r[i] = 1.0f + (first.m_pressureRatio[i] - 1.0f) * f;
    }
  } else if (speed > m_speedLines[nTop].m_lineSpeed) {
    m_outputPressure = m_speedLines[nTop].m_pressureRatio[0] * kAmbientPressure;
    return kMapOverSpeed;
  } else {
    int k = 0;
    while (!(m_speedLines[k].m_lineSpeed < speed && speed <= m_speedLines[k + 1].m_lineSpeed)) ++k;
    const SpeedLine& lo = m_speedLines[k];
    const SpeedLine& hi = m_speedLines[k + 1];
    const float f = (speed - lo.m_lineSpeed) / (hi.m_lineSpeed - lo.m_lineSpeed);
    for (int i = 0; i < kLinePoints; ++i) {
      x[i] = lo.m_flow[i] + f * (hi.m_flow[i] - lo.m_flow[i]);
      r[i] = lo.m_pressureRatio[i] + f * (hi.m_pressureRatio[i] - lo.m_pressureRatio[i]);
    }
  }

  int nStatus = kMapOnMap;
  float ratio = 0.0f;
  constexpr int kLast = kLinePoints - 1;
  if (flow < x[0]) {
    nStatus = kMapSurge;
    ratio = r[0];
  } else if (flow > x[kLast]) {
    nStatus = kMapChoke;
    ratio = r[kLast] - (flow - x[kLast]) / (140.0f - x[kLast]) * r[kLast] * 2.2f;
    ratio = std::max(ratio, 1.0f);
  } else {
    int i = 0;
    while (i < kLast - 1 && !(x[i] <= flow && flow <= x[i + 1])) ++i;
    // Line 0 scaled to a standstill has all its flows at 0.
    const float span = x[i + 1] - x[i];
    ratio = span > 0.0f ? r[i] + (r[i + 1] - r[i]) * (flow - x[i]) / span : r[i];
    SetGridEfficiency(flow, ratio);
  }
  m_outputPressure = ratio * kAmbientPressure;
  return nStatus;
}

void CSupercharger::SetGridEfficiency(float flow, float pressureRatio) {
  int nColumn = 0, nRow = 0;
  MapGridIndex(flow, pressureRatio, nColumn, nRow);
  if (nColumn >= kGridColumns || nRow >= kGridRows) return;
  const float efficiency = m_mapGrid[nRow][nColumn] * 0.01f;
  m_efficiency = efficiency < 0.5f ? 0.5f : efficiency;
}

float CSupercharger::Efficiency(float rpm, float displacement, float pressureRatio,
                                float efficiency) const {
  const int nEntry = VolEffEntry(rpm);
  const double ve = std::max(m_volEffTable[nEntry], kLeastVolEfficiency);
  const double base = ve * rpm * displacement * 0.00028935185f * 0.0691f;
  if (pressureRatio < 1.0f) return static_cast<float>(base);
  const double t = m_inputTemperature;
  const double p = pressureRatio;
  return static_cast<float>(base * p * t / (t + t * (std::pow(p, 0.283f) - 1.0) / efficiency));
}

void CSupercharger::ComputeBoost(float rpm, float displacement, float exhaustTemperature,
                                 float ambientTemperature, float exhaustBasePressure,
                                 float mixtureRatio) {
  const BlowerInput& in = *m_pInput;
  m_pressureRatio = m_outputPressure / m_inputPressure;
  int nStatus = kMapOnMap;
  switch (in.m_blowerKind) {
    case 1:
      m_arEffective =
          exhaustBasePressure > 0.0f
              ? static_cast<float>(m_turbineArRatio / std::pow(30.0 / exhaustBasePressure, 1.4f))
              : m_turbineArRatio;
      nStatus = ComputeTurbo(rpm, displacement, exhaustTemperature, ambientTemperature,
                             mixtureRatio, in.m_boostLimit);
      break;
    case 2:
      nStatus = ComputeType2(rpm, displacement);
      break;
    case 3:
      nStatus = ComputeType3(rpm, displacement);
      break;
    case 4:
      nStatus = ComputeType4(rpm, displacement);
      break;
    default:
      m_outputPressure = m_inputPressure;
      m_outputTemperature = m_inputTemperature;
      m_pressureRatio = 1.0f;
      m_driveLossPressure = 0.0f;
      m_backPressureRise = 0.0f;
      return;
  }

  m_outputPressure = std::max(m_outputPressure, 1.0f);
  CheckLimits(nStatus, rpm, in.m_stroke * rpm / 6.0f);

  m_pressureRatio = m_outputPressure / m_inputPressure;
  m_outputTemperature = DischargeTemperature();
  ApplyBoostLimit();
  if (in.m_blowerKind == 1) m_outputTemperature = DischargeTemperature();
}

float CSupercharger::DischargeTemperature() const {
  const double t = m_inputTemperature;
  const double ratio = std::max(m_pressureRatio, 0.9f);
  return static_cast<float>(t + t * (std::pow(ratio, 0.283f) - 1.0) / m_efficiency);
}

void CSupercharger::ApplyBoostLimit() {
  // The limit pulls the pressure most of the way from the previous speed's.
  const float limit = m_pInput->m_boostLimit + kAmbientPressure;
  if (m_outputPressure > limit)
    m_outputPressure = m_previousOutputPressure + (limit - m_previousOutputPressure) * 0.65f;
  m_previousOutputPressure = m_outputPressure;
  m_pressureRatio = m_outputPressure / m_inputPressure;
}

int CSupercharger::VolEffEntry(float rpm) {
  // A speed reads its own entry: read 500 rpm lower, as entry 0 standing for
  // 500 rpm would have it, every speed from 1500 rpm met the breathing of
  // the speed before, and a turbo came on a speed late.
  return std::clamp(static_cast<int>(rpm / 500.0f), 0, kVolEffEntries - 1);
}

float CSupercharger::DrawnAirDemand(float rpm, float displacement, float volEfficiency) {
  const double ve = std::max(volEfficiency, kLeastVolEfficiency);
  return static_cast<float>(ve * rpm * displacement * 0.00028935185f * 0.0691f);
}

float CSupercharger::DisplacementBase() const {
  return m_pInput->m_blowerKind == 4 ? 19.11f : kAmbientPressure;
}

float CSupercharger::RawDisplacementPressure(float airDemand) const {
  return (m_deliveredFlow - airDemand) / airDemand * kAmbientPressure + DisplacementBase();
}

float CSupercharger::DisplacementPressure(float airDemand) const {
  return std::max(RawDisplacementPressure(airDemand), 1.0f);
}

float CSupercharger::DrawnDisplacementPressure(float rpm, float displacement,
                                               float volEfficiency) const {
  const float floored = DisplacementPressure(DrawnAirDemand(rpm, displacement, volEfficiency));
  if (volEfficiency >= kLeastVolEfficiency) return floored;
  // An engine that draws less than the floor does not draw the floor at the
  // pressure the floor gives: there (below ambient, where a long overlap
  // lets the exhaust through the cylinder into the manifold) it draws less
  // again, or sends gas back, and a balance with the floor held at any
  // draw. The blower's delivery fills the manifold until the engine draws
  // it, or until the limit holds the pressure; an engine that draws
  // nothing takes none of it.
  const float limit = std::max(m_pInput->m_boostLimit + kAmbientPressure, 1.0f);
  if (floored >= limit) return floored;
  if (!(volEfficiency > 0.0f)) return limit;
  const float own = DisplacementPressure(
      static_cast<float>(volEfficiency * rpm * displacement * 0.00028935185f * 0.0691f));
  return std::min(own, limit);
}

void CSupercharger::SetDisplacementOutput(float rpm, float displacement, float pressure,
                                          float airDemand, bool bLimit) {
  m_airDemand = airDemand;
  m_outputPressure = std::max(pressure, 1.0f);
  m_pressureRatio = m_outputPressure / m_inputPressure;
  // What the blower delivers at the pressure it is set to.
  SetDisplacementDelivery(m_pressureRatio);
  SetDisplacementDriveLoss(rpm, displacement);
  m_outputTemperature = DischargeTemperature();
  if (bLimit) ApplyBoostLimit();
}

void CSupercharger::SetDisplacementDriveLoss(float rpm, float displacement) {
  m_driveLossPressure = static_cast<float>(
      (std::pow(static_cast<double>(m_pressureRatio), 0.2366f) - 1.0) / m_efficiency * m_airDemand *
      0.2710126f * 792000.0 / (static_cast<double>(rpm) * displacement));
}

int CSupercharger::CompressorLookup(float speed, float flow) {
  const int nTop = TopLine();
  // Spun past its top line the compressor is that line spun faster, as line
  // 0 is read below its speed: its flows and its pressure rise in proportion
  // to the speed, at the efficiency of the like point on the line. The top
  // line's first pressure whatever the flow stepped up from a choked line's
  // pressure as the drive passed the line, and the line read at its own
  // speed let the pressure fall as the engine drew more.
  float f = 1.0f;
  float readSpeed = speed;
  if (nTop >= 0 && speed > m_speedLines[nTop].m_lineSpeed) {
    readSpeed = m_speedLines[nTop].m_lineSpeed;
    f = speed / readSpeed;
  }
  const int nStatus = MapLookup(readSpeed, flow / f);
  // The efficiency is read between the grid's points, on the lines and off
  // them (past choke, short of surge) alike: by the nearest cell it stepped
  // by a whole per cent as the flow crossed a cell, and off the lines it
  // was that of whatever point a line was read at before.
  if (nTop >= 0) SetGridEfficiencyBetween(flow / f, m_outputPressure / kAmbientPressure);
  if (f == 1.0f) return nStatus;
  const float ratio = 1.0f + (m_outputPressure / kAmbientPressure - 1.0f) * f;
  m_outputPressure = ratio * kAmbientPressure;
  return kMapOverSpeed;
}

void CSupercharger::SetGridEfficiencyBetween(float flow, float pressureRatio) {
  // Each cell's figure is the efficiency at its lowest flow and ratio; past
  // the grid's edge, the edge's.
  const float x = std::clamp(2.0f * flow, 0.0f, static_cast<float>(kGridColumns - 1));
  const float y =
      std::clamp((pressureRatio - 1.0f) * 26.315788f, 0.0f, static_cast<float>(kGridRows - 1));
  if (!(x >= 0.0f && y >= 0.0f)) return;  // not a number
  const int c = std::min(static_cast<int>(x), kGridColumns - 2);
  const int r = std::min(static_cast<int>(y), kGridRows - 2);
  const float u = x - static_cast<float>(c), v = y - static_cast<float>(r);
  const float low = m_mapGrid[r][c] + u * static_cast<float>(m_mapGrid[r][c + 1] - m_mapGrid[r][c]);
  const float high =
      m_mapGrid[r + 1][c] + u * static_cast<float>(m_mapGrid[r + 1][c + 1] - m_mapGrid[r + 1][c]);
  m_efficiency = std::max((low + v * (high - low)) * 0.01f, 0.5f);
}

int CSupercharger::ComputeType2(float rpm, float displacement) {
  m_speed = m_beltGearRatio * m_internalGearRatio * rpm * 0.998f;
  int nStatus = kMapOnMap;
  // The engine's air demand rises with the pressure ratio and the map's
  // ratio falls with the flow: they meet at one ratio, closed in on between
  // tries the map gives more and less than. Taking the ratio each try gives
  // for the next, and stopping within 0.01 of it (0.15 psi), left the boost
  // where the tries stopped, which moved in steps with the engine's
  // smallest changes, and past the choke line they swung from side to side.
  // The demand's compression heating takes the efficiency the speed starts
  // with all through: with each try's own the map's ratio for a try would
  // depend on the try before it.
  const float startEfficiency = m_efficiency;
  const auto mapRatio = [&](float tried) {
    m_airDemand = Efficiency(rpm, displacement, tried, startEfficiency);
    nStatus = CompressorLookup(m_speed, m_airDemand);
    return m_outputPressure / m_inputPressure;
  };
  m_pressureRatio = MeetingRatio(m_pressureRatio, mapRatio).ratio;
  const double e = m_efficiency;
  const double k = 1.0 / (e * 3.4722223f);
  m_driveLossPressure = static_cast<float>(
      ((std::pow(static_cast<double>(m_pressureRatio), k) - 1.0) * m_inputTemperature * 1545.0 /
       (k * 28.96f)) *
      m_airDemand / (e * 33000.0) * 792000.0 / (static_cast<double>(rpm) * displacement));
  return nStatus;
}

int CSupercharger::ComputeType3(float rpm, float displacement) {
  m_speed = rpm * m_beltGearRatio * 0.998f;
  const double a = 0.01 * m_speed - 0.01 * m_peakEfficiencySpeed;
  const double shape =
      (3.0 * std::cos(DegreesToRadians(0.3 * a)) + std::cos(DegreesToRadians(0.6 * a))) / 4.0;
  m_efficiency = std::max(static_cast<float>(m_peakEfficiency * shape), 0.3f);
  BalanceDisplacement(rpm, displacement);
  return kMapOnMap;
}

int CSupercharger::ComputeType4(float rpm, float displacement) {
  m_speed = rpm * m_beltGearRatio * 0.998f;
  const double n = m_speed;
  const double n2 = n * n, n3 = n2 * n, n4 = n3 * n;
  const double shape =
      0.00030729 * n - 2.205e-17 * n4 + 1.3785e-12 * n3 - 3.2184e-8 * n2 - 0.001753;
  m_efficiency = std::max(static_cast<float>(shape * m_peakEfficiency), 0.3f);
  BalanceDisplacement(rpm, displacement);
  return kMapOnMap;
}

void CSupercharger::SetDisplacementDelivery(float pressureRatio) {
  const double n = m_speed;
  if (m_speed > 16000.0f) {
    m_deliveryFactor = 0.95f;
  } else if (m_pInput->m_blowerKind == 4) {
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
    const double factor = 0.00026249 * n + 1.6713e-21 * n5 - 1.0967e-16 * n4 + 2.822e-12 * n3 -
                          3.679e-8 * n2 - 0.00040163;
    m_deliveryFactor = std::max(static_cast<float>(factor), 0.05f);
  } else {
    const double factor = 0.00094 + 0.00026 * n - 2.9e-8 * n * n + 1.5e-12 * n * n * n -
                          2.9e-17 * n * n * n * n - 0.08 * pressureRatio;
    m_deliveryFactor = std::max(static_cast<float>(factor), 0.05f);
  }
  m_deliveredFlow = m_flowPerRevolution * m_deliveryFactor * m_speed * 0.0691f;
}

void CSupercharger::BalanceDisplacement(float rpm, float displacement) {
  // The blower leaks by the ratio it makes, not by the one the speed before
  // left: each round's delivery is that of its own ratio. The pressure made
  // falls as the ratio tried rises (the engine draws more, the blower leaks
  // more), so the ratio lies between a round that made more than it tried
  // and one that made less; a round that would leave those bounds (where
  // the leak is steep in the ratio) takes their middle instead.
  float below = 0.0f, above = std::numeric_limits<float>::max();
  for (int nRound = 0; nRound < kBlowerRounds; ++nRound) {
    const float start = m_pressureRatio;
    SetDisplacementDelivery(m_pressureRatio);
    m_airDemand = Efficiency(rpm, displacement, m_pressureRatio, m_efficiency);
    m_outputPressure = RawDisplacementPressure(m_airDemand);
    float next = m_outputPressure / m_inputPressure;
    if (std::fabs(next - start) <= 0.01f) {
      m_pressureRatio = next;
      break;
    }
    if (next > start)
      below = start;
    else
      above = start;
    if ((next <= below || next >= above) && above < std::numeric_limits<float>::max())
      next = 0.5f * (below + above);
    m_pressureRatio = next;
  }
  SetDisplacementDriveLoss(rpm, displacement);
}

int CSupercharger::ComputeTurbo(float rpm, float displacement, float exhaustTemperature,
                                float ambientTemperature, float mixtureRatio, float boostLimit) {
  // Each turbo compresses its share of the engine's air; its turbine takes
  // its share of the exhaust.
  const float share = m_turboCount > 0.0f ? m_turboCount : 1.0f;
  int nStatus = kMapOnMap;
  // The compressor's efficiency at a ratio: the grid's at the demand that
  // ratio makes with it, the two taken each at the other until it holds.
  const auto HoldEfficiency = [&](float ratio) {
    double triedBefore = 0.0, changeBefore = 0.0;
    for (int nRound = 0; nRound < kEfficiencyRounds; ++nRound) {
      const float before = m_efficiency;
      m_airDemand = Efficiency(rpm, displacement, ratio, m_efficiency);
      SetGridEfficiencyBetween(m_airDemand / share, ratio);
      const double change = static_cast<double>(m_efficiency) - before;
      if (std::fabs(change) < 1.0e-6f) break;
      // The last round's efficiency is the grid's, at the demand it was read
      // at.
      if (nRound > 0 && nRound + 1 < kEfficiencyRounds &&
          std::fabs(change) > 0.5 * std::fabs(changeBefore) && change != changeBefore) {
        const double held = before - change * (before - triedBefore) / (change - changeBefore);
        if (held > 0.0 && std::isfinite(held)) m_efficiency = static_cast<float>(held);
      }
      triedBefore = before;
      changeBefore = change;
    }
  };
  // The compressor's ratio sets the engine's demand, the demand the exhaust
  // that drives the turbine, and the shaft's speed what the map gives at
  // that demand: they meet at a ratio, closed in on between tries the map
  // gives more and less than, each try at the shaft speed of the turbine's
  // own balance with its exhaust. Rounds that took each round's ratio for
  // the next, with a shaft that only ever sped up (by a quarter of the
  // turbine's efficiency a round wherever its exhaust drove it slower), and
  // stopped on the ratio alone, ended wherever the rounds ran out of
  // change: mostly spun past the top line or deep in choke, one or the
  // other by the engine's smallest changes. Each try's demand takes the
  // compression heating of the efficiency the grid gives it at its own
  // ratio (the two held each at the other), so that the map's ratio for a
  // try depends on the try alone. With the efficiency the speed started
  // with, that of the point the speed before left, a meeting followed that
  // point: where the grid's efficiency falls to its floor short of surge
  // near the top line, one speed met the map just below its top pressure
  // at the efficiency of the speed before, left the grid's floor to the
  // next, whose hot thin charge met the map far below, and the boost
  // alternated (37.9 / 28.2 / 37.9 psi at 3000-4000 rpm on a 572 whose
  // flow rose by a tenth at each speed).
  const auto mapRatio = [&](float tried) {
    HoldEfficiency(tried);
    m_airDemand = Efficiency(rpm, displacement, tried, m_efficiency);
    m_flowPerTurbo = (m_airDemand + m_airDemand / mixtureRatio) / share;
    TurboBalance(exhaustTemperature, ambientTemperature, m_flowPerTurbo);
    nStatus = MapLookup(m_speed, m_airDemand / share);
    return m_outputPressure / m_inputPressure;
  };
  // Past its top line the map gives that line's surge-end pressure, the
  // most it gives anywhere: where the shaft runs past the line at the
  // demand of that pressure, that pressure is a meeting too, and the
  // highest. Where the shaft below the line also meets the map, a search
  // from the ratio the speed before left found the one or the other, so
  // that the engine's smallest changes flipped the boost between them (and
  // a boost that fell below the line rose again once the shaft passed
  // it). The shaft spins up as far as its exhaust drives it: to the
  // highest meeting.
  const int nTop = TopLine();
  Meeting meeting{0.0f, false};
  if (nTop >= 0) {
    const float overSpeedRatio =
        m_speedLines[nTop].m_pressureRatio[0] * kAmbientPressure / m_inputPressure;
    mapRatio(overSpeedRatio);
    meeting.met = nStatus == kMapOverSpeed;
    meeting.ratio = overSpeedRatio;
  }
  if (!meeting.met) meeting = MeetingRatio(m_pressureRatio, mapRatio);
  m_pressureRatio = meeting.ratio;
  if (meeting.stepped) {
    // The demand of this ratio spins the shaft to the top line, below
    // which the map gives less and past which more: the compressor makes
    // it there, past the line's own ratio at the flow.
    m_outputPressure = m_pressureRatio * m_inputPressure;
    if (nTop >= 0 && std::fabs(m_speed - m_speedLines[nTop].m_lineSpeed) <
                         1.0e-3f * m_speedLines[nTop].m_lineSpeed) {
      m_speed = m_speedLines[nTop].m_lineSpeed;
      nStatus = kMapOverSpeed;
    }
  }
  if (!meeting.met) {
    m_pressureRatio = 1.0f;
    m_outputPressure = kAmbientPressure;
  }

  // Walk the shaft speed back until the pressure meets the limit. The walk
  // closes in on the shaft speed at which the map gives the limit, not on
  // the first speed within a tenth of a psi of it: the turbine's back
  // pressure and the map's efficiency are read where the walk ends, and a
  // walk that stopped anywhere in that band would move them in steps with
  // the engine's smallest changes.
  const float limit = boostLimit + 15.7f;
  const bool limited = m_outputPressure > limit && m_outputPressure - limit > 0.1f;
  if (limited) {
    // Held to the limit the engine draws the flow of the limit's ratio: the
    // walk seeks the speed at which the map gives the limit at that flow.
    // Read at the flow of the ratio the step before read instead, the map's
    // pressure swings from step to step where it falls steeply with the
    // flow, and the walk ends wherever the swing leaves it.
    m_airDemand = Efficiency(rpm, displacement, limit / m_inputPressure, m_efficiency);
    float step = -10000.0f;
    while (std::fabs(step) >= 0.1f && m_outputPressure != limit) {
      if (m_speed + step < 0.0f) break;
      m_speed += step;
      nStatus = MapLookup(m_speed, m_airDemand / share);
      m_pressureRatio = m_outputPressure / m_inputPressure;
      if ((m_outputPressure > limit && step > 0.0f) || (m_outputPressure < limit && step < 0.0f))
        step *= -0.5f;
    }
    // A walk that cannot meet the limit (the map's pressure steps past it
    // at the top line's speed) leaves the limit; the turbine's back
    // pressure below is that of the ratio the compressor delivers, not of
    // the one the walk last read. The limit lies above what the top line
    // gives at that flow: the compressor holds it spun just past that line,
    // which is what the map says there, whichever side of the line the
    // walk's last step read (on the line or past it, by the engine's
    // smallest changes).
    if (std::fabs(m_outputPressure - limit) > 0.1f) {
      m_outputPressure = limit;
      m_pressureRatio = m_outputPressure / m_inputPressure;
      if (nTop >= 0 && std::fabs(m_speed - m_speedLines[nTop].m_lineSpeed) < 1.0f) {
        m_speed = m_speedLines[nTop].m_lineSpeed;
        nStatus = kMapOverSpeed;
      }
    }
  } else if (nStatus == kMapOverSpeed && nTop >= 0 &&
             m_outputPressure > boostLimit + kAmbientPressure) {
    // Within the walk's band above the limit the boost is held at the limit
    // all the same (ApplyBoostLimit): the shaft is held where the map makes
    // that pressure, just past its top line, not where the exhaust would
    // spin it free.
    m_speed = std::min(m_speed, m_speedLines[nTop].m_lineSpeed);
  }

  // Past its top line the map makes no more pressure than it makes at that
  // line's speed: a shaft spinning beyond it, which no line of the map
  // knows, is read where the map gives the pressure it makes, as a walk to
  // a limit just below that pressure ends there. Read at the shaft speed
  // itself, a limit above the top line's pressure would leave the turbine
  // a back pressure a limit just below it does not.
  float backPressureSpeed = m_speed;
  if (nStatus == kMapOverSpeed && nTop >= 0)
    backPressureSpeed = std::min(m_speed, m_speedLines[nTop].m_lineSpeed);
  // The compressor works at the ratio it delivers, not at the last point of
  // a line read on the way: the engine's air demand is that ratio's, and
  // the efficiency the grid's at that demand and ratio, the two taken each
  // at the other until the efficiency holds. The grid is read between its
  // cells, on the lines and off them alike: a cell's figure held up to the
  // next would step the turbine's back pressure wherever the flow or a
  // higher limit crosses a cell, and short of surge or past choke the
  // efficiency was that of whatever point a line was read at before, at
  // this speed or one well below it. Where the grid's efficiency falls as
  // steeply with the flow as the demand rises with the efficiency, taking
  // each round's efficiency for the next alternates about the one that
  // holds and closes in slowly: stopped on a count of rounds, it left the
  // efficiency on either side of it by the engine's smallest changes (a
  // 0.5 % step of the torque). A round that does not halve the change of
  // the one before takes the line through the last two rounds' changes to
  // where the efficiency holds.
  HoldEfficiency(m_pressureRatio);
  // The turbine needs more pressure for a compressor's work the further
  // past its reference speed it turns, where it works further from its
  // best; past the speed at which its efficiency holds it works as there,
  // and so does its need. Read at the shaft's own speed there, a turbine
  // that turned faster only because its efficiency no longer fell needed
  // more pressure for the same work, not less: a 262 on a turbo 70 held
  // 66 psi against 31 psi of boost, and its torque fell from 333 to 153
  // lb-ft at 3000 rpm.
  const double s = std::min(backPressureSpeed / m_referenceSpeed, kTurbineHeldSpeedRatio);
  const double s2 = s * s, s3 = s2 * s, s4 = s3 * s;
  m_turboFactor = static_cast<float>(
      (0.91208 * s3 - 0.13792 * s4 - 0.92791 * s2 + 0.25935 * s - 0.012743) * 0.6 + 1.0);
  const double t = m_inputTemperature;
  const double x = (std::pow(static_cast<double>(m_pressureRatio), 0.285f) - 1.0) * t * 0.24 /
                   (static_cast<double>(m_turbineEfficiencyBase) * m_efficiency *
                    exhaustTemperature * 0.28107002f);
  m_backPressureRise = static_cast<float>(14.7 / std::pow(1.0 - x, 3.90625) * m_turboFactor * 0.8);
  return nStatus;
}

void CSupercharger::TurboBalance(float exhaustTemperature, float ambientTemperature, float flow) {
  // The turbine's efficiency at a shaft speed, and the speed its exhaust
  // drives it to at that efficiency.
  // Past 1.3 times the reference speed the efficiency holds at its figure
  // there. The polynomial of the speed falls on to 0.55 of its base at 1.6
  // times it and 0.16 at 1.7, which no turbine does: where the shaft ran
  // that fast, more exhaust hardly spun it faster, and a big turbo's boost
  // fell below its limit as the engine drew more (23.2 to 18.1 psi over
  // 4500-6500 rpm on a 454 on a turbo 80).
  const auto efficiencyAt = [this](float speed) {
    const double s = std::min(speed / m_referenceSpeed, kTurbineHeldSpeedRatio);
    const double s2 = s * s, s3 = s2 * s, s4 = s3 * s, s5 = s4 * s;
    return static_cast<float>(
        (2.7049 * s4 - 0.96708 * s5 - 1.7672 * s3 - 1.1282 * s2 + 1.5715 * s + 0.57428) *
        m_turbineEfficiencyBase);
  };
  const auto drivenAt = [&](double efficiency) {
    return (static_cast<double>(exhaustTemperature) / ambientTemperature * 0.55) *
           (flow * 25007.236) * efficiency /
           (static_cast<double>(m_turbineRadius) * m_turbineRadius * m_arEffective * 6.2831855f) *
           0.998;
  };
  // The shaft turns at the speed its exhaust drives it to at the turbine's
  // efficiency there, whatever speed it turned at before. The speed over
  // that efficiency rises with the speed (up to 1.3 times the reference
  // speed the efficiency falls slower than the speed rises, past it the
  // efficiency holds), so one speed is its own drive's: closed in on
  // between a standstill and the drive at the efficiency's peak (1.005 of
  // its base) by halves, to a ten-millionth.
  double slow = 0.0;
  double fast = drivenAt(1.01 * m_turbineEfficiencyBase);
  if (!(fast > 0.0)) {
    m_speed = 0.0f;  // no exhaust drives it
  } else if (!std::isfinite(fast)) {
    m_speed = static_cast<float>(fast);  // a turbine without a passage
  } else {
    for (int n = 0; n < 100 && fast - slow > 1.0e-7 * fast; ++n) {
      const double middle = 0.5 * (slow + fast);
      if (drivenAt(efficiencyAt(static_cast<float>(middle))) > middle)
        slow = middle;
      else
        fast = middle;
    }
    m_speed = static_cast<float>(0.5 * (slow + fast));
  }
  m_turbineEfficiency = efficiencyAt(m_speed);
  TORVANE_VERIFY(m_speed >= 0.0f, kSource);
}

bool CSupercharger::CheckLimits(int status, float rpm, float pistonSpeed) {
  const float firstLineSpeed = m_speedLines[0].m_lineSpeed;
  int nState = 0;
  switch (status) {
    case kMapSurge:
      if (m_speed <= firstLineSpeed || pistonSpeed < 1000.0f || pistonSpeed > 5000.0f) return false;
      // A single surge finding may be a transient; it counts from the second.
      ++m_surgeCount;
      if (m_surgeCount == 1) return false;
      nState = m_surgeCount == 2 ? 1 : 2;
      break;
    case kMapChoke:
      if (m_speed <= firstLineSpeed || pistonSpeed < 1000.0f || pistonSpeed > 4500.0f) return false;
      nState = 1;
      break;
    case kMapOverSpeed: {
      if (pistonSpeed < 1000.0f || pistonSpeed > 5000.0f) return false;
      const int nTop = TopLine();
      const float topSpeed = nTop >= 0 ? m_speedLines[nTop].m_lineSpeed : 0.0f;
      nState = m_speed <= 1.25f * topSpeed ? 1 : 2;
      break;
    }
    default:
      return false;
  }
  m_limitState[status] = nState;
  m_limitRpm[status] = rpm;
  m_limitSpeed[status] = m_speed;
  return true;
}
