// Reads the fixture text (format in sim/README.md) into a Model.
#pragma once

#include "sim/Model.h"

#include <string>

namespace sim {

struct FixtureError {
  int line = 0;  // 1-based
  std::string message;
};

// Fills `model` from `text`. On failure returns false with the first line
// that could not be read; `model` is then incomplete and must not be used.
bool ParseFixture(const char* text, Model& model, FixtureError& error);

}  // namespace sim
