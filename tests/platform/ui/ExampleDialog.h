#pragma once

// The example dialog of the platform tests, written the way the program's windows are:
// members bound in DoDataExchange, handlers bound in the message map. It records every
// handler call so that tests can check what a key or a click reached.

#include <string>
#include <vector>

#include "platform/ui/Afx.h"
#include "tests/platform/ui/ExampleIds.h"

class CExampleDlg : public CDialog {
 public:
  explicit CExampleDlg(UINT templateId = uitest::kExampleDialog, CWnd* parent = nullptr)
      : CDialog(templateId, parent) {}

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // What happened, in order: "OnOK", "OnCancel", "OnApply", "OnScan", "OnSysCommand 0xF060",
  // "OnPaint", "OnQueryDragIcon", "OnPosted 5 7", "OnDblclk 3 1".
  std::vector<std::string> m_calls;

  CString m_strName;
  CString m_strSerial;
  CListCtrl m_list;
  CIPAddressCtrl m_address;
  HICON m_hIcon = nullptr;
  bool m_focusEdit = false;      // OnInitDialog puts the focus on the edit and returns FALSE
  bool m_passSysCommand = true;  // OnSysCommand hands everything but IDM_ABOUT on
  std::vector<int> m_dblclkItems;
  std::vector<WPARAM> m_posted;
  std::vector<UINT_PTR> m_timers;          // the id of each WM_TIMER, in order
  UINT_PTR m_killOnTimer = 0;              // OnTimer stops this timer from inside its own message
  std::vector<BOOL> m_killedInOwnMessage;  // what those KillTimer calls returned

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnApply();
  afx_msg void OnDblclkList(NMHDR* header, LRESULT* result);
  afx_msg LRESULT OnPosted(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTimer(UINT_PTR id);

  DECLARE_MESSAGE_MAP()
};

/// The application message the example dialog handles.
inline constexpr UINT WM_EXAMPLE_POSTED = WM_APP + 5;

/// The main-window example (template 201): a Scan button and a list, no default button.
class CPlainDlg : public CDialog {
 public:
  explicit CPlainDlg(CWnd* parent = nullptr) : CDialog(uitest::kPlainDialog, parent) {}
  std::vector<std::string> m_calls;
  CListCtrl m_list;

  void OnOK() override;
  void OnCancel() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  afx_msg void OnScan();
  DECLARE_MESSAGE_MAP()
};
