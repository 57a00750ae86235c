#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "job/JobText.h"
#include "link/DmplWait.h"
#include "link/MachineProtocol.h"
#include "link/PrintLog.h"
#include "link/RunClock.h"
#include "link/RunPort.h"
#include "link/SerialLink.h"

namespace velmar {

enum class PrintButton { Print, Start, Pause, Stop };

// The one state of a print run. Everything the window shows of a run (its
// buttons, its words) follows from this and the figures beside it.
enum class RunState : std::uint8_t {
  Idle,       // no run since start-up
  Opening,    // the protocol's opening exchange before the first line
  Sending,    // lines go to the port
  Awaiting,   // a block is out: the machine's answer comes before anything more
  Answered,   // the answer has come (for one turn of the event loop)
  Waiting,    // the operator's wait after an answer, or after Pause
  Held,       // Pause on a machine that holds by itself: Start resumes it
  Stopping,   // Stop (or the machine's fault): the protocol's stop, from a line boundary on
  Finishing,  // everything is handed; the port closes once it has left
  Ended,      // every line went out
  Stopped,    // ended by Stop
  Failed,     // the port failed, or would not open
};

// True while a run holds the port.
inline bool StateHoldsPort(RunState state) {
  return state == RunState::Opening || state == RunState::Sending || state == RunState::Awaiting ||
         state == RunState::Answered || state == RunState::Waiting || state == RunState::Held ||
         state == RunState::Stopping || state == RunState::Finishing;
}
inline bool StateIsFinal(RunState state) {
  return state == RunState::Ended || state == RunState::Stopped || state == RunState::Failed;
}

enum class RunOutcome {
  Ended,    // every line sent
  Stopped,  // Stop acted
  Failed,   // the port failed; showError() follows
};

// What the number of the count label shows.
enum class CountKind {
  BytesSent,     // bytes handed to the port in this run
  PauseSeconds,  // seconds of a counting wait
};

// The figures of a run, current while it runs and kept after it ends. Line
// indexes count the job's lines from 0, the header being line 0. Times are
// in milliseconds of the run's clock.
struct RunProgress {
  RunState state = RunState::Idle;
  bool portOpened = false;           // false: the port of the last Print would not open (the figures are the run's before)
  bool machineHolds = false;         // Pause holds the machine by itself (Start resumes it)
  bool machineFinishing = false;     // every line is handed; the machine finishes its moves
  std::int32_t baud = 9600;
  CountKind countKind = CountKind::BytesSent;
  std::int64_t count = 0;            // the number the count label shows

  std::int64_t bytesHanded = 0;      // handed to the port in this run
  std::int64_t bytesPending = 0;     // of those, not yet on the line (ours and the system's queue)
  std::int64_t bytesAnswered = 0;    // of those, covered by the last answer
  std::int64_t runBytes = 0;         // everything this run sends of the job
  std::size_t fromLine = 0;          // the line the run resumed from (0 or 1: the whole job)
  std::optional<std::size_t> lastHanded;    // the job's last line handed to the port
  std::optional<std::size_t> lastAnswered;  // the job's last line the machine answered for
  std::size_t linesSent = 0;         // lines handed in this run, the header included
  std::size_t lineCount = 0;         // lines of the job
  bool answerDue = false;            // nothing more goes before the machine answers
  std::int64_t answers = 0;          // answers of the machine
  std::int64_t answersTotal = 0;     // answers the run will have had at its end, as things stand
  std::int64_t strayBytes = 0;       // bytes from the machine that answered nothing
  std::int64_t reportBytes = 0;      // of those read, the machine's reports (status, greeting, messages)
  std::int64_t bytesRead = 0;        // every byte read: the answers', the reports' and the stray ones
  std::int64_t elapsedMs = 0;        // since the run began
  std::int64_t timeLeftMs = 0;       // TimeLeftMs() of the figures above
  bool timeLeftOpen = false;         // a wait ahead lasts until Start: the time left is the least
  std::int64_t waitedMs = 0;         // of the elapsed time, spent in the operator's waits

