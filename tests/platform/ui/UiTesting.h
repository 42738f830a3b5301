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
#include "tests/platform/ui/ExampleIds.h"

namespace uitest {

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
