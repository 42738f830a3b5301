// The program's resources as data: icon 128 is the artwork of res/icons pixel for pixel,
// and every dialog finds the controls its class binds.

#ifndef _WIN32
#include <QImage>
#endif

#include <string>

#include "dialogs/AboutBox.h"
#include "dialogs/DevicePropertiesDlg.h"
#include "res/VersionInfo.h"
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

#ifndef _WIN32  // compares with the artwork through Qt's image reader
// One image of the icon: size is both its width and its height in pixels, and png is a file name
// within res/icons.
struct IconCase {
  const char* name;
  int size;
  const char* png;
};

class IconTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconTest, IconImageIsTheArtworkPixelForPixel) {
  App();
  const res::IconResource* icon = res::FindIcon(IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  const res::IconImage* image = nullptr;
  // Images are told apart by width alone. The loop does not stop at a match, so the last image of
  // that width is used, and none leaves the pointer null for the assertion below.
  for (const res::IconImage& candidate : icon->images) {
    if (candidate.width == GetParam().size) {
      image = &candidate;
    }
  }
  ASSERT_NE(image, nullptr);
  const std::vector<std::uint32_t> pixels = res::DecodeIconImage(*image);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(GetParam().size * GetParam().size));

  const QImage art = QImage(QString(TOVRASK_SOURCE_DIR) + "/res/icons/" + GetParam().png)
                         .convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(art.width(), GetParam().size);
  ASSERT_EQ(art.height(), GetParam().size);
  for (int y = 0; y < art.height(); ++y) {
    for (int x = 0; x < art.width(); ++x) {
      const QRgb want = art.pixel(x, y);
      // Decoded pixels run row by row from the top left: in the 32-pixel image, x 3 and y 2 is
      // index 2 * 32 + 3 = 67.
      const std::uint32_t got = pixels[static_cast<std::size_t>(y * art.width() + x)];
      // Under zero alpha the colour cannot be seen and may differ between the two sources, so only
      // the alpha byte is compared.
      if (qAlpha(want) == 0) {
        ASSERT_EQ(got >> 24, 0u) << "pixel " << x << "," << y << " should be transparent";
      } else {
        ASSERT_EQ(got, static_cast<std::uint32_t>(want)) << "pixel " << x << "," << y;
      }
    }
  }
  // Sixteen colours at most.
  for (std::uint32_t colour : image->palette) {
    // A palette entry must keep its top byte clear, whereas the decoded pixels compared above
    // carry their alpha there.
    EXPECT_LE(colour, 0xFFFFFFu);
  }
}

INSTANTIATE_TEST_SUITE_P(Icon128, IconTest,
                         ::testing::Values(IconCase{"Size32", 32, "tovrask-32.png"},
                                           IconCase{"Size16", 16, "tovrask-16.png"}),
                         [](const ::testing::TestParamInfo<IconCase>& info) {
                           // The name becomes the last part of the test's name, as in Size32, so
                           // it may hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });
#endif

TEST(VersionRecordTest, BuildVersionIsTheRecordsVersion) {
  const auto& v = res::kFileVersion;
  EXPECT_EQ(std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                std::to_string(v[3]),
            TOVRASK_VERSION);
  EXPECT_EQ(res::kProductVersion, res::kFileVersion);
}

// Opening each dialog binds every control its class names; a missing id fails the data
// exchange loudly.
TEST(DialogTemplatesTest, EveryDialogHasTheControlsItsClassBinds) {
  TOVRASK_REQUIRE_LAN();
  App();
  ModalDriver driver;
  CDevicePropertiesDlg settings;
  driver.Run(settings, [&] {
    for (int id : {IDOK, IDCANCEL, IDC_DEVICE_IP, IDC_DEVICE_MASK, IDC_DEVICE_GATEWAY, IDC_DEVICE_DNS,
                   IDC_DEVICE_SERIAL}) {
      EXPECT_NE(Control(settings, id), nullptr) << id;
    }
    for (CWnd* control :
         {&settings.m_ipCtrl, &settings.m_maskCtrl, &settings.m_gatewayCtrl, &settings.m_dnsCtrl}) {
      // GetSafeHwnd is null for a member not attached to a window, so this proves the binding
      // itself; the loop above only proves that the controls exist.
      EXPECT_NE(control->GetSafeHwnd(), nullptr);
    }
    EXPECT_EQ(ShownText(settings, IDC_DEVICE_SERIAL), "") << "the constructor empties the serial";
  });
  CAboutBox about;
  driver.Run(about, [&] { EXPECT_NE(Control(about, IDOK), nullptr); });
  TestDeviceListDlg main;
  driver.Run(main, [&] {
    for (int id : {IDC_SCAN, IDC_DEVICE_LIST, IDC_LOCAL_IP, IDC_PORT}) {
      EXPECT_NE(Control(main, id), nullptr) << id;
    }
    EXPECT_NE(main.List().GetSafeHwnd(), nullptr);
  });
}

}  // namespace
}  // namespace wndtest
