// Every test program runs with the program's arithmetic: rounding toward
// zero.
#include <gtest/gtest.h>

#include "datum/coordinates.h"

int main(int argc, char** argv) {
  zentrek::init_arithmetic();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
