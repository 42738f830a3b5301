// The list view and IP address wrappers on their template controls: operations, styles,
// batches, texts as bytes, and the address control's reading and typing rules.

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>

#include "platform/ui/controls/IpAddressControl.h"
#include "platform/ui/controls/ListViewControl.h"
#include "tests/platform/ui/ExampleDialog.h"
#include "tests/platform/ui/UiTesting.h"

namespace {

using uitest::Key;
using uitest::RunModal;

// The bytes are not valid UTF-8, because E8 cannot continue the sequence that C9 opens, so the
// view shows Chinese only when they are read as GBK.
const char kGbkDevice[] = "\xC9\xE8\xB1\xB8";  // "设备" in GBK

// Runs the example dialog with the four columns of the program's device list.
void WithList(const std::function<void(CExampleDlg&, ui::ListViewControl*)>& body) {
  CExampleDlg dialog;
  // The body runs inside the modal loop, since the wrapper is attached to a window only while the
  // dialog is open. Escape afterwards ends the loop so that RunModal returns.
  RunModal(dialog, [&](QWidget* window) {
    auto* list = qobject_cast<ui::ListViewControl*>(ui::ControlWidget(&dialog, uitest::kList));
    ASSERT_NE(list, nullptr);
    const int widths[] = {60, 100, 110, 130};
    const char* headings[] = {"设备编号", "设备IP地址", "设备序列号", "时间戳"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(dialog.m_list.InsertColumn(i, headings[i], LVCFMT_LEFT, widths[i]), i);
    }
    body(dialog, list);
    Key(window, Qt::Key_Escape);
  });
}

TEST(ListCtrl, ColumnsHaveHeadingLeftAlignmentAndPixelWidth) {
  WithList([](CExampleDlg& dialog, ui::ListViewControl* list) {
    EXPECT_EQ(dialog.m_list.GetColumnCount(), 4);
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("设备IP地址"));
    EXPECT_EQ(list->GetColumnWidth(0), 60);
    EXPECT_EQ(list->GetColumnWidth(3), 130);
    // The alignment role carries horizontal and vertical flags in one number, so the vertical ones
    // are masked off before comparing.
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
  });
}

// Items are always added at the current end, so each insertion must return the old item count: 0,
// 1, 2, then 3. The count and the clearing are then checked both by method and by message, which
// must agree on the same rows.
TEST(ListCtrl, InsertSetGetCountAndDeleteThroughCallsAndMessages) {
  WithList([](CExampleDlg& dialog, ui::ListViewControl*) {
    CListCtrl& list = dialog.m_list;
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.InsertItem(0, "1"), 0);
    EXPECT_TRUE(list.SetItemText(0, 1, "10.77.0.2"));
    EXPECT_TRUE(list.SetItemText(0, 3, "2026-12-18 10:00:00"));
    EXPECT_EQ(list.InsertItem(LVIF_TEXT, 1, "2", 0, 0, 0, 0), 1);
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = 2;
    char text[] = "3";
    item.pszText = text;
    EXPECT_EQ(list.InsertItem(&item), 2);
    // The mask is 0, so the text argument must not be used, yet the row still counts and its text
    // reads back empty.
    EXPECT_EQ(list.InsertItem(0, 3, "ignored", 0, 0, 0, 0), 3) << "no LVIF_TEXT: an empty item";
    EXPECT_EQ(list.GetItemText(3, 0), "");
    EXPECT_EQ(list.GetItemText(0, 1), "10.77.0.2");
    EXPECT_EQ(list.GetItemText(2, 0), "3");
    EXPECT_FALSE(list.SetItemText(9, 1, "x")) << "no such item";
    // Four columns exist, so 3 is the last valid index and 4 is the first one refused.
    EXPECT_FALSE(list.SetItemText(0, 4, "x")) << "no such column";
    EXPECT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.SendMessage(LVM_GETITEMCOUNT), 4);
    EXPECT_EQ(dialog.SendDlgItemMessage(uitest::kList, LVM_GETITEMCOUNT), 4);
    EXPECT_EQ(dialog.GetDlgItem(uitest::kList), &list) << "GetDlgItem hands out the attached wrapper";
    EXPECT_EQ(list.SendMessage(LVM_DELETEALLITEMS), TRUE);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_TRUE(list.DeleteAllItems()) << "clearing an empty list is harmless";
  });
}

