#pragma once
// Small pieces the benchmarks share.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace ht::bench {

/// The value below which a share `q` (0 to 1) of `v` lies; 0 for no values.
inline double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

/// False, with the benchmark marked skipped, when there is no display to open a window on.
inline bool HasDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return true;
  state.SkipWithError("no display (run under xvfb-run)");
  return false;
}

}  // namespace ht::bench
