/*
 * Maps a file's size to its progress weight, and its bytes done to units of that weight.
 */
#include "engine/ProgressWeight.h"

#include <algorithm>

int GetProgressWeight(int64_t size) {
  constexpr int64_t kMiB = 1048576;
  if (size <= 0) return 0;
  if (size <= kMiB) return 10;
  if (size <= kMiB * 5 / 2) return 20;
  if (size <= kMiB * 5) return 30;
  if (size <= kMiB * 10) return 40;
  return 50;
}

int GetProgressUnits(int64_t done, int64_t size, int weight) {
  if (size <= 0 || done <= 0) return 0;
  const int64_t percent =
      done >= size ? 100 : static_cast<int64_t>(static_cast<__int128>(done) * 100 / size);
  return static_cast<int>(std::min<int64_t>(percent, 100) * weight / 100);
}
