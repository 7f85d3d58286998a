// The four connection texts of a port, rewritten by every refresh. They are
// packed into one block of port storage (PortStorage.h), which later texts
// reuse while they fit, so that a refresh allocates only for a port that has
// no block yet, from the refresh's slabs shared with the other ports, or whose
// texts have outgrown its block, with a block of its own.
#pragma once

#include <windows.h>

#include "PackedTexts.h"
#include "PortStorage.h"
#include "platform/RemoteAccess.h"

namespace orvantis {

class StatusTexts {
public:
  enum Index : UINT { kUsername, kDomain, kRemoteMachine, kIP, kCount };
  // The most characters the four texts take: their record fields' sizes.
  static constexpr UINT kMostChars =
      (sizeof(RAS_CONNECTION_0::wszUserName) + sizeof(RAS_CONNECTION_0::wszLogonDomain) +
       sizeof(RAS_CONNECTION_0::wszRemoteComputer) + sizeof(PPP_IPCP_INFO::wszAddress)) /
      sizeof(WCHAR);

  StatusTexts() = default;
  ~StatusTexts() { FreePortStorage(block_); }
  StatusTexts(const StatusTexts&) = delete;
  StatusTexts& operator=(const StatusTexts&) = delete;

  PackedText operator[](Index index) const { return texts_.At(index, block_); }
  // Whether the text is held: it is null until a refresh stores it, and when
  // no memory could be had for it.
  bool Held(Index index) const { return texts_.Held(index); }

  // Replaces all four texts; a text whose characters are null becomes null.
  // When the texts need a larger block and none can be had, all four are null.
  void Store(const TextSpan (&texts)[kCount], PortSlabBuilder& slabs);

private:
  bool Reserve(size_t bytes, PortSlabBuilder& slabs);

  void* block_ = nullptr;
  USHORT capacity_ = 0;  // bytes of block_
  PackedTexts<kCount, USHORT> texts_;
};

// New values for some of a port's status texts, the others kept as they are.
// The texts set are copied, since the platform buffer they come from may go
// before the update is stored.
class StatusUpdate {
public:
  void Set(StatusTexts::Index index, TextSpan text);
  // Stores the texts set, and keeps the others, in `status`.
  void StoreInto(StatusTexts& status, PortSlabBuilder& slabs);

private:
  TextSpan Copied(TextSpan text);

  TextSpan texts_[StatusTexts::kCount] = {};
  bool set_[StatusTexts::kCount] = {};
  WCHAR chars_[StatusTexts::kMostChars];
  UINT used_ = 0;
};

}  // namespace orvantis
