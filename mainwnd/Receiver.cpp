// The reply receiver: a thread that waits on the program's socket, keeps every datagram
// that looks like a reply, stamps it with the local time and hands a copy over to the
// user-interface thread, which adds it to the table. This thread never touches the list
// or the table.

#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "mainwnd/DeviceListDlg.h"
#include "net/UdpSocket.h"

namespace {

// At most 256 bytes are received; the rest of the buffer guarantees a terminating NUL.
constexpr std::size_t kReceiveBufferSize = 265;
constexpr std::size_t kStackSize = 0xF0000;
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

}  // namespace

DWORD WINAPI CDeviceListDlg::ReceiveThreadProc(LPVOID parameter) {
  auto* window = static_cast<CDeviceListDlg*>(parameter);
  WSADATA wsaData;
  (void)WSAStartup(MAKEWORD(2, 2), &wsaData);

  char buffer[kReceiveBufferSize];
  for (;;) {
    std::memset(buffer, 0, sizeof buffer);
    // A datagram over 256 bytes is reported as too long and dropped whole, never cut.
    const net::Received received = net::ReceiveDatagram(window->m_sock, buffer, protocol::kMaxDatagram);
    // Every receive error passes silently, so the stop request must be looked at after
    // each return, or a woken receiver would spin on.
    if (window->m_stopReceiver.load(std::memory_order_acquire)) {
      break;
    }
    if (received.status != net::ReceiveStatus::Datagram) {
      continue;
    }
    const std::optional<std::string_view> text = net::AcceptReplyDatagram(buffer, received.length);
    if (!text) {
      continue;
    }
    CString time = CTime::GetCurrentTime().Format(kTimeFormat);
    window->HandOver(std::string(*text), std::move(time));
  }
  return 0;
}

void CDeviceListDlg::HandOver(std::string text, CString time) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(m_pendingLock);
    first = m_pending.empty();
    m_pending.push_back(PendingReply{std::move(text), std::move(time)});
  }
  // One message per batch: while the queue is non-empty a drain is already on its way.
  if (first) {
    (void)::PostMessage(m_hWndPost.load(std::memory_order_acquire), kRepliesArrived);
  }
}

void CDeviceListDlg::DrainReplies(std::size_t limit) {
  std::deque<PendingReply> batch;
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(m_pendingLock);
    if (m_pending.size() <= limit) {
      batch.swap(m_pending);
    } else {
      const auto end = m_pending.begin() + static_cast<std::ptrdiff_t>(limit);
      batch.assign(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(end));
      m_pending.erase(m_pending.begin(), end);
      more = true;
    }
  }
  if (!batch.empty()) {
    // The lock is not held here: the receiver goes on queueing while the list fills.
    CListCtrl::Batch insertion(m_list);
    for (const PendingReply& reply : batch) {
      AddDevice(reply.text.c_str(), reply.time);
    }
  }
  // The receiver posts only when the queue was empty, so what is left is ours to ask for;
  // meanwhile the window handles its input between the batches.
  if (more) {
    (void)PostMessage(kRepliesArrived);
  }
}

LRESULT CDeviceListDlg::OnRepliesArrived(WPARAM, LPARAM) {
  if (!m_inScan) {
    DrainReplies(kMaxBatch);
  }
  return 0;
}

void CDeviceListDlg::StartReceiver() {
  m_hWndPost.store(GetSafeHwnd(), std::memory_order_release);
  m_stopReceiver.store(false, std::memory_order_release);
  m_hReceiver = CreateThread(nullptr, kStackSize, &CDeviceListDlg::ReceiveThreadProc, this, 0, nullptr);
}

void CDeviceListDlg::StopReceiver() {
  if (m_hReceiver == nullptr) {
    return;
  }
  m_stopReceiver.store(true, std::memory_order_release);
  // A blocked receive returns at once, and so does every later one.
  net::WakeReceivers(m_sock);
  (void)WaitForSingleObject(m_hReceiver, INFINITE);
  (void)CloseHandle(m_hReceiver);
  m_hReceiver = nullptr;
}
