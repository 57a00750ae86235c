#include "cli/ConsoleSignals.h"

#include <QMetaObject>
#include <QCoreApplication>
#include <atomic>
#include <io.h>
#include <stdexcept>
#include <windows.h>

namespace velmar::cli {

namespace {

// The console's control handler runs on a thread of its own; it hands the
// event over to the event loop's thread.
std::function<void(int)>* gOnSignal = nullptr;
std::atomic<int> gCount{0};

BOOL WINAPI OnControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
  const int count = ++gCount;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, [count] {
      if (gOnSignal) (*gOnSignal)(count);
    }, Qt::QueuedConnection);
  }
  return TRUE;
}

}  // namespace

struct ConsoleSignals::Impl {
  std::function<void(int)> onSignal;
};

ConsoleSignals::ConsoleSignals(std::function<void(int count)> onSignal) : impl_(std::make_unique<Impl>()) {
  if (gOnSignal) throw std::logic_error("only one ConsoleSignals at a time");
  impl_->onSignal = std::move(onSignal);
  gOnSignal = &impl_->onSignal;
  gCount = 0;
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

ConsoleSignals::~ConsoleSignals() {
  ::SetConsoleCtrlHandler(OnControl, FALSE);
  gOnSignal = nullptr;
}

bool StderrIsTerminal() { return ::_isatty(_fileno(stderr)) != 0; }

}  // namespace velmar::cli
