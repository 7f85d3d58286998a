#include "sim/BufferPool.h"

#include <cstdlib>

namespace sim {

void* BufferPool::Allocate(std::size_t size) {
  void* buffer = std::calloc(1, size ? size : 1);
  if (buffer) outstanding_.insert(buffer);
  return buffer;
}

bool BufferPool::Release(void* buffer) {
  if (!buffer || outstanding_.erase(buffer) == 0) {
    ++faults_;
    return false;
  }
  std::free(quarantine_[next_]);
  quarantine_[next_] = buffer;
  next_ = (next_ + 1) % kQuarantine;
  return true;
}

void BufferPool::Forget() {
  outstanding_.clear();
  faults_ = 0;
}

}  // namespace sim
