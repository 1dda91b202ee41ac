// The document's checks of its component groups.
#include "TorvaneDoc.h"

namespace {

// The first spec that is not valid gives its message number.
struct Rule {
  const CSimSpec* pSpec;
  uint16_t nCode;
};

// Checks the rules in the order listed and writes the code of the first invalid spec, leaving
// nCode untouched on success. If both bore and stroke are invalid, ValidateShortBlock reports 2.
bool CheckRules(std::initializer_list<Rule> rules, uint16_t& nCode) {
  for (const Rule& rule : rules) {
    if (!rule.pSpec->IsValid()) {
      nCode = rule.nCode;
      return false;
    }
  }
  return true;
}

// Lets a check set its code and fail in a single return.
bool Fail(uint16_t nFailure, uint16_t& nCode) {
  nCode = nFailure;
  return false;
}

// The nominal events and centrelines of timing set 1.
bool CheckNominalEvents(const CCam& cam, uint16_t& nCode) {
  return CheckRules({{&cam.m_nominalIvo, 221},
                     {&cam.m_nominalIvc, 221},
                     {&cam.m_nominalEvo, 221},
                     {&cam.m_nominalEvc, 221},
                     {&cam.m_nominalIntakeCenterline, 221},
                     {&cam.m_nominalExhaustCenterline, 221}},
                    nCode);
}

}  // namespace

bool CTorvaneDoc::ValidateUsage(uint16_t& nCode) const {
  // All three share code 241, so the code alone does not tell which spec failed.
  return CheckRules({{&m_typeOfUse, 241}, {&m_vehicleWeight, 241}, {&m_lifterType, 241}}, nCode);
}

bool CTorvaneDoc::ValidateShortBlock(uint16_t& nCode) const {
  return CheckRules({{&m_shortBlockType, 1},
                     {&m_bore, 2},
                     {&m_stroke, 3},
                     {&m_numCylinders, 4},
                     {&m_rodRatio, 168},
                     {&m_wristPinOffset, 193}},
                    nCode);
}

bool CTorvaneDoc::ValidateCylinderHeads(uint16_t& nCode) const {
  // The && chain stops at the first failure: type and valve counts first, then the head flow's own
  // check, then the two diameters.
  return CheckRules({{&m_cylinderHeadType, 5}, {&m_numIntakeValves, 6}, {&m_numExhaustValves, 7}},
                    nCode) &&
         m_cylHeadFlow.Validate(nCode) &&
         CheckRules({{&m_intakeValveDiameter, 8}, {&m_exhaustValveDiameter, 9}}, nCode);
}

bool CTorvaneDoc::ValidateCompression(uint16_t& nCode) const {
  return CheckRules({{&m_compressionRatio, 10}}, nCode);
}

bool CTorvaneDoc::ValidateInduction(uint16_t& nCode) const {
  if (!CheckRules({{&m_inductionFlow, 11},
                   {&m_pressureDrop, 12},
                   {&m_manifoldType, 13},
                   {&m_numCarburetors, 195}},
                  nCode))
    return false;
  // No blower chosen (a forced-induction menu without its no-blower item
  // leaves none in a new document) is no blower, as the file reader takes it.
  const std::string blower = m_forcedInductionType.GetPN();
  // Either no-blower part number counts as no blower.
  const bool bNoBlower = blower == kPnForcedInductionNone || blower == kPnNone;
  // Forced induction switched on with no blower chosen fails with 16.
  if (m_bForcedInduction && bNoBlower) return Fail(16, nCode);
  if (bNoBlower) return true;
  // A blower type without a blower kind (an inconsistent file or menu item)
  // is treated as no blower chosen.
  if (m_nBlowerKind < kBlowerTurbo || m_nBlowerKind > kBlowerScrew) return Fail(16, nCode);
  // The belt ratio is needed by every kind except turbo, the internal ratio only by centrifugal,
  // and the turbine figures only by turbo; the A/R and the turbo count share 21.
  if (m_nBlowerKind != kBlowerTurbo && !CheckRules({{&m_blowerBeltRatio, 23}}, nCode)) return false;
  if (m_nBlowerKind == kBlowerCentrifugal && !CheckRules({{&m_blowerInternalRatio, 22}}, nCode))
    return false;
  if (m_nBlowerKind == kBlowerTurbo &&
      !CheckRules({{&m_blowerTurbineDiameter, 20}, {&m_blowerTurbineAR, 21}, {&m_numTurbos, 21}},
                  nCode))
    return false;
  // Every blower kind then needs its boost limit and both intercooler figures.
  return CheckRules(
      {{&m_blowerBoostLimit, 24}, {&m_intercoolerEfficiency, 25}, {&m_intercoolerPressureDrop, 18}},
      nCode);
}

bool CTorvaneDoc::ValidateFuel(uint16_t& nCode) const {
  return CheckRules({{&m_fuelType, 14}}, nCode) && m_fuel.Validate(nCode);
}

bool CTorvaneDoc::ValidateExhaust(uint16_t& nCode) const {
  // An exhaust set to kPnNone fails with the same 26 as an invalid one.
  if (!m_exhaustSystem.IsValid() || m_exhaustSystem.GetPN() == kPnNone) return Fail(26, nCode);
  return true;
}

// The high-speed set is checked only for a dual profile. Each cam's own check runs before its
// nominal events, and all nominal events share 221.
bool CTorvaneDoc::ValidateCamEvents(uint16_t& nCode) const {
  const bool bDual = m_camSet.IsDualProfile();
  if (!m_camSet.m_lowSpeed.Validate(nCode)) return false;
  if (bDual && !m_camSet.m_highSpeed.Validate(nCode)) return false;
  if (!CheckNominalEvents(m_camSet.m_lowSpeed, nCode)) return false;
  return !bDual || CheckNominalEvents(m_camSet.m_highSpeed, nCode);
}

bool CTorvaneDoc::ValidateAll(uint16_t& nCode) const {
  // The group order decides which code a document with several faults reports: the first failing
  // group wins.
  return ValidateUsage(nCode) && ValidateShortBlock(nCode) && ValidateCylinderHeads(nCode) &&
         ValidateCompression(nCode) && ValidateInduction(nCode) && ValidateFuel(nCode) &&
         ValidateExhaust(nCode) && ValidateCamEvents(nCode);
}
