/*
 * Passes the list calls of a dialog on to the ListViewControl widget attached to the CWnd,
 * converting between C strings and Qt byte arrays on the way. Without such a widget the calls
 * return -1, 0, FALSE or an empty string. The one state kept here is the count of open batches,
 * which lets the destructor close what the caller left open.
 */
#include "platform/ui/CListCtrl.h"

#include <QHeaderView>

#include "platform/ui/Internal.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/controls/ListViewControl.h"

namespace {

ui::ListViewControl* ListOf(const CWnd* wnd) {
  return qobject_cast<ui::ListViewControl*>(ui::WidgetOf(wnd));
}

QByteArray Bytes(LPCTSTR text) {
  return QByteArray(text != nullptr ? text : "");
}

}  // namespace

CListCtrl::~CListCtrl() {
  // A batch left open would keep the view from ever hearing of its rows.
  while (m_batchDepth > 0) {
    // This ends even without a widget, since EndBatch lowers the count before it looks for one.
    // The widget is still reachable here because the base class detaches it later, in ~CWnd.
    EndBatch();
  }
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int /*subItem*/) {
  ui::ListViewControl* list = ListOf(this);
  if (list == nullptr) {
    return -1;
  }
  if (width < 0) {
    width = list->horizontalHeader()->defaultSectionSize();
  }
  // The two low bits of the format hold the alignment (left 0, right 1, centre 2); the other
  // format bits are dropped.
  return list->InsertColumn(column, Bytes(heading), format & 0x3, width);
}

int CListCtrl::GetColumnCount() const {
  ui::ListViewControl* list = ListOf(this);
  return list != nullptr ? list->GetColumnCount() : 0;
}

int CListCtrl::GetItemCount() const {
  ui::ListViewControl* list = ListOf(this);
  return list != nullptr ? list->GetItemCount() : 0;
}

int CListCtrl::InsertItem(int item, LPCTSTR text) {
  ui::ListViewControl* list = ListOf(this);
  // The text is copied into the list's own storage; no copy of it on the way there.
  return list != nullptr ? list->InsertItem(item, QByteArrayView(text)) : -1;
}

int CListCtrl::InsertItem(UINT mask, int item, LPCTSTR text, UINT /*state*/, UINT /*stateMask*/,
                          int /*image*/, LPARAM /*lParam*/) {
  // Without LVIF_TEXT the text pointer is not looked at, so the caller may leave it unset.
  return InsertItem(item, (mask & LVIF_TEXT) != 0 ? text : "");
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  ui::ListViewControl* list = ListOf(this);
  return list != nullptr && list->SetItemText(item, subItem, QByteArrayView(text)) ? TRUE : FALSE;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  ui::ListViewControl* list = ListOf(this);
  if (list == nullptr) {
    return CString();
  }
  const QByteArray bytes = list->GetItemText(item, subItem);
  return CString(bytes.constData(), static_cast<int>(bytes.size()));
}

BOOL CListCtrl::DeleteAllItems() {
  ui::ListViewControl* list = ListOf(this);
  return list != nullptr && list->DeleteAllItems() ? TRUE : FALSE;
}

DWORD CListCtrl::GetExtendedStyle() const {
  ui::ListViewControl* list = ListOf(this);
  return list != nullptr ? list->GetExtendedStyle() : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  ui::ListViewControl* list = ListOf(this);
  return list != nullptr ? list->SetExtendedStyle(style) : 0;
}

void CListCtrl::BeginBatch() {
  ++m_batchDepth;
  if (ui::ListViewControl* list = ListOf(this)) {
    list->BeginBatch();
  }
}

void CListCtrl::EndBatch() {
  // An EndBatch without a matching BeginBatch stops here, so the widget never gets more ends than
  // begins from this object.
  if (m_batchDepth == 0) {
    return;
  }
  --m_batchDepth;
  if (ui::ListViewControl* list = ListOf(this)) {
    list->EndBatch();
  }
}
