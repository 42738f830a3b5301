// Reconfiguring a device as a user does: a real double-click on its row, the settings
// dialog with what the device reported, edits with real keys, OK, and the exact command
// that leaves the program's port for 255.255.255.255:8181.

#ifndef _WIN32
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DevicePropertiesDlg.h"
#ifndef _WIN32
#include "platform/ui/controls/IpAddressControl.h"
#endif
#include "tests/common/DisplayTextCases.h"
#include "tests/mainwnd/WindowTesting.h"

namespace wndtest {
namespace {

// Drives the device list window through its settings dialog and checks the datagram that results,
// or that none is sent. A test first queues a handler for the coming modal with the driver, then
// runs the window; inside the run it gets a device into the list and double-clicks, which opens
// the modal the handler inspects and closes. Commands are picked up by a listener on the device's
// side. The helpers exist twice, for Win32 messages and for Qt widgets, with the same signatures,
// so the tests themselves are written once.
constexpr const char* kSocketMessage = "套接字创建失败,请检查收否有端口占用情况";

#ifdef _WIN32
// The address control's four fields are edit controls of its own, left to right.
std::vector<HWND> Fields(const CWnd& dialog, int id) {
  std::vector<HWND> fields;
  // Walks the direct children in z-order, which says nothing about where they stand on screen;
  // hence the sort by left edge below. Callers rely on index 0 being the leftmost field.
  for (HWND child = ::GetWindow(Control(dialog, id), GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    fields.push_back(child);
  }
  std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) {
    RECT ra{};
    RECT rb{};
    ::GetWindowRect(a, &ra);
    ::GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  return fields;
}

std::string Shown(const CWnd& dialog, int id) {
  DWORD address = 0;
  if (Control(dialog, id) == nullptr) {
    return "(no control)";
  }
  ::SendMessageW(Control(dialog, id), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  return std::to_string(FIRST_IPADDRESS(address)) + "." + std::to_string(SECOND_IPADDRESS(address)) + "." +
         std::to_string(THIRD_IPADDRESS(address)) + "." + std::to_string(FOURTH_IPADDRESS(address));
}

bool IsBlank(const CWnd& dialog, int id) {
  return ::SendMessageW(Control(dialog, id), IPM_ISBLANK, 0, 0) != FALSE;
}

void ClickField(const CWnd& dialog, int id, int field) {
  const std::vector<HWND> fields = Fields(dialog, id);
  // A negative index turns into a huge size_t and fails here too. The assertion leaves this helper
  // but not the test that called it.
  ASSERT_GT(fields.size(), static_cast<std::size_t>(field));
  Click(fields[static_cast<std::size_t>(field)]);
}

// Empties every field: a click into it, its text selected (Shift+Home from the end) and
// Delete.
void ClearAddress(const CWnd& dialog, int id) {
  for (HWND field : Fields(dialog, id)) {
    Click(field);
    KeyToFocus(VK_END);
    // The posted keys carry no modifier, so Shift is set in the thread's own key table, where the
    // edit control looks it up. The table is read first and written back whole, leaving the other
    // keys as they were.
    BYTE state[256];
    ::GetKeyboardState(state);
    // The high bit marks a key as held down.
    state[VK_SHIFT] = 0x80;
    ::SetKeyboardState(state);
    KeyToFocus(VK_HOME);
    // Shift has to be up again before Delete: Shift+Delete is Cut in an edit control and would
    // overwrite the clipboard.
    state[VK_SHIFT] = 0;
    ::SetKeyboardState(state);
    KeyToFocus(VK_DELETE);
  }
}

// Replaces an address the way a user does: empty it, click into the first field and type
// the new address, dots moving on to the next field.
void TypeAddress(const CWnd& dialog, int id, const std::string& address) {
  // Emptying first matters because a click only places the caret; new digits would otherwise mix
  // with the old ones.
  ClearAddress(dialog, id);
  ClickField(dialog, id, 0);
  for (const char ch : address) {
    ::PostMessageW(::GetFocus(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)), 1);
    Pump(10ms);
  }
}

// Asks the control itself for the text, so this is what the user sees rather than what the window
// stores. Rows and columns count from 0; text beyond 511 characters is cut off.
std::string ListShown(const CWnd& dialog, int row, int column) {
  wchar_t text[512] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  ::SendMessageW(Control(dialog, IDC_DEVICE_LIST), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
  // With a length of -1 the count includes the terminating null: "SN0001" gives 7, and the resize
  // below brings the string back to 6. If the conversion fails, n is 0 and the result is an empty
  // string.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

bool HasFocus(const CWnd& dialog, int id) {
  return ::GetFocus() == Control(dialog, id);
}
#else
// Null when the control is missing or of another class. Shown reports that as "(no control)"; the
// other helpers need the id of a real address control.
ui::IpAddressControl* Address(const CWnd& dialog, int id) {
  return qobject_cast<ui::IpAddressControl*>(Control(dialog, id));
}

std::string Shown(const CWnd& dialog, int id) {
  ui::IpAddressControl* control = Address(dialog, id);
  return control != nullptr ? control->GetText().toStdString() : "(no control)";
}

bool IsBlank(const CWnd& dialog, int id) {
  return Address(dialog, id)->IsBlank();
}

void ClickField(const CWnd& dialog, int id, int field) {
  // Without a position QTest clicks the middle of the field.
  QTest::mouseClick(Address(dialog, id)->Field(field), Qt::LeftButton);
}

// Empties every field: a click into it, Ctrl+A and Delete.
void ClearAddress(const CWnd& dialog, int id) {
  for (int i = 0; i < ui::IpAddressControl::kFieldCount; ++i) {
    QLineEdit* field = Address(dialog, id)->Field(i);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
  }
}

// Replaces an address the way a user does: empty it, click into the first field and type
// the new address, dots moving on to the next field.
void TypeAddress(const CWnd& dialog, int id, const std::string& address) {
  // The old address has to go first, or the typed digits would join those already in the fields.
  ClearAddress(dialog, id);
  QTest::mouseClick(Address(dialog, id)->Field(0), Qt::LeftButton);
  for (const char ch : address) {
    // The focus widget is fetched again for each character because a dot hands the focus to the
    // next field; keeping the first field's pointer would send the whole address there.
    QTest::keyClicks(QApplication::focusWidget(), QString(QChar::fromLatin1(ch)));
  }
}

// Reads the display text from the view's model. A row or column out of range yields an invalid
// index and so an empty string, while "(no list)" means the control is not an item view.
std::string ListShown(const CWnd& dialog, int row, int column) {
  auto* list = qobject_cast<QAbstractItemView*>(Control(dialog, IDC_DEVICE_LIST));
  return list != nullptr ? list->model()->index(row, column).data().toString().toStdString() : "(no list)";
}

bool HasFocus(const CWnd& dialog, int id) {
  return QApplication::focusWidget() == Control(dialog, id);
}
#endif

// ShownText has a different return type on each platform; this brings both to a UTF-8 std::string
// that the expected literals can be compared with.
std::string SerialShown(const CWnd& dialog) {
#ifdef _WIN32
  return ShownText(dialog, IDC_DEVICE_SERIAL);
#else
  return ShownText(dialog, IDC_DEVICE_SERIAL).toStdString();
#endif
}

// Shared fixture. The window exists from the end of SetUp, after App() has run, but is not shown
// until a test passes it to driver.Run. The listener is a member and so is constructed before the
// window. On the way out the members go in reverse order: listener, window, driver.
class DevicePropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVRASK_REQUIRE_LAN();
    App();
    dlg = std::make_unique<TestDeviceListDlg>();
  }

  // Lists one device from its reply, through the receiver.
  void ListDevice(const std::string& reply) {
    // Expects an empty list, as it waits for exactly one row; a second device in the same test
    // would need its own wait. It must be called inside driver.Run, where the window is up to
    // receive the reply.
    ASSERT_TRUE(SendToProgram(reply));
    ASSERT_TRUE(WaitFor([&] { return dlg->Rows().size() == 1; }));
  }

  ModalDriver driver;
  std::unique_ptr<TestDeviceListDlg> dlg;
  DevicePortListener device;
};

// One round through the settings dialog: the reply that lists the device, what the dialog must
// show for it, an optional edit and the bytes expected on the wire.
struct CommandCase {
  const char* name;
  std::string reply;
  // What the dialog shows: serial (decoded, UTF-8), ip, mask, gateway, dns.
  std::string serialShown;
  // Four entries in the order of the ids array in the test, which indexes them without a size
  // check.
  std::vector<std::string> addressesShown;
  // Runs after the shown values are checked and before OK is clicked; nullptr leaves the dialog as
  // it opened.
  std::function<void(CDialog&)> edit;
  // Serial, ip, mask, gateway and dns joined by colons, compared byte for byte, so a trailing null
  // or line end would fail the test.
  std::string command;
};

class SetCommandTest : public DevicePropertiesTest, public ::testing::WithParamInterface<CommandCase> {};

// The handler is queued before the run because the double-click inside the run is what opens the
// dialog. The dialog's contents are checked there, and the command and the list after it has
// closed.
TEST_P(SetCommandTest, OkBroadcastsTheCommandFromTheBoundPort) {
  const CommandCase& c = GetParam();
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    EXPECT_EQ(seen.caption, "设备Internet协议(TCP/IP)属性");
    CDialog& settings = *seen.dialog;
    EXPECT_EQ(SerialShown(settings), c.serialShown);
    const int ids[] = {IDC_DEVICE_IP, IDC_DEVICE_MASK, IDC_DEVICE_GATEWAY, IDC_DEVICE_DNS};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Shown(settings, ids[i]), c.addressesShown[static_cast<std::size_t>(i)])
          << "control " << ids[i];
    }
    if (c.edit) {
      c.edit(settings);
    }
    Click(Control(settings, IDOK));
  });
  driver.Run(*dlg, [&] {
    ListDevice(c.reply);
    // A copy taken before the dialog opens, to compare with the rows after OK.
    const auto rowsBefore = dlg->Rows();
    DoubleClickRow(*dlg, IDC_DEVICE_LIST, 0);
    // The first Receive takes the command; the ReceiveAll further down then finds nothing for 200
    // ms, which together mean it was sent exactly once.
    const auto command = device.Receive();
    ASSERT_TRUE(command.has_value()) << "no command was sent";
    EXPECT_EQ(command->bytes, c.command);
    EXPECT_EQ(command->fromPort, 9876);
    EXPECT_EQ(command->destination, "255.255.255.255");
    EXPECT_TRUE(device.ReceiveAll(200ms).empty());
    // The list keeps what the device reported until the next Scan.
    const auto rowsAfter = dlg->Rows();
    ASSERT_EQ(rowsAfter.size(), rowsBefore.size());
    EXPECT_EQ(rowsAfter[0].ip, rowsBefore[0].ip);
  });
  EXPECT_EQ(driver.Seen().size(), 1u);
  EXPECT_TRUE(driver.Unexpected().empty());
}

