// Runs the dyno model over engines and reports what no engine would give.
//
//   dyno_sweep [--engines N] [--seed S] [--figures FILE] [--compare FILE]
//              [--worst N] [--engine I] [--nudge-every K] [--unsettled]
//              [--step-divisor N]
//              [program folder]
//       A fixed-seed sample of engines built through the shipped menus as a
//       user builds them (short block, heads, compression, manifold,
//       induction, exhaust, application, weight, lifter, every blower and
//       turbo, boost limits, the fuels with and without nitrous, one of the
//       first three search results), each simulated through the document.
//       A curve is flagged when, up to its power peak, two neighbouring
//       points' torque differ by more than 2 x while both exceed 20 lb-ft, a
//       point is zero or negative between two positive ones, the volumetric
//       efficiency is above 200 % unblown or above
//       (1 + boost / 14.7) x 150 % blown, it falls below 20 % (from 20 %
//       or more at a lower speed) under the torque peak of a curve that
//       reaches 60 %, or an unblown engine
//       without nitrous or nitromethane exceeds 300 psi BMEP; over the whole
//       curve, the volumetric efficiency is negative, an unblown engine
//       draws more than 110 % at 1000 rpm, or less than 25 % there while it
//       draws more than 60 % higher up and the same engine with its crank
//       step halved (the engine run again so) moves that point by more than
//       3 % (a low end of the step, not of the cycle), a street
//       engine (levels 01-05 of AUTO, TRUCK, MARINE, unblown, no nitrous or
//       nitromethane) peaks its torque at or below 1500 rpm, the boost
//       falls below a quarter of both neighbours' where both exceed 5 psi, a
//       torque point lies below half of both neighbours', or a blower's
//       boost falls by more than 0.5 psi between two speeds while both lie
//       below its limit (a Roots or screw blower's only where the engine
//       draws no more a revolution, a turbo's only where the first pass's
//       flow its turbine is sized on does not fall: the others are counted
//       apart).
//       An engine is flagged too when a run of it fails (as built, or in any
//       of the runs below), when half a psi more boost limit lowers a
//       blower's peak power by more than 1 % while the boost it reaches
//       rises, and when with nitrous the same shot on 60 % of its induction
//       flow gives more torque at a speed (by more than 0.1 %) where that
//       induction without nitrous gives less. Every K-th engine (20 unless
//       --nudge-every says; 0 for none) is also run with each typed input
//       (bore, stroke, compression, a blower's boost limit, induction flow)
//       at its value and five equal nudges of it in its fourth significant
//       digit: no torque point of 20 lb-ft or more may change from one nudge
//       to the next by more than 0.1 % of the point beyond the change before
//       it (a step), and a nudge in the sixth digit moves no peak by more
//       than 0.1 %. Steps that are all under 0.2 % of their point and 0.1 %
//       of the curve's peak are the steady cycle's settle within its
//       tolerances, which no chart shows: an engine flagged by nothing else
//       is counted apart as settle noise.
//       Prints the counts by rule, menu and speed, the engines with a point
//       below 7000 rpm without power (and how many of them are choked at
//       their induction at every such point, their manifold at or below the
//       critical pressure ratio of the charge; those that are not by their
//       menu keys) and the worst engines by their menu keys; --figures
//       writes each engine's flags and peaks, --compare reads such a file
//       and lists the engines flagged now and not there (regressions; those
//       flagged only by settle noise apart, with their count), the largest
//       peak changes of the engines that neither run flagged, and every
//       unblown one whose peak power moves by more than 3 %, peak torque by
//       more than 5 % or its speed by more than 500 rpm; --engine runs only
//       engine I of the sample (with the nudges) and prints its curve. Exit
//       code 1 when any engine is flagged or a run failed.
//
//   dyno_sweep --menu KEY,KEY,...[,RESULT]
//       One engine of the menus' item keys, in the order the form fills
//       them (application, weight, lifter, short block, heads, compression,
//       manifold, induction, exhaust, fuel, forced induction, boost limit),
//       on search result RESULT (1..3, 1 when left out): its curve and flags,
//       the nudges' too unless --nudge-every 0 is given.
//       Without a boost limit a blower keeps the one the document gives it.
//       --curves prints every curve of its run, a line a speed.
//       --type INPUT=V,V,... then types each value of the input (bore,
//       stroke, compression, boost limit, induction flow) in turn and
//       prints the peaks and the torque at every speed of each.
//
//   dyno_sweep --menus FILE [--figures FILE] [--compare FILE] ...
//       The engines of FILE, one list of menu keys a line as --menu takes
//       it (lines starting with # left out), judged and reported as the
//       sample is, engine I the I-th line (from 0).
//
//   dyno_sweep --unsettled ...
//       The same with one cycle at each speed, from the state the speeds
//       before it left, and the blower sized before the cycle runs.
//
//   dyno_sweep --step-divisor N ...
//       The same with each speed's crank step divided by N: a curve that
//       moves with it shows the cycle's integration (the explicit step's
//       chatter near pressure balance), not the engine.
//
//   dyno_sweep --grid [--nudge-every K] [--part P/N] [--nudged-only] [--worst N]
//       The cross product of heads, cams, manifolds, exhausts and blocks on
//       the model's inputs directly; reports every run that fails or leaves
//       a value that is not a number, the curve rules above by count (as
//       unblown without nitrous), the runs without power below 7000 rpm as
//       above, and every K-th run's nudges of bore,
//       stroke, compression and induction flow (0 for none); exit code 1
//       when any run failed or was flagged. --part P/N runs the P-th of
//       every N runs (0 <= P < N), so that N processes share the grid;
//       --nudged-only runs only the nudged runs (with --part, the P-th of
//       every N of them); --worst N lists that many flagged runs.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ComponentData.h"
#include "Misc/AppDirectory.h"
#include "Misc/ErrCode.h"
#include "Sim/SimResults.h"
#include "TorvaneDoc.h"
#include "Views/CamDetails.h"
#include "support/DynoCurveRules.h"
#include "support/DynoEngines.h"
#include "support/EngineDocument.h"
#include "support/MenuEngine.h"

