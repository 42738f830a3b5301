#pragma once

// Shared by the program's window tests (tests/mainwnd, tests/dialogs, tests/app): one
// QApplication and the program's resources for the test executable, a runner that drives
// a modal window from inside its modal loop (the nested modal windows it opens too), the
// main window with its state open to the tests, and UDP peers that see the exact bytes.

#ifndef _WIN32
#include <QApplication>
#include <QPoint>
#include <QString>
#include <QWidget>
#endif

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mainwnd/DeviceListDlg.h"
#include "platform/ui/Testing.h"
#include "tests/common/TestSupport.h"

namespace wndtest {

using namespace std::chrono_literals;

#ifdef _WIN32
/// Registers the program's resources and makes the application object; safe to call more
/// than once.
void App();
#else
/// Makes the QApplication (offscreen under the test runner) and registers the program's
/// resources; safe to call more than once.
QApplication& App();
#endif

/// Processes events until `done` holds or the timeout passes; the result of `done`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms);
/// Processes events for a while.
void Pump(std::chrono::milliseconds duration);

/// The main window with its state readable by the tests. Everything runs on the
/// user-interface thread except PendingCount, which takes the hand-over lock.
class TestDeviceListDlg : public CDeviceListDlg {
 public:
  using CDeviceListDlg::AddDevice;
  using CDeviceListDlg::ClearDevices;
  using CDeviceListDlg::kMaxBatch;
  [[nodiscard]] SOCKET Sock() const { return m_sock; }
  [[nodiscard]] CListCtrl& List() { return m_list; }
  [[nodiscard]] const core::ChunkedArray<DeviceRecord>& Devices() const { return m_devices; }
  [[nodiscard]] HICON Icon() const { return m_hIcon; }
  [[nodiscard]] int GrantedReceiveBuffer() const { return m_receiveBufferGranted; }
  [[nodiscard]] bool ReceiverRunning() const { return m_hReceiver != nullptr; }
  [[nodiscard]] std::size_t PendingCount();

  struct Row {
    std::string number, ip, serial, time;
  };
  [[nodiscard]] std::vector<Row> Rows();
};

/// What a modal window looked like when it opened.
struct SeenModal {
  CDialog* dialog = nullptr;  // null for a message box
  std::string caption;
  std::string text;
  UINT type = 0;
};

/// Runs a dialog modally and drives it: `script` runs inside its modal loop once it is
/// shown. Further modal windows (message boxes, nested dialogs) are given, in the order
/// they open, to the handlers queued with OnNextModal; one without a handler is recorded
/// and closed (a test then fails on Unexpected()). If the script leaves the dialog open
/// it is ended with IDCANCEL and ForcedClose() says so.
class ModalDriver {
 public:
  using Handler = std::function<void(const SeenModal&)>;

  ModalDriver();
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  INT_PTR Run(CDialog& dialog, const std::function<void()>& script);
  void OnNextModal(Handler handler);

  [[nodiscard]] const std::vector<SeenModal>& Seen() const { return m_seen; }
  [[nodiscard]] const std::vector<SeenModal>& Unexpected() const { return m_unexpected; }
  [[nodiscard]] bool ForcedClose() const { return m_forced; }

 private:
  void OnModal(const ui::testing::ModalInfo& info);

  CDialog* m_main = nullptr;
  std::function<void()> m_script;
  std::deque<Handler> m_handlers;
  std::vector<SeenModal> m_seen;
  std::vector<SeenModal> m_unexpected;
  bool m_forced = false;
};

#ifdef _WIN32
// Input on the native windows: posted to them, so that it comes through the modal loop and
// the dialog manager as the keyboard's and the mouse's does.
inline constexpr int kKeyEscape = VK_ESCAPE;
inline constexpr int kKeyEnter = VK_RETURN;
inline constexpr int kKeyF1 = VK_F1;
HWND Control(const CWnd& dialog, int id);
HWND Window(const CWnd& dialog);
void Click(HWND control);
/// A key press as the keyboard delivers it: to the window that has the focus.
void KeyToFocus(int key);
/// Double-clicks row `row` of the list (or its empty area below the rows for -1).
void DoubleClickRow(const CWnd& dialog, int listId, int row);
/// The text shown by a control (a label, an edit), as UTF-8.
std::string ShownText(const CWnd& dialog, int id);
/// Presses the default button of the active message box.
void CloseMessageBox();
/// Chooses the entry of the window's system menu whose text (up to a tab) is `text` (UTF-8),
/// as the menu reports a choice: WM_SYSCOMMAND with its id, posted (the next pump handles
/// it). Opening the menu with real input is the end-to-end test's part (tests/e2e/windows).
/// False when the entry is missing.
bool ChooseSystemMenuEntry(const CWnd& dialog, const std::string& text);
/// The texts of the window's static controls that have one, in creation order, as UTF-8.
std::vector<std::string> StaticTexts(const CWnd& dialog);
#else
inline constexpr int kKeyEscape = Qt::Key_Escape;
inline constexpr int kKeyEnter = Qt::Key_Return;
inline constexpr int kKeyF1 = Qt::Key_F1;
// Real input on real widgets.
QWidget* Control(const CWnd& dialog, int id);
QWidget* Window(const CWnd& dialog);
void Click(QWidget* widget);
void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
/// A key press as the keyboard delivers it: to the widget that has the focus.
void KeyToFocus(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Type(QWidget* widget, const QString& text);
/// Double-clicks row `row` of the list (or its empty area below the rows for -1).
void DoubleClickRow(const CWnd& dialog, int listId, int row);
/// The text shown by a control (a label, an edit), decoded.
QString ShownText(const CWnd& dialog, int id);
/// Presses the default button of the active message box.
void CloseMessageBox();
/// Picks the entry of the window's system menu, opened with Alt+Space, whose shown text
/// is `text`. False when the menu or the entry is missing.
bool ChooseSystemMenuEntry(const CWnd& dialog, const QString& text);

#endif

/// Closes the window as its close box does.
void CloseBox(const CWnd& dialog);

/// A reply as a device sends it: the five fields, MAC and model, at least 61 characters.
std::string Reply(const std::string& serial, const std::string& ip, const std::string& mask = "255.255.255.0",
                  const std::string& gateway = "10.77.0.1", const std::string& dns = "10.77.0.1");

/// A peer on the device port (8181) that reports, for each datagram, the bytes, the
/// sender's port and the destination address of the IP header.
class DevicePortListener {
 public:
  DevicePortListener();
  struct Datagram {
    std::string bytes;
    std::uint16_t fromPort = 0;
    std::string destination;
  };
  [[nodiscard]] bool IsOpen() const { return m_peer.IsOpen(); }
  [[nodiscard]] std::optional<Datagram> Receive(std::chrono::milliseconds timeout = 2000ms);
  /// Everything that arrives until nothing comes for `quiet`.
  [[nodiscard]] std::vector<Datagram> ReceiveAll(std::chrono::milliseconds quiet = 300ms);

 private:
  testutil::Peer m_peer;
};

/// Sends bytes to the program's port on 127.0.0.1 from a socket of its own.
bool SendToProgram(const std::string& bytes, std::uint16_t port = 9876);

}  // namespace wndtest
