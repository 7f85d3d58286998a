// Loading the type information: a load that fails, as with the type library
// unregistered, may be tried again at every call without costing memory.
#include <gtest/gtest.h>

#include "shell/com/ModuleHeap.h"
#include "shell/com/TypeInfoHolder.h"

namespace orvantis {
namespace {

// An interface the type library does not describe: every load fails, whether
// the library is registered or not. Static, as the module's own holders are,
// so that its clean-up can run at the end of the program.
TypeInfoHolder g_unknownInterface(IID_IClassFactory);

TEST(TypeInfoHolder, FailedLoadsLeaveTheModuleHeapFlat) {
  ITypeInfo* info = nullptr;
  ASSERT_TRUE(FAILED(g_unknownInterface.GetTypeInfo(LOCALE_USER_DEFAULT, &info)));
  const LONG blocks = heap::LiveBlocks();
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(L"Count");
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(FAILED(g_unknownInterface.GetTypeInfo(LOCALE_USER_DEFAULT, &info))) << "attempt " << i;
    ASSERT_TRUE(FAILED(g_unknownInterface.GetIDsOfNames(&name, 1, LOCALE_USER_DEFAULT, &id))) << "attempt " << i;
  }
  EXPECT_EQ(blocks, heap::LiveBlocks()) << "module heap blocks before and after 1000 failed loads";
  EXPECT_EQ(nullptr, info);
}

TEST(TypeInfoHolder, NoLoadWithoutMemoryForItsCleanUp) {
  static TypeInfoHolder holder(IID_IClassFactory);
  const LONG blocks = heap::LiveBlocks();
  heap::FailAllocation(1);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(E_OUTOFMEMORY, holder.GetTypeInfo(LOCALE_USER_DEFAULT, &info));
  heap::FailAllocation(0);
  EXPECT_EQ(blocks, heap::LiveBlocks());
}

}  // namespace
}  // namespace orvantis
