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
// counts and posts the call to the event loop's thread.
std::mutex gLock;
ConsoleSignals* gCurrent = nullptr;
QObject* gReceiver = nullptr;
std::function<void(int)>* gOnSignal = nullptr;
std::atomic<int> gCount{0};
// Set while no work is going on that a closing console must wait for: the
// handler for CTRL_CLOSE_EVENT waits on it. Manual reset, made once and kept
// for the program's life, so that a handler still waiting when the
// ConsoleSignals goes never holds a closed handle.
HANDLE gWorkEnded = nullptr;

HANDLE WorkEndedEvent() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleControl(DWORD event) { return HandleConsoleControl(event) ? TRUE : FALSE; }

}  // namespace

bool HandleConsoleControl(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return false;  // logoff and shutdown: the system's own handling
  }
  {
    std::lock_guard<std::mutex> hold(gLock);
    if (!gReceiver) return false;
    const int count = ++gCount;
    std::function<void(int)>* onSignal = gOnSignal;
    QMetaObject::invokeMethod(gReceiver, [onSignal, count] { (*onSignal)(count); }, Qt::QueuedConnection);
  }
  // Windows ends the program as soon as this returns from a close: the stop
  // just asked for gets its time to write the pen-up return and the trailer.
  if (event == CTRL_CLOSE_EVENT && gWorkEnded) ::WaitForSingleObject(gWorkEnded, ConsoleSignals::kCloseGraceMs);
  return true;
}

struct ConsoleSignals::Impl {
  QObject receiver;  // lives on the thread that made it: the event loop's
  std::function<void(int)> onSignal;
};

// Windows has no signal to pause with: a console takes keys instead.
ConsoleSignals::ConsoleSignals(std::function<void(int count)> onSignal, std::function<void()>)
    : impl_(std::make_unique<Impl>()) {
  std::lock_guard<std::mutex> hold(gLock);
  if (gCurrent) throw std::logic_error("only one ConsoleSignals at a time");
  gWorkEnded = WorkEndedEvent();
  if (!gWorkEnded) throw std::runtime_error("cannot set up the console control handler");
  impl_->onSignal = std::move(onSignal);
  gCurrent = this;
  gReceiver = &impl_->receiver;
  gOnSignal = &impl_->onSignal;
  gCount = 0;
  ::ResetEvent(gWorkEnded);
  if (!::SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
    gCurrent = nullptr;
    gReceiver = nullptr;
    gOnSignal = nullptr;
    ::SetEvent(gWorkEnded);
    throw std::runtime_error("cannot set up the console control handler");
  }
}

ConsoleSignals::~ConsoleSignals() {
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  std::lock_guard<std::mutex> hold(gLock);
  gCurrent = nullptr;
  gReceiver = nullptr;
  gOnSignal = nullptr;
  ::SetEvent(gWorkEnded);
}

void ConsoleSignals::workEnded() { ::SetEvent(gWorkEnded); }

// A console, not a file or a pipe (the NUL device counts as a character
// device for isatty(), but has no console mode).
bool StderrIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace velmar::cli
