#include "RegistrarSteps.h"

namespace orvantis::registrar::steps {
namespace {

// Zero-initialised: the module runs no dynamic initialisers.
volatile LONG g_steps[kStepKinds];

}  // namespace

void Add(Step step, size_t count) {
  InterlockedExchangeAdd(&g_steps[static_cast<int>(step)], static_cast<LONG>(count));
}

ULONG Total() {
  ULONG total = 0;
  for (const volatile LONG& count : g_steps) total += static_cast<ULONG>(count);
  return total;
}

}  // namespace orvantis::registrar::steps
