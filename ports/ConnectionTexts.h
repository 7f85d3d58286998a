// The four connection texts of a port, rewritten by every refresh. They are
// packed into one block of port storage (PortStorage.h), which later texts
// reuse while they fit, so that a refresh allocates only for a port that has
// no block yet, from the refresh's slabs shared with the other ports, or whose
// texts have outgrown its block, with a block of its own.
#pragma once

#include <windows.h>

#include "PackedText.h"
#include "PortStorage.h"
#include "platform/RemoteAccess.h"

namespace orvantis {

class ConnectionTexts {
public:
  enum Index : UINT { kUsername, kDomain, kRemoteMachine, kIP, kCount };
  // The most characters the four texts take: their record fields' sizes.
  static constexpr UINT kMostChars =
      (sizeof(RAS_CONNECTION_0::wszUserName) + sizeof(RAS_CONNECTION_0::wszLogonDomain) +
       sizeof(RAS_CONNECTION_0::wszRemoteComputer) + sizeof(PPP_IPCP_INFO::wszAddress)) /
      sizeof(WCHAR);

  ConnectionTexts() = default;
  ~ConnectionTexts() { FreePortStorage(Block); }
  ConnectionTexts(const ConnectionTexts&) = delete;
  ConnectionTexts& operator=(const ConnectionTexts&) = delete;

  PackedText operator[](Index index) const { return Texts.At(index, Block); }
  // Whether the text is held: it is null until a refresh stores it, and when
  // no memory could be had for it.
  bool Held(Index index) const { return Texts.Held(index); }

  // Replaces all four texts; a text whose characters are null becomes null.
  // When the texts need a larger block and none can be had, all four are null.
  void Store(const PackedText (&texts)[kCount], PortSlabBuilder& slabs) {
    Store(texts, PackedTexts<kCount, USHORT>::Narrow(texts), slabs);
  }
  // The same for texts known to be narrow (every character below 256) or not.
  void Store(const PackedText (&texts)[kCount], bool narrow, PortSlabBuilder& slabs);

private:
  bool Reserve(size_t bytes, PortSlabBuilder& slabs);

  void* Block = nullptr;
  USHORT BlockBytes = 0;  // bytes of Block
  PackedTexts<kCount, USHORT> Texts;
};

// New values for some of a port's status texts, the others kept as they are.
// The texts set are copied, since the platform buffer they come from may go
// before the update is stored: packed narrow while every character allows, so
// that storing them is one copy of their bytes.
class ConnectionUpdate {
public:
  // Sets a text to a platform record's text field up to its first null
  // character, never reading past the field even when the null is missing.
  template <UINT N>
  void Set(ConnectionTexts::Index index, const WCHAR (&field)[N]) {
    SetField(index, field, N);
  }
  // Stores the texts set, and keeps the others, in `status`.
  void StoreInto(ConnectionTexts& status, PortSlabBuilder& slabs);

private:
  void SetField(ConnectionTexts::Index index, const WCHAR* field, UINT capacity);
  void Keep(ConnectionTexts::Index index, PackedText text);
  // Turns the texts copied so far wide, when one needs two bytes a character.
  void Widen();
  PackedText Copied(UINT start) const { return {Chars(start), UsedChars - start, !Widened}; }
  const void* Chars(UINT at) const { return Widened ? static_cast<const void*>(WideChars + at) : NarrowChars + at; }

  PackedText Texts[ConnectionTexts::kCount] = {};
  bool IsSet[ConnectionTexts::kCount] = {};
  BYTE NarrowChars[ConnectionTexts::kMostChars];
  WCHAR WideChars[ConnectionTexts::kMostChars];
  bool Widened = false;
  UINT UsedChars = 0;  // characters copied
};

}  // namespace orvantis
