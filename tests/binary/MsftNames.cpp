/*
 * Walks the tables of an MSFT type library by byte offset and collects the parameter names of each
 * function record. The bytes come from the file itself or, when it does not begin with the magic
 * number, from its type library resource. The header leads to the segment directory, the directory
 * to the type and name tables, and a type entry to its function records. Reads go through one
 * Reader whose failure sticks, so the walk needs only a final check before it hands out the names.
 */
#include "MsftNames.h"

#include "platform/Owners.h"
#include "shell/registrar/RegistrarOwners.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tlbdump {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr int32_t kMsftMagic = 0x5446534D;  // "MSFT"
constexpr int kHeaderSize = 0x54;
constexpr int32_t kHelpDllFlag = 0x100;     // header varflags: one more field follows
constexpr int kSegmentEntrySize = 16;
constexpr int kTypeInfoTableSegment = 0;
constexpr int kNameTableSegment = 7;
constexpr int kTypeInfoSize = 0x64;
constexpr int kFunctionRecordArgCount = 20;  // INT16 nrargs inside a function record
constexpr int kParameterInfoSize = 12;       // DataType, oName, Flags
constexpr int kNameIntroSize = 12;           // hreftype, next hash, length

// Bounds-checked little-endian reads; a failed read marks the reader bad.
class Reader {
public:
  explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }

  int32_t Int(size_t at) { return static_cast<int32_t>(Read(at, 4)); }
  int16_t Short(size_t at) { return static_cast<int16_t>(Read(at, 2)); }
  std::string Text(size_t at, size_t length) {
    if (!Fits(at, length)) return {};
    return std::string(reinterpret_cast<const char*>(&bytes_[at]), length);
  }

private:
  bool Fits(size_t at, size_t length) {
    // Comparing with the remainder keeps at + length from wrapping: with 100 bytes, at 98 and
    // length 4 fails because 4 exceeds 2. Nothing sets ok_ back, so one failure makes later reads
    // fail too.
    if (at > bytes_.size() || length > bytes_.size() - at) ok_ = false;
    return ok_;
  }
  uint32_t Read(size_t at, size_t length) {
    if (!Fits(at, length)) return 0;
    uint32_t value = 0;
    for (size_t i = length; i-- > 0;) value = (value << 8) | bytes_[at + i];
    return value;
  }

  const Bytes& bytes_;
  bool ok_ = true;
};

bool ReadFileBytes(const wchar_t* file, Bytes* out) {
  orvantis::ScopedFileHandle handle(
      CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!handle) return false;
  DWORD size = GetFileSize(handle.Get(), nullptr);
  if (size == INVALID_FILE_SIZE) return false;
  out->resize(size);
  DWORD read = 0;
  return ReadFile(handle.Get(), out->data(), size, &read, nullptr) && read == size;
}

bool ReadTypeLibResource(const wchar_t* file, Bytes* out) {
  orvantis::registrar::ScopedLibrary library(LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!library) return false;
  HMODULE module = library.Get();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB");
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return false;
  const auto* begin = static_cast<const unsigned char*>(data);
  // The resource bytes lie in the mapped module, so they are copied while library still holds it.
  out->assign(begin, begin + SizeofResource(module, found));
  return true;
}

}  // namespace

std::optional<MsftNames> ReadMsftNames(const wchar_t* file, std::string* error) {
  Bytes bytes;
  if (!ReadFileBytes(file, &bytes)) {
    *error = "cannot read the file";
    return std::nullopt;
  }
  Reader reader(bytes);
  // The reader refers to bytes itself, so the second check sees what the resource read put there.
  if (reader.Int(0) != kMsftMagic && (!ReadTypeLibResource(file, &bytes) || reader.Int(0) != kMsftMagic)) {
    *error = "neither an MSFT type library nor a module with one as TYPELIB 1";
    return std::nullopt;
  }

  const int32_t typeCount = reader.Int(0x20);
  // One 4-byte entry per type lies between the header and the directory: three types and the extra
  // field give 84 + 4 + 12 = 100.
  size_t segments = kHeaderSize + ((reader.Int(0x14) & kHelpDllFlag) ? 4 : 0) + 4 * size_t(typeCount);
  const size_t typeTable = reader.Int(segments + kTypeInfoTableSegment * kSegmentEntrySize);
  const size_t nameTable = reader.Int(segments + kNameTableSegment * kSegmentEntrySize);
  auto name = [&](int32_t offset) -> std::optional<std::string> {
    if (offset < 0) return std::nullopt;
    size_t intro = nameTable + offset;
    // Only the low byte of the third intro field is the length, so a name has at most 255 bytes.
    return reader.Text(intro + kNameIntroSize, reader.Int(intro + 8) & 0xFF);
  };

  MsftNames names;
  for (int32_t t = 0; t < typeCount && reader.ok(); ++t) {
    size_t info = typeTable + size_t(t) * kTypeInfoSize;
    const size_t members = reader.Int(info + 4);
    const int functions = reader.Int(info + 0x18) & 0xFFFF;
    std::vector<ParamNames>& type = names.types.emplace_back();
    // Records follow the block's total length; each begins with its own size.
    size_t record = members + 4;
    for (int f = 0; f < functions && reader.ok(); ++f) {
      const size_t recordSize = reader.Int(record) & 0xFFFF;
      const int args = reader.Short(record + kFunctionRecordArgCount);
      // Ends this type's list at an inconsistent record, leaving it shorter without failing the
      // read. It also keeps the subtraction below from wrapping.
      if (args < 0 || size_t(args) * kParameterInfoSize > recordSize) break;
      ParamNames& params = type.emplace_back();
      // Parameters fill the record's tail: size 60 with two parameters puts them at offsets 36 and
      // 48.
      size_t param = record + recordSize - size_t(args) * kParameterInfoSize;
      for (int a = 0; a < args; ++a, param += kParameterInfoSize) params.push_back(name(reader.Int(param + 4)));
      record += recordSize;
    }
  }
  if (!reader.ok()) {
    *error = "the type library's records run past its end";
    return std::nullopt;
  }
  return names;
}

}  // namespace tlbdump
