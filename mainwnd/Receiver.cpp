// The reply receiver: a thread that waits on the program's socket, keeps every datagram
// that looks like a reply, stamps it with the local time and hands a copy over to the
// user-interface thread, which adds it to the table. This thread never touches the list
// or the table.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "mainwnd/DeviceListDlg.h"
#include "net/UdpSocket.h"

namespace {

// At most 256 bytes are received; the rest of the buffer guarantees a terminating NUL.
constexpr std::size_t kReceiveBufferSize = 265;
constexpr std::size_t kStackSize = 0xF0000;
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";
// Queue storage beyond this many entries (about 2.8 MB) is given back once drained.
constexpr std::size_t kKeepCapacity = 10'000;

}  // namespace

DWORD WINAPI CDeviceListDlg::ReceiveThreadProc(LPVOID parameter) {
  auto* window = static_cast<CDeviceListDlg*>(parameter);
  WSADATA wsaData;
  (void)WSAStartup(MAKEWORD(2, 2), &wsaData);

  char buffer[kReceiveBufferSize];
  // The time text changes once a second; during a flood it is formatted once for many
  // replies.
  std::time_t stampedSecond = -1;
  char stamp[sizeof PendingReply::time] = {};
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
    const CTime now = CTime::GetCurrentTime();
    if (now.GetTime() != stampedSecond) {
      const CString formatted = now.Format(kTimeFormat);
      const std::size_t length = std::min<std::size_t>(formatted.GetLength(), sizeof stamp - 1);
      std::memcpy(stamp, formatted.GetString(), length);
      stamp[length] = '\0';
      stampedSecond = now.GetTime();
    }
    window->HandOver(*text, stamp);
  }
  return 0;
}

void CDeviceListDlg::HandOver(std::string_view text, const char* time) {
  const std::size_t length = std::min(text.size(), sizeof PendingReply::text - 1);
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(m_pendingLock);
    first = m_pending.empty();
    PendingReply& reply = m_pending.emplace_back();
    std::memcpy(reply.text, text.data(), length);
    reply.text[length] = '\0';
    std::strncpy(reply.time, time, sizeof reply.time - 1);
    reply.time[sizeof reply.time - 1] = '\0';
  }
  // One message per batch: while the queue is non-empty a drain is already on its way.
  if (first) {
    (void)::PostMessage(m_hWndPost.load(std::memory_order_acquire), kRepliesArrived);
  }
}

void CDeviceListDlg::DrainReplies(std::size_t limit) {
  std::size_t added = 0;
  bool taken = false;
  bool more = false;
  {
    // One list insertion for the whole drain. The lock is held only for the swap: the
    // receiver goes on queueing while the list fills.
    CListCtrl::Batch insertion(m_list);
    while (added < limit) {
      if (m_drainNext == m_draining.size()) {
        // What is left from an earlier drain goes first; then the queue, taken whole, once
        // per drain, so that a drain without a limit still ends during a flood.
        if (taken) {
          break;
        }
        taken = true;
        m_draining.clear();
        m_drainNext = 0;
        if (m_draining.capacity() > kKeepCapacity) {
          // A flood's backlog is not kept for good.
          std::vector<PendingReply>().swap(m_draining);
        }
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.swap(m_draining);
      }
      if (m_draining.empty()) {
        break;
      }
      const std::size_t end = m_drainNext + std::min(m_draining.size() - m_drainNext, limit - added);
      for (; m_drainNext < end; ++m_drainNext, ++added) {
        const PendingReply& reply = m_draining[m_drainNext];
        AddDevice(reply.text, reply.time);
      }
    }
    more = m_drainNext < m_draining.size();
  }
  // The receiver posts only when the queue was empty, so what is left here is ours to ask
  // for; meanwhile the window handles its input between the batches.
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
