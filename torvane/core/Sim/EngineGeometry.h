// Cylinder geometry: swept volume and the conversion between compression
// ratio and clearance volume. Single-precision values, double-precision sums.
#pragma once

// Swept volume of one cylinder in cc from bore and stroke in inches; also
// used for any cylinder slice (gasket, deck clearance).
float CalcCylinderVolume(float bore, float stroke);

// Clearance volume that gives the ratio; a ratio of 1 or less is a
// programming error.
float CalcClearanceVolume(float sweptVolume, float compressionRatio);

// Compression ratio of a swept and a clearance volume; a clearance of exactly
// 0 is a programming error.
float CalcCompressionRatio(float sweptVolume, float clearanceVolume);
