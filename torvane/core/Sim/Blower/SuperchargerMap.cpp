// The compressor map of a turbocharger or centrifugal: its file, read by the
// grid of efficiencies and the speed lines, the reading of a pressure and an
// efficiency off it, and the centrifugal's boost on it (kind 2).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "ComponentData.h"
#include "Misc/AppDirectory.h"
#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/TextFile.h"
#include "Sim/Blower/SuperchargerParts.h"

namespace {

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

// A cell of the grid for a scaled figure: below it counts as its first
// cell, and a figure far beyond it stays far beyond it (an int cannot hold
// every float a map file may give).
int GridCell(float scaled) {
  constexpr float kFarBeyond = 1.0e9f;
  if (!(scaled > 0.0f)) return 0;
  return scaled < kFarBeyond ? static_cast<int>(scaled) : static_cast<int>(kFarBeyond);
}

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
