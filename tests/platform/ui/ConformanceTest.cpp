// The layer's behaviour as both backends must have it, the native one deciding: dialogs
// from templates, the dialog manager's keys and focus, texts as bytes, the list view and
// the IP address control, message maps, posting and timers, the system menu, message
// boxes and icons. Written against the public headers and the neutral driver only, so the
// same cases run on the Qt widgets and on the Win32 windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Afx.h"
#include "tests/platform/ui/Drive.h"
#include "tests/platform/ui/ExampleDialog.h"
#include "tests/platform/ui/TestApp.h"

namespace {

// Drives real modal dialogs from inside their own loops and compares what the dialog recorded with
// what the layer reports. A test sets the dialog's fields, then hands RunModal a lambda that sends
// keys, clicks or messages and normally ends the dialog as its last step. Handlers log their calls
// in the dialog object, which outlives its window, so checks can go on after the modal call
// returns. Input and posted messages may take effect later, which is why many checks wait for a
// condition, while sent messages are checked at once.
const char kGbkDevice[] = "\xC9\xE8\xB1\xB8\x30\x30\x30\x31";  // "设备0001" in GBK

// Looks for an exact entry in the dialog's call log. Some entries carry arguments, as in "OnPosted
// 5 7", so a handler called with other values does not match.
bool Called(const CExampleDlg& dialog, const std::string& call) {
  return std::find(dialog.m_calls.begin(), dialog.m_calls.end(), call) != dialog.m_calls.end();
}

// ---- Dialogs from templates ------------------------------------------------------------

TEST(Conformance, DialogHasItsTemplateControlsAndCaptionBytes) {
  CExampleDlg dialog;
  const INT_PTR result = drive::RunModal(dialog, [&] {
    for (int id : {IDOK, IDCANCEL, uitest::kEditName, uitest::kAddress, uitest::kList, uitest::kApply,
                   uitest::kSerial}) {
      EXPECT_NE(dialog.GetDlgItem(id), nullptr) << "control " << id;
    }
    EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(uitest::kList), &dialog.m_list) << "the attached wrapper is the control's";
    EXPECT_EQ(dialog.GetDlgItem(uitest::kApply)->GetDlgCtrlID(), uitest::kApply);
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption, "示例对话框");
    // The new caption is GBK, unlike the template's UTF-8 one, and must come back without
    // conversion.
    dialog.SetWindowText(kGbkDevice);
    dialog.GetWindowText(caption);
    EXPECT_EQ(caption, kGbkDevice) << "a caption keeps its bytes too";
    EXPECT_EQ(drive::Shown(dialog, uitest::kApply), "应用(&A)") << "a button keeps its access-key marker";
    EXPECT_TRUE(dialog.IsWindowVisible());
    // Escape ends the modal loop, which gives the IDCANCEL checked below.
    drive::Press(drive::Key::Escape);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "the window is gone after DoModal";
  EXPECT_EQ(dialog.m_list.GetSafeHwnd(), nullptr) << "attached controls are let go";
}

TEST(Conformance, UnknownTemplateAndEndingFromInitDialog) {
  // DoModal is called directly here and not through drive::RunModal, so the test starts the driver
  // itself.
  drive::Start();
  CDialog missing(4711);
  // A program's own mistake: a debug build stops at it, a release build returns -1.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(missing.DoModal(), -1), "no dialog template 4711");

  // Ends the dialog while it is still being initialised. The base handler runs first so that the
  // normal setup is done, and 77 differs from IDOK and IDCANCEL, so the result can only come from
  // this EndDialog call.
  class CEndsAtOnce : public CExampleDlg {
   public:
    BOOL OnInitDialog() override {
      CExampleDlg::OnInitDialog();
      EndDialog(77);
      return TRUE;
    }
  } ends;
  // Set by the drive lambda, which must not run for a window that is never shown. That is also why
  // the lambda presses no key to close the dialog.
  bool shown = false;
  EXPECT_EQ(drive::RunModal(ends, [&] { shown = true; }), 77);
  EXPECT_FALSE(shown) << "a dialog ended in OnInitDialog never shows";
}

// ---- The dialog manager: focus and keys ---------------------------------------------------

TEST(Conformance, FocusStartsOnTheFirstTabStopOrWhereOnInitDialogPutIt) {
  CExampleDlg first;
  drive::RunModal(first, [&] {
    EXPECT_EQ(drive::FocusedId(first), IDOK);
    drive::Press(drive::Key::Tab);
    EXPECT_EQ(drive::FocusedId(first), IDCANCEL);
    drive::Press(drive::Key::ShiftTab);
    EXPECT_EQ(drive::FocusedId(first), IDOK);
    drive::Press(drive::Key::Escape);
  });

  CExampleDlg own;
  // Makes the dialog put the focus on the edit itself, and the dialog manager must not move it
  // back to the first tab stop.
  own.m_focusEdit = true;
  drive::RunModal(own, [&] {
    EXPECT_EQ(drive::FocusedId(own), uitest::kEditName);
    drive::Press(drive::Key::Escape);
  });
}

// One key press and its expected outcome: the dialog to open, where the focus starts, the value
// DoModal returns and the handler that must appear in the log.
struct KeyCase {
  const char* name;
  UINT templateId;
  // Used for the example dialog only; the plain dialog's branch ignores it.
  bool focusEdit;
  drive::Key key;
  INT_PTR result;
  const char* handler;
};

class DialogKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeys, EndTheDialogThroughTheirHandler) {
  const KeyCase& c = GetParam();
  if (c.templateId == uitest::kPlainDialog) {
    CPlainDlg dialog;
    EXPECT_EQ(drive::RunModal(dialog, [&] { drive::Press(c.key); }), c.result);
    // The plain dialog's log must hold this one call and nothing else. The example dialog is only
    // searched for the handler, since it logs other calls such as OnPaint too.
    EXPECT_EQ(dialog.m_calls, std::vector<std::string>{c.handler});
    return;
  }
  CExampleDlg dialog;
  dialog.m_focusEdit = c.focusEdit;
  EXPECT_EQ(drive::RunModal(dialog, [&] { drive::Press(c.key); }), c.result);
  EXPECT_TRUE(Called(dialog, c.handler));
}