TEST(ListCtrl, ExtendedStylesByMessageChangeTheView) {
  WithList([](CExampleDlg& dialog, ui::ListViewControl* list) {
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection) << "several rows selectable";
    EXPECT_FALSE(list->showGrid());
    const DWORD style = static_cast<DWORD>(dialog.m_list.SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
    EXPECT_EQ(style, 0u);
    // A zero mask replaces the whole style, and the return value is the style before the call,
    // here 0. The value 0x31 is 0x01 | 0x10 | 0x20, and the grid, movable headings and whole-row
    // selection checked below come from it.
    EXPECT_EQ(dialog.m_list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style | 0x31), 0);
    EXPECT_EQ(dialog.m_list.GetExtendedStyle(), 0x31u);
    EXPECT_TRUE(list->showGrid());
    EXPECT_TRUE(list->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // With a mask only the masked bits change.
    EXPECT_EQ(dialog.m_list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, 0), 0x31);
    // Clearing only the masked grid bit gives 0x31 - 0x01 = 0x30; the other two bits stay.
    EXPECT_EQ(dialog.m_list.GetExtendedStyle(), 0x30u);
    EXPECT_FALSE(list->showGrid());
    // SetExtendedStyle takes no mask here, so 0 clears everything that was left and returns the
    // old 0x30.
    EXPECT_EQ(dialog.m_list.SetExtendedStyle(0), 0x30u);
    EXPECT_FALSE(list->horizontalHeader()->sectionsMovable());
  });
}

// The same cell is read on two paths: through the Qt model as decoded text, and through the
// wrapper as bytes. Showing the text must not convert what the wrapper hands back.
TEST(ListCtrl, GbkBytesShowAsChineseAndReadBackUnchanged) {
  WithList([](CExampleDlg& dialog, ui::ListViewControl* list) {
    dialog.m_list.InsertItem(0, "1");
    dialog.m_list.SetItemText(0, 2, kGbkDevice);
    EXPECT_EQ(list->model()->data(list->model()->index(0, 2), Qt::DisplayRole).toString(),
              QStringLiteral("设备"));
    EXPECT_EQ(dialog.m_list.GetItemText(0, 2), kGbkDevice);
  });
}

TEST(ListCtrl, BatchAnnouncesItsItemsAsOneInsertion) {
  WithList([](CExampleDlg& dialog, ui::ListViewControl* list) {
    // Each rowsInserted signal is recorded, so the spy's count shows how often the view was told
    // about new rows, whatever the number of rows in each signal.
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    {
      // The batch lasts as long as this object. Its scope has to close before the checks below,
      // because the rows are announced to the view only then.
      CListCtrl::Batch batch(dialog.m_list);
      for (int i = 0; i < 2000; ++i) {
        const int n = dialog.m_list.GetItemCount();
        // The usual append pattern takes the item count as the next index, so rows still held in
        // the batch have to be counted, and SetItemText has to reach them too.
        EXPECT_EQ(n, i) << "items of an open batch count already";
        dialog.m_list.InsertItem(n, "row");
        dialog.m_list.SetItemText(n, 1, "10.77.0.9");
      }
      EXPECT_EQ(inserted.count(), 0);
    }
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(list->model()->rowCount(), 2000);
    EXPECT_EQ(dialog.m_list.GetItemText(1999, 1), "10.77.0.9");
    // Without a batch, each item is its own insertion.
    dialog.m_list.InsertItem(2000, "a");
    dialog.m_list.InsertItem(2001, "b");
    // One signal for the batch of 2000 rows plus one for each of the two single rows makes 3.
    EXPECT_EQ(inserted.count(), 3);
  });
}

TEST(ListCtrl, WrapperWithoutWindowDoesNothing) {
  CListCtrl list;
  EXPECT_EQ(list.GetSafeHwnd(), nullptr);
  EXPECT_EQ(list.InsertItem(0, "x"), -1);
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.SendMessage(LVM_GETITEMCOUNT), 0);
  // No result is checked here: a batch on a wrapper without a window must simply begin and end
  // without failing.
  list.BeginBatch();
  list.EndBatch();
}

// The wrapper is a member of the dialog and outlives the window. Once the window has closed, its
// handle must read null and calls must give the same failure values as before any window was
// attached.
TEST(ListCtrl, WindowGoneDetachesTheWrapper) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    EXPECT_NE(dialog.m_list.GetSafeHwnd(), nullptr);
    Key(window, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.m_list.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dialog.m_list.InsertItem(0, "x"), -1);
}

struct AddressCase {
  const char* name;
  const char* text;
  int filled;
  std::array<BYTE, 4> fields;
  // Text given back by GetWindowText, where a blank field is written as 0 and so can no longer be
  // told from a real zero.
  const char* readBack;
};

