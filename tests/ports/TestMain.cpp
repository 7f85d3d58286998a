/*
 * Runs the GoogleTest suite between attaching and detaching the server module.
 */
#include <gtest/gtest.h>

#include "shell/com/ServerModule.h"

int main(int argc, char** argv) {
  orvantis::ServerModule::Attach(GetModuleHandleW(nullptr));
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  orvantis::ServerModule::Detach();
  return result;
}
