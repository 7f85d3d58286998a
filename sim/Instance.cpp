#include "sim/Instance.h"

#include "platform/Lock.h"

#include <cstdio>

namespace sim {

namespace {

orvantis::CriticalSection g_lock;
// Made on first use, freed at unload.
Simulator* g_simulator = nullptr;

void WriteFinalLine() {
  LONG outstanding = 0, faults = 0;
  CallLog fileOnly;
  const CallLog* log = &fileOnly;
  if (g_simulator) {
    outstanding = g_simulator->Buffers().Outstanding();
    faults = g_simulator->Buffers().Faults();
    log = &g_simulator->Log();
  } else {
    char path[MAX_PATH * 2];
    DWORD length = GetEnvironmentVariableA("ORVANTIS_SIM_LOG", path, sizeof path);
    if (length == 0 || length >= sizeof path) return;
    fileOnly.SetFile(path);
  }
  char line[64];
  std::snprintf(line, sizeof line, "buffers outstanding=%ld faults=%ld\n", outstanding, faults);
  log->WriteToFile(line);
}

}  // namespace

SimulatorAccess::SimulatorAccess() {
  g_lock.Enter();
  if (!g_simulator) g_simulator = new Simulator();
  Accessed = g_simulator;
}

SimulatorAccess::~SimulatorAccess() { g_lock.Leave(); }

void Unload(bool processEnding) {
  WriteFinalLine();
  // At process end the memory goes with the process, and other threads may
  // have been stopped anywhere: nothing is freed then.
  if (!processEnding) {
    delete g_simulator;
    g_simulator = nullptr;
  }
}

}  // namespace sim
