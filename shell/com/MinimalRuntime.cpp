// The few runtime routines the compiler may call, so that the DLL links no
// language-runtime library at all (its entry point is DllMain itself).
#include <windows.h>

extern "C" {

// Forward copies and fills use the string instructions, which current
// processors run at full speed; the rare overlapping copy to a higher address
// goes byte by byte from the end. The file is built with
// -fno-tree-loop-distribute-patterns, so the loop is not turned back into a
// call of memmove itself.
void* memcpy(void* to, const void* from, size_t bytes) {
  void* d = to;
  __asm__ volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(bytes) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t bytes) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (d <= s || d >= s + bytes) return memcpy(to, from, bytes);
  for (size_t i = bytes; i-- > 0;) d[i] = s[i];
  return to;
}

void* memset(void* to, int value, size_t bytes) {
  void* d = to;
  __asm__ volatile("rep stosb" : "+D"(d), "+c"(bytes) : "a"(value) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t bytes) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < bytes; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

// A pure virtual call is a programming error: stop the process at once.
void __cxa_pure_virtual() { RaiseFailFastException(nullptr, nullptr, 0); }

}
