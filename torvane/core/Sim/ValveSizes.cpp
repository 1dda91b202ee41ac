/*
 * Looks up a head's diameter ratios or a cam's lift ratio by exact key match in two constant
 * tables, scales it by the bore or the intake valve diameter, and clamps each result to fixed
 * limits. The two functions share no state. The intake diameter found by the first can be passed
 * to the second.
 */
#include "Sim/ValveSizes.h"

#include <algorithm>

#include "Misc/ErrCode.h"

namespace {

// Source tag passed to TORVANE_VERIFY with each precondition check.
constexpr const char* kSource = "Sim\\ValveSizes";

// One head row: intake and exhaust valve diameters as fractions of the bore.
struct HeadRatios {
  std::string_view key;
  float intake;
  float exhaust;
};

// Searched front to back, so the first row whose key matches wins. Example: a 4.0-inch bore with
// PN_CYLHD_LOWPER_STOCK gives 0.44 × 4.0 = 1.76 intake and 0.35 × 4.0 = 1.40 exhaust.
constexpr HeadRatios kHeads[] = {
    {"PN_CYLHD_LOWPER_STOCK", 0.44f, 0.35f},
    {"PN_CYLHD_LOWPER_PKTPORT", 0.44f, 0.35f},
    {"PN_CYLHD_LOWPER_PORT_LRGVAL", 0.475f, 0.375f},
    {"PN_CYLHD_WEDGE_STOCK_PORT_VAL", 0.485f, 0.375f},
    {"PN_CYLHD_WEDGE_PKTPORT_STOCKVAL", 0.485f, 0.375f},
    {"PN_CYLHD_WEDGE_PKTPORT_LRGVAL", 0.505f, 0.4f},
    {"PN_CYLHD_WEDGE_FULLPORT_LRGVAL", 0.529f, 0.456f},
    {"PN_CYLHD_WEDGE_PROSTOCK", 0.529f, 0.456f},
    {"PN_CYLHD_CANTOVL_STOCK_PORT_VAL", 0.485f, 0.375f},
    {"PN_CYLHD_CANTOVL_PKTPORT_STKVAL", 0.505f, 0.4f},
    {"PN_CYLHD_CANTOVL_PKTPORT_LRGVAL", 0.529f, 0.456f},
    {"PN_CYLHD_CANTRECT_FULLPORT", 0.529f, 0.456f},
    {"PN_CYLHD_CANTRECT_PROSTOCK", 0.561f, 0.456f},
    {"PN_CYLHD_4VAL_STOCK_PORT_VAL", 0.376f, 0.314f},
    {"PN_CYLHD_4VAL_PORT_LRGVAL", 0.395f, 0.345f},
    {"PN_CYLHD_4VAL_RACEPORT", 0.395f, 0.345f},
    {"PN_CYLHD_CANTOVL_STOCK_PORT_VAL_PR", 0.485f, 0.375f},
    {"PN_CYLHD_CANTOVL_PKTPORT_STKVAL_PR", 0.505f, 0.4f},
    {"PN_CYLHD_CANTOVL_PKTPORT_LRGVAL_PR", 0.529f, 0.456f},
    {"PN_CYLHD_CANTRECT_FULLPORT_PR", 0.529f, 0.456f},
    {"PN_CYLHD_CANTRECT_PROSTOCK_PR", 0.561f, 0.456f},
    {"PN_CYLHD_4VAL_STOCK_PORT_VAL_PR", 0.376f, 0.314f},
    {"PN_CYLHD_4VAL_PORT_LRGVAL_PR", 0.395f, 0.345f},
    {"PN_CYLHD_4VAL_RACEPORT_PR", 0.395f, 0.345f},
    {"PN_CYLHD_USER_SPECIFIED", 0.529f, 0.456f},
};

// One cam row: intake valve lift as a fraction of the intake valve diameter; CalcValveLiftsForCam
// takes the exhaust lift as 95 per cent of the unclamped intake value.
struct CamRatio {
  std::string_view key;
  float lift;
};

constexpr CamRatio kCams[] = {
    {"PN_CAM_STOCK_STREET", 0.201f},      {"PN_CAM_HIPO_STREET", 0.23f},
    {"PN_CAM_STREET_TRACK", 0.26f},       {"PN_CAM_DRAG_CIRC_TRACK", 0.297f},
    {"PN_CAM_DRAG_HI_SPEED", 0.346f},     {"PN_CAM_USER_SPECIFIED", 0.297f},
    {"PN_CAM_PRO_STOCK", 0.346f},         {"PN_CAM_STOCK_STREET_4", 0.201f},
    {"PN_CAM_HIPO_STREET_4", 0.23f},      {"PN_CAM_STREET_TRACK_4", 0.26f},
    {"PN_CAM_DRAG_CIRC_TRACK_4", 0.297f}, {"PN_CAM_DRAG_HI_SPEED_4", 0.346f},
    {"PN_CAM_VVT1_LOWRPM", 0.2f},         {"PN_CAM_VVT1_HIGHRPM", 0.25f},
    {"PN_CAM_VVT2_LOWRPM", 0.25f},        {"PN_CAM_VVT2_HIGHRPM", 0.3f},
    {"PN_CAM_VVT3_LOWRPM", 0.3f},         {"PN_CAM_VVT3_HIGHRPM", 0.35f},
    {"PN_CAM_VVT1_LOWRPM_4", 0.2f},       {"PN_CAM_VVT1_HIGHRPM_4", 0.25f},
    {"PN_CAM_VVT2_LOWRPM_4", 0.25f},      {"PN_CAM_VVT2_HIGHRPM_4", 0.3f},
    {"PN_CAM_VVT3_LOWRPM_4", 0.29f},      {"PN_CAM_VVT3_HIGHRPM_4", 0.34f},
    {"PN_CAM_VVT4_LOWRPM_4", 0.3f},       {"PN_CAM_VVT4_HIGHRPM_4", 0.35f},
};

// The limits of the intake and exhaust diameter values and of the lift values.
constexpr float kIntakeDiameterMin = 0.75f, kIntakeDiameterMax = 4.0f;
constexpr float kExhaustDiameterMin = 0.5f, kExhaustDiameterMax = 3.25f;
// These lift limits apply to both the intake and the exhaust lift.
constexpr float kLiftMin = 0.05f, kLiftMax = 1.5f;

}  // namespace