  // The wait the run is in (None outside a wait); for a timed one, the
  // milliseconds it still lasts.
  WaitKind waitNow = WaitKind::None;
  std::int64_t waitLeftMs = 0;
  // The wait the next answer will get, and its seconds when timed.
  WaitKind nextWait = WaitKind::UntilStart;
  std::int64_t nextWaitSeconds = 0;

  // While an answer is awaited: whether the block is still leaving, since
  // when the machine has had it all and been silent, and the silence that
  // counts as too long (SilenceLimitMs).
  bool blockLeaving = false;
  std::int64_t silentMs = 0;
  std::int64_t silenceLimitMs = 0;
  bool silenceTooLong = false;
  // A stray byte came while the block was out, and the machine has been
  // silent too long since: that byte may have been its answer, and the
  // operator may go on as if it was (PrintRun::goOnAsAnswered).
  bool mayGoOnAsAnswered = false;

  // Stop: how many times it was asked (a second one skips the waits),
  // whether the stop awaits the machine's answer to the block that is out,
  // and, after a second Stop, the run's clock by which the port is closed
  // whatever the line has taken by then.
  int stopRequests = 0;
  bool stopAwaitsAnswer = false;
  std::int64_t closeByMs = -1;

  // How the run ended (Running until then), with what went out.
  RunEnding ending = RunEnding::Running;
  bool stopBytesOut = false;         // the stop strings are on the line
  std::optional<EComPort> failure;

  // What the machine says of itself (a controller that reports): its state
  // and position, a setting that makes it burn other than the job means,
  // its full power and acceleration; and the fault with which it ended the
  // run, if it did.
  std::optional<MachineStatus> machineStatus;
  // A hold asked of a machine that holds by itself, not yet at rest (it
  // still brakes); and a Start that waits for the rest before it resumes.
  bool holdBraking = false;
  bool resumeAwaited = false;
  // Answers the machine owed that never came although it had carried the
  // lines out (lost or garbled on the line), and the lines they were for.
  std::int64_t lostAnswers = 0;
  std::optional<std::size_t> lostByLine;
  // Each step of the stop, as far as the machine confirmed it.
  std::vector<StepReport> stopSteps;
  bool settingsWarning = false;
  std::optional<int> fullPower;
  std::optional<double> acceleration;
  std::optional<MachineFault> fault;
};

// Which of the four buttons the run allows. Print, outside a run, also needs
// a job that no run has taken since it was compiled (`printable`); after a
// failure it is on, so that the job can be sent again.
struct PrintButtons {
  bool print = false;
  bool start = false;
  bool pause = false;
  bool stop = false;
  bool operator==(const PrintButtons&) const = default;
};
PrintButtons ButtonsFor(const RunProgress& progress, bool printable);

// A machine that has not answered for this long is said to be silent:
// several times the longest block so far (from its first byte to its
// answer), and never less than a minute.
std::int64_t SilenceLimitMs(std::int64_t longestBlockMs);

// The time a run still needs: the bytes not yet handed, at the average pace
// of this run so far outside its waits (the machine's own pace included),
// plus the rest of the wait it is in and, for every answer still ahead, the
// wait that answer will get (nextWait). Before the first answer nothing has
// been measured that includes the machine, so the bytes count at their wire
// time. A wait until Start adds nothing and makes the time open.
std::int64_t TimeLeftMs(const RunProgress& progress);
bool TimeLeftOpen(const RunProgress& progress);

// A print's time with its waits: the wire time plus, for each answer, the
// wait it will get. A wait until Start has no length, so the time is then
// open (the least it can be).
struct PrintTime {
  std::int64_t ms = 0;
  bool open = false;
};
PrintTime WholePrintTime(std::int64_t wireMs, std::int64_t answers, WaitKind wait, std::int64_t waitSeconds);

// What a print run shows on its window. The run calls these only from the
// thread that owns it.
class PrintView {
 public:
  virtual ~PrintView() = default;
  // The run's state and figures: at every change of state, and a few times
  // a second while it runs.
  virtual void showRun(const RunProgress& progress) = 0;
  // The run has let go of the port; the next Print or direct command may
  // use it. The last showRun() before it holds how the run ended.
  virtual void runFinished(RunOutcome outcome) = 0;
  // A failure of the port: the error box (after runFinished() during a run).
  virtual void showError(const EComPort& error) = 0;
  // The print log could not be written (once per run; the print goes on).
  // `error` is the system's error number, 0 when the path is not a regular
  // file.
  virtual void logNotWritten(const QString& path, int error) {
    Q_UNUSED(path);
    Q_UNUSED(error);
  }
};

// The print run and the direct commands, over one serial port. One state
// machine driven by the event loop (or, in tests, by a simulated line):
// every event (a byte read, output handed on, a tick, a click) updates the
// facts and lets advance() take the transitions, so the window never
// freezes, not even while an answer is awaited. The machine's own rules
// (its flow, its answers, its stop) come from its MachineProtocol.
class PrintRun : public QObject {
  Q_OBJECT

