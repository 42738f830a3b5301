// The layer's main(): it starts Qt, runs the application object's InitInstance and ends
// the process when that returns FALSE; the title is the executable's base name.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/common/TestSupport.h"

namespace {

TEST(ProgramEntry, RunsInitInstanceAndEndsWithExitInstancesCode) {
  const std::string command = testutil::BinaryPath("tests/platform/ui/platform_example_program") + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 3) << output;
  EXPECT_NE(output.find("caption=示例对话框\n"), std::string::npos) << output;
  EXPECT_NE(output.find("title=platform_example_program result=2 name=from the program\n"), std::string::npos)
      << output;
}

}  // namespace
