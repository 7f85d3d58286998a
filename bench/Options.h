// What one benchmark run measures: the full version (run by hand, its table
// goes into the README) or the short one (small sizes, few repetitions) that
// CI runs so that the benchmarks keep working.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Options {
  bool quick = false;          // --short
  std::string csvPath;         // --csv PATH
  std::vector<int> figures;    // --figure N, repeatable; none: all

  bool Wants(int figure) const;
  int Repeats() const { return quick ? 3 : 15; }
  // Fewer rounds for the figures whose single run takes seconds.
  int SlowRepeats() const { return quick ? 1 : 5; }
  // Seconds one timed run of a call loop should last.
  double RunSeconds() const { return quick ? 0.002 : 0.02; }
  std::vector<long> PortCounts() const;
  long LargestPorts() const { return PortCounts().back(); }

  static bool Parse(int argc, char** argv, Options* options);
};

}  // namespace bench
