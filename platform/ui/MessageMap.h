#pragma once

// Message maps: each class that handles messages has a static table binding messages to
// its On… handlers, written with the macros below in the class's source file:
//
//   BEGIN_MESSAGE_MAP(CDeviceListDlg, CDialog)
//     ON_WM_SYSCOMMAND()
//     ON_WM_PAINT()
//     ON_BN_CLICKED(IDC_SCAN, OnScan)
//     ON_NOTIFY(NM_DBLCLK, IDC_DEVICE_LIST, OnDblclkDeviceList)
//     ON_MESSAGE(WM_APP + 1, OnReplyArrived)
//   END_MESSAGE_MAP()
//
// and DECLARE_MESSAGE_MAP() in the class body. A message is looked up in the object's
// own table first, then in its base classes' tables; the first entry that matches is
// called. A message no table handles gets the window's default processing.
//
// Handlers are named without '&' or class (a base's handler with its class, e.g.
// CWinApp::OnHelp) and have these signatures:
//   ON_COMMAND(id, fn), ON_BN_CLICKED(id, fn)  void fn()
//   ON_NOTIFY(code, id, fn)                    void fn(NMHDR* header, LRESULT* result)
//   ON_MESSAGE(message, fn)                    LRESULT fn(WPARAM wParam, LPARAM lParam)
//   ON_WM_SYSCOMMAND()                         void OnSysCommand(UINT id, LPARAM lParam)
//   ON_WM_PAINT()                              void OnPaint()
//   ON_WM_QUERYDRAGICON()                      HCURSOR OnQueryDragIcon()
//   ON_WM_CLOSE()                              void OnClose()
//   ON_WM_TIMER()                              void OnTimer(UINT_PTR id)

#include "platform/base/WinTypes.h"

// The framework's own names, kept as the program is written against them.
// NOLINTBEGIN(readability-identifier-naming)
class CCmdTarget;

/// A table entry. `message` is the window message; for WM_COMMAND `code` is the
/// notification code and `id` the control or command id, for WM_NOTIFY the NMHDR's code
/// and idFrom; other messages use neither. `thunk` calls the handler and returns its result.
struct AFX_MSGMAP_ENTRY {
  UINT message;
  UINT code;
  UINT id;
  LRESULT (*thunk)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

/// A class's table and the function giving its base class's table (null at the root).
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*baseMap)();
  const AFX_MSGMAP_ENTRY* entries;  // ends with an entry whose thunk is null
};
// NOLINTEND(readability-identifier-naming)

/// The root of everything that has a message map (windows and the application object).
class CCmdTarget {
 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  virtual ~CCmdTarget() = default;

  /// Looks the message up in this object's tables (own class first). When an entry
  /// matches, calls its handler, stores the handler's result in *result (if given) and
  /// returns TRUE; FALSE when no entry matches.
  BOOL DispatchToMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  [[nodiscard]] virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                     \
 protected:                                       \
  static const ::AFX_MSGMAP* GetThisMessageMap(); \
  [[nodiscard]] const ::AFX_MSGMAP* GetMessageMap() const override;

// The entries live in a static member function of the class, so the thunks may call
// protected and private handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)          \
  const ::AFX_MSGMAP* theClass::GetMessageMap() const { \
    return GetThisMessageMap();                         \
  }                                                     \
  const ::AFX_MSGMAP* theClass::GetThisMessageMap() {   \
    using ThisClass [[maybe_unused]] = theClass;        \
    using TheBaseClass = baseClass;                     \
    static const ::AFX_MSGMAP_ENTRY kEntries[] = {
#define END_MESSAGE_MAP()                                                     \
  { 0, 0, 0, nullptr }                                                        \
  }                                                                           \
  ;                                                                           \
  static const ::AFX_MSGMAP kMap{&TheBaseClass::GetThisMessageMap, kEntries}; \
  return &kMap;                                                               \
  }

#define AFX_THIS(t) (static_cast<ThisClass*>(t))

#define ON_COMMAND(id, memberFxn)                                                         \
  {WM_COMMAND, 0, static_cast<UINT>(id), [](::CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     AFX_THIS(t)->memberFxn();                                                            \
     return 0;                                                                            \
   }},

#define ON_BN_CLICKED(id, memberFxn)                                                               \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), [](::CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     AFX_THIS(t)->memberFxn();                                                                     \
     return 0;                                                                                     \
   }},

#define ON_NOTIFY(notifyCode, id, memberFxn)                         \
  {WM_NOTIFY, static_cast<UINT>(notifyCode), static_cast<UINT>(id),  \
   [](::CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {                \
     LRESULT result = 0;                                             \
     AFX_THIS(t)->memberFxn(reinterpret_cast<::NMHDR*>(l), &result); \
     return result;                                                  \
   }},

#define ON_MESSAGE(message, memberFxn) \
  {static_cast<UINT>(message), 0, 0,   \
   [](::CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { return AFX_THIS(t)->memberFxn(w, l); }},

#define ON_WM_SYSCOMMAND()                                                   \
  {WM_SYSCOMMAND, 0, 0, [](::CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { \
     AFX_THIS(t)->OnSysCommand(static_cast<UINT>(w), l);                     \
     return 0;                                                               \
   }},

#define ON_WM_PAINT()                                               \
  {WM_PAINT, 0, 0, [](::CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     AFX_THIS(t)->OnPaint();                                        \
     return 0;                                                      \
   }},

#define ON_WM_QUERYDRAGICON()                                               \
  {WM_QUERYDRAGICON, 0, 0, [](::CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     return reinterpret_cast<LRESULT>(AFX_THIS(t)->OnQueryDragIcon());      \
   }},

#define ON_WM_CLOSE()                                               \
  {WM_CLOSE, 0, 0, [](::CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     AFX_THIS(t)->OnClose();                                        \
     return 0;                                                      \
   }},

#define ON_WM_TIMER()                                                 \
  {WM_TIMER, 0, 0, [](::CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { \
     AFX_THIS(t)->OnTimer(static_cast<UINT_PTR>(w));                  \
     return 0;                                                        \
   }},