namespace {

constexpr int kChoiceCount = static_cast<int>(std::size(kEngineMenus));

// The rules on what an engine's runs give as one input or choice moves (the
// curve rules are in DynoCurveRules.h).
enum SweepRule {
  kSweepRunFailed,
  kSweepNudgeStep,
  kSweepNudgePeak,
  kSweepBoostLimitPower,
  kSweepNitrousInduction,
  kSweepShotAddsLess,
  kSweepShotAddsNoMore,
  kSweepShotAtPeak,
  kSweepRuleCount
};

const char* SweepRuleName(int rule) {
  static const char* const kNames[kSweepRuleCount] = {"run failed",
                                                      "step over 4th-digit nudges",
                                                      "peak moves > 0.1 % (6th digit)",
                                                      "more boost limit, less power",
                                                      "nitrous favours smaller induction",
                                                      "bigger shot adds less",
                                                      "bigger shot adds no more",
                                                      "shot at peak adds < 70 or > 110 %"};
  return kNames[rule];
}

struct SweepFlags {
  std::array<bool, kSweepRuleCount> flags{};
  std::string text;  // what each flag saw
  bool stepsSettleNoise = true;  // every nudge step found is settle noise
  void Flag(SweepRule rule, const std::string& what) {
    flags[rule] = true;
    text += (text.empty() ? "" : "; ") + std::string(SweepRuleName(rule)) + ": " + what;
  }
  bool Any() const { return std::find(flags.begin(), flags.end(), true) != flags.end(); }
  // Flagged by nudge steps alone, each of them settle noise (DynoNudgeStep).
  bool OnlySettleNoise() const {
    for (int r = 0; r < kSweepRuleCount; ++r)
      if (flags[r] && r != kSweepNudgeStep) return false;
    return flags[kSweepNudgeStep] && stepsSettleNoise;
  }
};

// Flagged by nothing but steps of settle noise: no regression.
bool OnlySettleNoise(const DynoCurveVerdict& verdict, const SweepFlags& sweep) {
  return !verdict.Flagged() && sweep.OnlySettleNoise();
}

// One run's figures as the nudge rules compare them.
struct RunFigures {
  bool ran = false;
  std::vector<float> torque, horsepower;
  float peakHp = 0.0f, peakTorque = 0.0f, maxBoost = 0.0f;
};

RunFigures FiguresOf(const float* torque, const float* horsepower, const float* boost, int points) {
  RunFigures f;
  f.ran = true;
  f.torque.assign(torque, torque + points);
  f.horsepower.assign(horsepower, horsepower + points);
  for (int k = 0; k < points; ++k) {
    f.peakHp = std::max(f.peakHp, horsepower[k]);
    f.peakTorque = std::max(f.peakTorque, torque[k]);
    f.maxBoost = std::max(f.maxBoost, boost[k]);
  }
  return f;
}

// The first power of ten below the digit'th significant digit of v.
double DigitStep(double v, int digit) {
  return std::pow(10.0, std::floor(std::log10(std::fabs(v))) - (digit - 1));
}

// Runs at an input's value and five equal nudges of it in its fourth
// significant digit: a point whose change from one nudge to the next
// differs from the change before it by more than 0.1 % of the point (of
// 20 lb-ft or more, FindDynoNudgeStep) is a step; then the run a nudge in the sixth digit
// away from the first moves no peak by more than 0.1 %. run(v) gives the
// figures at v (not ran where it failed).
template <class RunAt>
void JudgeNudges(const char* name, double base, const float* rpm, RunAt run, SweepFlags& out) {
  const double step = DigitStep(base, 4);
  std::vector<RunFigures> runs;
  char what[160];
  for (int j = 0; j <= 5; ++j) {
    const double v = base + j * step;
    runs.push_back(run(v));
    if (!runs.back().ran) {
      std::snprintf(what, sizeof what, "%s %.7g", name, v);
      out.Flag(kSweepRunFailed, what);
      return;
    }
  }
  std::vector<std::vector<float>> torque;
  for (const RunFigures& r : runs) torque.push_back(r.torque);
  const DynoNudgeStep found = FindDynoNudgeStep(torque);
  if (found.Found()) {
    const int j = found.nudge;
    const size_t k = static_cast<size_t>(found.point);
    std::snprintf(what, sizeof what,
                  "%s %.7g / %.7g / %.7g: %.2f / %.2f / %.2f lb-ft at %.0f%s", name,
                  base + (j - 1) * step, base + j * step, base + (j + 1) * step,
                  runs[j - 1].torque[k], runs[j].torque[k], runs[j + 1].torque[k], rpm[k],
                  found.OnlySettleNoise() ? " (settle noise)" : "");
    out.Flag(kSweepNudgeStep, what);
    out.stepsSettleNoise = out.stepsSettleNoise && found.OnlySettleNoise();
  }
  const double fine = base + DigitStep(base, 6);
  const RunFigures nudged = run(fine);
  if (!nudged.ran) {
    std::snprintf(what, sizeof what, "%s %.8g", name, fine);
    out.Flag(kSweepRunFailed, what);
    return;
  }
  const RunFigures& at = runs[0];
  const double hpMove = std::fabs(nudged.peakHp - at.peakHp) / std::max(at.peakHp, 1.0f);
  const double tqMove =
      std::fabs(nudged.peakTorque - at.peakTorque) / std::max(at.peakTorque, 1.0f);
  if (hpMove > 0.001 || tqMove > 0.001) {
    std::snprintf(what, sizeof what, "%s %.8g -> %.8g: %.2f -> %.2f hp, %.2f -> %.2f lb-ft", name,
                  base, fine, at.peakHp, nudged.peakHp, at.peakTorque, nudged.peakTorque);
    out.Flag(kSweepNudgePeak, what);
  }
}

// The kinds of engine the counts are given by.
constexpr int kKindCount = 5;
const char* const kKinds[kKindCount] = {"unblown", "Roots", "screw", "centrifugal", "turbo"};
int KindOfBlower(const std::string& forcedInductionKey) {
  for (int kind = 1; kind < kKindCount; ++kind) {
    static const char* const kKeys[kKindCount] = {"", "_ROOTS_", "_SCREW_", "_CENTRI_", "_TURBO_"};
    if (forcedInductionKey.find(kKeys[kind]) != std::string::npos) return kind;
  }
  return 0;
}

// One engine's figures as --figures writes them, a line each: its number,
// 1 when flagged (2 when only by steps of settle noise), its peak power and
// torque, its name (menu keys or the grid run's inputs) and " points" with
// rpm:hp:lb-ft:VE:boost of each speed.
struct Figure {
  int index = 0;
  bool flagged = false;
  float peakHp = 0.0f, peakTorque = 0.0f;
  int torquePeakRpm = 0;
  int kind = 0;
  std::string name, points;
  bool settleNoise = false;  // flagged only by steps of settle noise
  // Unflagged, or flagged by settle noise alone: no regression.
  bool Sound() const { return !flagged || settleNoise; }
};

void WriteFigures(const std::vector<Figure>& figures, const char* path) {
  std::ofstream out(path);
  for (const Figure& f : figures)
    out << f.index << " " << (f.settleNoise ? 2 : f.flagged ? 1 : 0) << " " << f.peakHp << " "
        << f.peakTorque << " " << f.name << " points" << f.points << "\n";
}

std::map<int, Figure> ReadFigures(const char* path) {
  std::map<int, Figure> read;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Figure f;
    int flagged = 0;
    std::istringstream fields(line);
    if (!(fields >> f.index >> flagged >> f.peakHp >> f.peakTorque)) continue;
    f.flagged = flagged != 0;
    f.settleNoise = flagged == 2;
    const size_t at = line.find(" points");
    const auto named = static_cast<size_t>(fields.tellg()) + 1;
    f.name = line.substr(named, at == std::string::npos ? std::string::npos : at - named);
    f.kind = KindOfBlower(f.name);
    // The torque peak's speed from the points, the first of the highest.
    float peak = 0.0f;
    if (at != std::string::npos) {
      std::istringstream points(line.substr(at + 7));
      for (std::string point; points >> point;) {
        float r = 0, h = 0, q = 0;
        if (std::sscanf(point.c_str(), "%f:%f:%f", &r, &h, &q) == 3 &&
            (f.torquePeakRpm == 0 || q > peak))
          peak = q, f.torquePeakRpm = static_cast<int>(r);
      }
    }
    read[f.index] = f;
  }
  return read;
}

