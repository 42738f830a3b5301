/*
 * Keeps a lazily built QApplication and its cleanups in file-level state, and ends both from a
 * gtest global environment that is registered during static initialisation.
 */
#include "tests/common/QtApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testutil {
namespace {

// QApplication holds argc by reference and keeps argv, so these, and the string g_argv[0] points
// into, must outlive it.
int g_argc = 1;
std::string g_name;
char* g_argv[] = {nullptr, nullptr};
std::unique_ptr<QApplication> g_app;
std::vector<std::function<void()>> g_cleanups;

class QtAppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    // The last cleanup registered runs first, while the application still exists.
    for (auto it = g_cleanups.rbegin(); it != g_cleanups.rend(); ++it) {
      (*it)();
    }
    g_cleanups.clear();
    g_app.reset();
  }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace

QApplication& QtApp(const char* name, const std::function<void()>& beforeFirst) {
  if (!g_app) {
    if (beforeFirst) {
      beforeFirst();
    }
    g_name = name;
    g_argv[0] = g_name.data();
    g_app = std::make_unique<QApplication>(g_argc, g_argv);
  }
  return *g_app;
}

void AtQtAppEnd(std::function<void()> cleanup) {
  g_cleanups.push_back(std::move(cleanup));
}

}  // namespace testutil
