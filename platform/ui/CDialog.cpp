/*
 * Runs a modal dialog from template to result. DoModal builds the widget, lets OnInitDialog
 * prepare it, runs the modal loop and tears the window down; EndDialog stores the result that
 * DoModal returns and tells the widget to stop. Both share the state behind m_impl, whose running
 * flag refuses a nested DoModal on the same object.
 */
#include "platform/ui/CDialog.h"

#include <QApplication>

#include "platform/base/Resources.h"
#include "platform/ui/Internal.h"
#include "platform/ui/QtBridge.h"

// ---- CDialog ------------------------------------------------------------------------------

INT_PTR CDialog::DoModal() {
  Impl& impl = *m_impl;
  if (impl.running) {
    return -1;
  }
  const res::DialogTemplate* tmpl = ui::detail::DialogTemplateOf(m_nIDTemplate);
  if (tmpl == nullptr) {
    return -1;
  }
  if (QApplication::instance() == nullptr) {
    ui::detail::Fail("dialog %u opened before the application started", m_nIDTemplate);
    return -1;
  }
  impl.running = true;
  // Clears the result of an earlier run; -1 is returned if nothing replaces it.
  impl.modalResult = -1;

  QWidget* owner = ui::detail::OwnerWidget(m_pParentWnd, this);
  const bool mainWindow = owner == nullptr;
  auto* widget = new ui::detail::DialogWidget(this, *tmpl, mainWindow);
  impl.Attach(widget, false);
  impl.hasSystemMenu = (tmpl->style & WS_SYSMENU) != 0;

  // WM_INITDIALOG: the controls exist, nothing is shown yet.
  if (OnInitDialog() != FALSE) {
    if (QWidget* first = widget->FirstTabStop(); first != nullptr) {
      first->setFocus(Qt::TabFocusReason);
    }
  }
  // OnInitDialog may already have called EndDialog; the loop is then skipped and the stored result
  // returned.
  if (!widget->Ended()) {
    // A template at 0,0 counts as having no position, while 10,0 is placed relative to the owner's
    // top-left corner.
    const bool centre = (tmpl->style & DS_CENTER) != 0 || (tmpl->x == 0 && tmpl->y == 0);
    if (!centre) {
      const QRect at = ui::detail::DialogUnitsToPixels(widget->Units(), QRect(tmpl->x, tmpl->y, 0, 0));
      widget->move((owner != nullptr ? owner->geometry().topLeft() : QPoint()) + at.topLeft());
    }
    ui::detail::ModalHookInfo info;
    info.dialog = this;
    info.caption = QByteArray(tmpl->caption != nullptr ? tmpl->caption : "");
    ui::detail::RunModal(widget, owner, centre, info);
  }

  // Read before the window is taken down, so teardown cannot change what is returned.
  const INT_PTR result = impl.modalResult;
  impl.Detach();
  delete widget;  // drops messages still posted to it
  impl.running = false;
  return result;
}

void CDialog::EndDialog(int result) {
  m_impl->modalResult = result;
  // Without a dialog widget only the result is stored, and the next DoModal resets it.
  if (auto* widget = dynamic_cast<ui::detail::DialogWidget*>(m_impl->Widget()); widget != nullptr) {
    widget->EndModal(result);
  }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // The dialog manager turns closing into Cancel.
    return SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
