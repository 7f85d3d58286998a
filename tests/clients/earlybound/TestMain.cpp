// The early-bound client runs in one single-threaded apartment, as a compiled
// automation client would.
#include <objbase.h>

#include <gtest/gtest.h>

namespace {

class ApartmentEnvironment : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override { CoUninitialize(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ApartmentEnvironment);
  return RUN_ALL_TESTS();
}
