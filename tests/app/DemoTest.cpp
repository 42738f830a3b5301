// make demo as a newcomer sees it: the program beside tovrask-sim's eight devices, Scan
// pressed on a real X server (Xvfb), the window's screen saved and read back here.

#include <QImage>

#include <string>
#include <vector>

#include "tests/common/Process.h"
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

// The lines of dark text in the left part of the window: each run of pixel rows that hold
// a dark pixel is one line (the labels' line, the list header, then one per row).
int TextLines(const QImage& image) {
  int lines = 0;
  bool inLine = false;
  for (int y = 0; y < image.height(); ++y) {
    bool dark = false;
    for (int x = image.width() / 20; x < image.width() / 2 && !dark; ++x) {
      dark = qGray(image.pixel(x, y)) < 96;
    }
    if (dark && !inLine) {
      ++lines;
    }
    inLine = dark;
  }
  return lines;
}

TEST(DemoTest, ShowsTheEightSimulatedDevicesAfterScan) {
  TOVRASK_REQUIRE_LAN();
  const std::string shot = testutil::BinaryPath("tests/app/demo-after-scan.png");
  std::remove(shot.c_str());
  testutil::Process demo(
      {std::string(TOVRASK_SOURCE_DIR) + "/app/demo", TOVRASK_BINARY_DIR, "--screenshot", shot});
  ASSERT_TRUE(demo.Started()) << demo.Error();
  const auto status = demo.Wait(std::chrono::seconds(90));
  ASSERT_TRUE(status.has_value()) << "the demo did not end";
  EXPECT_TRUE(status->exited && status->code == 0) << demo.Stderr();

  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull()) << "no screenshot at " << shot;
  EXPECT_GT(image.width(), 400);
  // The labels, the list's header and the eight devices' rows.
  EXPECT_EQ(TextLines(image), 2 + 8);
}

}  // namespace
}  // namespace wndtest