// The figures against those of the file at path, engine by engine of the
// same number and name: the engines flagged now that were not there (and
// the other way), the largest peak changes of those it did not flag, and
// by kind every one whose peak power moves by more than 3 %, peak torque
// by more than 5 % or its speed by more than 500 rpm. An engine flagged
// only by steps of settle noise counts as unflagged on either side; one
// that is so flagged now and was not there is counted apart, no
// regression: every other engine flagged now and not there is one.
void Compare(const std::vector<Figure>& figures, const char* path) {
  const std::map<int, Figure> reference = ReadFigures(path);
  struct Change {
    double share;
    const Figure* now;
    const Figure* before;
  };
  std::vector<Change> changes, outside, newlyFlagged, newNoise, noLongerFlagged;
  int sound[kKindCount] = {}, lost[kKindCount] = {}, gained[kKindCount] = {},
      outsideByKind[kKindCount] = {}, flaggedByKind[kKindCount] = {}, noiseByKind[kKindCount] = {};
  int matched = 0, otherEngine = 0, beyond = 0;
  const auto rel = [](double after, double before) {
    return before != 0.0 ? std::fabs(after - before) / std::fabs(before) : std::fabs(after);
  };
  for (const Figure& f : figures) {
    const auto it = reference.find(f.index);
    if (it == reference.end()) continue;
    const Figure& r = it->second;
    if (r.name != f.name) {
      ++otherEngine;
      continue;
    }
    ++matched;
    if (!r.Sound() && f.Sound()) noLongerFlagged.push_back({0.0, &f, &r});
    if (!r.Sound()) continue;
    ++sound[f.kind];
    if (!f.Sound()) {
      ++flaggedByKind[f.kind];
      newlyFlagged.push_back({0.0, &f, &r});
    } else if (f.settleNoise && !r.flagged) {
      ++noiseByKind[f.kind];
      newNoise.push_back({0.0, &f, &r});
    }
    const double hpShare = rel(f.peakHp, r.peakHp), torqueShare = rel(f.peakTorque, r.peakTorque);
    const double share = std::max(hpShare, torqueShare);
    if (share > 0.03) ++beyond;
    changes.push_back({share, &f, &r});
    if (hpShare > 0.03) ++(f.peakHp < r.peakHp ? lost : gained)[f.kind];
    if (hpShare > 0.03 || torqueShare > 0.05 || std::abs(f.torquePeakRpm - r.torquePeakRpm) > 500) {
      ++outsideByKind[f.kind];
      outside.push_back({hpShare, &f, &r});
    }
  }
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return a.share > b.share; });
  std::printf(
      "\nAgainst %s: %d engines matched (%d of the same number are another engine), %zu "
      "flagged there and not now; of the %zu unflagged there %zu are flagged now (regressions), "
      "%zu only by steps of settle noise (under 0.2 %% of their point and 0.1 %% of the "
      "curve's peak: no regression), and %d change a peak by more than 3 %%\n",
      path, matched, otherEngine, noLongerFlagged.size(), changes.size(), newlyFlagged.size(),
      newNoise.size(), beyond);
  for (const Change& c : newlyFlagged)
    std::printf("  flagged now (%s): %s\n", kKinds[c.now->kind], c.now->name.c_str());
  for (const Change& c : newNoise)
    std::printf("  settle noise now (%s): %s\n", kKinds[c.now->kind], c.now->name.c_str());
  for (const Change& c : noLongerFlagged)
    std::printf("  flagged there only (%s): %s\n", kKinds[c.now->kind], c.now->name.c_str());
  std::printf("Largest changes (peak hp, peak lb-ft before -> after):\n");
  for (size_t i = 0; i < changes.size() && i < 15; ++i) {
    const Change& c = changes[i];
    std::printf("  %5.1f %%  %.0f -> %.0f hp, %.0f -> %.0f lb-ft  %s\n", 100.0 * c.share,
                c.before->peakHp, c.now->peakHp, c.before->peakTorque, c.now->peakTorque,
                c.now->name.c_str());
  }
  std::printf(
      "By kind, of the engines unflagged there: flagged now; settle noise now; peak power down / "
      "up by more than 3 %%; outside 3 %% power, 5 %% torque or 500 rpm of the torque peak\n");
  for (int k = 0; k < kKindCount; ++k)
    std::printf("  %-12s %5d engines: %4d flagged, %4d noise, %4d down, %4d up, %4d outside\n",
                kKinds[k], sound[k], flaggedByKind[k], noiseByKind[k], lost[k], gained[k],
                outsideByKind[k]);
  std::sort(outside.begin(), outside.end(), [](const Change& a, const Change& b) {
    return a.now->kind != b.now->kind ? a.now->kind < b.now->kind : a.share > b.share;
  });
  for (const Change& c : outside)
    std::printf("  %-11s %.1f -> %.1f hp, %.1f -> %.1f lb-ft @ %d -> %d  %s\n", kKinds[c.now->kind],
                c.before->peakHp, c.now->peakHp, c.before->peakTorque, c.now->peakTorque,
                c.before->torquePeakRpm, c.now->torquePeakRpm, c.now->name.c_str());
}

// The first point of a curve below 7000 rpm without power, and whether the
// flow through its induction is choked at every such point (its manifold
// at or below the critical share of the charge's pressure): a real engine
// on too small an induction may make nothing there, no other may.
struct Powerless {
  int rpm = 0;  // 0: none
  float volEfficiency = 0, manifold = 0, charge = 0;
  bool choked = true;  // at every point without power below 7000 rpm
  bool Any() const { return rpm != 0; }
  std::string Text() const {
    char text[160];
    std::snprintf(text, sizeof text, "0 hp at %d rpm, %.0f %% VE, manifold %.2f of %.2f psia%s",
                  rpm, volEfficiency, manifold, charge, choked ? ", choked" : "");
    return text;
  }
};
Powerless PowerlessBelow7000(int n, const float* rpm, const float* hp, const float* ve,
                             const float* manifold, const float* boost) {
  Powerless p;
  for (int k = 0; k < n && rpm[k] < 7000.0f; ++k) {
    if (hp[k] > 0.0f) continue;
    const float charge = boost[k] + 14.7f;
    const bool choked =
        manifold[k] <= static_cast<float>(CEngDyno::kCriticalPressureRatio) * charge + 0.01f;
    if (!p.Any()) p = {static_cast<int>(rpm[k]), ve[k], manifold[k], charge, true};
    p.choked = p.choked && choked;
  }
  return p;
}

// Counts the powerless curves, choked and not, and lists those not choked.
struct PowerlessCount {
  int engines = 0, choked = 0;
  std::vector<std::string> unchoked;
  void Take(const Powerless& p, const std::string& name) {
    if (!p.Any()) return;
    ++engines;
    if (p.choked)
      ++choked;
    else
      unchoked.push_back(name + "\n    " + p.Text());
  }
  void Print() const {
    std::printf("0 hp below 7000 rpm: %d (choked at the induction: %d, not: %d)\n", engines, choked,
                engines - choked);
    for (const std::string& u : unchoked) std::printf("  %s\n", u.c_str());
  }
};

// A grid run's figures.
Figure GridFigure(int index, const char* name, const DynoCurveVerdict& verdict,
                  const SweepFlags& sweep, const DynoResults& r) {
  const auto peak = static_cast<size_t>(verdict.powerPeak);
  const auto torquePeak = static_cast<size_t>(verdict.torquePeak);
  Figure f{index,
           verdict.Flagged() || sweep.Any(),
           r.m_horsepower[peak],
           r.m_torque[torquePeak],
           static_cast<int>(r.m_rpm[torquePeak]),
           0,
           name,
           "",
           OnlySettleNoise(verdict, sweep)};
  for (int k = 0; k < DynoResults::kPoints; ++k) {
    char point[80];
    std::snprintf(point, sizeof point, " %g:%g:%g:%g:%g", r.m_rpm[k], r.m_horsepower[k],
                  r.m_torque[k], r.m_volEfficiency[k], r.m_boost[k]);
    f.points += point;
  }
  return f;
}

