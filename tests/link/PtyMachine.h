#pragma once

// The engraving machine of the link tests: the master side of a
// pseudo-terminal pair. The program under test opens the slave path.

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velmar::test {

class PtyMachine {
 public:
  PtyMachine() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    makeRaw(master_);
    path_ = QString::fromLocal8Bit(::ptsname(master_));
    // Holding the slave open keeps the pair alive while the program has its
    // port closed (otherwise the master reads a hang-up each time), and a raw
    // slave echoes nothing back before the program has opened it.
    holder_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (holder_ < 0) throw std::runtime_error("cannot open the pseudo-terminal's slave");
    makeRaw(holder_);
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
  }
  ~PtyMachine() { hangUp(); }
  PtyMachine(const PtyMachine&) = delete;
  PtyMachine& operator=(const PtyMachine&) = delete;

  QString path() const { return path_; }

  // A machine whose input stops being read (busy, or its buffer full):
  // what the program writes piles up in the line until the hold ends.
  void hold(bool held) {
    held_ = held;
    if (notifier_) notifier_->setEnabled(!held);
    if (!held) drain();
  }
  // Reads what the line holds now, once, even while held.
  void readOnce() {
    const bool held = held_;
    held_ = false;
    drain();
    held_ = held;
  }

  // Everything the program has sent so far.
  const QByteArray& received() {
    drain();
    return received_;
  }
  qsizetype count() { return received().size(); }

  void send(const QByteArray& bytes) {
    if (master_ < 0) return;
    if (::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size()) {
      throw std::runtime_error("the machine could not answer");
    }
  }

  // Bytes the machine sent that wait unread at the program's end of the
  // line (in the device's input queue, whoever has it open).
  int unreadAtDevice() const {
    int queued = 0;
    if (holder_ < 0 || ::ioctl(holder_, FIONREAD, &queued) != 0) return -1;
    return queued;
  }

  // The device disappears (a USB adapter pulled out).
  void hangUp() {
    if (master_ < 0) return;
    drain();
    notifier_.reset();
    ::close(holder_);
    ::close(master_);
    master_ = holder_ = -1;
  }

 private:
  static void makeRaw(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
  }

  void drain() {
    if (master_ < 0 || held_) return;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      received_.append(buffer, n);
    }
  }

  bool held_ = false;
  int master_ = -1;
  int holder_ = -1;
  QString path_;
  QByteArray received_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// A machine that answers each block the moment its last byte has come, read
// on a thread of its own so that the answer can come at any moment of the
// program's event loop, even while it is busy. It knows where the job's
// blocks end (every `block` bytes, the last block unanswered) and says
// whether the program ever sent past a block before its answer.
class QuickMachine {
 public:
  QuickMachine(std::int64_t total, std::int64_t block) : total_(total) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    termios raw{};
    ::tcgetattr(master_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master_, TCSANOW, &raw);
    path_ = QString::fromLocal8Bit(::ptsname(master_));
    holder_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
    peer_ = std::thread([this, block] {
      std::vector<char> buffer(1 << 16);
      std::int64_t next = block;
      while (received_ < total_ && !quit_) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t n = ::read(master_, buffer.data(), buffer.size());
        if (n <= 0) break;
        received_ += n;
        while (next <= received_ && next < total_) {
          if (next != received_) early_ = true;
          if (::write(master_, "!", 1) != 1) return;
          ++answers_;
          next += block;
        }
      }
    });
  }
  ~QuickMachine() {
    quit_ = true;
    peer_.join();
    ::close(master_);
    ::close(holder_);
  }
  QuickMachine(const QuickMachine&) = delete;
  QuickMachine& operator=(const QuickMachine&) = delete;

  QString path() const { return path_; }
  std::int64_t received() const { return received_; }
  std::int64_t answers() const { return answers_; }
  // The program sent past a block without its answer.
  bool sentEarly() const { return early_; }

 private:
  std::int64_t total_;
  int master_ = -1;
  int holder_ = -1;
  QString path_;
  std::atomic<std::int64_t> received_{0};
  std::atomic<std::int64_t> answers_{0};
  std::atomic<bool> early_{false};
  std::atomic<bool> quit_{false};
  std::thread peer_;
};

}  // namespace velmar::test
