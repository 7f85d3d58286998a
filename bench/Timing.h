// Timing for the benchmarks: a QueryPerformanceCounter stopwatch and the median
// of repeated runs. Contenders of one comparison run interleaved (A B C A B C
// ...) so that drift of the machine touches all of them alike.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

class Stopwatch {
public:
  Stopwatch() { QueryPerformanceCounter(&start_); }
  double Seconds() const {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start_.QuadPart) / double(frequency.QuadPart);
  }

private:
  LARGE_INTEGER start_;
};

// One timed run of a contender: returns the seconds it measured itself, so
// that set-up and clean-up around the timed part stay outside.
using Run = std::function<double()>;

double Median(std::vector<double> values);

// Runs every contender once untimed (warm-up), then `repeats` interleaved
// rounds; returns each contender's median seconds per run.
std::vector<double> MedianSeconds(int repeats, const std::vector<Run>& contenders);

// A loop of calls: runs the call `count` times.
using Batch = std::function<void(long count)>;

// Wraps a call (given its index) into a batch; the call is inlined in the loop.
template <class Call>
Batch Loop(Call call) {
  return [call](long count) {
    for (long i = 0; i < count; ++i) call(i);
  };
}

// Nanoseconds per call of each contender. Each timed run is one batch of
// about `runSeconds`; the median of `repeats` interleaved rounds is taken.
std::vector<double> NanosecondsPerCall(int repeats, double runSeconds, const std::vector<Batch>& batches);

}  // namespace bench
