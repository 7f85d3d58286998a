// One cycle of a client's use of a server object, as the soak tests repeat it:
// create through the class object, connect, refresh, walk the ports, hang up,
// disconnect and release, checking the answers on the way.
#pragma once

#include <windows.h>

#include <string>

#include "StressSupport.h"

namespace orvantis::stress {

// How a client reaches a class object: the class table in this process, or the
// DllGetClassObject export of the built DLL.
using ClassObjectSource = HRESULT(STDAPICALLTYPE*)(REFCLSID clsid, REFIID iid, void** out);

// Every this many cycles, one is full: it also logs on with an alternate
// account (a token made and closed), reads the identity reports and hangs up a
// connected user. These are the costly calls under Wine.
constexpr long kFullCycleEvery = 50;

// Runs cycle `n` against the simulator holding kFourPorts. Returns what went
// wrong first, or an empty text.
std::string RunSoakCycle(ClassObjectSource source, long n);

}  // namespace orvantis::stress
