// The simulator's own exports for tests in the same process (SimControl.h).
#include "sim/SimControl.h"

#include "sim/Instance.h"

#include <cstring>

using sim::SimulatorAccess;

int WINAPI SimLoadFixture(const char* text) { return SimulatorAccess()->LoadFixture(text); }

void WINAPI SimReset() { SimulatorAccess()->Reset(); }

// Returns the length of the whole log without the null, however much was copied, so a null buffer
// can be passed first to learn the size. With size 4 and a log of 10 characters, 3 characters and
// a null are copied and 10 is returned.
DWORD WINAPI SimReadLog(char* buffer, DWORD size) {
  SimulatorAccess simulator;
  const std::string& text = simulator->Log().Text();
  if (buffer && size > 0) {
    std::size_t copied = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
  }
  return static_cast<DWORD>(text.size());
}

void WINAPI SimClearLog() { SimulatorAccess()->Log().Clear(); }

void WINAPI SimEnableLog(BOOL enabled) { SimulatorAccess()->Log().Enable(enabled != FALSE); }

LONG WINAPI SimOutstandingBuffers() { return SimulatorAccess()->Buffers().Outstanding(); }

LONG WINAPI SimBufferFaults() { return SimulatorAccess()->Buffers().Faults(); }
