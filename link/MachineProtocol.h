#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job/JobFamily.h"
#include "job/JobText.h"

namespace velmar {


// A line that a run hands to the port, followed by `ending` (what the
// protocol puts after every line; nothing for DM/PL), and the job's line it
// is (a line the protocol adds, such as a resumed run's preamble, carries
// the line it comes before).
struct RunLine {
  std::string_view bytes;
  std::size_t jobLine = 0;
  std::string_view ending;
};

// What bytes read from the machine were. Every byte read is counted once:
// as part of an answer, of a report the protocol understands (a status, a
// greeting, a message), or as stray.
struct ReadVerdict {
  std::int64_t answers = 0;
  std::int64_t answerBytes = 0;
  std::int64_t reportBytes = 0;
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

// The wait an answer gets on a machine with the operator's waits.
enum class WaitKind {
  None,        // the run goes on at once
  UntilStart,  // only Start ends it (a counting wait, or interval 0)
  Timed,       // it ends by itself after waitSeconds
};

// Why a machine ends a run by itself: it refused to start, reported an error
// or an alarm, or went silent where it must talk. `code` and `jobLine` as the
// kind has them; the protocol's words name them.
struct MachineFault {
  enum class Kind : std::uint8_t {
    NoGreeting,  // the controller never said who it is
    NoAnswer,    // it did not answer a question it must answer
    AlarmState,  // it is in an alarm and must be unlocked or homed first
    Error,       // it refused line `jobLine` with error `code`
    Alarm,       // it raised alarm `code` during the run
    Reset,       // it was reset during the run (its greeting came)
    // Its full power (`code`) is not the one the job was made for
    // (`expected`): every power would burn otherwise than previewed.
    PowerMismatch,
    // Its laser mode is off ($32=0): every travel between burns would burn
    // and it stops at every change of power.
    LaserModeOff,
    // It answered a line that was never sent (an answer twice): its
    // buffer can no longer be counted.
    UnexpectedAnswer,
    // It stopped talking during the run: no report, no answer for `code`
    // milliseconds while it was asked.
    Silent,
  };
  Kind kind = Kind::NoAnswer;
  int code = 0;
  std::optional<std::size_t> jobLine;
  int expected = 0;
  // A fault the machine does not place on one line (an alarm): the lines
  // it may have been running, from `firstLine` to `jobLine`.
  std::optional<std::size_t> firstLine = std::nullopt;
  bool operator==(const MachineFault&) const = default;
  // The machine refused before the first line of the job: nothing burned,
  // and nothing to stop.
  bool beforeStart() const {
    return kind == Kind::NoGreeting || kind == Kind::NoAnswer || kind == Kind::AlarmState ||
           kind == Kind::PowerMismatch || kind == Kind::LaserModeOff;
  }
};

// What a machine that reports on itself last said: its state ("Idle",
// "Run", "Hold:0", "Alarm" ...) and where the head is, in its own units.
struct MachineStatus {
  std::string state;
  double x = 0, y = 0, z = 0;
  // The free room it reports in its planner (blocks) and its receive
  // buffer (bytes), when it reports them.
  std::optional<int> plannerFree = std::nullopt;
  std::optional<int> receiveFree = std::nullopt;
  bool operator==(const MachineStatus&) const = default;
};

// What the machine did of a sequence's step, as far as it confirmed it (a
// stop's hold, reset, laser off, return home). `what` names the step for the
// words of each machine.
struct StepReport {
  std::string what;
  bool sent = false;       // its bytes went to the port
  bool confirmed = false;  // the machine said it was done
  bool operator==(const StepReport&) const = default;
};

// One step of a sequence the protocol drives (before the first line, after
// the last one, on Stop): bytes to write as the step begins (none when
// `skipWhenMet` and the step is met already), then, when the step awaits, a
// condition of the protocol's (stepMet) before the next step. A second Stop
// skips the awaiting of steps that allow it, never their bytes.
struct ProtocolStep {
  std::string send;
  bool awaits = false;
  bool skippedWhenUrgent = true;
  std::int64_t limitMs = 0;  // the await gives up after this long (stepTimedOut); 0: never
  bool skipWhenMet = false;
  // The step awaits the machine's answer to what it was sent before the
  // Stop: the machine's silence counts, and the operator is told.
  bool awaitsAnswer = false;
};

// What a machine can do besides printing a job, for the window to offer
// only that. Nothing by default.
struct MachineAbilities {
  bool directCommands = false;      // the three fixed test strings of the port bar
  bool controllerCommands = false;  // lines of the controller's own: unlock, home (ControllerCommand)
  bool operatorWaits = false;       // a wait after an answer, timed or until Start
  bool goOnAsAnswered = false;      // a stray byte may be taken for the awaited answer
  bool overrides = false;           // feed and power changed during a run
  bool operator==(const MachineAbilities&) const = default;
};

// A controller's own commands, for a machine with controllerCommands.
enum class ControllerCommand : std::uint8_t { Unlock, Home };

enum class StepSequence : std::uint8_t { Opening, End, Stop };

// One run's accounting, made by the protocol for that run: which lines go
// out in which order, how much may be unanswered at the machine, what the
// machine's bytes mean, and how a run opens, ends and stops. No Qt, no port:
// the run asks, the session answers.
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
  // Bytes read but not judged yet (a line without its end); at the end of a
  // run they are counted as stray.
  virtual ReadVerdict endOfInput() { return {}; }
  // The machine's byte that came during a block is taken as its answer (the
  // operator's choice when the machine stays silent); false when the
  // protocol has no such thing.
  virtual bool takeStrayAsAnswer() { return false; }