int RunGrid(int nudgeEvery, int stepDivisor, int part, int parts, bool nudgedOnly, int worstShown,
            const char* figuresPath, const char* comparePath) {
  SweepAxes axes;
  axes.heads = {"PN_CYLHD_LOWPER_STOCK",          "PN_CYLHD_LOWPER_PORT_LRGVAL",
                "PN_CYLHD_WEDGE_STOCK_PORT_VAL",  "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL",
                "PN_CYLHD_WEDGE_FULLPORT_LRGVAL", "PN_CYLHD_CANTOVL_STOCK_PORT_VAL",
                "PN_CYLHD_CANTRECT_PROSTOCK",     "PN_CYLHD_4VAL_STOCK_PORT_VAL",
                "PN_CYLHD_4VAL_RACEPORT"};
  axes.cams = SweepCams();
  for (int m = 1; m <= 34; ++m) axes.manifolds.push_back(m);
  for (int x = 1; x <= 10; ++x) axes.exhausts.push_back(x);
  DynoEngine big = V8350();
  big.bore = 4.25f;
  big.stroke = 4.0f;
  big.rodLength = 6.135f;
  DynoEngine small = ShortStrokeFour();
  small.bore = 3.2f;
  small.stroke = 2.4f;
  axes.blocks = {V8350(), big, ShortStrokeFour(), small};

  CEngDyno dyno, nudged;
  dyno.m_crankStepDivisor = nudged.m_crankStepDivisor = stepDivisor;
  long runs = 0, failures = 0, flagged = 0, settleNoise = 0, nudgedEngines = 0;
  int byRule[kDynoCurveRuleCount] = {};
  int bySweepRule[kSweepRuleCount] = {};
  std::vector<std::pair<double, std::string>> worst;
  std::vector<Figure> figures;
  PowerlessCount powerless;
  const auto start = std::chrono::steady_clock::now();
  // The runs whose turn is part's (of parts), all or the nudged ones only;
  // Sweep asks before each run, so index is the run's number while it is
  // reported.
  long index = -1;
  const auto wanted = [&](long i) {
    index = i;
    const bool nudged = nudgeEvery > 0 && i % nudgeEvery == 0;
    if (nudgedOnly && !nudged) return false;
    if (parts <= 0) return true;
    // The nudged runs, the costly ones, are shared out among themselves.
    return (nudged ? i / nudgeEvery : i) % parts == part;
  };
  Sweep(dyno, axes, [&](const DynoEngine& e, int code, bool finite) {
    char name[200];
    std::snprintf(name, sizeof name, "#%ld head %s manifold %d exhaust %d bore %.2f cam %.0f/%.0f",
                  index, e.head.c_str(), e.manifoldType, e.exhaustType, e.bore, e.cam.ivo,
                  e.cam.ivc);
    if (code != 0 || !finite) {
      ++runs;
      ++failures;
      std::printf("%s: %s code %d%s\n", code != 0 ? "failed" : "not finite", name, code,
                  finite ? "" : " (NaN)");
      return;
    }
    DynoCurves curves = DynoCurvesOf(dyno.m_results);
    curves.halvedStepLowEnd = HalvedStepLowEndOf(nudged, e, stepDivisor);
    const DynoCurveVerdict verdict = JudgeDynoCurves(curves, false, false);
    SweepFlags sweep;
    if (nudgeEvery > 0 && index % nudgeEvery == 0) {
      ++nudgedEngines;
      const auto rpm = dyno.m_results.m_rpm;
      for (const auto& [input, field] :
           {std::pair{"bore", &DynoEngine::bore}, std::pair{"stroke", &DynoEngine::stroke},
            std::pair{"compression", &DynoEngine::compressionRatio},
            std::pair{"induction flow", &DynoEngine::inductionFlow}}) {
        JudgeNudges(
            input, e.*field, rpm.data(),
            [&](double v) {
              DynoEngine moved = e;
              moved.*field = static_cast<float>(v);
              LoadDynoEngine(nudged, moved);
              if (nudged.Run() != 0 || !CurvesAreFinite(nudged.m_results)) return RunFigures{};
              const DynoResults& r = nudged.m_results;
              return FiguresOf(r.m_torque.data(), r.m_horsepower.data(), r.m_boost.data(),
                               DynoResults::kPoints);
            },
            sweep);
      }
    }
    ++runs;
    for (int r = 0; r < kDynoCurveRuleCount; ++r) byRule[r] += verdict.flags[r] ? 1 : 0;
    for (int r = 0; r < kSweepRuleCount; ++r) bySweepRule[r] += sweep.flags[r] ? 1 : 0;
    const DynoResults& r = dyno.m_results;
    powerless.Take(
        PowerlessBelow7000(DynoResults::kPoints, r.m_rpm.data(), r.m_horsepower.data(),
                           r.m_volEfficiency.data(), r.m_manifoldPressure.data(), r.m_boost.data()),
        name);
    figures.push_back(
        GridFigure(static_cast<int>(index), name, verdict, sweep, dyno.m_results));
    if (verdict.Flagged() || sweep.Any()) {
      ++flagged;
      if (OnlySettleNoise(verdict, sweep)) ++settleNoise;
      worst.push_back({verdict.severity + (sweep.Any() ? 1.0 : 0.0),
                       std::string(name) + "\n    flags: " + verdict.Text() +
                           (verdict.Flagged() && sweep.Any() ? "; " : "") + sweep.text});
    }
  }, wanted);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%ld runs, %ld failed, %ld flagged (%ld only by steps of settle noise), %.1f s (%.2f ms a "
      "run)\nby rule:\n",
      runs, failures, flagged, settleNoise, seconds, 1000.0 * seconds / std::max(runs, 1L));
  bySweepRule[kSweepRunFailed] += static_cast<int>(failures);
  for (int r = 0; r < kDynoCurveRuleCount; ++r)
    std::printf("  %-34s %d\n", DynoCurveRuleName(r), byRule[r]);
  for (int r = 0; r < kSweepRuleCount; ++r)
    std::printf("  %-34s %d\n", SweepRuleName(r), bySweepRule[r]);
  powerless.Print();
  std::printf("(nudge rules on %ld engines, every %d%s)\nworst:\n", nudgedEngines, nudgeEvery,
              nudgeEvery == 1   ? "st"
              : nudgeEvery == 2 ? "nd"
              : nudgeEvery == 3 ? "rd"
                                : "th");
  std::stable_sort(worst.begin(), worst.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < worst.size() && i < static_cast<size_t>(worstShown); ++i)
    std::printf("  %s\n", worst[i].second.c_str());
  if (figuresPath != nullptr) WriteFigures(figures, figuresPath);
  if (comparePath != nullptr) Compare(figures, comparePath);
  return failures == 0 && flagged == 0 ? 0 : 1;
}

struct Engine {
  int index = 0;
  std::string keys[kChoiceCount];
  int result = 0;  // which of the first three search results
  bool blown = false;
  bool ran = false;
  DynoCurveVerdict verdict;
  SweepFlags sweep;
  int firstFlaggedRpm = 0;
  float peakHp = 0, peakTorque = 0;
  int torquePeakRpm = 0;
  std::string curve;   // torque and VE by speed, for the worst
  std::string points;  // every point, for the figures
  Powerless powerless;
  bool Flagged() const { return verdict.Flagged() || sweep.Any(); }
  bool FlaggedOnlyBySettleNoise() const { return OnlySettleNoise(verdict, sweep); }
};

int KindOf(const Engine& e) {
  return e.blown ? KindOfBlower(e.keys[10]) : 0;
}

bool IsNitrousOrNitro(const std::string& fuelKey) {
  return fuelKey.find("N20") != std::string::npos || fuelKey.find("NITRO") != std::string::npos ||
         fuelKey == "PN_FUEL_GAS_UNKNOWN" || fuelKey == "PN_FUEL_METH_UNKNOWN";
}

// An application of levels 01-05 of the car, truck and marine menus.
bool IsStreetApplication(const std::string& key) {
  for (const char* street : {"PN_APP_AUTO_0", "PN_APP_TRUCK_0", "PN_APP_MARINE_0"}) {
    const std::string prefix = street;
    if (key.size() == prefix.size() + 1 && key.compare(0, prefix.size(), prefix) == 0 &&
        key.back() >= '1' && key.back() <= '5')
      return true;
  }
  return false;
}

