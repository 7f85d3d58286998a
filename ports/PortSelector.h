// The port selector: a VARIANT that names one port of a list by 1-based number
// or by name.
#pragma once

#include <oaidl.h>

#include "PortList.h"

namespace orvantis {

// The 1-based number the selector gives: a number as it is (no range test), a
// name as the position of the first port of that name without regard to case
// (0 when none has it), 0 for a type the selector does not take. A selector
// passed by reference (as script hosts pass variables) is followed one level.
LONG ResolveSelector(const PortList& ports, const VARIANT& selector);

}  // namespace orvantis
