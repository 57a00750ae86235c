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
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "job/JobText.h"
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
//
// A DM/PL machine knows the job it is given (the lines it expects, as it
// parses them) and its block limit; it counts the bytes of every whole line
// it receives and answers one byte, `answerDelay` after the line that takes
// the count since its last answer past the limit, or never from answer
// `silentFrom` on. It learns nothing from the sender.
//
// A GRBL 1.1 controller instead (`grbl`): see the GRBL part below.
struct SimMachine {
  std::string received;                   // everything that reached it
  Micros answerDelay = 0;                 // after the block's last byte
  std::optional<std::int64_t> silentFrom; // from this answer on (1-based) it never answers
  char answerByte = '!';
  std::int64_t answersSent = 0;
  std::int64_t receivedAtLastAnswer = 0;
  std::int64_t mostUnanswered = 0;
  // The DM/PL lines it expects, in order, and its block limits: from a
  // stream offset (a line boundary) on, the limit for the lines that begin
  // there or later.
  std::vector<std::string> expectLines;
  std::vector<std::pair<std::int64_t, std::int64_t>> limits{{0, 64000}};
  std::int64_t parsedTo = 0;              // stream offset after the last whole line recognised
  std::size_t nextLine = 0;
  std::int64_t blockBytes = 0;            // since its last answer
  bool lostTrack = false;                 // bytes that are not the next line came
  std::vector<std::int64_t> blockEnds;    // stream offsets after which it answered (or would have)

  // ---- GRBL 1.1 (grbl = true)
  // A receive buffer of 128 bytes: a byte that comes while it is full is
  // lost (an overrun). The real-time bytes ?, !, ~ and Ctrl-X never enter it.
  // Lines are taken from it one at a time, parsed for `lineDelay`, and
  // answered when they enter the planner (15 blocks): a move waits for a
  // free block, a change of the spindle (M4, M5, an S alone under M4) for
  // the planner to empty, as GRBL syncs them. Moves run in time (G1 at its
  // F, G0 at `rapidMmMin`, no acceleration); the laser burns on G1 moves
  // with S > 0 under M4. A feed hold brakes for `brakeTime` (Hold:1, the
  // head still moving at half its speed on average, through the planned
  // moves, no line taken) and then rests (Hold:0); "~" resumes
  // only from Hold:0. Ctrl-X empties the buffer and the planner and puts
  // the laser out; in motion (Run, Hold:1) it raises ALARM:3. In an alarm
  // G-code is refused with error:9 until "$X".
  bool grbl = false;
  Micros lineDelay = 200;
  std::optional<std::int64_t> errorAtLine;  // 0-based, of the lines it takes: error:20
  double rapidMmMin = 6000;
  Micros brakeTime = 200'000;
  int statusMask = 1;                       // $10: 1 MPos, 2 the Bf field

  // The unkind controller: answers (ok / error) to the lines taken at these
  // indexes lost or garbled; every answer from line `doubleFrom` on sent
  // twice; nothing at all said from `silentAfter` on; "?" never answered.
  std::vector<std::int64_t> dropAnswerOf;
  std::vector<std::int64_t> garbleAnswerOf;
  std::optional<std::int64_t> doubleFrom;
  std::optional<Micros> silentAfter;
  std::optional<Micros> statusStopsAt;      // "?" never answered from then on
  // error:20 to the lines this says so of (the count of such lines is the
  // caller's to keep).
  std::function<bool(const std::string& line)> refuses;