// Text that could pass for other text shows as it is in the list and the dialog, and OK
// sends the reply's bytes back unchanged.
class DisplayTextTest : public DevicePropertiesTest,
                        public ::testing::WithParamInterface<testutil::DisplayTextCase> {};

// The list and the dialog have separate expectations for the address: the list shows text, while
// an address control can hold just four numbers. A part such as "010" therefore reads 8 in the
// dialog.
TEST_P(DisplayTextTest, ListAndDialogShowTheTextAsItIsAndOkSendsItsBytes) {
  const testutil::DisplayTextCase& c = GetParam();
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    EXPECT_EQ(SerialShown(*seen.dialog), c.shownSerial);
    EXPECT_EQ(Shown(*seen.dialog, IDC_DEVICE_IP), c.dialogIp);
    Click(Control(*seen.dialog, IDOK));
  });
  driver.Run(*dlg, [&] {
    ListDevice(Reply(c.serial, c.ip));
    // Column 1 holds the address and column 2 the serial, counted from 0.
    EXPECT_EQ(ListShown(*dlg, 0, 1), c.shownIp);
    EXPECT_EQ(ListShown(*dlg, 0, 2), c.shownSerial);
    DoubleClickRow(*dlg, IDC_DEVICE_LIST, 0);
    const auto command = device.Receive();
    ASSERT_TRUE(command.has_value()) << "no command was sent";
    EXPECT_EQ(command->bytes, c.command);
  });
  EXPECT_TRUE(driver.Unexpected().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, DisplayTextTest, ::testing::ValuesIn(testutil::DisplayTextCases()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Settings, SetCommandTest,
    ::testing::Values(CommandCase{"Unchanged",
                                  Reply("SN0001", "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"),
                                  "SN0001",
                                  {"10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
                                  nullptr,
                                  "SN0001:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8"},
                      CommandCase{"EditedIp",
                                  Reply("SN0001", "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"),
                                  "SN0001",
                                  {"10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
                                  [](CDialog& d) {
                                    TypeAddress(d, IDC_DEVICE_IP, "10.77.0.99");
                                    // Checked before OK, so that a typing problem shows up here
                                    // and not as a wrong command.
                                    EXPECT_EQ(Shown(d, IDC_DEVICE_IP), "10.77.0.99");
                                  },
                                  "SN0001:10.77.0.99:255.255.255.0:10.0.0.1:8.8.8.8"},
                      CommandCase{"OctalPartIsNormalised",
                                  Reply("SN0001", "010.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"),
                                  "SN0001",
                                  {"8.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
                                  nullptr,
                                  "SN0001:8.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8"},
                      CommandCase{"GatewayNotAnAddress",
                                  Reply("SN0001", "10.0.0.7", "255.255.255.0", "gateway", "8.8.8.8"),
                                  "SN0001",
                                  {"10.0.0.7", "255.255.255.0", "255.255.255.255", "8.8.8.8"},
                                  nullptr,
                                  "SN0001:10.0.0.7:255.255.255.0:255.255.255.255:8.8.8.8"},
                      CommandCase{"GatewayEmpty",
                                  Reply("SN0001", "10.0.0.7", "255.255.255.0", "", "8.8.8.8"),
                                  "SN0001",
                                  {"10.0.0.7", "255.255.255.0", "255.255.255.255", "8.8.8.8"},
                                  nullptr,
                                  "SN0001:10.0.0.7:255.255.255.0:255.255.255.255:8.8.8.8"},
                      CommandCase{"DnsCleared",
                                  Reply("SN0001", "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"),
                                  "SN0001",
                                  {"10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
                                  [](CDialog& d) {
                                    ClearAddress(d, IDC_DEVICE_DNS);
                                    // Blank on screen, yet the command still has its fifth part,
                                    // as 0.0.0.0.
                                    EXPECT_TRUE(IsBlank(d, IDC_DEVICE_DNS));
                                  },
                                  "SN0001:10.0.0.7:255.255.255.0:10.0.0.1:0.0.0.0"},
                      CommandCase{"AmpersandInTheSerial",
                                  // Shown as it is, not taken as an access key, and sent back as it came.
                                  Reply("SN&0001", "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"),
                                  "SN&0001",
                                  {"10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
                                  nullptr,
                                  "SN&0001:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8"},
                      CommandCase{"GbkSerial",
                                  // "设备01" in GBK: shown as Chinese, sent back byte for byte.
                                  Reply("\xc9\xe8\xb1\xb8"
                                        "01",
                                        "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"),
                                  "设备01",
                                  {"10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"},
                                  nullptr,
                                  "\xc9\xe8\xb1\xb8"
                                  "01:10.0.0.7:255.255.255.0:10.0.0.1:8.8.8.8"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// A way to leave the dialog without OK. The act has to close it by itself; the test waits for that
// and does not click anything further.
struct CancelCase {
  const char* name;
  std::function<void(CDialog&)> act;
};

class CancelTest : public DevicePropertiesTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, SendsNothing) {
  // A flag, not the dialog's return value: it turns 1 once the handler has run to its end. Without
  // it a dialog that never opened would pass as one that sent nothing.
  INT_PTR settingsResult = 0;
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    GetParam().act(*seen.dialog);
    // The key or click may be handled later, so the handler stays until the dialog is gone.
    EXPECT_TRUE(WaitFor([&] { return seen.dialog->IsWindowVisible() == FALSE; }));
    settingsResult = 1;
  });
  driver.Run(*dlg, [&] {
    ListDevice(Reply("SN0001", "10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8"));
    DoubleClickRow(*dlg, IDC_DEVICE_LIST, 0);
    EXPECT_EQ(settingsResult, 1) << "the dialog did not open";
    EXPECT_FALSE(device.Receive(300ms).has_value()) << "a cancelled dialog sent a command";
  });
  EXPECT_TRUE(driver.Unexpected().empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, CancelTest,
                         ::testing::Values(CancelCase{"EnterInAnAddressControl",
                                                      [](CDialog& d) {
                                                        // Field 1 is the second of the four. With the focus
                                                        // in an address control, Enter must end the dialog
                                                        // without sending, although the dialog opens with
                                                        // the focus on OK.
                                                        ClickField(d, IDC_DEVICE_MASK, 1);
                                                        KeyToFocus(kKeyEnter);
                                                      }},
                                           CancelCase{"Escape", [](CDialog&) { KeyToFocus(kKeyEscape); }},
                                           CancelCase{"CloseBox", [](CDialog& d) { CloseBox(d); }}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DevicePropertiesTest, OpensCentredOverTheMainWindowWithFocusOnOk) {
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    RECT settings{};
    RECT main{};
    seen.dialog->GetWindowRect(&settings);
    dlg->GetWindowRect(&main);
    // Adding both edges gives twice the centre and avoids rounding. A dialog 201 wide over a
    // window 400 wide at 0 can at best span 100 to 301, which gives 401 - 400 = 1; the limit of 2
    // allows one whole pixel.
    const int dx = (settings.left + settings.right) - (main.left + main.right);
    const int dy = (settings.top + settings.bottom) - (main.top + main.bottom);
    EXPECT_LE(std::abs(dx), 2) << dx;  // twice the offset of the centres
    EXPECT_LE(std::abs(dy), 2) << dy;
    EXPECT_FALSE(dlg->IsWindowEnabled()) << "the main window stays disabled while the dialog is open";
    // Has to come before any key or click, which could move the focus.
    EXPECT_TRUE(HasFocus(*seen.dialog, IDOK));
    KeyToFocus(kKeyEscape);
  });
  driver.Run(*dlg, [&] {
    ListDevice(Reply("SN0001", "10.0.0.7"));
    DoubleClickRow(*dlg, IDC_DEVICE_LIST, 0);
    EXPECT_TRUE(dlg->IsWindowEnabled());
  });
  EXPECT_EQ(driver.Seen().size(), 1u);
}

// A null dialog in what the driver saw stands for a message box. One device is listed first, so
// the double-click misses a row in a list that has one.
TEST_F(DevicePropertiesTest, ADoubleClickOnEmptySpaceSaysSoAndOpensNoDialog) {
  driver.OnNextModal([&](const SeenModal& seen) {
    EXPECT_EQ(seen.dialog, nullptr);
    EXPECT_EQ(seen.text, "你没有点击任何项目");
    EXPECT_EQ(seen.caption, AfxGetApp()->m_pszAppName);
    // The low four bits hold the set of buttons; the mask drops the icon flags, so MB_OK |
    // MB_ICONWARNING, 0x30, still compares as 0.
    EXPECT_EQ(seen.type & 0x0F, MB_OK);
    CloseMessageBox();
  });
  driver.Run(*dlg, [&] {
    ListDevice(Reply("SN0001", "10.0.0.7"));
    // Row -1 stands for the empty space of the list.
    DoubleClickRow(*dlg, IDC_DEVICE_LIST, -1);
  });
  EXPECT_EQ(driver.Seen().size(), 1u);
  EXPECT_TRUE(driver.Unexpected().empty());
  EXPECT_FALSE(device.Receive(200ms).has_value());
}

TEST_F(DevicePropertiesTest, WithoutASocketTheDialogOpensAndOkShowsTheSocketMessage) {
  // Keeps the eleven ports 9876 to 9886 taken until the test ends. SetUp has already constructed
  // the window by now, so this works only as long as the window opens its socket during driver.Run
  // and not in its constructor.
  std::vector<net::UdpSocket> held;
  for (int port = 9876; port <= 9886; ++port) {
    held.push_back(testutil::HoldPort(static_cast<std::uint16_t>(port)));
  }
  // Handlers are used up in the order they are queued: this one for the settings dialog, the next
  // for the message box that follows its OK.
  driver.OnNextModal([&](const SeenModal& seen) {
    ASSERT_NE(seen.dialog, nullptr);
    Click(Control(*seen.dialog, IDOK));
  });
  driver.OnNextModal([&](const SeenModal& seen) {
    EXPECT_EQ(seen.dialog, nullptr);
    EXPECT_EQ(seen.text, kSocketMessage);
    CloseMessageBox();
  });
  driver.Run(*dlg, [&] {
    ASSERT_EQ(dlg->Sock(), INVALID_SOCKET);
    // Without a socket no reply can arrive, so the row is put in directly instead of through
    // ListDevice.
    dlg->AddDevice(Reply("SN0001", "10.0.0.7").c_str(), "2026-01-01 00:00:00");
    DoubleClickRow(*dlg, IDC_DEVICE_LIST, 0);
  });
  // The settings dialog and the message box.
  EXPECT_EQ(driver.Seen().size(), 2u);
  EXPECT_TRUE(driver.Unexpected().empty());
  EXPECT_FALSE(device.Receive(300ms).has_value());
}

}  // namespace
}  // namespace wndtest
