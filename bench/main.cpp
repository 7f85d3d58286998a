// Orvantis benchmarks: measures every figure side by side in one run, prints
// one table and writes it as CSV. Run by bench/run.sh; see bench/README.md.
#include <cstdio>

#include "Environment.h"
#include "Figures.h"

int main(int argc, char** argv) {
  bench::Options options;
  if (!bench::Options::Parse(argc, argv, &options)) return 2;
  std::string problem = bench::StartModule();
  if (!problem.empty()) {
    fprintf(stderr, "bench: %s\n", problem.c_str());
    return 1;
  }

  bench::Table table;
  table.Add({0, "processors", 0, double(bench::Processors()), "count"});
  bench::MeasureLateBinding(options, table);
  bench::MeasurePortList(options, table);
  bench::MeasureScriptWalk(options, table);
  bench::MeasureHeapContention(options, table);
  bench::StopModule();
  table.SortByFigure();

  printf("Orvantis benchmarks (%s version); ratio = value / value of the row named in 'ratio to'\n",
         options.quick ? "short" : "full");
  table.Print();
  if (!options.csvPath.empty() && !table.WriteCsv(options.csvPath)) {
    fprintf(stderr, "bench: cannot write %s\n", options.csvPath.c_str());
    return 1;
  }
  return bench::Problems() ? 1 : 0;
}
