#include <gtest/gtest.h>

// One main for every test executable. Suites that need Qt create their QApplication in
// their own fixture through tests/common/QtApp.h, so the window-free rooms do not link Qt.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
