// The one allocator of every buffer the simulated calls hand out, with the
// set of buffers not yet released, so that a release can be checked exactly.
#pragma once

#include <windows.h>

#include <cstddef>
#include <unordered_set>

namespace sim {

class BufferPool {
public:
  // Zero-filled memory of `size` bytes; null when memory runs out.
  void* Allocate(std::size_t size);
  // Frees a buffer handed out and not yet released; anything else (null, a
  // pointer released before, one never handed out) counts as a fault.
  bool Release(void* buffer);
  // Forgets every outstanding buffer (without freeing it: its holder may still
  // read it) and the fault count.
  void Forget();

  LONG Outstanding() const { return static_cast<LONG>(Unreleased.size()); }
  LONG Faults() const { return FaultCount; }

private:
  // Released buffers are freed only after this many later releases, so that
  // the allocator cannot hand the same address out again at once and a
  // second release of a buffer is seen at the call that makes it.
  static constexpr std::size_t kQuarantine = 256;

  std::unordered_set<void*> Unreleased;
  void* Quarantined[kQuarantine] = {};
  std::size_t NextQuarantined = 0;
  LONG FaultCount = 0;
};

}  // namespace sim
