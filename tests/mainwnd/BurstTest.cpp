// A whole rack answering at once: replies sent back to back must all become rows, in the
// order they were sent, as long as the receive buffer can hold them. The kernel's default
// buffer holds only about 256 small datagrams, so this needs the large buffer the window
// asks for and a hand-over that keeps up.

#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mainwnd/DeviceListDlg.h"
#include "platform/base/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Testing.h"
#include "tests/common/TestSupport.h"

// Qt is not built with ThreadSanitizer: its thread pool hands work to its threads through
// futexes the sanitizer cannot see, so the allocations and copies its painting threads make
// look like races. Only calls made from inside Qt's own libraries are left out; every access
// of this program's code is still checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n";
}

namespace {

constexpr int kBurst = 2'000;

std::string SerialOf(int i) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "B%05d", i);
  return serial;
}

std::string ReplyOf(int i) {
  char ip[16];
  std::snprintf(ip, sizeof ip, "10.77.%d.%d", i / 256, i % 256);
  return testutil::MakeReply(SerialOf(i), ip);
}

// What the kernel charges a socket's receive buffer for one such reply on loopback: the
// whole buffer the datagram came in, not its payload.
long ChargePerReply() {
  testutil::Peer receiver;
  testutil::Peer sender;
  std::vector<std::string> burst;
  for (int i = 0; i < kBurst; ++i) {
    burst.push_back(ReplyOf(i));
  }
  if (!receiver.IsOpen() || !sender.IsOpen() || !sender.SendTo(ReplyOf(0), receiver.Port())) {
    return -1;
  }
  pollfd p{receiver.Handle(), POLLIN, 0};
  std::uint32_t meminfo[SK_MEMINFO_VARS] = {};
  socklen_t size = sizeof meminfo;
  if (::poll(&p, 1, 2000) != 1 ||
      ::getsockopt(receiver.Handle(), SOL_SOCKET, SO_MEMINFO, meminfo, &size) != 0) {
    return -1;
  }
  return static_cast<long>(meminfo[SK_MEMINFO_RMEM_ALLOC]);
}

class CTestApp : public CWinApp {};

QApplication& App() {
  static int argc = 1;
  static char name[] = "flood_tests";
  static char* argv[] = {name, nullptr};
  static CTestApp app;
  static QApplication qt(argc, argv);
  static const bool registered = (res::RegisterResources(res::ProgramResources()), true);
  (void)registered;
  return qt;
}

// The window as the program has it; the test reads its socket, list and table.
class CTestDlg : public CDeviceListDlg {
 public:
  using CDeviceListDlg::m_devices;
  using CDeviceListDlg::m_list;
  using CDeviceListDlg::m_sock;
};

struct Row {
  std::string number;
  std::string serial;
};

TEST(FloodLan, BurstOfTwoThousandRepliesAllBecomeRowsInOrder) {
  TOVRASK_REQUIRE_LAN();
  App();
  const long charge = ChargePerReply();
  ASSERT_GT(charge, 0) << "cannot measure what the kernel charges for one datagram";

  // What this machine lets a socket have when it asks for the 8 MiB the window asks for:
  // the kernel caps the request at net.core.rmem_max, which a user namespace cannot raise.
  // getsockopt reports the booked size, against which each datagram's charge counts.
  {
    testutil::Peer probe;
    ASSERT_TRUE(probe.IsOpen());
    const int possible = net::SetReceiveBuffer(probe.Handle(), 8 << 20);
    if (possible < charge * kBurst) {
      GTEST_SKIP() << "a receive buffer here can hold " << possible << " bytes, less than the "
                   << charge * kBurst << " that " << kBurst << " replies take; raise net.core.rmem_max";
    }
  }

  CTestDlg dlg;
  std::vector<Row> rows;
  std::size_t records = 0;
  std::vector<std::string> recordSerials;
  int sent = -1;
  QTimer poll;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  testutil::Peer sender;
  std::vector<std::string> burst;
  for (int i = 0; i < kBurst; ++i) {
    burst.push_back(ReplyOf(i));
  }

  int windowBuffer = -1;
  ui::testing::SetModalHook([&](const ui::testing::ModalInfo& info) {
    if (info.dialog != &dlg) {
      return;
    }
    windowBuffer = net::ReceiveBufferSize(dlg.m_sock);
    const std::uint16_t port = net::LocalPort(dlg.m_sock);
    sent = 0;
    while (sent < kBurst && sender.SendTo(burst[static_cast<std::size_t>(sent)], port)) {
      ++sent;
    }
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (dlg.m_list.GetItemCount() < kBurst && std::chrono::steady_clock::now() < deadline) {
        return;
      }
      poll.stop();
      // Let anything still on its way land, so that extra rows would show too.
      QTimer::singleShot(200, [&] {
        for (int i = 0; i < dlg.m_list.GetItemCount(); ++i) {
          rows.push_back(
              {std::string(dlg.m_list.GetItemText(i, 0)), std::string(dlg.m_list.GetItemText(i, 2))});
        }
        records = dlg.m_devices.size();
        for (std::size_t i = 0; i < records; ++i) {
          recordSerials.emplace_back(dlg.GetDevice(static_cast<int>(i)).serial);
        }
        dlg.EndDialog(IDOK);
      });
    });
    poll.start(5);
  });
  dlg.DoModal();
  ui::testing::SetModalHook({});

  ASSERT_EQ(sent, kBurst) << "the burst could not be sent";
  EXPECT_GE(windowBuffer, charge * kBurst) << "the window's socket did not get a buffer that holds the burst";
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kBurst)) << "replies were lost on the way to the list";
  ASSERT_EQ(records, rows.size());
  for (int i = 0; i < kBurst; ++i) {
    const auto k = static_cast<std::size_t>(i);
    ASSERT_EQ(rows[k].number, std::to_string(i + 1)) << "row " << i;
    ASSERT_EQ(rows[k].serial, SerialOf(i)) << "row " << i << " is out of order";
    ASSERT_EQ(recordSerials[k], SerialOf(i)) << "record " << i;
  }
}

}  // namespace
