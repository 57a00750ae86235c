#include "cli/ConsoleSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <stdexcept>
#include <fcntl.h>
#include <unistd.h>

namespace velmar::cli {

namespace {

// The handler may only write to a pipe; the notifier reads it on the
// event loop's thread.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int number) {
  const int saved = errno;
  const char byte = number == SIGUSR1 ? 2 : 1;
  const ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1};

}  // namespace

struct ConsoleSignals::Impl {
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction previous[std::size(kSignals)] {};
  int count = 0;
};

ConsoleSignals::ConsoleSignals(std::function<void(int count)> onSignal, std::function<void()> onToggle)
    : impl_(std::make_unique<Impl>()) {
  if (gSignalPipe[0] >= 0) throw std::logic_error("only one ConsoleSignals at a time");
  if (::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot set up the signal handler");
  impl_->notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
  Impl* impl = impl_.get();
  QObject::connect(impl->notifier.get(), &QSocketNotifier::activated,
                   [impl, onSignal = std::move(onSignal), onToggle = std::move(onToggle)] {
                     char byte;
                     while (::read(gSignalPipe[0], &byte, 1) == 1) {
                       if (byte == 2) {
                         if (onToggle) onToggle();
                       } else {
                         onSignal(++impl->count);
                       }
                     }
                   });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &impl_->previous[i]);
}

ConsoleSignals::~ConsoleSignals() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &impl_->previous[i], nullptr);
  impl_->notifier.reset();
  ::close(gSignalPipe[0]);
  ::close(gSignalPipe[1]);
  gSignalPipe[0] = gSignalPipe[1] = -1;
}

// A terminal that closes sends SIGHUP, which is a Stop like the others, and
// nothing ends the program while the stop finishes its work.
void ConsoleSignals::workEnded() {}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace velmar::cli
