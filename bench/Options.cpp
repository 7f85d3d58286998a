/*
 * Turns the command line into the settings the benchmarks ask for. Parse fills the fields, then
 * Wants and PortCounts answer from them.
 */
#include "Options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

bool Options::Wants(int figure) const {
  return figures.empty() || std::find(figures.begin(), figures.end(), figure) != figures.end();
}

std::vector<long> Options::PortCounts() const {
  if (quick) return {100, 1000};
  // Keep the sizes ascending: LargestPorts takes the last one, and AddScaling compares the last
  // with the first.
  return {100, 1000, 10000};
}

bool Options::Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--short")) {
      options->quick = true;
    } else if (!strcmp(argv[i], "--csv") && i + 1 < argc) {
      options->csvPath = argv[++i];
    } else if (!strcmp(argv[i], "--figure") && i + 1 < argc) {
      options->figures.push_back(atoi(argv[++i]));
    } else {
      // An option that lacks its value also ends here.
      fprintf(stderr, "usage: %s [--short] [--csv PATH] [--figure N]...\n", argv[0]);
      return false;
    }
  }
  return true;
}

}  // namespace bench
