// The turbocharger (kind 1): its compressor's boost on the map where it
// meets the engine's demand, and the turbine's balance with the exhaust
// that drives it.
#include <algorithm>
#include <cmath>

#include "Misc/ErrCode.h"
#include "Sim/Blower/SuperchargerParts.h"

namespace {

constexpr const char* kSource = "Sim\\Supercharger";
// Past this many times its reference speed a turbine works as it works
// there: its efficiency, and the back pressure it needs for a compressor's
// work, hold at their figures at this speed.
constexpr float kTurbineHeldSpeedRatio = 1.3f;

}  // namespace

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
