// What the blower's sources share: the model's constants, the meeting of a
// compressor's map with the engine's demand, and the small steps every kind
// finishes with, kept in line where they are taken.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "Sim/Blower/Supercharger.h"

namespace {

constexpr float kAmbientPressure = 14.7f;
constexpr float kAmbientTemperature = 539.67f;  // 80 deg F

inline bool HasMapName(const std::string& name) {
  return !name.empty() && name != "NO_MAP";
}

// A map is named by its file name alone: no folder part may lead the reader
// out of the Maps folder.
inline bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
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

inline float CSupercharger::DischargeTemperature() const {
  const double t = m_inputTemperature;
  const double ratio = std::max(m_pressureRatio, 0.9f);
  return static_cast<float>(t + t * (std::pow(ratio, 0.283f) - 1.0) / m_efficiency);
}

inline void CSupercharger::ApplyBoostLimit() {
  // The limit pulls the pressure most of the way from the previous speed's.
  const float limit = m_pInput->m_boostLimit + kAmbientPressure;
  if (m_outputPressure > limit)
    m_outputPressure = m_previousOutputPressure + (limit - m_previousOutputPressure) * 0.65f;
  m_previousOutputPressure = m_outputPressure;
  m_pressureRatio = m_outputPressure / m_inputPressure;
}
