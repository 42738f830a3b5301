// The system menu's About entry and the About box; the icon the minimised window paints.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "tests/mainwnd/WindowTest.h"

namespace wndtest {
namespace {

const QString kAboutEntry = QString::fromUtf8("关于 Tovrask(&A)...");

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

std::vector<QString> LabelTexts(QWidget* window) {
  std::vector<QString> texts;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) {
      texts.push_back(label->text());
    }
  }
  return texts;
}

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
    QWidget* about = Window(*seen.dialog);
    const std::vector<QString> texts = LabelTexts(about);
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromUtf8("Tovrask 1.1 版")), texts.end());
    EXPECT_EQ(texts.size(), 2u) << "the version and the rights notice";
    auto* ok = qobject_cast<QPushButton*>(Control(*seen.dialog, IDOK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString::fromUtf8("确定"));
    const QPoint offset = about->frameGeometry().center() - Window(*dlg)->frameGeometry().center();
    EXPECT_LE(std::abs(offset.x()) + std::abs(offset.y()), 2);

    EXPECT_TRUE(SendToProgram(Reply("WHILE1", "10.77.0.90")));
    EXPECT_TRUE(WaitFor([&] { return dlg->Rows().size() == 2; })) << "a reply waited for the About box";
    KeyToFocus(Qt::Key_Return);  // OK is the default button
  });
  const INT_PTR result = driver.Run(*dlg, [&] {
    ASSERT_TRUE(SendToProgram(Reply("BEFORE", "10.77.0.89")));
    ASSERT_TRUE(WaitFor([&] { return dlg->Rows().size() == 1; }));
    ASSERT_TRUE(ChooseSystemMenuEntry(*dlg, kAboutEntry));
    ASSERT_TRUE(WaitFor([&] { return driver.Seen().size() == 1 && Window(*dlg)->isEnabled(); }));
    const auto rows = dlg->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, "BEFORE");
    EXPECT_EQ(rows[1].serial, "WHILE1");

    // The standard entries still do their work: Move starts a move, Close closes.
    EXPECT_TRUE(ChooseSystemMenuEntry(*dlg, QString::fromUtf8("移动(&M)")));
    Pump(100ms);
    EXPECT_TRUE(Window(*dlg)->isVisible()) << "Move closed the window";
    ASSERT_TRUE(ChooseSystemMenuEntry(*dlg, QString::fromUtf8("关闭(&C)")));
    WaitFor([&] { return Window(*dlg) == nullptr || !Window(*dlg)->isVisible(); });
  });
  EXPECT_FALSE(driver.ForcedClose()) << "Close from the system menu did not close the window";
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(driver.Seen().size(), 1u);
  EXPECT_TRUE(driver.Unexpected().empty());
}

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

}  // namespace
}  // namespace wndtest