// Judges the document's curves; an unblown low end is run again at half
// the crank step where the low-end rule asks (the document then runs again
// as it was).
void Judge(Engine& e, CTorvaneDoc& doc, bool nitrousOrNitro, bool showAll) {
  const CSimResults results = doc.m_results;
  DynoCurves curves = DynoCurvesOf(results);
  if (!e.blown) curves.halvedStepLowEnd = HalvedStepLowEndOf(doc);
  // The limit the run was held to, as the dyno took it from the document.
  if (e.blown) {
    const CEngDyno& dyno = CEngDyno::GetInstance();
    curves.boostLimit = dyno.m_blowerInput.m_boostLimit;
    curves.blowerKind = dyno.m_blowerInput.m_blowerKind;
  }
  const int n = curves.points;
  const float* rpm = curves.rpm;
  const float* tq = curves.torque;
  const float* ve = curves.volEfficiency;
  const bool street = !e.blown && !nitrousOrNitro && IsStreetApplication(e.keys[0]);
  e.verdict = JudgeDynoCurves(curves, e.blown, nitrousOrNitro, street);
  const int peak = e.verdict.powerPeak;
  e.peakHp = curves.horsepower[peak];
  e.peakTorque = tq[e.verdict.torquePeak];
  e.torquePeakRpm = static_cast<int>(rpm[e.verdict.torquePeak]);
  e.firstFlaggedRpm = e.Flagged() ? static_cast<int>(rpm[e.verdict.firstFlagged]) : 0;
  std::ostringstream curve;
  for (int k = 0; k < n && (k <= peak + 1 || showAll); ++k) {
    curve << static_cast<int>(rpm[k]) << ":" << static_cast<int>(std::lround(tq[k])) << "/"
          << static_cast<int>(std::lround(ve[k])) << "%";
    if (e.blown) curve << "/" << std::lround(10.0f * curves.boost[k]) / 10.0 << "psi";
    curve << " ";
  }
  e.curve = curve.str();
  std::ostringstream points;
  for (int k = 0; k < n; ++k)
    points << " " << rpm[k] << ":" << curves.horsepower[k] << ":" << tq[k] << ":" << ve[k] << ":"
           << curves.boost[k];
  e.points = points.str();
  e.powerless = PowerlessBelow7000(n, rpm, curves.horsepower, ve,
                                   results.m_curves[kCurveManifoldPressure].data(), curves.boost);
}

// A usable item of a menu, at random; blank results are drawn again.
int Pick(std::mt19937& rng, const ComponentMenuTable& table, const std::vector<int>& allowed) {
  if (!allowed.empty()) return allowed[rng() % allowed.size()];
  return static_cast<int>(rng() % static_cast<unsigned>(table.GetCount()));
}

struct Sample {
  std::map<int, std::vector<int>> allowed;  // by menu: the items drawn from
  std::vector<int> blowers;                 // forced-induction items with a blower
  int noBlower = -1;
};

Sample SampleMenus() {
  const ComponentData& data = GetComponentData();
  Sample s;
  for (const int menu : kEngineMenus) {
    const ComponentMenuTable& table = data.GetTable(menu);
    std::vector<int>& items = s.allowed[menu];
    for (int k = 0; k < table.GetCount(); ++k) {
      const std::string& key = table.GetItem(k).m_key;
      // Items that wait for the user's own values.
      if (key.find("CUSTOM") != std::string::npos || key.find("USER") != std::string::npos ||
          key.find("ENTERED") != std::string::npos || key == "PN_FUEL_GASOLINE_UNKNOWN" ||
          key == "PN_FUEL_METHANOL_UNKNOWN")
        continue;
      if (menu == kMenuForcedInduction) {
        if (key == "PN_FORCED_INDUC_NONE")
          s.noBlower = k;
        else
          s.blowers.push_back(k);
        continue;
      }
      items.push_back(k);
    }
  }
  return s;
}

int g_noResult = 0, g_refused = 0;
std::vector<std::string> g_failed;  // the engines whose run failed

std::string Describe(const Engine& e);

// Runs the engine with the cam of search result e.result.
bool RunChosen(CTorvaneDoc& doc, Engine& e) {
  ChooseResultCam(doc, e.result);
  if (!doc.RunSimulation(false, false)) {
    ++g_refused;
    g_failed.push_back(Describe(e));
    return false;
  }
  return true;
}

// The engine of the given menu keys (in the order of kEngineMenus, the boost
// limit only with a blower) on search result e.result.
bool BuildFromKeys(CTorvaneDoc& doc, const std::vector<std::string>& keys, Engine& e) {
  e.blown = keys.size() > 10 && keys[10] != "PN_FORCED_INDUC_NONE";
  for (size_t c = 0; c < keys.size() && c < static_cast<size_t>(kChoiceCount); ++c)
    e.keys[c] = keys[c];
  const int found = ChooseEngine(doc, keys);
  if (found <= e.result) {
    std::fprintf(stderr, "%d search results, result %d asked for\n", found, e.result + 1);
    return false;
  }
  return RunChosen(doc, e);
}

bool BuildAndRun(CTorvaneDoc& doc, std::mt19937& rng, const Sample& sample, Engine& e,
                 bool simulate) {
  const ComponentData& data = GetComponentData();
  doc.m_bSimulate = false;
  e.blown = rng() % 2 == 1;
  e.result = static_cast<int>(rng() % 3);
  for (int c = 0; c < kChoiceCount; ++c) {
    const int menu = kEngineMenus[c];
    const ComponentMenuTable& table = data.GetTable(menu);
    int k;
    if (menu == kMenuForcedInduction) {
      k = e.blown ? sample.blowers[rng() % sample.blowers.size()] : sample.noBlower;
    } else {
      k = Pick(rng, table, sample.allowed.at(menu));
    }
    if (menu == kMenuBoostLimit && !e.blown) continue;
    e.keys[c] = table.GetItem(k).m_key;
    ChooseEngineItem(doc, menu, e.keys[c]);
  }
  if (!simulate) return false;
  doc.Recalculate();
  int found = doc.SearchCams();
  // As the output view does after a search that found nothing: the other
  // lifters in turn, the first that finds cams kept.
  const ComponentMenuTable& lifters = data.GetTable(kMenuLifterType);
  for (int k = 0; found <= 0 && k < lifters.GetCount(); ++k) {
    doc.ApplyMenuSelection(&doc.m_lifterType, kFirstMenuCommandId + k);
    e.keys[2] = lifters.GetItem(k).m_key;
    doc.Recalculate();
    found = doc.SearchCams();
  }
  if (found <= 0) {
    ++g_noResult;
    return false;
  }
  e.result = std::min(e.result, found - 1);
  return RunChosen(doc, e);
}

// The engine's document run again with value typed as v: its figures (not
// ran when the run failed).
RunFigures RunTyped(CTorvaneDoc& doc, CSimSpecFloat& value, double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  // As the input view takes a typed value (TypeValue of the tests, which
  // asserts).
  if (!value.SetFromString(text, false)) return {};
  doc.SetModifiedFlag();
  doc.Recalculate();
  if (!doc.RunSimulation(false, false)) return {};
  const DynoCurves c = DynoCurvesOf(doc.m_results);
  return FiguresOf(c.torque, c.horsepower, c.boost, c.points);
}

// Puts back the value the engine was built with.
void RestoreValue(CTorvaneDoc& doc, CSimSpecFloat& value, float v) {
  value.SetValue(v);
  doc.SetModifiedFlag();
  doc.Recalculate();
}

struct NudgedInput {
  const char* name;
  CSimSpecFloat CTorvaneDoc::*value;
  bool blownOnly;
};
const NudgedInput kNudgedInputs[] = {
    {"bore", &CTorvaneDoc::m_bore, false},
    {"stroke", &CTorvaneDoc::m_stroke, false},
    {"compression", &CTorvaneDoc::m_compressionRatio, false},
    {"boost limit", &CTorvaneDoc::m_blowerBoostLimit, true},
    {"induction flow", &CTorvaneDoc::m_inductionFlow, false},
};

