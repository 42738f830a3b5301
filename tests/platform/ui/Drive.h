#pragma once

// Driving the layer's windows in tests without naming the backend: the same calls run the
// conformance suite against the Qt widgets (Linux) and the native windows (Windows), with
// input that goes through each one's own event handling (QTest events there; posted
// keyboard and mouse messages through the dialog manager's loop here).

#include <functional>
#include <string>

#include "platform/ui/Afx.h"

namespace drive {

/// The application's start (Qt: the QApplication) and the example resources.
void Start();

/// Runs `dialog` modally; `steps` runs inside its loop once the window is shown. Should
/// `steps` leave the dialog open, it is ended with -2 after a few seconds so that a broken
/// test cannot hang. Returns DoModal's result.
INT_PTR RunModal(CDialog& dialog, const std::function<void()>& steps);

/// Runs `show` (which opens a message box) and `steps` inside the box's loop with the
/// box's caption and text as bytes; `steps` must close it (Press). FALSE when no box
/// opened.
bool WithMessageBox(const std::function<void()>& show,
                    const std::function<void(const CString& caption, const CString& text)>& steps);

enum class Key { Escape, Enter, Tab, ShiftTab, F1 };

/// A key press and release where the keyboard focus is (in the active modal window).
void Press(Key key);
/// ASCII text typed where the keyboard focus is.
void Type(const char* text);
/// A left click in the middle of control `id` of `dialog`.
void Click(CDialog& dialog, int id);
/// A left double-click on cell (row, column) of list view `id`; row -1 is the empty space
/// below the last row.
void DoubleClick(CDialog& dialog, int id, int row, int column);

/// The id of the control of `dialog` that has the keyboard focus; 0 for none.
[[nodiscard]] int FocusedId(CDialog& dialog);
/// What control `id` shows on screen, as UTF-8.
[[nodiscard]] std::string Shown(CDialog& dialog, int id);

/// Handles events until `condition` holds or `ms` milliseconds have passed.
bool WaitFor(const std::function<bool()>& condition, int ms = 3000);
/// Handles events for `ms` milliseconds.
void Pump(int ms);

}  // namespace drive
