// The reply receiver: a thread that waits on the program's socket, keeps every datagram
// that looks like a reply, stamps it with the local time and hands a copy over to the
// user-interface thread, which adds it to the table. This thread never touches the list
// or the table.

#include <array>
#include <ctime>
#include <optional>
#include <string_view>

#include "mainwnd/DeviceListDlg.h"
#include "net/UdpSocket.h"

namespace {

constexpr std::size_t kStackSize = 0xF0000;
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";
// Receives that may pass between a hand-over that asks for a drain and the message that
// asks for it, while more datagrams keep coming at once (at most 8 x 64 replies, under
// half a millisecond of a flood).
constexpr int kReceivesBeforeMessage = 8;

}  // namespace

DWORD WINAPI CDeviceListDlg::ReceiveThreadProc(LPVOID parameter) {
  auto* window = static_cast<CDeviceListDlg*>(parameter);
  WSADATA wsaData;
  (void)WSAStartup(MAKEWORD(2, 2), &wsaData);

  // The socket stays open for as long as this thread runs.
  const SOCKET sock = window->m_sock;
  // Datagrams come in batches of what has arrived by the time the receive returns; each
  // is judged alone, and what a batch can do once (the clock, the time text, the lock of
  // the hand-over) it does once. No buffer is cleared: a datagram's text ends at its own
  // length or its first NUL, whatever an earlier one left behind it.
  net::DatagramBatch batch;
  std::array<std::string_view, net::DatagramBatch::kMaxDatagrams> accepted;
  // The time text changes once a second; during a flood it is formatted once for many
  // replies.
  std::time_t stampedSecond = -1;
  CString stamp;
  // The message that asks the user-interface thread for a drain wakes it, and the waking
  // costs this thread more than a batch's hand-over. While datagrams keep coming at once
  // it waits for a few more receives, so that the window drains more per message and
  // this thread is not woken (and does not wake) for every batch. It goes out before
  // this thread waits for the next datagram, and after kReceivesBeforeMessage receives.
  bool messageOwed = false;
  int receivesOwed = 0;
  const auto sendMessage = [&] {
    (void)::PostMessage(window->m_hWndPost.load(std::memory_order_acquire), kRepliesArrived);
    messageOwed = false;
    receivesOwed = 0;
  };
  for (;;) {
    // A datagram over 256 bytes is reported as too long and dropped whole, never cut.
    const std::size_t received = net::ReceiveDatagrams(sock, batch, !messageOwed);
    // Every receive error passes silently, so the stop request must be looked at after
    // each return, or a woken receiver would spin on.
    if (window->m_replies.StopRequested()) {
      break;
    }
    if (messageOwed && (received == 0 || ++receivesOwed >= kReceivesBeforeMessage)) {
      sendMessage();
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < received; ++i) {
      const net::Received& result = batch.Result(i);
      if (result.status != net::ReceiveStatus::Datagram) {
        continue;
      }
      if (const std::optional<std::string_view> text =
              protocol::AcceptReplyDatagram(batch.Data(i), result.length)) {
        accepted[count++] = *text;
      }
    }
    if (count == 0) {
      continue;
    }
    // The batch arrived by now, within the queueing of one receive buffer.
    const CTime now = CTime::GetCurrentTime();
    if (now.GetTime() != stampedSecond) {
      stamp = now.Format(kTimeFormat);
      stampedSecond = now.GetTime();
    }
    // A message only when no drain is on its way: during a flood the user-interface
    // thread keeps draining by itself, and this thread does nothing but receive.
    if (window->m_replies.HandOver(std::span<const std::string_view>(accepted.data(), count),
                                   stamp.Bytes())) {
      messageOwed = true;
    }
  }
  return 0;
}

void CDeviceListDlg::DrainReplies(std::size_t limit) {
  core::ReplyEngine::Next next = core::ReplyEngine::Next::Idle;
  {
    // One list insertion for the whole drain.
    CListCtrl::Batch insertion(m_list);
    next = m_replies.Drain(limit, [this](const char* text, const char* time) {
      const std::size_t before = m_devices.size();
      AddDevice(text, time);
      return m_devices.size() != before;
    });
  }
  // Rows came, or some are left: look again once the window has handled what else waits
  // (input among it), at once when the queue is filling fast, else a little later. The
  // receiver posts nothing meanwhile.
  switch (next) {
    case core::ReplyEngine::Next::Idle:
      break;
    case core::ReplyEngine::Next::Now:
      (void)PostMessage(kRepliesArrived);
      break;
    case core::ReplyEngine::Next::Soon:
      // A trickle: more rows per insertion, and fewer trips through the message loop, for
      // a millisecond's delay at most.
      (void)SetTimer(kDrainTimer, kGatherMs);
      break;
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
  m_replies.ClearStop();
  m_hReceiver = CreateThread(nullptr, kStackSize, &CDeviceListDlg::ReceiveThreadProc, this, 0, nullptr);
}

void CDeviceListDlg::StopReceiver() {
  if (m_hReceiver == nullptr) {
    return;
  }
  m_replies.RequestStop();
  // A blocked receive returns at once, and so does every later one.
  net::WakeReceivers(m_sock);
  (void)WaitForSingleObject(m_hReceiver, INFINITE);
  (void)CloseHandle(m_hReceiver);
  m_hReceiver = nullptr;
}