// The shots of each nitrous of the fuel menu, smallest first (lb/min).
constexpr int kNitrousShots[] = {1, 2, 4, 8, 12, 16};

// The fuel key of fuel's nitrous with shot lb/min ("PN_FUEL_GAS_N20_8LBPMIN").
std::string NitrousFuel(const std::string& fuel, int shot) {
  return fuel.substr(0, fuel.find("_N20_") + 5) + std::to_string(shot) + "LBPMIN";
}

// The nitrous rules of an engine with a shot (fuel key e.keys[9]), from its
// document as its own run left it (own, left so again): without nitrous at
// its induction and at 60 % of it, the same shot there does not give more
// torque where less induction gives less; a bigger shot of the same nitrous
// (the next of the menu; the one before for the biggest) adds at least as
// much, and more where the smaller is not limited; at the peak-power speed
// without nitrous each shot of up to that power adds 70-110 % of itself.
void JudgeNitrous(CTorvaneDoc& doc, Engine& e, const RunFigures& own,
                  const std::vector<float>& rpm) {
  const std::string fuel = e.keys[9];
  const char* natural =
      fuel.rfind("PN_FUEL_GAS_", 0) == 0 ? "PN_FUEL_GASOLINE" : "PN_FUEL_METHANOL";
  char what[200];
  CSimSpecFloat& flow = doc.m_inductionFlow;
  const float large = flow.GetValue();
  const float small = 0.6f * large;
  const float shot = doc.m_fuel.m_nitrousFlow.GetValue();
  const bool smallInRange = flow.IsValid() && flow.IsInRange(small);
  const RunFigures smallShot = smallInRange ? RunTyped(doc, flow, small) : RunFigures{};
  ChooseEngineItem(doc, kMenuFuelType, natural);
  const RunFigures smallNatural = smallInRange ? RunTyped(doc, flow, small) : RunFigures{};
  const RunFigures largeNatural = RunTyped(doc, flow, large);
  // The next shot of the menu, or the one before the biggest.
  const int* at = std::find(std::begin(kNitrousShots), std::end(kNitrousShots),
                            std::atoi(fuel.c_str() + fuel.find("_N20_") + 5));
  const bool bigger = at + 1 != std::end(kNitrousShots);
  const int* other = bigger ? at + 1 : at - 1;
  const std::string otherFuel = NitrousFuel(fuel, *other);
  ChooseEngineItem(doc, kMenuFuelType, otherFuel);
  const RunFigures otherShot = RunTyped(doc, flow, large);
  const float otherPower = doc.m_fuel.m_nitrousFlow.GetValue();
  ChooseEngineItem(doc, kMenuFuelType, fuel);
  RestoreValue(doc, flow, large);
  if ((smallInRange && (!smallShot.ran || !smallNatural.ran)) || !largeNatural.ran ||
      !otherShot.ran) {
    std::snprintf(what, sizeof what, "induction %.7g with and without nitrous, %s", small,
                  otherFuel.c_str());
    e.sweep.Flag(kSweepRunFailed, what);
    return;
  }
  for (size_t k = 0; smallInRange && k < own.torque.size(); ++k) {
    if (smallNatural.torque[k] < largeNatural.torque[k] &&
        smallShot.torque[k] > own.torque[k] + 0.001f * std::fabs(own.torque[k])) {
      std::snprintf(what, sizeof what,
                    "induction %.0f / %.0f at %.0f rpm: %.1f / %.1f lb-ft, without nitrous "
                    "%.1f / %.1f",
                    small, large, rpm[k], smallShot.torque[k], own.torque[k],
                    smallNatural.torque[k], largeNatural.torque[k]);
      e.sweep.Flag(kSweepNitrousInduction, what);
      break;
    }
  }
  const RunFigures& smaller = bigger ? own : otherShot;
  const RunFigures& larger = bigger ? otherShot : own;
  const float smallPower = bigger ? shot : otherPower, bigPower = bigger ? otherPower : shot;
  const DynoShotVerdict v =
      JudgeNitrousShots(static_cast<int>(own.horsepower.size()), largeNatural.horsepower.data(),
                        smaller.horsepower.data(), smallPower, larger.horsepower.data(), bigPower);
  const auto adds = [&](const RunFigures& r, int k) {
    return r.horsepower[static_cast<size_t>(k)] - largeNatural.horsepower[static_cast<size_t>(k)];
  };
  for (const auto& [point, rule] : {std::pair{v.lessPoint, kSweepShotAddsLess},
                                    std::pair{v.noMorePoint, kSweepShotAddsNoMore}}) {
    if (point < 0) continue;
    std::snprintf(what, sizeof what, "%.0f / %.0f hp shots at %.0f rpm add %.1f / %.1f hp",
                  smallPower, bigPower, rpm[static_cast<size_t>(point)], adds(smaller, point),
                  adds(larger, point));
    e.sweep.Flag(rule, what);
  }
  for (int s = 0; s < 2; ++s) {
    if (!v.PeakOutside(s)) continue;
    std::snprintf(what, sizeof what, "%.0f hp shot at %.0f rpm (%.1f hp without) adds %.1f hp",
                  s == 0 ? smallPower : bigPower, rpm[static_cast<size_t>(v.peakPoint)],
                  largeNatural.horsepower[static_cast<size_t>(v.peakPoint)],
                  adds(s == 0 ? smaller : larger, v.peakPoint));
    e.sweep.Flag(kSweepShotAtPeak, what);
  }
}

// The rules on the engine's runs as its inputs move, from the document as
// its own run left it (left so again): the nudges of each typed input when
// nudge is set, half a psi more boost limit for a blower, and with nitrous
// a smaller induction with and without it.
void JudgeDocumentRules(CTorvaneDoc& doc, Engine& e, bool nudge) {
  const DynoCurves curves = DynoCurvesOf(doc.m_results);
  const RunFigures own = FiguresOf(curves.torque, curves.horsepower, curves.boost, curves.points);
  const std::vector<float> rpm(curves.rpm, curves.rpm + curves.points);
  char what[200];
  for (const NudgedInput& input : kNudgedInputs) {
    if (!nudge || (input.blownOnly && !e.blown)) continue;
    CSimSpecFloat& value = doc.*input.value;
    const float base = value.GetValue();
    if (!value.IsValid() || base == 0.0f ||
        !value.IsInRange(static_cast<float>(base + 5.0 * DigitStep(base, 4))))
      continue;
    JudgeNudges(
        input.name, base, rpm.data(), [&](double v) { return RunTyped(doc, value, v); }, e.sweep);
    RestoreValue(doc, value, base);
  }
  if (e.blown) {
    CSimSpecFloat& limit = doc.m_blowerBoostLimit;
    const float at = limit.GetValue();
    if (limit.IsValid() && limit.IsInRange(at + 0.5f)) {
      const RunFigures higher = RunTyped(doc, limit, at + 0.5);
      if (!higher.ran) {
        std::snprintf(what, sizeof what, "boost limit %.7g", at + 0.5);
        e.sweep.Flag(kSweepRunFailed, what);
      } else if (higher.maxBoost > own.maxBoost && higher.peakHp < 0.99f * own.peakHp) {
        std::snprintf(what, sizeof what, "limit %.7g -> %.7g: %.1f -> %.1f hp at %.1f -> %.1f psi",
                      at, at + 0.5, own.peakHp, higher.peakHp, own.maxBoost, higher.maxBoost);
        e.sweep.Flag(kSweepBoostLimitPower, what);
      }
      RestoreValue(doc, limit, at);
    }
  }
  const std::string fuel = e.keys[9];
  if (fuel.find("_N20_") != std::string::npos) JudgeNitrous(doc, e, own, rpm);
}

