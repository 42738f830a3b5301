#pragma once

// Hooks for tests that drive modal windows (dialogs and message boxes). The hook runs on
// the user-interface thread inside the modal loop once the window is shown (after
// OnInitDialog and the first focus), so it can send key and mouse events to the window
// (platform/ui/QtBridge.h gives its widget) or call EndDialog.

#include <functional>

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

class CDialog;

namespace ui::testing {

struct ModalInfo {
  CDialog* dialog = nullptr;  // null for a message box
  CString caption;            // the window's caption bytes
  CString text;               // a message box's text; empty for dialogs
  UINT type = 0;              // a message box's MB_ type
};

using ModalHook = std::function<void(const ModalInfo& info)>;

/// Sets the hook called for every modal window that opens from now on (an empty function
/// removes it). Also runs for modal windows opened from within the hook's own events.
void SetModalHook(ModalHook hook);

}  // namespace ui::testing
