// Every test program runs with the program's arithmetic: rounding toward
// zero and the semicircle scale computed under it.
#include <gtest/gtest.h>

#include "records/coordinates.h"

int main(int argc, char** argv) {
  zentrek::init_arithmetic();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