std::string Describe(const Engine& e) {
  std::ostringstream out;
  out << "#" << e.index;
  for (int c = 0; c < kChoiceCount; ++c)
    if (!e.keys[c].empty()) out << " " << e.keys[c];
  out << " result " << e.result + 1;
  return out.str();
}

// Types each value of INPUT=V,V,... (an input of kNudgedInputs) in turn
// and prints the peaks and the torque of the first twelve speeds it gives.
bool TypeEach(CTorvaneDoc& doc, const char* typed) {
  const std::string text = typed;
  const size_t equals = text.find('=');
  const NudgedInput* input = nullptr;
  for (const NudgedInput& in : kNudgedInputs)
    if (equals != std::string::npos && text.compare(0, equals, in.name) == 0) input = &in;
  if (input == nullptr) {
    std::fprintf(stderr,
                 "--type wants INPUT=V,V,... with INPUT one of bore, stroke, compression, boost "
                 "limit, induction flow\n");
    return false;
  }
  std::istringstream values(text.substr(equals + 1));
  for (std::string v; std::getline(values, v, ',');) {
    const RunFigures f = RunTyped(doc, doc.*input->value, std::atof(v.c_str()));
    std::printf("  %s %s:", input->name, v.c_str());
    if (!f.ran) {
      std::printf(" run failed\n");
      continue;
    }
    std::printf(" %.2f hp, %.2f lb-ft; lb-ft", f.peakHp, f.peakTorque);
    for (size_t k = 0; k < f.torque.size(); ++k) std::printf(" %.2f", f.torque[k]);
    std::printf("\n");
  }
  return true;
}

// The engine of a comma-separated list of menu keys, the last field the
// search result (1..3): its curve and verdict.
// The menu keys of a comma-separated list, its last field (1..3) setting
// e's search result.
std::vector<std::string> MenuKeysOf(const std::string& list, Engine& e) {
  std::vector<std::string> keys;
  std::istringstream fields(list);
  for (std::string key; std::getline(fields, key, ',');) keys.push_back(key);
  if (!keys.empty() && !keys.back().empty() &&
      std::isdigit(static_cast<unsigned char>(keys.back()[0]))) {
    e.result = std::atoi(keys.back().c_str()) - 1;
    keys.pop_back();
  }
  return keys;
}

// Every curve of a document's results, a line a speed.
void PrintCurves(const CSimResults& r) {
  static const char* const kNames[CSimResults::kCurveCount] = {
      "rpm",   "hp",   "hp85", "lb-ft", "lb-ft85", "manifold", "boost", "VE",   "ind.hp", "fr.hp",
      "pu.hp", "mech", "flow", "force", "p.speed", "BMEP",     "IMEP",  "FMEP", "PMEP"};
  for (const char* name : kNames) std::printf(" %8s", name);
  std::printf("\n");
  for (int k = 0; k < r.m_nPointCount; ++k) {
    for (const auto& curve : r.m_curves) std::printf(" %8.2f", curve[static_cast<size_t>(k)]);
    std::printf("\n");
  }
}

int RunMenuEngine(const char* list, bool nudge, const char* typed, bool curves,
                  const char* programFolder) {
  SetAppDirectory(programFolder);
  CTorvaneDoc doc{std::filesystem::path(programFolder)};
  Engine e;
  const std::vector<std::string> keys = MenuKeysOf(list, e);
  if (!doc.OnNewDocument() || !BuildFromKeys(doc, keys, e)) {
    std::printf("did not run: %s\n", Describe(e).c_str());
    return 1;
  }
  e.ran = true;
  Judge(e, doc, IsNitrousOrNitro(e.keys[9]), true);
  const std::string curve = e.curve;
  JudgeDocumentRules(doc, e, nudge);
  std::printf("%s\n  flags: %s%s%s\n  peaks %.1f hp, %.1f lb-ft @ %d\n  rpm:lb-ft/VE %s\n",
              Describe(e).c_str(), e.verdict.Text().c_str(),
              e.verdict.Flagged() && e.sweep.Any() ? "; " : "", e.sweep.text.c_str(), e.peakHp,
              e.peakTorque, e.torquePeakRpm, curve.c_str());
  if (e.powerless.Any()) std::printf("  %s\n", e.powerless.Text().c_str());
  if (curves) PrintCurves(doc.m_results);
  if (typed != nullptr && !TypeEach(doc, typed)) return 2;
  return e.Flagged() ? 1 : 0;
}