 public:
  // DM/PL on the serial port, on the event loop's clock.
  explicit PrintRun(PrintView& view, QObject* parent = nullptr);
  // Any protocol; a port and a clock of the caller's (nullptr: the serial
  // port and the event loop's clock). The run does not own them.
  PrintRun(PrintView& view, const MachineProtocol& protocol, RunPort* port = nullptr, RunClock* clock = nullptr,
           QObject* parent = nullptr);
  ~PrintRun() override;

  // Print. An empty or missing job does nothing. Raises EComPort when the
  // port cannot be named or opened (the state becomes Failed) or while a run
  // holds the port (nothing changed). Later failures arrive through
  // PrintView::showError. From line `fromLine` (2 or more; 0 and 1 are the
  // whole job) the run sends what the protocol sends for a resumed run; a
  // fromLine past the last line is refused with NoSuchLine, and a job of the
  // family the machine does not take with JobForOtherMachine, before
  // anything changes.
  void print(const QString& portName, std::shared_ptr<const JobText> job, std::size_t fromLine = 0);
  // A run of a few lines of the operator's own for a machine whose protocol
  // has such runs (GRBL's "$X", "$H", a frame): as print(), but it may start
  // where a job may not (in an alarm). DM/PL's direct commands are below.
  void sendLines(const QString& portName, std::shared_ptr<const JobText> lines);
  // Start: the seconds counted so far become the interval of later waits,
  // and the current wait ends at once.
  void start();
  // Pause: a counting wait after the lines handed so far, and a new block
  // size of the number the count label shows plus 100, but never more than
  // the protocol's start limit.
  void pause();
  // Stop. No line is handed after it; the stop begins at that line boundary:
  // a wait ends at once, an answer that is due is awaited, then the
  // protocol's stop strings go out and the port closes once they have left.
  // A second Stop skips the waits (the answer too), never the stop strings,
  // and closes the port by a bound it shows (closeByMs): the wire time of
  // what is still queued and a few seconds.
  void stop();
  // The machine is silent after a block during which a stray byte came:
  // the operator takes that byte as its answer and the run goes on.
  void goOnAsAnswered();

  // The three direct commands. While a run holds the port they raise the
  // port-busy EComPort and leave StopFlag alone; Calibration otherwise
  // inverts StopFlag whether or not the string gets out.
  void sendTest(const QString& portName);
  void sendCalibration(const QString& portName);
  void sendLine1000(const QString& portName);
  // The frame trace of a job, refused like the three above.
  void sendFrame(const QString& portName, const std::string& command);

  // Closing the window or the program: ends a run at once, closes the port
  // without discarding what the system holds, sends nothing more and calls
  // no view function.
  void shutdown();
  // Closing the window during a print: a Stop that skips the waits, then the
  // event loop turns until the port is closed, for at most `limitMs` real
  // milliseconds; past that the port is let go as by shutdown(). True when
  // the stop strings went out.
  bool stopAndWait(int limitMs);

  bool isRunning() const { return StateHoldsPort(state_); }
  RunState state() const { return state_; }
  // The figures of the run going on, or of the last one.
  RunProgress progress() const;

