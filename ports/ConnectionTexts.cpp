#include "ConnectionTexts.h"

#include <climits>
#include <cstring>

namespace orvantis {

static_assert(ConnectionTexts::kMostChars * sizeof(WCHAR) * 3 / 2 <= USHRT_MAX, "a block's size fits its capacity");

void ConnectionTexts::Store(const PackedText (&texts)[kCount], bool narrow, PortSlabBuilder& slabs) {
  if (!Reserve(texts_.Bytes(texts, narrow), slabs)) return texts_.Clear();
  texts_.Place(texts, narrow, block_);
}

bool ConnectionTexts::Reserve(size_t bytes, PortSlabBuilder& slabs) {
  if (bytes <= capacity_) return true;
  // Many ports get their first block in one refresh, and share slabs, each
  // block just large enough. Texts that outgrow theirs are the rare case: they
  // get a block of their own with half as much again to spare, so that the
  // next connection's texts most likely fit.
  size_t capacity = block_ ? bytes + bytes / 2 : bytes;
  void* block = block_ ? AllocatePortStorage(capacity) : slabs.Allocate(capacity);
  FreePortStorage(block_);
  block_ = block;
  capacity_ = block ? static_cast<USHORT>(capacity) : 0;
  return block != nullptr;
}

void ConnectionUpdate::SetField(ConnectionTexts::Index index, const WCHAR* field, UINT capacity) {
  const UINT start = used_;
  const UINT most = capacity < ConnectionTexts::kMostChars - start ? capacity : ConnectionTexts::kMostChars - start;
  // One pass finds the end, checks the width and copies; the loops work on
  // locals, since their byte stores could otherwise alias every member.
  UINT length = 0;
  if (!wide_) {
    BYTE* to = narrowChars_ + start;
    for (; length < most; ++length) {
      WCHAR c = field[length];
      if (c == 0 || c >= 0x100) break;
      to[length] = static_cast<BYTE>(c);
    }
    if (length < most && field[length]) {  // a character that takes two bytes
      used_ = start + length;
      Widen();
    }
  }
  if (wide_) {
    WCHAR* to = wideChars_ + start;
    for (; length < most && field[length]; ++length) to[length] = field[length];
  }
  used_ = start + length;
  texts_[index] = Copied(start);
  set_[index] = true;
}

void ConnectionUpdate::Keep(ConnectionTexts::Index index, PackedText text) {
  const UINT start = used_;
  UINT length = text.length < ConnectionTexts::kMostChars - start ? text.length : ConnectionTexts::kMostChars - start;
  if (!wide_ && !text::FitsNarrow(text)) Widen();
  BYTE* to = wide_ ? reinterpret_cast<BYTE*>(wideChars_ + start) : narrowChars_ + start;
  text::Pack({text.chars, length, text.narrow}, !wide_, to);
  used_ += length;
  texts_[index] = Copied(start);
}

void ConnectionUpdate::Widen() {
  for (UINT i = 0; i < used_; ++i) wideChars_[i] = narrowChars_[i];
  wide_ = true;
  for (PackedText& text : texts_)
    if (text.chars) text = {wideChars_ + (static_cast<const BYTE*>(text.chars) - narrowChars_), text.length, false};
}

void ConnectionUpdate::StoreInto(ConnectionTexts& status, PortSlabBuilder& slabs) {
  for (UINT i = 0; i < ConnectionTexts::kCount; ++i) {
    auto index = static_cast<ConnectionTexts::Index>(i);
    if (!set_[i] && status.Held(index)) Keep(index, status[index]);
  }
  status.Store(texts_, !wide_, slabs);
}

}  // namespace orvantis
