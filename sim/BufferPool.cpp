/*
 * Tracks unreleased buffers in a set and parks released ones in a ring, freeing a slot's old
 * occupant when the ring comes round to it.
 */
#include "sim/BufferPool.h"

#include <cstdlib>

namespace sim {

void* BufferPool::Allocate(std::size_t size) {
  // A size of zero still gets one byte.
  void* buffer = std::calloc(1, size ? size : 1);
  if (buffer) Unreleased.insert(buffer);
  return buffer;
}

bool BufferPool::Release(void* buffer) {
  if (!buffer || Unreleased.erase(buffer) == 0) {
    ++FaultCount;
    return false;
  }
  std::free(Quarantined[NextQuarantined]);
  Quarantined[NextQuarantined] = buffer;
  NextQuarantined = (NextQuarantined + 1) % kQuarantine;
  return true;
}

void BufferPool::Forget() {
  Unreleased.clear();
  FaultCount = 0;
}

}  // namespace sim