  // Where to go on after a print ended by Stop or by a failure. They describe
  // the current or last print and stay until the next one; command runs
  // (sendLines) in between leave them as they are.
  std::shared_ptr<const JobText> lastJob() const { return lastJob_; }
  std::optional<std::size_t> lastAnsweredLine() const {
    return commandRun_ ? resumePoint_.answered : run_.lastAnswered;
  }
  std::optional<std::size_t> lastHandedLine() const { return commandRun_ ? resumePoint_.handed : run_.lastHanded; }
  // Whether the last run was a command's (sendLines), not a print's.
  bool lastRunWasCommand() const { return commandRun_; }
  // The line to resume from: the first line the machine may not have
  // carried out (for DM/PL the one after the last answered line; a GRBL
  // controller answers a line when it is planned, not done); without an
  // answer, the line the run itself started from (0: the whole job). May
  // equal the line count when the machine carried out everything.
  std::size_t resumeLine() const;

  // The print log every run appends to (see PrintLog); empty: no log.
  QString logPath() const { return logPath_; }
  void setLogPath(const QString& path) { logPath_ = path; }
  // The words of the log's lines; the English ones unless set. The run does
  // not own them.
  void setLogWords(const PrintLogWords* words) { logWords_ = words ? words : &englishLog_; }

  const MachineProtocol& protocol() const { return *protocol_; }
  // Another machine family's protocol, from the next run on (refused while a
  // run holds the port).
  void setProtocol(const MachineProtocol& protocol);
  std::int64_t FlowLimit() const;
  bool StopFlag() const { return stopFlag_; }
  qint32 PauseSeconds() const { return wait_.pauseSeconds(); }
  const PrintTimer& tmr1() const { return wait_.timer(); }

  // For tests and benchmarks on the event loop's clock: how many real
  // milliseconds one second of the run's clock lasts (1000 normally).
  void setSecondScale(int realMillisecondsPerSecond);
  // The operator's own wait: after each answer wait exactly `seconds` (0: go
  // on at once) instead of the rules of `tmr1`; std::nullopt brings those
  // rules back. Takes effect from the next answer.
  void setFixedWait(std::optional<int> seconds);
  std::optional<int> fixedWait() const { return wait_.fixed(); }

  SerialLink& link() { return link_; }

 private:
  // The one place where the state changes.
  void advance();
  void advanceOnce();
  void enter(RunState state);
  void callAdvanceIn(std::int64_t ms);

  void begin(const QString& portName, std::shared_ptr<const JobText> job, std::size_t fromLine, bool command);
  void beginSequence(StepSequence sequence);
  bool runSequence();
  void beginDrain();
  void handLines();
  void readInput();
  void logMachineState();
  void takeAnswer();
  // Only a protocol with the operator's waits has them; a wait set under
  // another (Pause pressed before the machine was changed) does not count.
  bool hasWaits() const { return protocol_->answersOpenWaits(); }
  bool waitActive() const { return hasWaits() && wait_.active(); }
  void beginUrgentStop();
  void checkSilence();
  bool stopAwaitsAnswer() const;
  void judgeEndOfInput();
  void finish(RunEnding ending, std::optional<EComPort> failure = std::nullopt);
  void fail(PortFailure failure);
  void onPortTrouble(PortTrouble trouble);
  void releaseSession();
  // What the protocol's session counts and has heard from the machine.
  struct SessionFigures {
    std::int64_t answeredBytes = 0;
    std::int64_t answers = 0;
    std::int64_t answersTotal = 0;
    std::optional<MachineStatus> status;
    bool settingsWarning = false;
    std::optional<int> fullPower;
    std::optional<double> acceleration;
    std::int64_t lostAnswers = 0;
    std::optional<std::size_t> lostByLine;
    std::optional<std::size_t> firstNotDone;
    std::vector<StepReport> stopSteps;
  };
  // The live session's figures, or those kept when it ended.
  SessionFigures sessionFigures() const;
  void letGo(RunEnding ending, std::int64_t limitMs);
  void tick();  // the figures, a few times a second
  void showRun();
  void refuseWhileRunning() const;
  std::int64_t elapsedMs() const;
  void log(const QString& text);
  void logEnd();