// The same Enter key gives two results in the example dialog. With the focus on OK it presses OK;
// in the edit, which is no button, it goes to the template's default button, which is Cancel, and
// the result is IDCANCEL.
INSTANTIATE_TEST_SUITE_P(Conformance, DialogKeys,
                         ::testing::Values(KeyCase{"EscCancels", uitest::kExampleDialog, false,
                                                   drive::Key::Escape, IDCANCEL, "OnCancel"},
                                           KeyCase{"EnterOnFocusedOkIsOk", uitest::kExampleDialog, false,
                                                   drive::Key::Enter, IDOK, "OnOK"},
                                           KeyCase{"EnterInEditIsTheDefaultButton", uitest::kExampleDialog,
                                                   true, drive::Key::Enter, IDCANCEL, "OnCancel"},
                                           KeyCase{"EscInMainWindowCancels", uitest::kPlainDialog, false,
                                                   drive::Key::Escape, IDCANCEL, "OnCancel"}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

// Enter is pressed twice. On the Scan button it runs OnScan and the dialog stays open; on the
// list, with neither a focused nor a default button to take it, it falls back to OnOK and ends the
// dialog with IDOK.
TEST(Conformance, EnterInAWindowWithoutDefaultButtonIsTheFocusedButtonElseOk) {
  CPlainDlg dialog;
  const INT_PTR result = drive::RunModal(dialog, [&] {
    EXPECT_EQ(drive::FocusedId(dialog), uitest::kScan);
    drive::Press(drive::Key::Enter);
    // Waits for the handler before moving the focus, so that the first Enter is fully handled
    // while Scan still has it.
    EXPECT_TRUE(drive::WaitFor([&] { return !dialog.m_calls.empty(); }));
    EXPECT_EQ(dialog.m_calls, std::vector<std::string>{"OnScan"}) << "the focused button takes Enter";
    drive::Press(drive::Key::Tab);
    EXPECT_EQ(drive::FocusedId(dialog), uitest::kMainList);
    drive::Press(drive::Key::Enter);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_calls, (std::vector<std::string>{"OnScan", "OnOK"}));
}

TEST(Conformance, F1ReachesTheApplicationsHelpCommand) {
  CExampleDlg dialog;
  // The counter belongs to the application object and lasts across tests, so the check is relative
  // to its value now.
  const int before = theApp.m_helpCalls;
  drive::RunModal(dialog, [&] {
    drive::Press(drive::Key::F1);
    EXPECT_TRUE(drive::WaitFor([&] { return theApp.m_helpCalls == before + 1; }));
    EXPECT_TRUE(dialog.IsWindowVisible());
    drive::Press(drive::Key::Escape);
  });
  // Checked again after the dialog closed, to catch a help command that arrived twice.
  EXPECT_EQ(theApp.m_helpCalls, before + 1);
}

// ---- Texts as bytes ----------------------------------------------------------------------

TEST(Conformance, TextsComeBackByteForByteAndShowDecoded) {
  CExampleDlg dialog;
  // Set before the dialog opens, so that the data exchange carries the values into the controls.
  dialog.m_strSerial = kGbkDevice;
  dialog.m_strName = "名称";
  drive::RunModal(dialog, [&] {
    EXPECT_EQ(drive::Shown(dialog, uitest::kSerial), "设备0001") << "GBK shows as GB18030";
    CString serial;
    // The length counts bytes: two GBK characters of two bytes plus four digits make 8, though six
    // characters are shown.
    EXPECT_EQ(dialog.GetDlgItemText(uitest::kSerial, serial), 8);
    EXPECT_EQ(serial, kGbkDevice);
    dialog.SetDlgItemText(uitest::kEditName, "\xFF\xFE");
    CString undecodable;
    dialog.GetDlgItemText(uitest::kEditName, undecodable);
    EXPECT_EQ(undecodable, "\xFF\xFE") << "bytes no decoder takes still come back";
    // The length is that of the stored bytes, not of whatever replacement characters are
    // displayed.
    EXPECT_EQ(dialog.SendDlgItemMessage(uitest::kEditName, WM_GETTEXTLENGTH), 2);
    // Cleared first so that the typed letters are the whole text.
    dialog.SetDlgItemText(uitest::kEditName, "");
    dialog.GetDlgItem(uitest::kEditName)->SetFocus();
    drive::Type("abc");
    CString typed;
    dialog.GetDlgItemText(uitest::kEditName, typed);
    EXPECT_EQ(typed, "abc");
    drive::Press(drive::Key::Tab);
    // Closing with OK, not Escape, is what saves the controls back into the members checked below.
    drive::Click(dialog, IDOK);
  });
  EXPECT_EQ(dialog.m_strSerial, kGbkDevice) << "DDX_Text saves the bytes it was given";
  EXPECT_EQ(dialog.m_strName, "abc") << "and what the user typed, as UTF-8";
}

// ---- The list view ---------------------------------------------------------------------

TEST(Conformance, ListKeepsCellBytesAndRefusesBadCells) {
  CExampleDlg dialog;
  drive::RunModal(dialog, [&] {
    CListCtrl& list = dialog.m_list;
    EXPECT_EQ(list.InsertColumn(0, "设备编号", LVCFMT_LEFT, 60), 0);
    EXPECT_EQ(list.InsertColumn(1, "设备序列号", LVCFMT_LEFT, 110), 1);
    EXPECT_EQ(list.GetColumnCount(), 2);
    EXPECT_EQ(list.InsertItem(0, "1"), 0);
    // With one row in the list, index 5 is cut back to the end, and the returned index 1 is the
    // one to use for the row.
    EXPECT_EQ(list.InsertItem(5, "2"), 1) << "past the end appends";
    EXPECT_TRUE(list.SetItemText(0, 1, kGbkDevice));
    // Rows and columns count from 0, so with two of each, index 2 is the first bad one.
    EXPECT_FALSE(list.SetItemText(2, 1, "x")) << "no such row";
    EXPECT_FALSE(list.SetItemText(0, 2, "x")) << "no such column";
    EXPECT_EQ(list.GetItemText(0, 1), kGbkDevice);
    EXPECT_EQ(list.GetItemText(1, 0), "2");
    EXPECT_EQ(list.GetItemText(1, 1), "");
    EXPECT_EQ(list.GetItemText(7, 0), "");
    // The raw message must agree with the wrapper's view of the list.
    EXPECT_EQ(list.SendMessage(LVM_GETITEMCOUNT), 2);
    EXPECT_EQ(list.InsertItem(0, "0"), 0) << "inserting before moves the rows down";
    // The whole row moved, not just its first column: the GBK cell set at row 0 is now found at
    // row 1.
    EXPECT_EQ(list.GetItemText(1, 1), kGbkDevice);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.InsertItem(0, "again"), 0);
    // Column 1 is read on purpose. The new row sets column 0 only, so leftovers of the deleted row
    // would show up here.
    EXPECT_EQ(list.GetItemText(0, 1), "") << "a cleared list keeps no old cell";
    EXPECT_EQ(list.SendMessage(LVM_DELETEALLITEMS), TRUE);
    EXPECT_EQ(list.GetItemCount(), 0);
    drive::Press(drive::Key::Escape);
  });
}

TEST(Conformance, ListExtendedStyleThroughItsMessages) {
  CExampleDlg dialog;
  drive::RunModal(dialog, [&] {
    const auto before = static_cast<DWORD>(dialog.m_list.SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
    // Three bits that must be clear at the start; otherwise finding them set later would prove
    // nothing.
    const DWORD wanted = LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT;
    EXPECT_EQ(before & wanted, 0u);
    // A zero mask in the first parameter replaces the whole extended style, so the old bits are
    // joined in to keep them.
    const auto old = static_cast<DWORD>(
        dialog.m_list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(before | wanted)));
    EXPECT_EQ(old, before) << "the old style comes back";
    EXPECT_EQ(dialog.m_list.GetExtendedStyle() & wanted, wanted);
    drive::Press(drive::Key::Escape);
  });
}

// ---- The IP address control --------------------------------------------------------------

TEST(Conformance, AddressControlFieldsTextAndBlank) {
  CExampleDlg dialog;
  drive::RunModal(dialog, [&] {
    CIPAddressCtrl& address = dialog.m_address;
    EXPECT_TRUE(address.IsBlank());
    // Filled with 9 so that the zeros below prove the call wrote all four fields, even for a blank
    // control.
    BYTE f[4] = {9, 9, 9, 9};
    // The return value counts the fields that are filled in: 0 while blank, 4 for a full address.
    EXPECT_EQ(address.GetAddress(f[0], f[1], f[2], f[3]), 0);
    EXPECT_EQ(std::vector<int>(f, f + 4), (std::vector<int>{0, 0, 0, 0})) << "blank fields read 0";
    address.SetWindowText("10.0.0.7");
    EXPECT_EQ(address.GetAddress(f[0], f[1], f[2], f[3]), 4);
    EXPECT_EQ(std::vector<int>(f, f + 4), (std::vector<int>{10, 0, 0, 7}));
    // The first field is the highest byte: C0, A8, 01, 02 read as 192.168.1.2.
    address.SetAddress(0xC0A80102);
    CString text;
    address.GetWindowText(text);
    EXPECT_EQ(text, "192.168.1.2");
    DWORD value = 0;
    EXPECT_EQ(address.GetAddress(value), 4);
    EXPECT_EQ(value, 0xC0A80102u);
    address.ClearAddress();
    EXPECT_TRUE(address.IsBlank());
    address.GetWindowText(text);
    EXPECT_EQ(text, "0.0.0.0");
    drive::Press(drive::Key::Escape);
  });
}

// ---- Message maps, posting, timers ----------------------------------------------------------

TEST(Conformance, ClicksAndDoubleClicksReachTheirHandlers) {
  CExampleDlg dialog;
  drive::RunModal(dialog, [&] {
    drive::Click(dialog, uitest::kApply);
    EXPECT_TRUE(drive::WaitFor([&] { return Called(dialog, "OnApply"); }));
    // The list starts without columns or rows, and the double-click needs a cell at row 1, column
    // 1 to hit.
    dialog.m_list.InsertColumn(0, "A", LVCFMT_LEFT, 60);
    dialog.m_list.InsertColumn(1, "B", LVCFMT_LEFT, 60);
    dialog.m_list.InsertItem(0, "row");
    dialog.m_list.InsertItem(1, "row");
    drive::DoubleClick(dialog, uitest::kList, 1, 1);
    EXPECT_TRUE(drive::WaitFor([&] { return dialog.m_dblclkItems.size() >= 1; }));
    // Row -1 stands for a spot outside the rows. The handler still runs and gets -1, so a handler
    // must check the index before using it as a row.
    drive::DoubleClick(dialog, uitest::kList, -1, 0);
    EXPECT_TRUE(drive::WaitFor([&] { return dialog.m_dblclkItems.size() >= 2; }));
    EXPECT_EQ(dialog.m_dblclkItems, (std::vector<int>{1, -1}));
    EXPECT_TRUE(Called(dialog, "OnDblclk 1 1")) << "the record names the column too";
    drive::Press(drive::Key::Escape);
  });
}

std::atomic<int> g_discarded{0};
// Passed along with a post and run in place of the delivery when the message cannot reach its
// window. It is where a sender would release what the parameters own.
void CountDiscard(WPARAM /*wParam*/, LPARAM /*lParam*/) {
  ++g_discarded;
}

TEST(Conformance, PostsArriveLaterInOrderFromAnotherThreadAndAreDiscardedWhenTheWindowGoes) {
  constexpr int kPosts = 200;
  // The counter is global, so an earlier run in the same process must not add to it.
  g_discarded = 0;
  CExampleDlg dialog;
  HWND window = nullptr;
  drive::RunModal(dialog, [&] {
    window = dialog.GetSafeHwnd();
    EXPECT_TRUE(dialog.PostMessage(WM_EXAMPLE_POSTED, 5, 7));
    EXPECT_FALSE(Called(dialog, "OnPosted 5 7")) << "a post is delivered later, not at once";
    EXPECT_TRUE(drive::WaitFor([&] { return Called(dialog, "OnPosted 5 7"); }));
    // Drops the first post, so that positions in the vector match the numbers sent next.
    dialog.m_posted.clear();
    // The worker takes the raw handle by value and does not touch the dialog object. Failed posts
    // are not checked here; they would show as a missing entry or a discard.
    std::thread poster([window] {
      for (int i = 0; i < kPosts; ++i) {
        (void)::PostMessage(window, WM_EXAMPLE_POSTED, static_cast<WPARAM>(i), 0, &CountDiscard);
      }
    });
    // The window's thread blocks here and handles no messages, so posting must queue all 200
    // without waiting for the receiver.
    poster.join();
    EXPECT_TRUE(drive::WaitFor([&] { return dialog.m_posted.size() == kPosts; }));
    bool inOrder = true;
    for (std::size_t i = 0; i < dialog.m_posted.size(); ++i) {
      // Each post carries its own number, so the value at position i must be i.
      inOrder = inOrder && dialog.m_posted[i] == i;
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(g_discarded, 0) << "a delivered message is never discarded";
    // These are still queued when the window goes.
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(::PostMessage(window, WM_EXAMPLE_POSTED, 1000, 0, &CountDiscard));
    }
    // Ends the dialog without going back to the loop first, which leaves the three posts queued.
    dialog.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(g_discarded, 3) << "messages queued for a window that went are discarded, once each";
  EXPECT_FALSE(::PostMessage(window, WM_EXAMPLE_POSTED, 1, 0, &CountDiscard)) << "the window is gone";
  // The refused post ran the callback as well, taking the count from 3 to 4. A sender therefore
  // must not release the payload a second time when PostMessage returns FALSE.
  EXPECT_EQ(g_discarded, 4);
  EXPECT_FALSE(dialog.PostMessage(WM_EXAMPLE_POSTED, 1, 0));
}

TEST(Conformance, TimersRepeatUntilKilled) {
  constexpr UINT_PTR kRepeating = 7;
  constexpr UINT_PTR kOnce = 9;
  CExampleDlg dialog;
  // Tells the dialog to kill this timer from inside its own timer message, which must stop it
  // after one tick.
  dialog.m_killOnTimer = kOnce;
  EXPECT_EQ(dialog.SetTimer(kRepeating, 1), 0u) << "a timer without a window";
  drive::RunModal(dialog, [&] {
    // Id 0 is refused, because 0 is also the value that reports failure.
    EXPECT_EQ(dialog.SetTimer(0, 1), 0u);
    EXPECT_FALSE(dialog.KillTimer(kRepeating)) << "no such timer yet";
    EXPECT_EQ(dialog.SetTimer(kRepeating, 2), kRepeating);
    EXPECT_EQ(dialog.SetTimer(kOnce, 1), kOnce);
    // Three ticks of the repeating timer give the other one, which has the shorter interval, time
    // to fire again if its kill had not worked.
    EXPECT_TRUE(drive::WaitFor(
        [&] { return std::count(dialog.m_timers.begin(), dialog.m_timers.end(), kRepeating) >= 3; }));
    EXPECT_EQ(std::count(dialog.m_timers.begin(), dialog.m_timers.end(), kOnce), 1);
    // One entry, TRUE: the kill inside the handler found the timer still registered.
    EXPECT_EQ(dialog.m_killedInOwnMessage, std::vector<BOOL>{TRUE});
    EXPECT_TRUE(dialog.KillTimer(kRepeating));
    const std::size_t seen = dialog.m_timers.size();
    // At an interval of 2 ms, a pause of 50 ms would let a timer that survived tick many times.
    drive::Pump(50);
    EXPECT_EQ(dialog.m_timers.size(), seen) << "a killed timer went on";
    drive::Press(drive::Key::Escape);
  });
}

// ---- System menu ---------------------------------------------------------------------------

TEST(Conformance, SystemMenuTakesTheAboutEntryAndPassesCloseOn) {
  CExampleDlg dialog;
  const INT_PTR result = drive::RunModal(dialog, [&] {
    CMenu* menu = dialog.GetSystemMenu(FALSE);
    // A failed ASSERT returns from this lambda only; the checks after RunModal still run.
    ASSERT_NE(menu, nullptr);
    // The old count is also the position of the first new entry. With 7 entries, the separator
    // lands at 7, the About entry at 8, and the count becomes 9. The refused entry must not add to
    // it.
    const int before = menu->GetMenuItemCount();
    EXPECT_GT(before, 0) << "the standard entries are there";
    EXPECT_FALSE(menu->AppendMenu(MF_STRING, uitest::IDM_ABOUT, "")) << "a string entry needs text";
    EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, uitest::IDM_ABOUT, "关于 示例(&A)..."));
    EXPECT_EQ(menu->GetMenuItemCount(), before + 2);
    EXPECT_EQ(menu->GetMenuItemID(before), 0u) << "a separator";
    EXPECT_EQ(menu->GetMenuItemID(before + 1), uitest::IDM_ABOUT);
    CString text;
    EXPECT_GT(menu->GetMenuString(uitest::IDM_ABOUT, text, MF_BYCOMMAND), 0);
    EXPECT_EQ(text, "关于 示例(&A)...");
    // SendMessage returns after the handler ran, so the log can be checked without waiting.
    dialog.SendMessage(WM_SYSCOMMAND, uitest::IDM_ABOUT, 0);
    EXPECT_TRUE(Called(dialog, "OnSysCommand 0x10"));
    EXPECT_TRUE(dialog.IsWindowVisible());
    // The dialog's handler sees SC_CLOSE (0xF060) first and has to pass it on; the default
    // handling then leads to OnCancel and closes the window.
    dialog.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  EXPECT_EQ(result, IDCANCEL) << "Close reaches the cancel handling";
  EXPECT_TRUE(Called(dialog, "OnSysCommand 0xF060"));
  EXPECT_TRUE(Called(dialog, "OnCancel"));
}

// ---- Message boxes and icons ------------------------------------------------------------------

TEST(Conformance, MessageBoxIsCaptionedWithTheApplicationsTitle) {
  CString caption;
  CString text;
  int result = 0;
  EXPECT_TRUE(drive::WithMessageBox([&] { result = AfxMessageBox("你没有点击任何项目", MB_OK); },
                                    [&](const CString& c, const CString& t) {
                                      // Copied to the outer variables so that the texts can be
                                      // checked after the box has closed.
                                      caption = c;
                                      text = t;
                                      drive::Press(drive::Key::Enter);
                                    }));
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(caption, CString(theApp.m_pszAppName));
  EXPECT_EQ(caption, "platform_conformance_tests") << "the executable's base name";
  EXPECT_EQ(text, "你没有点击任何项目");
}

TEST(Conformance, IconsFromTheResourceDataAndTheWindowsIconSlots) {
  drive::Start();
  HICON icon = theApp.LoadIcon(uitest::kIcon);
  EXPECT_NE(icon, nullptr);
  // A second load returns the same handle, so callers share one icon per id.
  EXPECT_EQ(theApp.LoadIcon(uitest::kIcon), icon) << "loaded once";
  EXPECT_EQ(theApp.LoadIcon(4711), nullptr);
  CExampleDlg dialog;
  drive::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.SetIcon(icon, TRUE), nullptr);
    EXPECT_EQ(dialog.GetIcon(TRUE), icon);
    // The large and the small icon have separate slots: the small one is still empty although the
    // large one was just filled.
    EXPECT_EQ(dialog.SetIcon(icon, FALSE), nullptr);
    EXPECT_EQ(dialog.SetIcon(nullptr, TRUE), icon) << "the previous icon comes back";
    drive::Press(drive::Key::Escape);
  });
}

TEST(Conformance, PaintingAndTheDragIconGoThroughTheMessageMap) {
  drive::Start();
  CExampleDlg dialog;
  // Set before the window opens; the drag icon query below must return this very handle.
  dialog.m_hIcon = theApp.LoadIcon(uitest::kIcon);
  drive::RunModal(dialog, [&] {
    EXPECT_FALSE(dialog.IsIconic());
    // Showing the window may have painted it already. Clearing the log makes sure that the OnPaint
    // found next follows from Invalidate.
    dialog.m_calls.clear();
    dialog.Invalidate();
    EXPECT_TRUE(drive::WaitFor([&] { return Called(dialog, "OnPaint"); })) << "Invalidate brings WM_PAINT";
    EXPECT_EQ(reinterpret_cast<HICON>(dialog.SendMessage(WM_QUERYDRAGICON)), dialog.m_hIcon);
    EXPECT_TRUE(Called(dialog, "OnQueryDragIcon"));
    RECT client{};
    dialog.GetClientRect(&client);
    // Client coordinates start at the window's own corner, so right and bottom are the width and
    // the height.
    EXPECT_EQ(client.left, 0);
    EXPECT_GT(client.right, 0);
    EXPECT_GT(client.bottom, 0);
    drive::Press(drive::Key::Escape);
  });
}

}  // namespace
