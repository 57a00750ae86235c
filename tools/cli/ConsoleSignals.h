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
class ConsoleSignals {
 public:
  // `onToggle`, where the system has a signal for it (SIGUSR1 on POSIX), is
  // called for the signal that pauses a run or lets it go on.
  explicit ConsoleSignals(std::function<void(int count)> onSignal, std::function<void()> onToggle = {});
  ~ConsoleSignals();
  ConsoleSignals(const ConsoleSignals&) = delete;
  ConsoleSignals& operator=(const ConsoleSignals&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether the standard error stream is a terminal (a progress line that
// rewrites itself belongs only there).
bool StderrIsTerminal();

}  // namespace velmar::cli
