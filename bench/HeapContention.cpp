// Figure 8: objects created and released from several threads at once, with
// the module's heap set against a single heap. Each thread makes a batch of
// port objects, releases them, and repeats; the figure is the throughput of
// all threads together.
#include <windows.h>

#include <string>
#include <vector>

#include "Figures.h"
#include "Timing.h"
#include "ports/RASPort.h"
#include "shell/com/ModuleHeap.h"

namespace bench {
namespace {

using orvantis::RASPort;

constexpr int kBatch = 100;

struct Start {
  HANDLE go;
  volatile LONG ready;
  long objects;  // per thread
};

DWORD WINAPI Churn(void* argument) {
  auto* start = static_cast<Start*>(argument);
  InterlockedIncrement(&start->ready);
  WaitForSingleObject(start->go, INFINITE);
  RASPort* batch[kBatch];
  for (long made = 0; made < start->objects; made += kBatch) {
    for (RASPort*& port : batch) port = TakeNew(new RASPort).Detach();
    for (RASPort* port : batch)
      if (port) port->Release();
  }
  return 0;
}

// Seconds for `threads` threads to make and release `objects` objects each;
// the clock starts once every thread is waiting at the start line.
double Race(int threads, long objects) {
  Start start = {CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, objects};
  std::vector<HANDLE> handles;
  for (int i = 0; i < threads; ++i) handles.push_back(CreateThread(nullptr, 0, Churn, &start, 0, nullptr));
  while (start.ready < threads) Sleep(0);
  Stopwatch watch;
  SetEvent(start.go);
  WaitForMultipleObjects(threads, handles.data(), TRUE, INFINITE);
  double seconds = watch.Seconds();
  for (HANDLE h : handles) CloseHandle(h);
  CloseHandle(start.go);
  return seconds;
}

}  // namespace

void MeasureHeapContention(const Options& options, Table& table) {
  if (!options.Wants(8)) return;
  const long objects = options.quick ? 20000 : 200000;
  const std::string set = "heap set (" + std::to_string(orvantis::heap::HeapCount()) + " heaps)";
  double singleOneThread = 0;
  for (int threads : {1, 2, 4, 8}) {
    auto seconds = MedianSeconds(options.SlowRepeats() + 2, {
        [&] { orvantis::heap::UseSingleHeap(true); return Race(threads, objects); },
        [&] { orvantis::heap::UseSingleHeap(false); return Race(threads, objects); },
    });
    double single = threads * objects / seconds[0] / 1e6;
    double spread = threads * objects / seconds[1] / 1e6;
    if (threads == 1) singleOneThread = single;
    std::string what = "objects made and released, " + std::to_string(threads) + " thread" + (threads > 1 ? "s" : "");
    table.Add({8, what + ", single heap", 0, single, "M objects/s", single / singleOneThread, "single heap, 1 thread"});
    table.Add({8, what + ", " + set, 0, spread, "M objects/s", spread / single, "single heap"});
  }
  orvantis::heap::UseSingleHeap(false);
}

}  // namespace bench
