/*
 * Measures contenders in interleaved rounds and reduces each one's samples to a median. For single
 * calls it first sizes a batch per contender, times the batches as runs, then divides by the batch
 * size.
 */
#include "Timing.h"

#include <algorithm>

namespace bench {

// Sorts its own copy; an even count averages the middle two, so 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> MedianSeconds(int repeats, const std::vector<Run>& contenders) {
  for (const Run& run : contenders) run();
  std::vector<std::vector<double>> samples(contenders.size());
  for (int round = 0; round < repeats; ++round)
    for (size_t i = 0; i < contenders.size(); ++i) samples[i].push_back(contenders[i]());
  std::vector<double> medians;
  for (auto& s : samples) medians.push_back(Median(s));
  return medians;
}

namespace {

// How many calls make a batch of about `seconds`, found by trying.
long CallsFor(double seconds, const Batch& batch) {
  // Grows fourfold until a batch lasts a quarter of the goal, then scales: for 0.1 s, 1024 calls
  // in 0.04 s give 2560. The cap at 2^26 ends the search for calls too quick to time.
  for (long count = 16;; count *= 4) {
    Stopwatch watch;
    batch(count);
    double took = watch.Seconds();
    if (took >= seconds / 4 || count >= (1L << 26))
      return took > 0 ? std::max(1L, long(count * seconds / took)) : count;
  }
}

}  // namespace

std::vector<double> NanosecondsPerCall(int repeats, double runSeconds, const std::vector<Batch>& batches) {
  std::vector<long> counts;
  std::vector<Run> runs;
  for (const Batch& batch : batches) counts.push_back(CallsFor(runSeconds, batch));
  for (size_t i = 0; i < batches.size(); ++i)
    runs.push_back([&, i] {
      Stopwatch watch;
      batches[i](counts[i]);
      return watch.Seconds();
    });
  std::vector<double> seconds = MedianSeconds(repeats, runs);
  for (size_t i = 0; i < seconds.size(); ++i) seconds[i] *= 1e9 / counts[i];
  return seconds;
}

}  // namespace bench
