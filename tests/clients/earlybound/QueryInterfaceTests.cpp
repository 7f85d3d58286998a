// QueryInterface on objects made through COM: one interface pointer serves as
// IUnknown, IDispatch and the class's own dual interface; nothing else is offered.
#include <ocidl.h>

#include "ClientTest.h"

namespace client {
namespace {

// IDispatchEx, which MinGW's uuid library lacks.
const IID kIDispatchEx = {0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

struct ClassCase {
  const char* name;
  const CLSID* clsid;
  const IID* own;
  const IID* other;  // the other class's interface
};

const ClassCase kClasses[] = {
    {"RRASServer", &CLSID_RRASServer, &IID_IRRASServer, &IID_IRASPort},
    {"RASPort", &CLSID_RASPort, &IID_IRASPort, &IID_IRRASServer},
};

struct Refused {
  const char* name;
  const IID* iid;
};

TEST(QueryInterface, OneInterfacePointerAndNothingElse) {
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    ComPtr<IUnknown> object = Create<IUnknown>(*c.clsid, *c.own);
    ASSERT_TRUE(object);

    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, c.own}) {
      void* same = nullptr;
      EXPECT_EQ(S_OK, object->QueryInterface(*iid, &same));
      EXPECT_EQ(object.Get(), same) << "IUnknown, IDispatch and the own interface are one pointer";
      if (same) static_cast<IUnknown*>(same)->Release();
    }

    const Refused refused[] = {
        {"the other class's interface", c.other},
        {"IProvideClassInfo", &IID_IProvideClassInfo},
        {"ISupportErrorInfo", &IID_ISupportErrorInfo},
        {"IConnectionPointContainer", &IID_IConnectionPointContainer},
        {"IDispatchEx", &kIDispatchEx},
        {"IClassFactory", &IID_IClassFactory},
    };
    for (const Refused& r : refused) {
      void* out = reinterpret_cast<void*>(1);
      EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*r.iid, &out)) << r.name;
      EXPECT_EQ(nullptr, out) << r.name << ": the out-pointer is cleared";
    }

    EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr)) << "null out-pointer";
  }
}

}  // namespace
}  // namespace client
