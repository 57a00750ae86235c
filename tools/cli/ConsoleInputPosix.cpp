/*
 * Reads the terminal from the event loop when the notifier reports input. Bytes gather in
 * Impl::line until a newline, and each finished line goes to onLine without its newline. A
 * standard input that is not a terminal leaves the notifier null, so active() is false.
 */
#include <QSocketNotifier>
#include <unistd.h>

#include "cli/ConsoleInput.h"

namespace velmar::cli {

struct ConsoleInput::Impl {
  std::unique_ptr<QSocketNotifier> notifier;
  std::string line;
};

ConsoleInput::ConsoleInput(std::function<void(const std::string& line)> onLine) : impl_(std::make_unique<Impl>()) {
  if (::isatty(STDIN_FILENO) != 1) return;
  impl_->notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [this, onLine = std::move(onLine)] {
    char bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    // A read of zero means end of input and a negative one an error; the notifier is disabled
    // because the descriptor stays readable and would otherwise fire without end.
    if (n <= 0) {
      impl_->notifier->setEnabled(false);  // the terminal went away
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] != '\n') {
        impl_->line.push_back(bytes[i]);
        continue;
      }
      // Copying before clearing lets "ab\ncd" call onLine("ab") and keep "cd" for the next read.
      const std::string line = impl_->line;
      impl_->line.clear();
      onLine(line);
    }
  });
}

ConsoleInput::~ConsoleInput() = default;

bool ConsoleInput::active() const { return impl_->notifier != nullptr; }

}  // namespace velmar::cli
