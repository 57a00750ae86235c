#pragma once

// A serial line, its machine and the program's event loop, simulated in
// virtual time, so that the print run can be driven through thousands of
// timings in a few seconds:
//   - the event loop: the run's calls, the port's notifications and the
//     operator's clicks are its events; at chosen moments it is busy (a
//     hiccup) and serves nothing until the hiccup is over;
//   - the port: what the run writes waits in the program's buffer until the
//     loop hands it to the system's output queue (of a set size), which puts
//     it on the wire at the baud rate, however busy the loop is;
//   - the machine: receives what the wire carries, answers a set time after
//     a block has fully arrived, or never; stray bytes arrive at chosen
//     moments; the device can be pulled out.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "link/RunClock.h"
#include "link/RunPort.h"

namespace velmar::sim {

// Times here are microseconds of virtual time.
using Micros = std::int64_t;

class SimLoop final : public RunClock {
 public:
  std::int64_t nowMs() const override { return now_ / 1000; }
  Micros now() const { return now_; }
  Call after(std::int64_t ms, std::function<void()> what) override;
  void cancel(Call call) override;

  // An event of the program's event loop (a click, a notification): served
  // at `at` or, while the loop is busy, when it is free again.
  void loopEvent(Micros at, std::function<void()> what);
  // Something of the world (the wire, the machine): happens at `at` exactly.
  void worldEvent(Micros at, std::function<void()> what);
  // After each event the loop serves, it is busy for up to `longestMs` with
  // this probability.
  void setHiccups(std::mt19937* random, double probability, int longestMs);
  // The loop is busy from now on for `length`: nothing of it is served.
  void busyFor(Micros length) { busyUntil_ = std::max(busyUntil_, now_ + length); }
  // Called after every event: the test's observer.
  void setWatch(std::function<void()> watch) { watch_ = std::move(watch); }

  // Serves events until `done` or virtual time `limit`; false at the limit
  // or when nothing is left to happen.
  bool runUntil(const std::function<bool()>& done, Micros limit);

 private:
  struct Event {
    Micros at;
    std::uint64_t order;
    bool loop;
    Call call;
    std::function<void()> what;
  };
  void push(Micros at, bool loop, Call call, std::function<void()> what);

  Micros now_ = 0;
  Micros busyUntil_ = 0;
  std::uint64_t order_ = 0;
  Call nextCall_ = 0;
  std::multimap<std::pair<Micros, std::uint64_t>, Event> events_;
  std::map<Call, std::pair<Micros, std::uint64_t>> calls_;
  std::mt19937* random_ = nullptr;
  double hiccupChance_ = 0;
  int hiccupMs_ = 0;
  std::function<void()> watch_;
};

// The machine at the far end of the line.
struct SimMachine {
  std::string received;                   // everything that reached it
  Micros answerDelay = 0;                 // after the block's last byte
  std::optional<std::int64_t> silentFrom; // from this answer on (1-based) it never answers
  char answerByte = '!';
  std::int64_t answersSent = 0;
  std::int64_t receivedAtLastAnswer = 0;
  std::int64_t mostUnanswered = 0;
  std::vector<std::int64_t> blockEnds;    // stream offsets after which it answers
  std::size_t nextBlock = 0;

  // A GRBL 1.1 controller instead: it greets as the port opens, keeps what
  // it receives in a buffer of 128 bytes (an overrun is counted, not lost),
  // answers each line "ok" after `lineDelay` (error:20 to the line
  // `errorAtLine`), takes "?", "!", "~" and Ctrl-X at once, answers "$$"
  // with its settings, and raises an alarm when told.
  bool grbl = false;
  Micros lineDelay = 200;
  std::optional<std::int64_t> errorAtLine;  // 0-based, of the lines it takes
  std::string rx;
  std::int64_t mostInRx = 0;
  std::int64_t overruns = 0;
  std::vector<std::string> taken;         // every line taken from the buffer
  std::vector<std::string> executed;      // of those, the ones it carried out (answered ok)
  bool held = false;
  bool alarm = false;
  bool laserOn = false;                   // burning since the last M5 or reset
  bool m4 = false;
  int power = 0;
  int resets = 0;
  bool busy = false;                      // a line being processed
};

class SimPort final : public RunPort {
 public:
  struct Line {
    std::int32_t baud = 9600;
    std::int64_t systemQueue = 4096;  // the system's output queue
    double pace = 1.0;                // below 1: a machine that takes bytes slower than the baud rate
  };

  SimPort(SimLoop& loop, SimMachine& machine, Line line);

  void open(const QString& portName, std::int32_t baud) override;
  bool isOpen() const override { return open_; }
  bool write(std::string_view bytes) override;
  std::int64_t pendingOutput() const override;
  QByteArray readAll() override;
  void close() override;
  void abandon() noexcept override;
  EComPort failure(PortFailure what) const override { return EComPort(what, "SIM", "/dev/sim"); }
  QString device() const override { return "/dev/sim"; }

  // The machine's side: a block ends at this stream offset; it answers once
  // the offset has arrived (and its delay has passed).
  void blockEndsAt(std::int64_t offset);
  // A byte from the line that answers nothing, arriving at `at`.
  void strayAt(Micros at, char byte = '~');
  // The device goes away at `at`.
  void pullOutAt(Micros at);
  // A GRBL controller raises an alarm (a limit switch) at `at`.
  void alarmAt(Micros at);
  // A line of noise from the controller's side at `at`.
  void noiseAt(Micros at, std::string text);

  // Figures of the simulation.
  std::int64_t bytesRead() const { return bytesRead_; }
  std::int64_t strayInjected() const { return strayInjected_; }
  std::int64_t droppedAtClose() const { return droppedAtClose_; }
  // What the port still held when it was closed (-1: not closed yet).
  std::int64_t pendingAtClose() const { return pendingAtClose_; }
  // Bytes read, by value.
  std::int64_t readOf(char byte) const { return readByValue_[static_cast<unsigned char>(byte)]; }
  std::int64_t bytesOnWire() const { return committed_; }
  // Bytes of the system's queue still to leave at `at`.
  std::int64_t systemPending(Micros at) const;
  bool pulledOut() const { return pulledOut_; }
  Micros byteTime() const { return byteMicros_; }

 private:
  void transfer();
  void scheduleTransfer(Micros at);
  void commit(std::int64_t bytes);
  void arrive(std::int64_t upTo);
  void answerIfDue();
  void input(char byte);
  void output(const std::string& text);
  void grblReceive(char byte);
  void grblProcess();

  SimLoop& loop_;
  SimMachine& machine_;
  Line line_;
  Micros byteMicros_;
  bool open_ = false;
  bool pulledOut_ = false;
  std::string buffer_;              // the program's, not yet with the system
  std::string stream_;              // everything committed to the system, in order
  std::int64_t committed_ = 0;      // = stream_.size()
  Micros wireFree_ = 0;             // when the last committed byte has left
  std::int64_t delivered_ = 0;      // bytes of stream_ the machine has
  bool transferQueued_ = false;
  std::string input_;               // arrived, not yet read
  bool readQueued_ = false;
  std::int64_t bytesRead_ = 0;
  std::int64_t strayInjected_ = 0;
  std::int64_t droppedAtClose_ = 0;
  std::int64_t pendingAtClose_ = -1;
  std::int64_t readByValue_[256] = {};
  // Arrival times of the committed segments: (first offset, start time).
  std::vector<std::pair<std::int64_t, Micros>> segments_;
};

}  // namespace velmar::sim
