// The owners' shared rules: Receive frees what the owner holds before the
// call fills it again, and each handle owner knows the value that holds
// nothing, so that it neither closes it nor reads it as held.
#include <gtest/gtest.h>

#include <string>

#include "platform/Owners.h"

namespace orvantis::testing {
namespace {

// Counts the values it is asked to close.
struct CountingClose {
  int* closed;
  void operator()(int) const { ++*closed; }
};

bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

std::wstring TemporaryFile() {
  WCHAR folder[MAX_PATH], file[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"own", 0, file);
  return file;
}

TEST(Owner, ReceiveFreesWhatItHoldsBeforeTheCallFillsIt) {
  int closed = 0;
  UniqueOwner<int, CountingClose> owner({&closed}, 7);
  int* out = owner.Receive();
  EXPECT_EQ(1, closed) << "the value held before is closed";
  EXPECT_FALSE(owner) << "and the owner is empty for the call";
  *out = 9;
  EXPECT_EQ(9, owner.Get());
  owner.Receive();
  EXPECT_EQ(2, closed) << "a refill closes the value the last call gave";

  ScopedBstr text(SysAllocString(L"old"));
  *text.Receive() = SysAllocString(L"new");
  EXPECT_STREQ(L"new", text.Get());
}

TEST(Owner, EachHandleOwnerClosesWhatItsCallsHandOutAndNothingElse) {
  // The calls that fail with INVALID_HANDLE_VALUE (files, snapshots) have
  // their own owner, which reads that value as empty and never closes it.
  EXPECT_FALSE(ScopedHandle()) << "null holds nothing";
  EXPECT_FALSE(ScopedFileHandle()) << "a file owner starts empty";
  EXPECT_EQ(INVALID_HANDLE_VALUE, ScopedFileHandle().Get());
  EXPECT_FALSE(ScopedFileHandle(INVALID_HANDLE_VALUE)) << "a failed CreateFile holds nothing";

  ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  HANDLE eventValue = event.Get();
  event.Reset();
  EXPECT_FALSE(IsOpenHandle(eventValue)) << "the event's handle is closed";

  const std::wstring path = TemporaryFile();
  ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  ASSERT_TRUE(file);
  HANDLE fileValue = file.Get();
  file.Reset();
  EXPECT_FALSE(IsOpenHandle(fileValue)) << "the file's handle is closed";
  EXPECT_EQ(INVALID_HANDLE_VALUE, file.Get()) << "and the owner is empty again";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << "closing deleted the file";
}

}  // namespace
}  // namespace orvantis::testing
