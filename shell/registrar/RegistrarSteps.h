// Counts of the registrar's work: characters read or copied, tokens read,
// script items made, registry keys and values touched. Tests bound the work an
// input costs by its length, which catches a path that grows faster than the
// script; the product never reads the counts. Each step is one interlocked
// add, so concurrent registrations count correctly.
#pragma once

#include <windows.h>
#include <cstddef>

namespace orvantis::registrar::steps {

enum class Step { Characters, Tokens, Items, RegistryEntries };
// Derived from the last kind, so that the counters cannot fall behind the enum.
constexpr int kStepKinds = static_cast<int>(Step::RegistryEntries) + 1;

void Add(Step step, size_t count = 1);

// The steps of every kind counted since the module was loaded. The sum wraps
// around: the difference of two readings is the work done in between.
ULONG Total();

}  // namespace orvantis::registrar::steps
