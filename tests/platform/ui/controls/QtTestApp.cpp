/*
 * Binds the controls' tests to the shared QApplication under their own name.
 */
#include "tests/platform/ui/controls/QtTestApp.h"

#include "tests/common/QtApp.h"

namespace controls_test {

QApplication& App() {
  return testutil::QtApp("platform_controls_tests");
}

}  // namespace controls_test
