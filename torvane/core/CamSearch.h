// The terms of the cam search's target duration at 0.050-inch lifter rise.
// The search itself is CTorvaneDoc::SearchCatalog (TorvaneDoc.h): its target
// is the application's base duration + BlockVolumeTerm + WeightTerm + the
// short block's offset; a cam's score is Y / (Y + 5 |d - Y|) for its intake
// duration d.
#pragma once

// The block-volume term in degrees: a polynomial below 600 cubic inches
// (about 0 at 350) and 7.61 from 600 on.
float BlockVolumeTerm(float volumeCi);
// The vehicle-weight term in degrees: 7.8 below 1000 pounds, -7.8 above
// 5000, a sine between them (0 at about 3000).
float WeightTerm(float weightLb);
// The score of intake duration d against the target y.
float FitScore(float y, double d);
