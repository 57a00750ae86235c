#pragma once

#include <functional>
#include <memory>

namespace velmar::cli {

// The signals that ask a console program to end (Ctrl-C, a terminal hang-up,
// a plain kill), turned into calls on the event loop's thread: `onSignal`
// gets how many have come so far, so that the first can stop gently and a
// second be firm. While it exists the signals end nothing by themselves;
// the previous handlers come back when it goes. Needs a running Qt event
// loop to deliver.
//
// Closing the console window on Windows ends the program as soon as the
// console's handler returns (and at the latest about five seconds later): the
// handler asks for a stop as Ctrl-C does and then waits, up to
// kCloseGraceMs, until workEnded() says that what the stop has to finish is
// done (a print's pen-up return and trailer are on the line). Elsewhere
// workEnded() changes nothing.
class ConsoleSignals {
 public:
  // Below the five seconds that Windows grants a closing console.
  static constexpr int kCloseGraceMs = 4500;

  // `onToggle`, where the system has a signal for it (SIGUSR1 on POSIX), is
  // called for the signal that pauses a run or lets it go on.
  explicit ConsoleSignals(std::function<void(int count)> onSignal, std::function<void()> onToggle = {});
  // Also says workEnded(): nothing is left to wait for once it is gone.
  ~ConsoleSignals();
  ConsoleSignals(const ConsoleSignals&) = delete;
  ConsoleSignals& operator=(const ConsoleSignals&) = delete;

  // The work that a signal stops has come to its end, with whatever it had
  // to write on the way out: a closing console may end the program now.
  // Callable from the event loop's thread, once or more.
  void workEnded();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

#ifdef _WIN32
// What the console's handler does with a control event (CTRL_C_EVENT,
// CTRL_CLOSE_EVENT, ...), called as the console calls it, on a thread other
// than the event loop's: true when the program has taken the event.
bool HandleConsoleControl(unsigned long event);
#endif

// Whether the standard error stream is a terminal (a progress line that
// rewrites itself belongs only there).
bool StderrIsTerminal();

}  // namespace velmar::cli
