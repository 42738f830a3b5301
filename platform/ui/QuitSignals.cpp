// SIGTERM and SIGINT (a session's logout, Ctrl+C in the terminal that started the program)
// end the program the way closing its windows does: each open modal window, the innermost
// first, gets its close box's Close (a message box its Esc), so the program's own handlers
// run, DoModal returns and the process ends through main() with its normal status.
//
// The handler only writes the signal's number to a pipe and puts the default action back,
// so a second signal ends a program that does not close. The user-interface thread reads
// the pipe through a socket notifier.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>

#include "platform/ui/CWinApp.h"

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int signal) {
  const int saved = errno;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  (void)sigemptyset(&dfl.sa_mask);
  (void)sigaction(signal, &dfl, nullptr);
  const unsigned char byte = static_cast<unsigned char>(signal);
  (void)!::write(g_pipe[1], &byte, 1);
  errno = saved;
}

// Closes the innermost modal window; again on the next turn while windows remain, since
// the one closed may have been the last thing the window below it waited for.
void CloseModalWindows() {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(10);
  auto closed = std::make_shared<QPointer<QWidget>>();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, closed] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      if (closed->isNull()) {
        QApplication::closeAllWindows();  // a program that runs windows of its own loop
      }
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (*closed == modal && modal->isVisible()) {
      return;  // still closing
    }
    *closed = modal;
    modal->close();
  });
  timer->start();
  QMetaObject::invokeMethod(timer, "timeout");
}

}  // namespace

namespace ui {

void InstallQuitSignals() {
  static std::once_flag once;
  static bool piped = false;
  std::call_once(once, [] { piped = ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0; });
  if (!piped || QCoreApplication::instance() == nullptr) {
    return;  // the signals keep their default action
  }
  static QPointer<QSocketNotifier> notifier;
  if (!notifier) {
    notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier.data(), &QSocketNotifier::activated, notifier.data(), [] {
      unsigned char bytes[16];
      while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
      }
      CloseModalWindows();
    });
  }
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  (void)sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  (void)sigaction(SIGTERM, &action, nullptr);
  (void)sigaction(SIGINT, &action, nullptr);
}

}  // namespace ui
