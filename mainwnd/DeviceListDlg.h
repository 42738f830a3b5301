#pragma once

// CDeviceListDlg: the program's main window. It owns the UDP socket, the device list and
// the device table for the whole run, and is split over one source file per concern:
//   DeviceTable.cpp   the table and its list rows (AddDevice, ClearDevices, GetDevice)
//   Endpoint.cpp      the UDP endpoint (LookupLocalAddress, OpenSocket, SendProbe,
//                     SendSetCommand)
//   Receiver.cpp      the reply receiver thread and the hand-over to this thread
//   DeviceListDlg.cpp the window: initialisation, Scan, the settings dialog, system menu
//                     and icon

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/Afx.h"
#include "platform/winsock/Winsock.h"
#include "protocol/DeviceProtocol.h"
#include "res/resource.h"

using protocol::DeviceRecord;

class CDeviceListDlg : public CDialog {
 public:
  explicit CDeviceListDlg(CWnd* parent = nullptr);
  ~CDeviceListDlg() override;

  /// Runs the window; once it has closed, the receiver is stopped and joined, so nothing
  /// touches this object's state after DoModal returns.
  INT_PTR DoModal() override;

  // The device table and its list rows (user-interface thread only).
  void AddDevice(const char* reply, const char* time);
  void ClearDevices();
  /// A copy of the record behind row `index`; an empty record outside the table.
  [[nodiscard]] DeviceRecord GetDevice(int index) const;

  // The UDP endpoint.
  [[nodiscard]] CString LookupLocalAddress();
  int OpenSocket();
  void SendProbe();
  void SendSetCommand(const CString& command);

  /// The receiver thread's entry; `parameter` is the window object.
  static DWORD WINAPI ReceiveThreadProc(LPVOID parameter);

  /// The receive buffer size the socket asked for.
  static constexpr int kReceiveBufferRequest = 8 * 1024 * 1024;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnScan();
  afx_msg void OnDblclkDeviceList(NMHDR* header, LRESULT* result);
  afx_msg LRESULT OnRepliesArrived(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTimer(UINT_PTR id);

  DECLARE_MESSAGE_MAP()

  SOCKET m_sock = INVALID_SOCKET;
  CListCtrl m_list;
  std::vector<DeviceRecord> m_devices;
  HICON m_hIcon = nullptr;

  /// What SO_RCVBUF reported after the request (-1 without a socket).
  int m_receiveBufferGranted = -1;

  // The hand-over from the receiver thread: accepted replies wait in m_pending, in the
  // order they were accepted, until this thread takes the whole queue in one swap. The
  // receiver posts kRepliesArrived only when no drain is on its way, and a drain that
  // found replies arranges the next one itself (a message, or the drain timer), so a
  // burst or a flood costs one message from the receiver. The queue packs its replies
  // into one buffer that the two threads trade, so that handing a reply over allocates
  // nothing once the buffers have grown, and a backlog takes little more memory than its
  // texts.
  static constexpr UINT kRepliesArrived = WM_APP + 1;
  class ReplyQueue {
   public:
    // Container names, as for the standard containers it stands in for.
    // NOLINTBEGIN(readability-identifier-naming)
    /// The number of replies queued.
    [[nodiscard]] std::size_t size() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    void swap(ReplyQueue& other) noexcept {
      m_bytes.swap(other.m_bytes);
      std::swap(m_count, other.m_count);
    }
    // NOLINTEND(readability-identifier-naming)
    /// Appends a reply's text (up to a NUL in it) and its time text.
    void Push(std::string_view text, std::string_view time);
    /// The reply at byte `offset` (0 for the first): its two texts, and the offset of the
    /// next reply, which is ByteSize() after the last.
    std::size_t Read(std::size_t offset, const char*& text, const char*& time) const;
    [[nodiscard]] std::size_t ByteSize() const { return m_bytes.size(); }
    [[nodiscard]] std::size_t ByteCapacity() const { return m_bytes.capacity(); }
    void Clear() {
      m_bytes.clear();
      m_count = 0;
    }
    void Release() { std::vector<char>().swap(m_bytes); }

   private:
    std::vector<char> m_bytes;  // each reply: its text, NUL, its time text, NUL
    std::size_t m_count = 0;
  };
  // At most this many replies go into the list per message, so that a flood leaves the
  // window room for the user's input between batches.
  static constexpr std::size_t kMaxBatch = 5000;
  // A drain that found fewer rows than kCatchingUp looks again after kGatherMs, on the
  // timer kDrainTimer; one that found more, at once.
  static constexpr std::size_t kCatchingUp = 64;
  static constexpr UINT kGatherMs = 1;
  static constexpr UINT_PTR kDrainTimer = 1;
  void HandOver(std::string_view text, std::string_view time);
  /// Adds up to `limit` queued replies to the list in one insertion.
  void DrainReplies(std::size_t limit);
  void StartReceiver();
  void StopReceiver();

  // What the receiver touches for every reply has cache lines of its own, apart from what
  // this thread writes for every row (the table, the list, the drain position): sharing a
  // line would make each side fetch it from the other's core at every step.
  static constexpr std::size_t kCacheLine = 64;
  alignas(kCacheLine) std::mutex m_pendingLock;
  ReplyQueue m_pending;  // guarded by m_pendingLock
  // Guarded by m_pendingLock: a kRepliesArrived message is queued, the drain timer runs,
  // or a drain runs that will arrange one of the two. Cleared only by a drain that finds
  // the queue empty.
  bool m_drainOnItsWay = false;
  std::atomic<HWND> m_hWndPost{nullptr};
  std::atomic<bool> m_stopReceiver{false};
  // Replies taken from the queue and not yet added, from byte m_drainNext on (this thread
  // only).
  alignas(kCacheLine) ReplyQueue m_draining;
  std::size_t m_drainNext = 0;
  HANDLE m_hReceiver = nullptr;
  // Set while OnScan runs: replies handed over meanwhile (a message box can run a nested
  // loop) wait until the handler's clear is done.
  bool m_inScan = false;
};
