#include "ConnectionTexts.h"

#include <climits>
#include <cstring>

namespace orvantis {

static_assert(ConnectionTexts::kMostChars * sizeof(WCHAR) * 3 / 2 <= USHRT_MAX, "a block's size fits its capacity");

void ConnectionTexts::Store(const PackedText (&texts)[kCount], bool narrow, PortSlabBuilder& slabs) {
  if (!Reserve(Texts.Bytes(texts, narrow), slabs)) return Texts.Clear();
  Texts.Place(texts, narrow, Block);
}

bool ConnectionTexts::Reserve(size_t bytes, PortSlabBuilder& slabs) {
  if (bytes <= BlockBytes) return true;
  // Many ports get their first block in one refresh, and share slabs, each
  // block just large enough. Texts that outgrow theirs are the rare case: they
  // get a block of their own with half as much again to spare, so that the
  // next connection's texts most likely fit.
  size_t capacity = Block ? bytes + bytes / 2 : bytes;
  void* block = Block ? AllocatePortStorage(capacity) : slabs.Allocate(capacity);
  FreePortStorage(Block);
  Block = block;
  BlockBytes = block ? static_cast<USHORT>(capacity) : 0;
  return block != nullptr;
}

void ConnectionUpdate::SetField(ConnectionTexts::Index index, const WCHAR* field, UINT capacity) {
  const UINT start = UsedChars;
  const UINT most = capacity < ConnectionTexts::kMostChars - start ? capacity : ConnectionTexts::kMostChars - start;
  // One pass finds the end, checks the width and copies; the loops work on
  // locals, since their byte stores could otherwise alias every member.
  UINT length = 0;
  if (!Widened) {
    BYTE* to = NarrowChars + start;
    for (; length < most; ++length) {
      WCHAR c = field[length];
      if (c == 0 || c >= 0x100) break;
      to[length] = static_cast<BYTE>(c);
    }
    if (length < most && field[length]) {  // a character that takes two bytes
      UsedChars = start + length;
      Widen();
    }
  }
  if (Widened) {
    WCHAR* to = WideChars + start;
    for (; length < most && field[length]; ++length) to[length] = field[length];
  }
  UsedChars = start + length;
  Texts[index] = Copied(start);
  IsSet[index] = true;
}

void ConnectionUpdate::Keep(ConnectionTexts::Index index, PackedText text) {
  const UINT start = UsedChars;
  UINT length = text.length < ConnectionTexts::kMostChars - start ? text.length : ConnectionTexts::kMostChars - start;
  if (!Widened && !text::FitsNarrow(text)) Widen();
  BYTE* to = Widened ? reinterpret_cast<BYTE*>(WideChars + start) : NarrowChars + start;
  text::Pack({text.chars, length, text.narrow}, !Widened, to);
  UsedChars += length;
  Texts[index] = Copied(start);
}

void ConnectionUpdate::Widen() {
  for (UINT i = 0; i < UsedChars; ++i) WideChars[i] = NarrowChars[i];
  Widened = true;
  for (PackedText& text : Texts)
    if (text.chars) text = {WideChars + (static_cast<const BYTE*>(text.chars) - NarrowChars), text.length, false};
}

void ConnectionUpdate::StoreInto(ConnectionTexts& status, PortSlabBuilder& slabs) {
  for (UINT i = 0; i < ConnectionTexts::kCount; ++i) {
    auto index = static_cast<ConnectionTexts::Index>(i);
    if (!IsSet[i] && status.Held(index)) Keep(index, status[index]);
  }
  status.Store(Texts, !Widened, slabs);
}

}  // namespace orvantis
