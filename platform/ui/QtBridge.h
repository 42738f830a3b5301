#pragma once

// The Qt side of the layer's windows, for the layer itself and for tests. The program's
// windows (app/, mainwnd/, dialogs/) do not include this header.

#include <QWidget>

#include "platform/ui/CWnd.h"

namespace ui {

/// The widget behind a window or control; null when it has none.
[[nodiscard]] QWidget* WidgetOf(const CWnd* window);

/// The widget of the dialog's control `id`; null when there is none.
[[nodiscard]] QWidget* ControlWidget(const CWnd* dialog, int id);

/// The dialog's pixels for a rectangle in dialog units (its font's base units).
[[nodiscard]] QRect MapDialogRect(const CWnd* dialog, const QRect& dialogUnits);

}  // namespace ui
