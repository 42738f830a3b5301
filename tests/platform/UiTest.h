#pragma once

// Shared pieces of the platform layer's window tests: one QApplication (offscreen), the
// example resources of these tests (registered on first use), a way to drive a modal
// dialog from inside its loop, and key helpers that go where the keyboard focus is.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>

#include "platform/ui/Afx.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/Testing.h"

namespace uitest {

// Resource ids of the example dialogs.
inline constexpr UINT kExampleDialog = 200;  // OK, Cancel (default), edit, address, list, Apply
inline constexpr UINT kPlainDialog = 201;    // a main window: Scan button, list, no default button
inline constexpr UINT kAboutString = 300;
inline constexpr UINT kIcon = 128;
inline constexpr int kEditName = 1101;
inline constexpr int kAddress = 1102;
inline constexpr int kList = 1103;
inline constexpr int kApply = 1104;
inline constexpr int kSerial = 1105;
inline constexpr int kScan = 1000;
inline constexpr int kMainList = 1002;
inline constexpr int kMainEdit = 1003;
inline constexpr UINT IDM_ABOUT = 0x0010;

// Colours of the example icon: a red square with a blue centre on a transparent ground.
inline constexpr QRgb kIconRed = 0xFFFF0000;
inline constexpr QRgb kIconBlue = 0xFF0000FF;

/// The QApplication and the example resources.
QApplication& App();

/// Runs `dialog` modally; `drive` runs inside its loop once the window is shown and
/// active, with the dialog's widget. Should `drive` leave the dialog open, the dialog is
/// ended with -2 after a few seconds so that a broken test cannot hang. Returns DoModal's
/// result.
INT_PTR RunModal(CDialog& dialog, const std::function<void(QWidget* window)>& drive);

/// Runs `show` (which opens a message box) and `drive` inside the box's loop, with the box.
void WithMessageBox(const std::function<void()>& show, const std::function<void(QWidget* box)>& drive);

/// Sends a key press and release to the widget that has the keyboard focus (or `window`).
void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Type(QWidget* window, const QString& text);

/// The widget that has the focus, seen from its window.
QWidget* Focused(QWidget* window);

}  // namespace uitest
