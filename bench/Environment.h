// The process the in-process benchmarks run in: COM on the main thread, the
// module's code linked into this program, the registered type library.
#pragma once

#include <string>

namespace bench {

// Starts a single-threaded apartment on this thread, attaches the module and
// makes sure the type library is registered, registering it from the
// Orvantis.dll beside this program when it is not. Returns what went wrong, or
// an empty text.
std::string StartModule();
void StopModule();

// The folder of this program (a staging folder: a copy of Orvantis.dll beside
// the simulator).
std::wstring ProgramFolder();
unsigned Processors();

std::string Narrow(const std::wstring& text);

// A figure that could not be measured says why here; the run then ends with
// a failure exit code, so that a benchmark that stopped working is noticed.
void Problem(const char* format, ...);
int Problems();

}  // namespace bench
