/*
 * Packs a port's four texts into one reusable block and merges partial updates into it.
 * StatusUpdate gathers new texts in its own buffer; StoreInto adds copies of the texts not set, so
 * that Store never reads from the block it is overwriting or freeing.
 */
#include "StatusTexts.h"

#include <climits>
#include <cstring>

namespace orvantis {

static_assert(StatusTexts::kMostChars * sizeof(WCHAR) <= USHRT_MAX, "a block's size fits its capacity");

void StatusTexts::Store(const TextSpan (&texts)[kCount], PortSlabBuilder& slabs) {
  bool narrow = texts_.Narrow(texts);
  if (!Reserve(texts_.Bytes(texts, narrow), slabs)) return texts_.Clear();
  texts_.Place(texts, narrow, block_);
}

bool StatusTexts::Reserve(size_t bytes, PortSlabBuilder& slabs) {
  if (bytes <= capacity_) return true;
  // Many ports get their first block in one refresh, and share slabs; a block
  // outgrown is the rare long text, which gets a block of its own.
  void* block = block_ ? AllocatePortStorage(bytes) : slabs.Allocate(bytes);
  // The old block goes even when no new one was had; Store then clears the texts, which would
  // otherwise count as held with no block behind them.
  FreePortStorage(block_);
  block_ = block;
  capacity_ = block ? static_cast<USHORT>(bytes) : 0;
  return block != nullptr;
}

void StatusUpdate::Set(StatusTexts::Index index, TextSpan text) {
  texts_[index] = Copied(text);
  // Marked even when the text is null, so that StoreInto does not bring the old one back.
  set_[index] = true;
}

void StatusUpdate::StoreInto(StatusTexts& status, PortSlabBuilder& slabs) {
  for (UINT i = 0; i < StatusTexts::kCount; ++i) {
    auto index = static_cast<StatusTexts::Index>(i);
    if (set_[i] || !status.Held(index)) continue;
    PackedText kept = status[index];
    // A kept text that does not fit is dropped whole, while Copied cuts a new one short: with 10
    // characters left, 12 become 10.
    if (kept.length > StatusTexts::kMostChars - used_) continue;
    text::Unpack(kept, kept.length, chars_ + used_);
    texts_[i] = {chars_ + used_, kept.length};
    used_ += kept.length;
  }
  status.Store(texts_, slabs);
}

TextSpan StatusUpdate::Copied(TextSpan text) {
  if (!text.chars) return {};
  UINT length = text.length < StatusTexts::kMostChars - used_ ? text.length : StatusTexts::kMostChars - used_;
  memcpy(chars_ + used_, text.chars, length * sizeof(WCHAR));
  TextSpan copy = {chars_ + used_, length};
  used_ += length;
  return copy;
}

}  // namespace orvantis
