#pragma once

// The layer's internals that are the same on every backend. The definitions live in the
// Common*.cpp files beside the backends, which include no backend header; each backend's
// Internal.h includes this. Only platform/ui includes it.

#include <string>

#include "platform/base/Resources.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Testing.h"

namespace ui::detail {

/// Reports a programming error (a wrong id in a template or DDX): stderr, and in debug
/// builds an abort.
void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The template a dialog runs on; null, after Fail, when there is none with that id.
const res::DialogTemplate* DialogTemplateOf(UINT id);

/// A modal message box owned by `owner` (see CWnd::MessageBox). Per backend.
int ShowMessageBox(const CWnd* owner, LPCTSTR text, LPCTSTR caption, UINT type);

/// The icon for a resource id, built from the resource data once and kept for the process.
/// Per backend.
HICON LoadIconObject(UINT id);

/// The executable's base name without its extension, as the title of an application that
/// names none. Per backend.
std::string ExecutableTitle();

/// Looks the message up in the target's message map; a command nobody there handles goes on
/// to the application's (ID_HELP). True when an entry handled it, with its result.
bool DispatchWithApplication(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

/// The hook ui::testing::SetModalHook installed; empty when none is.
ui::testing::ModalHook& ModalHookSlot();

/// Runs the application object: InitInstance, then Run, or ExitInstance when InitInstance
/// failed. 1 when there is no application object.
int RunApplication();

}  // namespace ui::detail
