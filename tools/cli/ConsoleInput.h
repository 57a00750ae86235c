#pragma once

#include <functional>
#include <memory>
#include <string>

namespace velmar::cli {

// Lines the operator types at the terminal while a command runs, delivered
// on the event loop's thread. Nothing is read when the standard input is not
// a terminal (a script, a pipe, no input at all).
class ConsoleInput {
 public:
  explicit ConsoleInput(std::function<void(const std::string& line)> onLine);
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;
  // Whether lines are read at all.
  bool active() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmar::cli