  // Answers so far, and the answers the rest of the run needs as things
  // stand (a Pause may change that).
  virtual std::int64_t answers() const = 0;
  virtual std::int64_t answersAhead() const = 0;
  // The job's last line the machine has surely received (its answer came
  // after it); none before the first answer.
  virtual std::optional<std::size_t> lastAnsweredLine() const = 0;
  // Bytes handed so far that the machine has answered for.
  virtual std::int64_t answeredBytes() const = 0;
  // The first job line the machine may not have carried out: where a run
  // goes on without skipping anything. By default the one after the last
  // answered line (an answer means done); none before the first answer.
  virtual std::optional<std::size_t> firstLineNotDone() const {
    const std::optional<std::size_t> answered = lastAnsweredLine();
    if (!answered) return std::nullopt;
    return *answered + 1;
  }
  // Answers the machine owed that were lost on the line although it carried
  // the lines out, and the line by which they were lost (which lines they
  // were for is not known: an answer lost makes the next answer pass for it).
  virtual std::int64_t lostAnswers() const { return 0; }
  virtual std::optional<std::size_t> lostByLine() const { return std::nullopt; }
  // The run's clock, before every read and on every tick.
  virtual void timeIs(std::int64_t nowMs) { (void)nowMs; }
  // Before every read: the bytes of ours not yet on the line (the machine
  // cannot have answered a line that has not reached it).
  virtual void outputStill(std::int64_t pendingBytes) { (void)pendingBytes; }

  // How many bytes may go out before the next answer (the block limit).
  virtual std::int64_t blockLimit() const = 0;
  // A Pause asked for smaller blocks: `shownCount` is the number the
  // operator saw when pressing it.
  virtual void pause(std::int64_t shownCount) = 0;
  // A machine that holds by itself (PauseStyle::MachineHold): what holds it
  // and what lets it go on.
  virtual std::string holdBytes() const { return {}; }
  virtual std::string resumeBytes() const { return {}; }
  // The hold bytes went out; whether the machine has come to rest since
  // (it ignores resumeBytes() until then).
  virtual void holdAsked() {}
  virtual bool holdSettled() const { return true; }
  // The resume bytes went out: the machine moves again.
  virtual void holdReleased() {}

  // The sequences, step by step; stepMet() tells when a step's await is
  // over, stepTimedOut() that its limit has passed (the protocol may then
  // report a fault).
  virtual std::vector<ProtocolStep> steps(StepSequence sequence) const = 0;
  virtual bool stepMet(StepSequence sequence, std::size_t step) const = 0;
  virtual void stepTimedOut(StepSequence sequence, std::size_t step) {
    (void)sequence;
    (void)step;
  }
  // A second Stop: the stop goes on without waiting for anything.
  virtual void stopUrgently() {}
  // What the machine confirmed of the stop, step by step (nothing for a
  // machine that confirms nothing).
  virtual std::vector<StepReport> stopReport() const { return {}; }
  // Whether a fault of the machine's is followed by the stop sequence; a
  // run of the operator's own command ends with the machine's answer.
  virtual bool faultStops() const { return true; }
  // The run has written a step's bytes (or begun a step that sends none).
  virtual void stepBegun(StepSequence sequence, std::size_t step) {
    (void)sequence;
    (void)step;
  }

  // Bytes to write a few times a second while the port is open (a status
  // question); they go at once and take no room at the machine.
  virtual std::string tickBytes() { return {}; }
  // Why the machine ended the run by itself, if it did; the run then stops
  // it as Stop does.
  virtual std::optional<MachineFault> fault() const { return std::nullopt; }
  // What the machine last said about itself; nothing from one that does not.
  virtual std::optional<MachineStatus> status() const { return std::nullopt; }
  // A setting of the machine's that makes it burn other than the job means
  // (a laser controller not in laser mode); shown as a warning.
  virtual bool settingsWarning() const { return false; }
  // The machine's full power, as it reported it; nothing when it did not.
  virtual std::optional<int> reportedFullPower() const { return std::nullopt; }
  // The acceleration along a row it reports (GRBL's $120, mm/s²).
  virtual std::optional<double> reportedAcceleration() const { return std::nullopt; }
};

// A machine family's protocol: its line, its flow rule as figures, and a
// session for each run.
class MachineProtocol {
 public:
  virtual ~MachineProtocol() = default;
  // The jobs it takes: a job of the other family is never sent to it.
  virtual JobFamily jobFamily() const = 0;
  virtual MachineAbilities abilities() const { return {}; }
  // The line of a controller command; empty where the machine has none.
  virtual std::string controllerLine(ControllerCommand command) const {
    (void)command;
    return {};
  }
  // The line's speed (8N1, no flow control).
  virtual std::int32_t baud() const = 0;
  virtual PauseStyle pauseStyle() const = 0;
  // Whether an answer ends a block after which the operator's wait comes.
  virtual bool answersOpenWaits() const = 0;
  // Whether the machine answers every line (the run then says nothing of
  // each answer but its figures).
  virtual bool answersEveryLine() const { return false; }
  // The block limit a run starts with, and the bytes that a stop writes
  // after the last whole line (for the words that say what went out).
  virtual std::int64_t startBlockLimit() const = 0;
  virtual std::string_view stopBytes() const = 0;

  // A run from `fromLine` (0 and 1: the whole job).
  virtual std::unique_ptr<ProtocolSession> session(const JobText& job, std::size_t fromLine) const = 0;
  // A run of a few lines of the operator's own (a command, a frame): by
  // default a session of them as of a job.
  virtual std::unique_ptr<ProtocolSession> commandSession(const JobText& lines) const { return session(lines, 0); }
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