class IpAddressCtrlText : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IpAddressCtrlText, WindowTextFillsTheFields) {
  const AddressCase& c = GetParam();
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    dialog.m_address.SetWindowText(c.text);
    // The nines show whether GetAddress writes every field: a blank one must be overwritten with
    // 0, not left alone.
    BYTE f[4] = {9, 9, 9, 9};
    EXPECT_EQ(dialog.m_address.GetAddress(f[0], f[1], f[2], f[3]), c.filled);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<BYTE, 4>{f[0], f[1], f[2], f[3]}), c.fields);
    CString text;
    dialog.m_address.GetWindowText(text);
    EXPECT_EQ(text, c.readBack);
    Key(window, Qt::Key_Escape);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IpAddressCtrlText,
    ::testing::Values(AddressCase{"Dotted", "192.168.1.20", 4, {192, 168, 1, 20}, "192.168.1.20"},
                      AddressCase{"AllOnes", "255.255.255.255", 4, {255, 255, 255, 255}, "255.255.255.255"},
                      AddressCase{"Zeros", "0.0.0.0", 4, {0, 0, 0, 0}, "0.0.0.0"},
                      AddressCase{"Empty", "", 0, {0, 0, 0, 0}, "0.0.0.0"},
                      AddressCase{"PartBlank", "10.x.0.7", 3, {10, 0, 0, 7}, "10.0.0.7"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST(IpAddressCtrl, ClearSetAndNumberForms) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    CIPAddressCtrl& ip = dialog.m_address;
    // The first field is the highest byte: 0x0A, 0x4D, 0x00, 0x02 stand for 10.77.0.2.
    ip.SetAddress(0x0A4D0002);
    DWORD address = 0;
    EXPECT_EQ(ip.GetAddress(address), 4);
    EXPECT_EQ(address, 0x0A4D0002u);
    EXPECT_FALSE(ip.IsBlank());
    ip.ClearAddress();
    EXPECT_TRUE(ip.IsBlank());
    BYTE f[4] = {1, 1, 1, 1};
    EXPECT_EQ(ip.GetAddress(f[0], f[1], f[2], f[3]), 0);
    // Bytes cannot be negative, so a sum of 0 proves that each of the four ones was overwritten.
    EXPECT_EQ(f[0] + f[1] + f[2] + f[3], 0) << "blank fields read 0";
    ip.SetAddress(1, 2, 3, 4);
    EXPECT_EQ(ip.GetAddress(address), 4);
    EXPECT_EQ(address, 0x01020304u);
    Key(window, Qt::Key_Escape);
  });
}

struct TypingCase {
  const char* name;
  const char* keys;  // typed into the first field
  int filled;
  std::array<BYTE, 4> fields;
};

class IpAddressCtrlTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(IpAddressCtrlTyping, KeysFillTheFields) {
  const TypingCase& c = GetParam();
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    auto* ip = qobject_cast<ui::IpAddressControl*>(ui::ControlWidget(&dialog, uitest::kAddress));
    // Typing goes to the focused widget, so the first field needs the focus before any key is
    // sent.
    ip->Field(0)->setFocus(Qt::TabFocusReason);
    uitest::Type(window, QString::fromLatin1(c.keys));
    BYTE f[4];
    EXPECT_EQ(dialog.m_address.GetAddress(f[0], f[1], f[2], f[3]), c.filled);
    EXPECT_EQ((std::array<BYTE, 4>{f[0], f[1], f[2], f[3]}), c.fields);
    Key(window, Qt::Key_Escape);
  });
}

// A field moves on when no further digit could keep it within 255. "300" shows it: 30 could only
// grow to 300 or more, so the last 0 lands in the second field. In "2561" the 25 may still grow,
// 256 is then cut to 255, and the 1 goes to the next field. In "10 7 0 2" the 10 could still
// become 100, so the space is needed to leave it.
INSTANTIATE_TEST_SUITE_P(
    Keys, IpAddressCtrlTyping,
    ::testing::Values(TypingCase{"FullFieldsMoveOn", "192168001020", 4, {192, 168, 1, 20}},
                      TypingCase{"DotMovesOn", "10.0.0.7", 4, {10, 0, 0, 7}},
                      TypingCase{"SpaceMovesOn", "10 7 0 2", 4, {10, 7, 0, 2}},
                      // A field that moved on by itself takes the dot the user types next
                      // as the same step, as the native control does: no field is skipped.
                      TypingCase{"DotAfterFullFieldDoesNotSkip", "192.168.1.20", 4, {192, 168, 1, 20}},
                      TypingCase{"OverLimitBecomes255", "2561", 2, {255, 1, 0, 0}},
                      TypingCase{"ValueThatCannotGrowMovesOn", "300", 2, {30, 0, 0, 0}},
                      TypingCase{"LettersIgnored", "1a2b.c", 1, {12, 0, 0, 0}},
                      TypingCase{"OneFieldOnly", "42", 1, {42, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST(IpAddressCtrl, BackspaceAtAFieldsStartGoesBack) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    auto* ip = qobject_cast<ui::IpAddressControl*>(ui::ControlWidget(&dialog, uitest::kAddress));
    ip->Field(0)->setFocus(Qt::TabFocusReason);
    uitest::Type(window, QStringLiteral("12."));
    EXPECT_EQ(uitest::Focused(window), ip->Field(1));
    // The second field is empty, so this key only moves the focus back. The next one deletes the 2
    // of "12" and leaves 1; had both keys deleted, the first field would be blank.
    Key(window, Qt::Key_Backspace);
    EXPECT_EQ(uitest::Focused(window), ip->Field(0));
    Key(window, Qt::Key_Backspace);
    BYTE f[4];
    EXPECT_EQ(dialog.m_address.GetAddress(f[0], f[1], f[2], f[3]), 1);
    EXPECT_EQ(f[0], 1);
    Key(window, Qt::Key_Escape);
  });
}

}  // namespace
