// Extra exports of the simulated mprapi.dll for tests in the same process.
// The product never calls these.
#pragma once

#include <windows.h>

#ifdef ORVANTIS_SIM_BUILD
// The simulator's mprapi.def exports these under their plain names.
#define SIM_API extern "C"
#else
#define SIM_API extern "C" __declspec(dllimport)
#endif

// Replaces the whole simulated state (servers, ports, connections, faults,
// call counters) with the fixture given as text. Returns 0, or the 1-based
// number of the first line that could not be read (the state is then the
// built-in default).
SIM_API int WINAPI SimLoadFixture(const char* text);

// Back to the built-in default fixture; clears the log and the accounting.
SIM_API void WINAPI SimReset();

// The in-memory call log, one line per call, each ended by '\n'. Copies at
// most `size` bytes including a terminating zero; returns the length the
// whole log needs (without the zero).
SIM_API DWORD WINAPI SimReadLog(char* buffer, DWORD size);
SIM_API void WINAPI SimClearLog();
// Switches the in-memory log (and the file log) on or off; on by default.
SIM_API void WINAPI SimEnableLog(BOOL enabled);

// Buffer accounting: buffers handed out and not yet released, and faults
// (a double free or a pointer the simulator never handed out).
SIM_API LONG WINAPI SimOutstandingBuffers();
SIM_API LONG WINAPI SimBufferFaults();
