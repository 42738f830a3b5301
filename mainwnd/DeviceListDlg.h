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
#include <span>
#include <string>
#include <string_view>

#include "core/ChunkedArray.h"
#include "core/ReplyEngine.h"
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
  core::ChunkedArray<DeviceRecord> m_devices;
  HICON m_hIcon = nullptr;

  /// What SO_RCVBUF reported after the request (-1 without a socket).
  int m_receiveBufferGranted = -1;

  // The hand-over from the receiver thread (core::ReplyEngine): the receiver posts
  // kRepliesArrived when the engine asks for a drain, and a drain that found replies
  // arranges the next one itself, by a message or the drain timer.
  static constexpr UINT kRepliesArrived = WM_APP + 1;
  static constexpr std::size_t kMaxBatch = core::ReplyEngine::kMaxBatch;
  // A drain that found a trickle looks again after kGatherMs, on the timer kDrainTimer.
  static constexpr UINT kGatherMs = 1;
  static constexpr UINT_PTR kDrainTimer = 1;
  /// Adds up to `limit` queued replies to the list in one insertion.
  void DrainReplies(std::size_t limit);
  void StartReceiver();
  void StopReceiver();

  core::ReplyEngine m_replies;
  std::atomic<HWND> m_hWndPost{nullptr};
  HANDLE m_hReceiver = nullptr;
  // Set while OnScan runs: replies handed over meanwhile (a message box can run a nested
  // loop) wait until the handler's clear is done.
  bool m_inScan = false;
};
