#include "cli/ConsoleSignals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include <windows.h>

namespace velmar::cli {

namespace {

// The console runs its control handler on a thread of its own; the handler
// only counts and posts the call to the event loop's thread.
std::mutex gLock;
ConsoleSignals* gCurrent = nullptr;
QObject* gReceiver = nullptr;
std::function<void(int)>* gOnSignal = nullptr;
std::atomic<int> gCount{0};

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
      std::lock_guard<std::mutex> hold(gLock);
      if (!gReceiver) return FALSE;
      const int count = ++gCount;
      std::function<void(int)>* onSignal = gOnSignal;
      QMetaObject::invokeMethod(gReceiver, [onSignal, count] { (*onSignal)(count); }, Qt::QueuedConnection);
      return TRUE;
    }
    default:
      return FALSE;  // logoff and shutdown: the system's own handling
  }
}

}  // namespace

struct ConsoleSignals::Impl {
  QObject receiver;  // lives on the thread that made it: the event loop's
  std::function<void(int)> onSignal;
};

// Windows has no signal to pause with: a console takes keys instead.
ConsoleSignals::ConsoleSignals(std::function<void(int count)> onSignal, std::function<void()>)
    : impl_(std::make_unique<Impl>()) {
  std::lock_guard<std::mutex> hold(gLock);
  if (gCurrent) throw std::logic_error("only one ConsoleSignals at a time");
  impl_->onSignal = std::move(onSignal);
  gCurrent = this;
  gReceiver = &impl_->receiver;
  gOnSignal = &impl_->onSignal;
  gCount = 0;
  if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
    gCurrent = nullptr;
    gReceiver = nullptr;
    gOnSignal = nullptr;
    throw std::runtime_error("cannot set up the console control handler");
  }
}

ConsoleSignals::~ConsoleSignals() {
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  std::lock_guard<std::mutex> hold(gLock);
  gCurrent = nullptr;
  gReceiver = nullptr;
  gOnSignal = nullptr;
}

// A console, not a file or a pipe (the NUL device counts as a character
// device for isatty(), but has no console mode).
bool StderrIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace velmar::cli
