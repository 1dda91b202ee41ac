// Automatic valve diameters and valve lifts: fixed ratio tables keyed by the
// part numbers of the cylinder-head and cam menus. All values in inches.
#pragma once

#include <string_view>

// Intake and exhaust valve diameters for a head type and a bore, each held
// within the range of its diameter value. Returns false, leaving the outputs
// alone, for a key the table does not hold (catalogue cams and heads that the
// user describes need no automatic value). A bore of 0 or less is a
// programming error.
bool CalcValveSizesForHead(std::string_view headKey, float bore, float& intakeDiameter,
                           float& exhaustDiameter);

// Intake and exhaust valve lifts for a cam type and the intake valve
// diameter, each held within 0.05..1.5. Unknown keys as above.
bool CalcValveLiftsForCam(std::string_view camKey, float intakeDiameter, float& intakeLift,
                          float& exhaustLift);
