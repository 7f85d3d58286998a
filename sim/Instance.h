// The process's one simulator, made on the first call, and the one lock that
// guards it: every export holds a SimulatorAccess for its whole call.
#pragma once

#include "sim/Simulator.h"

namespace sim {

class SimulatorAccess {
public:
  SimulatorAccess();
  ~SimulatorAccess();
  SimulatorAccess(const SimulatorAccess&) = delete;
  SimulatorAccess& operator=(const SimulatorAccess&) = delete;

  Simulator* operator->() const { return Accessed; }
  Simulator& operator*() const { return *Accessed; }

private:
  Simulator* Accessed;
};

// For the DLL's unload, when no other thread can be inside the simulator:
// appends "buffers outstanding=N faults=M" to the file log, and frees the
// simulator when the process goes on without this DLL.
void Unload(bool processEnding);

}  // namespace sim
