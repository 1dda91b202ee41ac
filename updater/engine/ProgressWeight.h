// Progress weights: the units a piece of work is worth, which every task
// turns into its percentages. A file's weight grows with its size, from 10
// units for a file up to 1 MiB to 50 for one above 10 MiB.
#pragma once

#include <cstdint>

// 0 for a size of 0 or less (an unknown size), else 10 to 50.
int GetProgressWeight(int64_t size);

// The units done of a file of `size` bytes worth `weight` units when `done`
// bytes of it are there: min(percent, 100) * weight / 100, without overflow
// for any size. 0 for an unknown size.
int GetProgressUnits(int64_t done, int64_t size, int weight);
