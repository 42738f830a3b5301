#pragma once

// The one QApplication of a test executable (the runner sets QT_QPA_PLATFORM=offscreen):
// made on first use and destroyed when the tests end, before the process's static objects
// go (Qt's own statics would otherwise be gone first).

#include <QApplication>

#include <functional>

namespace testutil {

/// The application, made on first call with `name` as its argv[0]; `beforeFirst` runs
/// once just before it is made (to register resources, say).
QApplication& QtApp(const char* name, const std::function<void()>& beforeFirst = {});

/// Runs `cleanup` when the tests end, just before the application goes.
void AtQtAppEnd(std::function<void()> cleanup);

}  // namespace testutil
