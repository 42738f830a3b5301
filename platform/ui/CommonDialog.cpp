// The parts of CDialog that stand on DDX and EndDialog alone, the same on every backend.

#include "platform/ui/CDialog.h"

#include "platform/ui/Common.h"

// ---- CDialog ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  // Without a window no exchange runs, so the members keep their values.
  if (GetSafeHwnd() == nullptr) {
    return FALSE;
  }
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return dx.Failed() ? FALSE : TRUE;
}

BOOL CDialog::OnInitDialog() {
  // The first exchange runs from members to controls. An override that leaves out this base call
  // has to call UpdateData(FALSE) itself.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed exchange returns before EndDialog, so the dialog stays open.
  if (!UpdateData(TRUE)) {
    return;
  }
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

namespace ui::detail {

const res::DialogTemplate* DialogTemplateOf(UINT id) {
  const res::DialogTemplate* found = res::FindDialog(id);
  if (found == nullptr) {
    // Where Fail returns, in builds with NDEBUG, the null goes on to the caller.
    Fail("no dialog template %u", id);
  }
  return found;
}

}  // namespace ui::detail
