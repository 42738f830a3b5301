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
// Queue storage beyond this (some 10,000 replies) is given back once drained.
constexpr std::size_t kKeepCapacity = 1 << 20;

}  // namespace

DWORD WINAPI CDeviceListDlg::ReceiveThreadProc(LPVOID parameter) {
  auto* window = static_cast<CDeviceListDlg*>(parameter);
  WSADATA wsaData;
  (void)WSAStartup(MAKEWORD(2, 2), &wsaData);

  // The socket stays open for as long as this thread runs.
  const SOCKET sock = window->m_sock;
  char buffer[kReceiveBufferSize];
  // The time text changes once a second; during a flood it is formatted once for many
  // replies.
  std::time_t stampedSecond = -1;
  CString stamp;
  for (;;) {
    std::memset(buffer, 0, sizeof buffer);
    // A datagram over 256 bytes is reported as too long and dropped whole, never cut.
    const net::Received received = net::ReceiveDatagram(sock, buffer, protocol::kMaxDatagram);
    // Every receive error passes silently, so the stop request must be looked at after
    // each return, or a woken receiver would spin on.
    if (window->m_stopReceiver.load(std::memory_order_acquire)) {
      break;
    }
    if (received.status != net::ReceiveStatus::Datagram) {
      continue;
    }
    const std::optional<std::string_view> text = protocol::AcceptReplyDatagram(buffer, received.length);
    if (!text) {
      continue;
    }
    const CTime now = CTime::GetCurrentTime();
    if (now.GetTime() != stampedSecond) {
      stamp = now.Format(kTimeFormat);
      stampedSecond = now.GetTime();
    }
    window->HandOver(*text, stamp.Bytes());
  }
  return 0;
}

void CDeviceListDlg::ReplyQueue::Push(std::string_view text, std::string_view time) {
  text = text.substr(0, text.find('\0'));
  time = time.substr(0, time.find('\0'));
  const std::size_t at = m_bytes.size();
  m_bytes.resize(at + text.size() + time.size() + 2);
  char* out = m_bytes.data() + at;
  out = std::copy(text.begin(), text.end(), out);
  *out++ = '\0';
  out = std::copy(time.begin(), time.end(), out);
  *out = '\0';
  ++m_count;
}

std::size_t CDeviceListDlg::ReplyQueue::Read(std::size_t offset, const char*& text, const char*& time) const {
  text = m_bytes.data() + offset;
  time = text + std::strlen(text) + 1;
  return static_cast<std::size_t>(time + std::strlen(time) + 1 - m_bytes.data());
}

void CDeviceListDlg::HandOver(std::string_view text, std::string_view time) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(m_pendingLock);
    m_pending.Push(text, time);
    post = !m_drainOnItsWay;
    m_drainOnItsWay = true;
  }
  // A message only when no drain is on its way: during a flood the user-interface thread
  // keeps draining by itself, and this thread does nothing but receive.
  if (post) {
    (void)::PostMessage(m_hWndPost.load(std::memory_order_acquire), kRepliesArrived);
  }
}

void CDeviceListDlg::DrainReplies(std::size_t limit) {
  std::size_t added = 0;
  bool taken = false;
  bool idle = false;
  {
    // One list insertion for the whole drain. The lock is held only for the swap: the
    // receiver goes on queueing while the list fills.
    CListCtrl::Batch insertion(m_list);
    while (added < limit) {
      if (m_drainNext == m_draining.ByteSize()) {
        // What is left from an earlier drain goes first; then the queue, taken whole, once
        // per drain, so that a drain without a limit still ends during a flood.
        if (taken) {
          break;
        }
        taken = true;
        m_draining.Clear();
        m_drainNext = 0;
        if (m_draining.ByteCapacity() > kKeepCapacity) {
          // A flood's backlog is not kept for good.
          m_draining.Release();
        }
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.swap(m_draining);
        if (m_draining.empty()) {
          // Nothing came since the last look: the next reply posts a message again.
          m_drainOnItsWay = false;
          idle = true;
        }
      }
      if (m_draining.empty()) {
        break;
      }
      std::size_t next = m_drainNext;
      for (; added < limit && next < m_draining.ByteSize(); ++added) {
        const char* text = nullptr;
        const char* time = nullptr;
        next = m_draining.Read(next, text, time);
        AddDevice(text, time);
      }
      m_drainNext = next;
    }
  }
  // Rows came, or some are left: look again once the window has handled what else waits
  // (input among it), at once when the queue is filling fast, else a little later. The
  // receiver posts nothing meanwhile.
  if (idle) {
    return;
  }
  if (added >= kCatchingUp) {
    (void)PostMessage(kRepliesArrived);
  } else {
    // A trickle: more rows per insertion, and fewer trips through the message loop, for a
    // millisecond's delay at most.
    (void)SetTimer(kDrainTimer, kGatherMs);
  }
}

LRESULT CDeviceListDlg::OnRepliesArrived(WPARAM, LPARAM) {
  if (!m_inScan) {
    DrainReplies(kMaxBatch);
  }
  return 0;
}

void CDeviceListDlg::OnTimer(UINT_PTR id) {
  if (id != kDrainTimer) {
    return;
  }
  (void)KillTimer(kDrainTimer);
  // During a scan the handler's own drain after the clear takes over.
  if (!m_inScan) {
    DrainReplies(kMaxBatch);
  }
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
