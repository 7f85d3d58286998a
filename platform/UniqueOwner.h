// The one owner of a resource held by a value: a handle, key, module, token,
// platform buffer or type-library block, with the function that frees it.
//
//   Get()       the value, still owned
//   Receive()   frees what it holds, then gives the address for an
//               out-parameter (the rule of every owner here, in every build)
//   Reset(v)    frees what it holds and takes v
//   Detach()    gives the value up without freeing it
//   Forget()    drops what a failed call left in the out-parameter, which is
//               no resource of the caller's, without freeing it
//
// Moves, never copies. The empty value is T(), unless the close function names
// its own (`static T Empty()`), as a file handle's does. Freeing keeps the
// thread's last error, so that a caller can still read the failure it is
// cleaning up after.
#pragma once

#include <windows.h>

#include <type_traits>

namespace orvantis {

// The value that holds nothing: Close::Empty() where it is declared, else T().
template <class T, class Close, class = void>
struct EmptyValueOf {
  static T Get() { return T(); }
};
template <class T, class Close>
struct EmptyValueOf<T, Close, std::void_t<decltype(Close::Empty())>> {
  static T Get() { return Close::Empty(); }
};

// `Close` frees a non-empty value; it may carry what the value came from.
template <class T, class Close>
class UniqueOwner : private Close {
public:
  UniqueOwner() = default;
  explicit UniqueOwner(T value) : Value(value) {}
  explicit UniqueOwner(const Close& close, T value = Empty()) : Close(close), Value(value) {}
  ~UniqueOwner() { Reset(); }
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;
  UniqueOwner(UniqueOwner&& other) noexcept : Close(other), Value(other.Detach()) {}
  UniqueOwner& operator=(UniqueOwner&& other) noexcept {
    Reset(other.Detach());
    static_cast<Close&>(*this) = other;
    return *this;
  }

  T Get() const { return Value; }
  explicit operator bool() const { return Value != Empty(); }

  T* Receive() {
    Reset();
    return &Value;
  }

  void Reset(T value = Empty()) {
    if (value == Value) return;
    T old = Value;
    Value = value;
    if (old == Empty()) return;
    DWORD error = GetLastError();
    static_cast<Close&>(*this)(old);
    SetLastError(error);
  }

  void Forget() { Value = Empty(); }

  [[nodiscard]] T Detach() {
    T value = Value;
    Value = Empty();
    return value;
  }

  static T Empty() { return EmptyValueOf<T, Close>::Get(); }

private:
  T Value = Empty();
};

// A close function that needs nothing but the value.
template <auto Function>
struct CloseWith {
  template <class T>
  void operator()(T value) const { Function(value); }
};

// A block handed out by a COM object and given back to the same object, such
// as a type's attributes or a function's description.
template <class Source, class Block, void (STDMETHODCALLTYPE Source::*Give)(Block*)>
struct GiveBackTo {
  Source* source = nullptr;
  void operator()(Block* block) const { (source->*Give)(block); }
};

}  // namespace orvantis