// menus: the engines' menu key lists (as --menu takes one) instead of a
// sample drawn from seed, engine i the i-th of them.
int RunSample(int count, unsigned seed, const std::vector<std::string>* menus, const char* figures,
              const char* compare, int worst, int only, int nudgeEvery, const char* programFolder) {
  SetAppDirectory(programFolder);
  // Holds the component data for the documents of the engines.
  CTorvaneDoc doc{std::filesystem::path(programFolder)};
  if (!doc.OnNewDocument()) {
    std::fprintf(stderr, "no document (program folder %s)\n", programFolder);
    return 2;
  }
  const Sample sample = SampleMenus();
  std::mt19937 rng(seed);
  std::vector<Engine> engines;
  int notRun = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    Engine e;
    e.index = i;
    CTorvaneDoc engineDoc{std::filesystem::path(programFolder)};
    const bool simulate = only < 0 || i == only;
    if (menus != nullptr) {
      if (!simulate) continue;
      const std::vector<std::string> keys = MenuKeysOf((*menus)[static_cast<size_t>(i)], e);
      e.ran = engineDoc.OnNewDocument() && BuildFromKeys(engineDoc, keys, e);
    } else {
      e.ran = engineDoc.OnNewDocument() && BuildAndRun(engineDoc, rng, sample, e, simulate);
    }
    if (!simulate) continue;
    if (e.ran) {
      Judge(e, engineDoc, IsNitrousOrNitro(e.keys[9]), i == only);
      JudgeDocumentRules(engineDoc, e, nudgeEvery > 0 && (i % nudgeEvery == 0 || i == only));
    } else {
      ++notRun;
    }
    engines.push_back(std::move(e));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int ran = 0, flagged = 0, settleNoise = 0, blown = 0, blownFlagged = 0;
  int byRule[kDynoCurveRuleCount] = {};
  int bySweepRule[kSweepRuleCount] = {};
  std::map<std::string, std::pair<int, int>> byApplication, byBlower;  // flagged, all
  std::map<int, int> byFirstRpm;
  // Each rule's count by the kind of blower, to tell whose model a rule
  // meets.
  int byRuleKind[kDynoCurveRuleCount][kKindCount] = {};
  int bySweepRuleKind[kSweepRuleCount][kKindCount] = {};
  for (const Engine& e : engines) {
    if (!e.ran) continue;
    ++ran;
    if (e.blown) ++blown;
    const bool f = e.Flagged();
    auto& app = byApplication[e.keys[0].substr(0, e.keys[0].size() - 3)];
    auto& blower = byBlower[e.blown ? e.keys[10] : "none"];
    ++app.second;
    ++blower.second;
    if (!f) continue;
    ++flagged;
    if (e.FlaggedOnlyBySettleNoise()) ++settleNoise;
    ++app.first;
    ++blower.first;
    if (e.blown) ++blownFlagged;
    for (int r = 0; r < kDynoCurveRuleCount; ++r) byRule[r] += e.verdict.flags[r] ? 1 : 0;
    for (int r = 0; r < kSweepRuleCount; ++r) bySweepRule[r] += e.sweep.flags[r] ? 1 : 0;
    for (int r = 0; r < kDynoCurveRuleCount; ++r)
      byRuleKind[r][KindOf(e)] += e.verdict.flags[r] ? 1 : 0;
    for (int r = 0; r < kSweepRuleCount; ++r)
      bySweepRuleKind[r][KindOf(e)] += e.sweep.flags[r] ? 1 : 0;
    ++byFirstRpm[e.firstFlaggedRpm];
  }
  std::printf(
      "%d engines (seed %u): %d ran, %d did not (%d without a search result, %d runs "
      "failed)\n",
      count, seed, ran, notRun, g_noResult, g_refused);
  for (const std::string& failed : g_failed) std::printf("  failed: %s\n", failed.c_str());
  std::printf("flagged %d of %d (%.1f %%): unblown %d of %d, blown %d of %d\n", flagged, ran,
              ran ? 100.0 * flagged / ran : 0.0, flagged - blownFlagged, ran - blown, blownFlagged,
              blown);
  std::printf(
      "  of them %d only by steps of settle noise (under 0.2 %% of their point and 0.1 %% of "
      "the curve's peak)\n",
      settleNoise);
  std::printf("by rule:\n");
  for (int r = 0; r < kDynoCurveRuleCount; ++r)
    std::printf("  %-34s %d\n", DynoCurveRuleName(r), byRule[r]);
  // A run of the engine as built that failed counts as its engine's.
  bySweepRule[kSweepRunFailed] += g_refused;
  for (int r = 0; r < kSweepRuleCount; ++r)
    std::printf("  %-34s %d\n", SweepRuleName(r), bySweepRule[r]);
  std::printf("by rule and blower (%s, %s, %s, %s, %s):\n", kKinds[0], kKinds[1], kKinds[2],
              kKinds[3], kKinds[4]);
  const auto byKind = [](const char* name, const int(&n)[kKindCount]) {
    std::printf("  %-34s", name);
    for (const int count : n) std::printf(" %d", count);
    std::printf("\n");
  };
  for (int r = 0; r < kDynoCurveRuleCount; ++r) byKind(DynoCurveRuleName(r), byRuleKind[r]);
  for (int r = 0; r < kSweepRuleCount; ++r) byKind(SweepRuleName(r), bySweepRuleKind[r]);
  std::printf("(nudge rules on every %d%s engine)\n", nudgeEvery,
              nudgeEvery == 1   ? "st"
              : nudgeEvery == 2 ? "nd"
              : nudgeEvery == 3 ? "rd"
                                : "th");
  std::printf("first flagged point:\n");
  for (const auto& [rpm, n] : byFirstRpm) std::printf("  %5d rpm %d\n", rpm, n);
  std::printf("flagged by application:\n");
  for (const auto& [key, n] : byApplication)
    std::printf("  %-22s %4d of %4d\n", key.c_str(), n.first, n.second);
  std::printf("flagged by blower:\n");
  for (const auto& [key, n] : byBlower)
    std::printf("  %-22s %4d of %4d\n", key.c_str(), n.first, n.second);
  PowerlessCount powerless;
  for (const Engine& e : engines)
    if (e.ran) powerless.Take(e.powerless, Describe(e));
  powerless.Print();

  std::vector<const Engine*> worstEngines;
  for (const Engine& e : engines)
    if (e.ran && (e.Flagged() || e.index == only)) worstEngines.push_back(&e);
  std::sort(worstEngines.begin(), worstEngines.end(), [](const Engine* a, const Engine* b) {
    return a->verdict.severity > b->verdict.severity;
  });
  std::printf("worst:\n");
  for (size_t i = 0; i < worstEngines.size() && static_cast<int>(i) < worst; ++i) {
    const Engine& e = *worstEngines[i];
    std::printf("  %s\n    flags: %s%s%s\n    rpm:lb-ft/VE %s\n", Describe(e).c_str(),
                e.verdict.Text().c_str(), e.verdict.Flagged() && e.sweep.Any() ? "; " : "",
                e.sweep.text.c_str(), e.curve.c_str());
  }
  std::printf("%.1f s (%.1f ms an engine)\n", seconds, 1000.0 * seconds / std::max(count, 1));
  std::vector<Figure> figured;
  for (const Engine& e : engines)
    if (e.ran)
      figured.push_back({e.index, e.Flagged(), e.peakHp, e.peakTorque, e.torquePeakRpm, KindOf(e),
                         Describe(e), e.points, e.FlaggedOnlyBySettleNoise()});
  if (figures != nullptr) WriteFigures(figured, figures);
  if (compare != nullptr) Compare(figured, compare);
  return flagged == 0 && g_refused == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  SetAssertHandler([](const char* source, int line, const std::string& text) {
    std::fprintf(stderr, "assertion %s:%d %s\n", source, line, text.c_str());
    std::exit(2);
  });
  int count = 3000, worst = 12, only = -1, nudgeEvery = 20, stepDivisor = 1, part = 0, parts = 0;
  bool grid = false, nudgedOnly = false, curves = false;
  unsigned seed = 62;
  const char* figures = nullptr;
  const char* compare = nullptr;
  const char* menu = nullptr;
  const char* menuFile = nullptr;
  const char* typed = nullptr;
  const char* programFolder = TORVANE_BIN_DIR;
  for (int a = 1; a < argc; ++a) {
    const auto value = [&]() {
      if (a + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", argv[a]);
        std::exit(2);
      }
      return argv[++a];
    };
    if (std::strcmp(argv[a], "--grid") == 0) {
      grid = true;
      continue;
    }
    if (std::strcmp(argv[a], "--curves") == 0) {
      curves = true;
      continue;
    }
    if (std::strcmp(argv[a], "--nudged-only") == 0) {
      nudgedOnly = true;
      continue;
    }
    if (std::strcmp(argv[a], "--unsettled") == 0) {
      CEngDyno::GetInstance().m_bSettleCycles = false;
      continue;
    }
    if (std::strcmp(argv[a], "--engines") == 0)
      count = std::atoi(value());
    else if (std::strcmp(argv[a], "--seed") == 0)
      seed = static_cast<unsigned>(std::atol(value()));
    else if (std::strcmp(argv[a], "--figures") == 0)
      figures = value();
    else if (std::strcmp(argv[a], "--compare") == 0)
      compare = value();
    else if (std::strcmp(argv[a], "--worst") == 0)
      worst = std::atoi(value());
    else if (std::strcmp(argv[a], "--engine") == 0)
      only = std::atoi(value());
    else if (std::strcmp(argv[a], "--menu") == 0)
      menu = value();
    else if (std::strcmp(argv[a], "--menus") == 0)
      menuFile = value();
    else if (std::strcmp(argv[a], "--type") == 0)
      typed = value();
    else if (std::strcmp(argv[a], "--nudge-every") == 0)
      nudgeEvery = std::atoi(value());
    else if (std::strcmp(argv[a], "--part") == 0) {
      if (std::sscanf(value(), "%d/%d", &part, &parts) != 2 || parts < 1 || part < 0 ||
          part >= parts) {
        std::fprintf(stderr, "--part wants P/N with 0 <= P < N\n");
        return 2;
      }
    } else if (std::strcmp(argv[a], "--step-divisor") == 0)
      stepDivisor = std::max(std::atoi(value()), 1);
    else
      programFolder = argv[a];
  }
  CEngDyno::GetInstance().m_crankStepDivisor = stepDivisor;
  if (grid)
    return RunGrid(nudgeEvery, stepDivisor, part, parts, nudgedOnly, worst, figures, compare);
  if (menu != nullptr) return RunMenuEngine(menu, nudgeEvery > 0, typed, curves, programFolder);
  std::vector<std::string> menus;
  if (menuFile != nullptr) {
    std::ifstream in(menuFile);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", menuFile);
      return 2;
    }
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') menus.push_back(line);
    count = static_cast<int>(menus.size());
  }
  if (only >= 0 && menuFile == nullptr) count = std::max(count, only + 1);
  return RunSample(count, seed, menuFile != nullptr ? &menus : nullptr, figures, compare, worst,
                   only, nudgeEvery, programFolder);
}