  PrintView& view_;
  const MachineProtocol* protocol_;
  SerialLink link_;
  std::unique_ptr<SerialRunPort> ownPort_;
  std::unique_ptr<QtRunClock> ownClock_;
  RunPort& port_;
  RunClock& clock_;
  DmplWait wait_;  // its state outlives runs
  QString logPath_ = PrintLog::defaultPath();
  PrintLogWords englishLog_;
  const PrintLogWords* logWords_ = &englishLog_;

  // State that outlives a run.
  bool stopFlag_ = false;
  CountKind countKind_ = CountKind::BytesSent;
  std::int64_t count_ = 0;

  // The run in progress, or the last one: its counters, times and steps in
  // one value that the next run replaces whole.
  struct RunRecord {
    bool portOpened = false;
    std::size_t lineCount = 0;
    std::size_t fromLine = 0;
    std::size_t linesSent = 0;
    std::int64_t handed = 0;
    std::int64_t runBytes = 0;
    std::int64_t bytesRead = 0;
    std::int64_t reportBytes = 0;
    std::int64_t strayBytes = 0;
    bool strayDuringBlock = false;
    std::optional<std::size_t> lastAnswered;
    std::optional<std::size_t> lastHanded;
    std::int64_t handAhead = 0;
    std::int64_t lastHandMs = 0;
    std::int64_t lastHandPending = 0;
    std::int64_t beganAtMs = 0;
    std::int64_t endedAtMs = -1;
    std::int64_t blockBeganMs = 0;
    std::int64_t awaitingSinceMs = -1;  // the block had left entirely; -1: not (yet)
    std::int64_t longestBlockMs = 0;
    std::int64_t waitedMs = 0;
    std::int64_t waitBeganMs = -1;
    bool silenceLogged = false;
    bool answeredTurnDone = false;
    bool lineOwed = false;  // one line goes before the wait that Pause began
    std::int64_t logLimitMs = 0;
    int stopRequests = 0;
    StepSequence sequence = StepSequence::Opening;
    std::vector<ProtocolStep> steps;
    std::size_t step = 0;
    bool stepBegun = false;
    std::int64_t stepBeganMs = 0;
    bool stopped = false;        // the stop sequence has run to its end
    bool endDone = false;        // the end sequence has
    bool faulted = false;        // the machine's fault has begun the stop
    bool holding = false;        // a machine hold asked for, not yet let go
    bool resumeAwaited = false;  // Start pressed while the machine still brakes
    std::string lastLoggedState;
    std::int64_t stopBytesEnd = -1;    // >= 0 once the stop strings are handed on
    std::int64_t closeByMs = -1;
    std::int64_t drainProgressMs = 0;  // when the pending output last went down
    std::int64_t drainPending = 0;
    RunEnding ending = RunEnding::Running;
    bool stopBytesOut = false;
    std::optional<EComPort> failure;
    std::optional<MachineFault> fault;
    SessionFigures kept;  // the session's figures, kept when it ends
  };
  RunRecord run_;
  // The state of the run in progress, or of the last one.
  RunState state_ = RunState::Idle;
  bool advancing_ = false;
  bool advanceAgain_ = false;
  std::shared_ptr<const JobText> job_;
  std::unique_ptr<ProtocolSession> session_;
  std::shared_ptr<const JobText> lastJob_;  // the last print's; a command run keeps it
  // Where the last print stood, kept while command runs come after it.
  struct ResumePoint {
    std::optional<std::size_t> answered;
    std::optional<std::size_t> handed;
    std::size_t fromLine = 0;
    std::optional<std::size_t> notDone;
  } resumePoint_;
  bool commandRun_ = false;
  std::string gathered_;  // lines and their endings, for one write
  bool logWarned_ = false;
  RunClock::Call advanceCall_ = 0;
  std::int64_t advanceAtMs_ = -1;
  RunClock::Call progressCall_ = 0;
  quint64 generation_ = 0;
};

}  // namespace velmar
