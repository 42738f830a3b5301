/*
 * Creates the one QApplication on first use and destroys it in a gtest environment's TearDown,
 * after the last test but before static objects go.
 */
#include "tests/platform_controls/QtTestApp.h"

#include <gtest/gtest.h>

#include <memory>

namespace controls_test {
namespace {

// QApplication keeps referring to argc and argv, so they are statics that outlive it.
int g_argc = 1;
char g_name[] = "platform_controls_tests";
char* g_argv[] = {g_name, nullptr};
std::unique_ptr<QApplication> g_app;

class QtAppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { g_app.reset(); }
};

// Registered during static initialisation; gtest takes ownership of the environment and deletes
// it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace

QApplication& App() {
  if (!g_app) {
    g_app = std::make_unique<QApplication>(g_argc, g_argv);
  }
  return *g_app;
}

}  // namespace controls_test
