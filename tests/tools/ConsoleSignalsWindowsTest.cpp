// The console's control handler on Windows. Closing the console window ends
// the program as soon as the handler returns, so for a close it must not
// return before the stop it asked for has finished its work (a print's
// pen-up return and trailer), nor hold on past the time Windows grants.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <thread>

#include <windows.h>

#include "cli/ConsoleSignals.h"

using velmar::cli::ConsoleSignals;
using velmar::cli::HandleConsoleControl;

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "velmar_cli_signals_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The console's side: delivers `event` on a thread of its own, as Windows
// does, and notes when the handler returned.
struct Console {
  std::atomic<bool> returned{false};
  std::atomic<bool> taken{false};
  std::thread thread;

  void deliver(DWORD event) {
    thread = std::thread([this, event] {
      taken = HandleConsoleControl(event);
      returned = true;
    });
  }
  ~Console() {
    if (thread.joinable()) thread.join();
  }
};

// Runs the event loop until `done` or `ms` pass.
template <class Done>
void Spin(Done done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ::Sleep(1);
  }
}

}  // namespace

// The stop comes to the event loop; the handler of a close returns only
// after the work has ended, and the program has taken the event.
TEST(ConsoleSignals, CloseWaitsUntilTheWorkHasEnded) {
  App();
  int stops = 0;
  ConsoleSignals console([&](int count) { stops = count; });
  Console windows;
  windows.deliver(CTRL_CLOSE_EVENT);
  Spin([&] { return stops > 0; }, 2000);
  ASSERT_EQ(stops, 1);
  // The stop's closing strings are still being written: the handler holds.
  Spin([] { return false; }, 300);
  EXPECT_FALSE(windows.returned);
  console.workEnded();
  Spin([&] { return windows.returned.load(); }, 2000);
  EXPECT_TRUE(windows.returned);
  EXPECT_TRUE(windows.taken);
}

// Ctrl-C does not end the program: its handler returns at once.
TEST(ConsoleSignals, CtrlCReturnsAtOnce) {
  App();
  int stops = 0;
  ConsoleSignals console([&](int count) { stops = count; });
  Console windows;
  windows.deliver(CTRL_C_EVENT);
  Spin([&] { return windows.returned.load() && stops > 0; }, 2000);
  EXPECT_TRUE(windows.returned);
  EXPECT_TRUE(windows.taken);
  EXPECT_EQ(stops, 1);
}

// A stop that never ends its work (a machine that never answers) does not
// keep a closing console waiting beyond the grace.
TEST(ConsoleSignals, CloseGivesUpAfterTheGrace) {
  App();
  ConsoleSignals console([](int) {});
  Console windows;
  QElapsedTimer clock;
  clock.start();
  windows.deliver(CTRL_CLOSE_EVENT);
  Spin([&] { return windows.returned.load(); }, ConsoleSignals::kCloseGraceMs + 3000);
  EXPECT_TRUE(windows.returned);
  EXPECT_GE(clock.elapsed(), ConsoleSignals::kCloseGraceMs - 100);
}

// Once the work is over (or no ConsoleSignals is there), a close is not held.
TEST(ConsoleSignals, CloseAfterTheWorkReturnsAtOnce) {
  App();
  {
    ConsoleSignals console([](int) {});
    console.workEnded();
    Console windows;
    windows.deliver(CTRL_CLOSE_EVENT);
    Spin([&] { return windows.returned.load(); }, 1000);
    EXPECT_TRUE(windows.returned);
    EXPECT_TRUE(windows.taken);
  }
  Console windows;
  windows.deliver(CTRL_CLOSE_EVENT);
  Spin([&] { return windows.returned.load(); }, 1000);
  EXPECT_TRUE(windows.returned);
  EXPECT_FALSE(windows.taken);  // the system's own handling: the program ends
}
