// The system menu's About entry and the About box; the icon the minimised window paints.

#ifndef _WIN32
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#endif

#include <memory>
#include <string>
#include <vector>

#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

const char* const kAboutEntry = "关于 Tovrask(&A)...";

#ifdef _WIN32
using MenuText = std::string;
#else
using MenuText = QString;
#endif

// The text of a standard entry of the window's system menu, as the menu has it.
MenuText SystemEntry(CWnd& window, UINT command) {
  CString text;
  CMenu* menu = window.GetSystemMenu(FALSE);
  if (menu != nullptr) {
    menu->GetMenuString(command, text, MF_BYCOMMAND);
  }
  std::string entry = text.Bytes().substr(0, text.Bytes().find('\t'));
#ifdef _WIN32
  return entry;
#else
  return QString::fromStdString(entry);
#endif
}

class AboutAndIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVRASK_REQUIRE_LAN();
    App();
    dlg = std::make_unique<TestDeviceListDlg>();
  }

  ModalDriver driver;
  std::unique_ptr<TestDeviceListDlg> dlg;
};

#ifndef _WIN32
std::vector<std::string> StaticTexts(const CWnd& dialog) {
  std::vector<std::string> texts;
  for (QLabel* label : Window(dialog)->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) {
      texts.push_back(label->text().toStdString());
    }
  }
  return texts;
}
#endif

TEST_F(AboutAndIconTest, SystemMenuEndsWithASeparatorAndTheAboutEntry) {
  driver.Run(*dlg, [&] {
    CMenu* menu = dlg->GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const auto& items = menu->Items();
    ASSERT_GE(items.size(), 2u);
    EXPECT_NE(items[items.size() - 2].flags & MF_SEPARATOR, 0u);
    EXPECT_EQ(items.back().id, 0x0010u);
    EXPECT_EQ(items.back().text, "关于 Tovrask(&A)...");
  });
}

TEST_F(AboutAndIconTest, AboutBoxShowsItsTextsAndRowsArrivingMeanwhileAreListed) {
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    EXPECT_EQ(seen.caption, "关于 Tovrask");
    const std::vector<std::string> texts = StaticTexts(*seen.dialog);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tovrask 1.1 版"), texts.end());
    EXPECT_EQ(texts.size(), 2u) << "the version and the rights notice";
    EXPECT_EQ(ShownText(*seen.dialog, IDOK), "确定");
    RECT about{};
    RECT main{};
    seen.dialog->GetWindowRect(&about);
    dlg->GetWindowRect(&main);
    // Twice the offset of the centres.
    EXPECT_LE(std::abs((about.left + about.right) - (main.left + main.right)) +
                  std::abs((about.top + about.bottom) - (main.top + main.bottom)),
              4);

    EXPECT_TRUE(SendToProgram(Reply("WHILE1", "10.77.0.90")));
    EXPECT_TRUE(WaitFor([&] { return dlg->Rows().size() == 2; })) << "a reply waited for the About box";
    KeyToFocus(kKeyEnter);  // OK is the default button
  });
  const INT_PTR result = driver.Run(*dlg, [&] {
    ASSERT_TRUE(SendToProgram(Reply("BEFORE", "10.77.0.89")));
    ASSERT_TRUE(WaitFor([&] { return dlg->Rows().size() == 1; }));
    ASSERT_TRUE(ChooseSystemMenuEntry(*dlg, MenuText(kAboutEntry)));
    ASSERT_TRUE(WaitFor([&] { return driver.Seen().size() == 1 && dlg->IsWindowEnabled() != FALSE; }));
    const auto rows = dlg->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, "BEFORE");
    EXPECT_EQ(rows[1].serial, "WHILE1");

    // The standard entries still do their work: Move starts a move, Close closes.
    EXPECT_TRUE(ChooseSystemMenuEntry(*dlg, SystemEntry(*dlg, SC_MOVE)));
#ifdef _WIN32
    // The system's move by the keyboard ends with Esc, which leaves the window where it was.
    KeyToFocus(kKeyEscape);
#endif
    Pump(100ms);
    EXPECT_TRUE(dlg->IsWindowVisible()) << "Move closed the window";
    ASSERT_TRUE(ChooseSystemMenuEntry(*dlg, SystemEntry(*dlg, SC_CLOSE)));
    WaitFor([&] { return dlg->IsWindowVisible() == FALSE; });
  });
  EXPECT_FALSE(driver.ForcedClose()) << "Close from the system menu did not close the window";
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(driver.Seen().size(), 1u);
  EXPECT_TRUE(driver.Unexpected().empty());
}

#ifndef _WIN32  // looks at the pixels Qt renders
TEST_F(AboutAndIconTest, MinimisedWindowPaintsItsIconCentred) {
  driver.Run(*dlg, [&] {
    QWidget* window = Window(*dlg);
    // Not minimised: the usual painting, no icon in the middle.
    {
      QImage normal(window->size(), QImage::Format_ARGB32);
      window->render(&normal, QPoint(), QRegion(), QWidget::DrawWindowBackground);
      const int cx = (window->width() - 32 + 1) / 2 + 16;
      const int cy = (window->height() - 32 + 1) / 2 + 16;
      EXPECT_EQ(normal.pixel(cx, cy), normal.pixel(2, 2)) << "the icon is drawn in the normal state";
    }
    window->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return dlg->IsIconic() != FALSE; }));

    RECT client;
    dlg->GetClientRect(&client);
    const int x = (client.right - client.left - 32 + 1) / 2;
    const int y = (client.bottom - client.top - 32 + 1) / 2;
    // The window's own painting, without its controls over it: a minimised window shows
    // no controls, but here it keeps its size and the list would cover the middle.
    QImage shot(window->size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    window->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    ASSERT_GE(shot.width(), x + 32);
    ASSERT_GE(shot.height(), y + 32);

    const res::IconResource* icon = res::FindIcon(IDR_MAINFRAME);
    ASSERT_NE(icon, nullptr);
    const std::vector<std::uint32_t> pixels = res::DecodeIconImage(icon->images[0]);
    ASSERT_EQ(pixels.size(), 32u * 32u);
    int compared = 0;
    for (int j = 0; j < 32; ++j) {
      for (int i = 0; i < 32; ++i) {
        const std::uint32_t want = pixels[static_cast<std::size_t>(j * 32 + i)];
        if ((want >> 24) == 0) {
          continue;  // transparent: the background shows
        }
        ASSERT_EQ(shot.pixel(x + i, y + j) & 0xFFFFFFu, want & 0xFFFFFFu) << "pixel " << i << "," << j;
        ++compared;
      }
    }
    EXPECT_GT(compared, 500);
    // One pixel off the icon's left edge is background, so the icon is not drawn wider.
    EXPECT_NE(shot.pixel(x - 1, y + 16) & 0xFFFFFFu, pixels[16 * 32] & 0xFFFFFFu);

    EXPECT_EQ(reinterpret_cast<HCURSOR>(dlg->SendMessage(WM_QUERYDRAGICON)), dlg->Icon());
    window->showNormal();
  });
}
#endif

}  // namespace
}  // namespace wndtest
