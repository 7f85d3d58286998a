// Every test program waits, once main has returned, for the threads of its
// process that are still starting (StartingThreads.cpp says why).
#pragma once

#include <windows.h>

namespace orvantis::testing {

// Threads of this process that have not yet passed their thread-attach
// notification, or -1 when the process's threads cannot be listed.
int StartingThreads();

// Waits until no thread of this process is starting, for at most `bound`
// milliseconds; true when none is.
bool WaitForStartingThreads(DWORD bound);

}  // namespace orvantis::testing
