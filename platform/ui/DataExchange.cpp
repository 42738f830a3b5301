// Data exchange between a dialog's controls and its members: DDX_Control and DDX_Text.

#include <QWidget>

#include "platform/ui/CDialog.h"
#include "platform/ui/CIPAddressCtrl.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/Internal.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/controls/IpAddressControl.h"
#include "platform/ui/controls/ListViewControl.h"

// Links a dialog's controls to its members while DoDataExchange runs, finding each control by its
// id. DDX_Control attaches a wrapper object to the control, whatever the direction, and DDX_Text
// copies text the way m_bSaveAndValidate says. A missing control marks the exchange as failed, so
// UpdateData returns FALSE and CDialog::OnOK leaves the dialog open.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  QWidget* w = ui::ControlWidget(pDX->m_pDlgWnd, id);
  auto* dialog = dynamic_cast<CDialog*>(pDX->m_pDlgWnd);
  const UINT dialogId = dialog != nullptr ? dialog->GetTemplateId() : 0;
  if (w == nullptr) {
    ui::detail::Fail("DDX_Control: dialog %u has no control %d", dialogId, id);
    pDX->Fail();
    return;
  }
  const bool wrongKind =
      (dynamic_cast<CListCtrl*>(&control) != nullptr && !qobject_cast<ui::ListViewControl*>(w)) ||
      (dynamic_cast<CIPAddressCtrl*>(&control) != nullptr && !qobject_cast<ui::IpAddressControl*>(w));
  if (wrongKind) {
    ui::detail::Fail("DDX_Control: control %d of dialog %u is not of the wrapper's kind", id, dialogId);
    pDX->Fail();
    return;
  }
  // Each UpdateData comes through here again, so a wrapper already on this control is left alone.
  if (ui::WidgetOf(&control) == w) {
    return;
  }
  // SubclassDlgItem refuses an object that still has a window, so the old attachment goes first.
  control.GetImpl()->Detach();
  if (control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd) == FALSE) {
    pDX->Fail();
  }
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  QWidget* w = ui::ControlWidget(pDX->m_pDlgWnd, id);
  if (w == nullptr) {
    auto* dialog = dynamic_cast<CDialog*>(pDX->m_pDlgWnd);
    ui::detail::Fail("DDX_Text: dialog %u has no control %d", dialog != nullptr ? dialog->GetTemplateId() : 0,
                     id);
    pDX->Fail();
    return;
  }
  if (pDX->m_bSaveAndValidate) {
    value = ui::detail::GetWidgetText(w).toStdString();
  } else {
    // The length is passed along, so the copy does not stop at a NUL inside the text.
    ui::detail::SetWidgetText(w, QByteArray(value.GetString(), value.GetLength()));
  }
}