bool CalcValveSizesForHead(std::string_view headKey, float bore, float& intakeDiameter,
                           float& exhaustDiameter) {
  TORVANE_VERIFY(bore > 0.0f, kSource);
  const auto* row = std::find_if(std::begin(kHeads), std::end(kHeads),
                                 [&](const HeadRatios& h) { return h.key == headKey; });
  // An unknown key returns here, before either output is written.
  if (row == std::end(kHeads)) return false;
  const auto intake = static_cast<float>(static_cast<double>(row->intake) * bore);
  const auto exhaust = static_cast<float>(static_cast<double>(row->exhaust) * bore);
  // The clamp matters on large bores: PN_CYLHD_CANTRECT_PROSTOCK on an 8-inch bore gives 0.561 × 8
  // = 4.488, held at 4.0.
  intakeDiameter = std::clamp(intake, kIntakeDiameterMin, kIntakeDiameterMax);
  exhaustDiameter = std::clamp(exhaust, kExhaustDiameterMin, kExhaustDiameterMax);
  return true;
}

bool CalcValveLiftsForCam(std::string_view camKey, float intakeDiameter, float& intakeLift,
                          float& exhaustLift) {
  TORVANE_VERIFY(intakeDiameter > 0.0f, kSource);
  const auto* row = std::find_if(std::begin(kCams), std::end(kCams),
                                 [&](const CamRatio& c) { return c.key == camKey; });
  if (row == std::end(kCams)) return false;
  // Example: PN_CAM_STREET_TRACK with a 2.0-inch intake valve gives 0.26 × 2.0 = 0.52 intake lift
  // and 0.95 × 0.52 = 0.494 exhaust lift.
  const double product = static_cast<double>(row->lift) * intakeDiameter;
  intakeLift = std::clamp(static_cast<float>(product), kLiftMin, kLiftMax);
  // The exhaust lift scales the unclamped double product, so each lift is clamped on its own and a
  // clamped intake lift does not carry the exhaust lift with it.
  exhaustLift = std::clamp(static_cast<float>(0.95 * product), kLiftMin, kLiftMax);
  return true;
}
