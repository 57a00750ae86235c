#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job/JobText.h"

namespace velmar {

// The families of machines the print run can drive. Each has a protocol of
// its own files; the run knows only the interfaces below.
enum class MachineFamily : std::uint8_t { Dmpl, Grbl };

// A line that a run hands to the port, and the job's line it is.
struct RunLine {
  std::string_view bytes;
  std::size_t jobLine = 0;
};

// What bytes read from the machine were. Every byte read is counted once:
// as part of an answer or as stray.
struct ReadVerdict {
  std::int64_t answers = 0;
  std::int64_t answerBytes = 0;
  std::int64_t strayBytes = 0;
};

// How Pause acts on a machine.
enum class PauseStyle : std::uint8_t {
  // The machine cannot be held: the run waits after the line in progress,
  // until Start (the operator's counting wait).
  WaitAtLineEnd,
  // The machine holds on a command of its own, at once; Start resumes it.
  MachineHold,
};

// One step of a protocol's stop: bytes to write as the step begins, then,
// when the step awaits, a condition of the protocol's (stepMet) before the
// next step. A second Stop skips the awaiting of steps that allow it, never
// their bytes.
struct ProtocolStep {
  std::string send;
  bool awaits = false;
  bool skippedWhenUrgent = true;
  std::int64_t limitMs = 0;  // the await gives up after this long; 0: never
};

// One run's accounting, made by the protocol for that run: which lines go
// out in which order, how much may be unanswered at the machine, what the
// machine's bytes mean, and how a stop is carried out. No Qt, no port: the
// run asks, the session answers.
class ProtocolSession {
 public:
  virtual ~ProtocolSession() = default;

  // The lines of the run in order (a resumed run may have lines of the
  // protocol's own before the job's).
  virtual bool atEnd() const = 0;
  virtual RunLine next() const = 0;  // only when !atEnd()
  // Whether the machine may be given next() now.
  virtual bool mayHand() const = 0;
  // next() has been handed to the port.
  virtual void handed() = 0;
  // Nothing more may go out before the machine answers.
  virtual bool answerDue() const = 0;

  // Bytes read from the port. `outputEmpty`: when they were read, nothing
  // of ours waited to be handed to the system or sat in its output queue.
  virtual ReadVerdict read(std::string_view bytes, bool outputEmpty) = 0;

  // Answers so far, and the answers the rest of the run needs as things
  // stand (a Pause may change that).
  virtual std::int64_t answers() const = 0;
  virtual std::int64_t answersAhead() const = 0;
  // The job's last line the machine has surely received (its answer came
  // after it); none before the first answer.
  virtual std::optional<std::size_t> lastAnsweredLine() const = 0;
  // Bytes handed so far that the machine has answered for.
  virtual std::int64_t answeredBytes() const = 0;

  // How many bytes may go out before the next answer (the block limit).
  virtual std::int64_t blockLimit() const = 0;
  // A Pause asked for smaller blocks: `shownCount` is the number the
  // operator saw when pressing it.
  virtual void pause(std::int64_t shownCount) = 0;

  // The stop, step by step, from a line boundary on; stepMet() tells when
  // the step's await is over.
  virtual std::vector<ProtocolStep> stopSteps() const = 0;
  virtual bool stepMet(std::size_t step) const = 0;
};

// A machine family's protocol: its line, its flow rule as figures, and a
// session for each run.
class MachineProtocol {
 public:
  virtual ~MachineProtocol() = default;
  virtual MachineFamily family() const = 0;
  // The line's speed (8N1, no flow control).
  virtual std::int32_t baud() const = 0;
  virtual PauseStyle pauseStyle() const = 0;
  // Whether an answer ends a block after which the operator's wait comes.
  virtual bool answersOpenWaits() const = 0;
  // The block limit a run starts with, and the bytes that a stop writes
  // after the last whole line (for the words that say what went out).
  virtual std::int64_t startBlockLimit() const = 0;
  virtual std::string_view stopBytes() const = 0;

  // A run from `fromLine` (0 and 1: the whole job).
  virtual std::unique_ptr<ProtocolSession> session(const JobText& job, std::size_t fromLine) const = 0;
  // What such a run sends, and the answers it waits for (no Pause).
  virtual std::uint64_t bytesFor(const JobText& job, std::size_t fromLine = 0) const = 0;
  virtual std::int64_t answersFor(const JobText& job, std::size_t fromLine = 0) const = 0;
  // The most bytes a machine may hold unanswered under this protocol, for
  // a job whose longest line is `longestLine` bytes.
  virtual std::int64_t mostUnanswered(std::int64_t longestLine) const = 0;
};

// The time `bytes` take on a line of `baud` baud, 8N1 (ten bits a byte), in
// milliseconds, rounded up.
inline std::int64_t WireMs(std::int64_t bytes, std::int32_t baud) {
  const std::int64_t bits = bytes * 10 * 1000;
  return (bits + baud - 1) / baud;
}

}  // namespace velmar