  enum class State : std::uint8_t { Idle, Run, Hold1, Hold0, Alarm, Halted };  // Halted: ALARM:1, until a reset
  State state = State::Idle;
  std::string rx;
  std::int64_t mostInRx = 0;
  std::int64_t overruns = 0;               // bytes lost to a full buffer
  std::vector<std::string> taken;          // every line taken from the buffer and parsed
  std::vector<bool> completed;             // of those (same index), the ones whose effect has fully happened
  std::vector<std::string> executed;       // of those, the ones answered ok
  std::int64_t answersLost = 0;            // dropped, garbled or said into silence
  std::int64_t answersDoubled = 0;         // second answers said
  bool laserOn = false;                    // burning now, or would at the next move
  bool m4 = false;
  int power = 0;
  int resets = 0;
  double x = 0, y = 0;                     // the head, at the last change of motion
  // What happened when, for the checks.
  struct Reset {
    Micros at;
    bool inMotion;  // ALARM:3
    bool greeted;   // its greeting was said (not into silence)
    bool asked;     // a Ctrl-X, not a reset of its own
    std::size_t takenBefore;  // lines taken before it
  };
  std::vector<Reset> resetLog;
  std::vector<Micros> holdsAtRest;         // Hold:0 reached (or a hold asked while idle)
  std::vector<Micros> laserOffOk;          // an M5 answered ok
  std::vector<Micros> movesBegun;          // a G0/G1 move began
  std::vector<Micros> resumesIgnored;      // a "~" during Hold:1
  std::vector<Micros> resumed;             // a "~" that left Hold:0
  std::vector<Micros> alarms;              // ALARM:n said
  bool silentNow(Micros now) const { return silentAfter && now >= *silentAfter; }

  // GRBL's own workings (SimPort's).
  struct Block {
    std::int64_t line;
    bool move;
    double x0, y0, x1, y1;
    Micros duration;
    bool burns;
  };
  std::deque<Block> queue;                 // planned lines in order; moves take planner blocks
  int plannedMoves = 0;
  bool moving = false;
  Micros moveSince = 0;                    // the move under way, running since
  Micros moveDone = 0;                     // of it, done before `moveSince`
  double pace = 1.0;                       // of the moves: 0.5 while braking
  // Bumped by whatever makes an event already set going stale (a move's
  // end: a hold at rest, a reset; a parse: a reset; a hold's rest: a reset).
  std::uint64_t epoch = 0;
  std::uint64_t parseEpoch = 0;
  std::uint64_t holdEpoch = 0;
  bool busy = false;                       // a line being parsed or waiting for the planner
  std::optional<std::string> waiting;      // parsed, waiting for the planner
  std::int64_t waitingIndex = -1;
  int motion = 0;                          // G0 / G1
  double feed = 0;
  double planX = 0, planY = 0;             // where the planned moves end
  std::int64_t statusCount = 0;
};

// The time a G-code job's moves take on the simulated controller.
Micros GcodeMotionTime(const std::vector<std::string>& lines, double rapidMmMin);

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

  // A DM/PL machine's block limit from now on: for the lines that begin at
  // or after what the sender has written so far (Pause makes it smaller).
  void limitFromNow(std::int64_t limit);
  // Everything the sender has written to the port.
  std::int64_t bytesWritten() const { return committed_ + static_cast<std::int64_t>(buffer_.size()); }
  // A byte from the line that answers nothing, arriving at `at`.
  void strayAt(Micros at, char byte = '~');
  // The device goes away at `at`.
  void pullOutAt(Micros at);
  // A GRBL controller raises an alarm (a limit switch) at `at`.
  void alarmAt(Micros at);
  // A line of noise from the controller's side at `at`.
  void noiseAt(Micros at, std::string text);
  // A GRBL controller resets by itself at `at` (a brown-out, a watchdog): it
  // greets, its buffers and planner are empty, its position is lost.
  void selfResetAt(Micros at);
  // Where a GRBL controller's head is now.
  double headX() const;
  double headY() const;
  double headOn(double SimMachine::Block::*from, double SimMachine::Block::*to, double rest) const;
  static const char* StateName(SimMachine::State state);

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
  void dmplParse();
  void answerAt(std::int64_t end);
  void input(char byte);
  void output(const std::string& text);
  void grblSay(const std::string& text);
  void grblAnswer(std::int64_t index, const std::string& text);
  void grblReceive(char byte);
  void grblProcess();
  void grblParsed(std::uint64_t epoch);
  bool grblTryPlan();
  void grblMotion();
  void grblMoveEnd(std::uint64_t epoch);
  void grblRest(std::uint64_t epoch);
  void grblFreeze();
  void grblClear();
  void grblStatus();
  void grblReset();
  void grblLaser();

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
  Micros outputFree_ = 0;           // when the machine's last byte has arrived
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
