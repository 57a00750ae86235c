#include "link/PrintRun.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <string>
#include <utility>

#include "link/DirectCommands.h"
#include "link/DmplProtocol.h"
#include "link/Machines.h"

namespace velmar {

namespace {
// The window's figures follow a run a few times a second, never per line.
constexpr std::int64_t kProgressMs = 250;
constexpr std::int64_t kLeastSilenceMs = 60000;
constexpr std::int64_t kSilenceBlocks = 4;
// The run hands the port about a second of line time at a time, so that a
// Stop or a Pause acts within about a second; a device found empty each
// time (a pseudo-terminal, a fast adapter) is given more, up to this.
constexpr std::int64_t kMostHandedAhead = 65536;
// The last bytes are given this long to leave while the line takes none of
// them before the port is closed anyway.
constexpr std::int64_t kDrainStallMs = 30000;
// After a second Stop the port closes by the wire time of what is queued
// and this much more.
constexpr std::int64_t kUrgentSlackMs = 3000;

std::int64_t HandAheadFor(std::int32_t baud) { return std::max<std::int64_t>(256, baud / 10); }
}  // namespace

std::int64_t SilenceLimitMs(std::int64_t longestBlockMs) {
  return std::max(kLeastSilenceMs, kSilenceBlocks * std::max<std::int64_t>(0, longestBlockMs));
}

PrintButtons ButtonsFor(const RunProgress& p, bool printable) {
  switch (p.state) {
    case RunState::Idle:
    case RunState::Stopped: return {printable, false, false, false};
    case RunState::Opening: return {false, false, false, true};
    case RunState::Sending:
    case RunState::Awaiting:
    case RunState::Answered: return {false, false, true, true};
    case RunState::Waiting:
    case RunState::Held: return {false, true, false, true};
    // Stop stays on for the second Stop, which skips the waits.
    case RunState::Stopping: return {false, false, false, p.stopRequests < 2};
    // A machine that finishes its moves can still be stopped.
    case RunState::Finishing: return {false, false, false, p.machineFinishing || p.stopRequests == 1};
    // Pause stays on after a normal end: a counting wait may be begun for
    // the next run (a machine that holds by itself has nothing to hold).
    case RunState::Ended: return {printable, false, !p.machineHolds, false};
    case RunState::Failed: return {true, false, false, false};
  }
  return {};
}

PrintTime WholePrintTime(std::int64_t wireMs, std::int64_t answers, WaitKind wait, std::int64_t waitSeconds) {
  PrintTime t{std::max<std::int64_t>(0, wireMs), false};
  if (answers <= 0) return t;
  if (wait == WaitKind::Timed) t.ms += answers * waitSeconds * 1000;
  if (wait == WaitKind::UntilStart) t.open = true;
  return t;
}

namespace {
std::int64_t AnswersAhead(const RunProgress& p) { return std::max<std::int64_t>(0, p.answersTotal - p.answers); }
}  // namespace

std::int64_t TimeLeftMs(const RunProgress& p) {
  const std::int64_t remaining = std::max<std::int64_t>(0, p.runBytes - p.bytesHanded) + p.bytesPending;
  const std::int64_t working = p.elapsedMs - p.waitedMs;
  std::int64_t sending = WireMs(remaining, p.baud);
  if (p.answers > 0 && p.bytesHanded > 0 && working > 0) {
    sending = static_cast<std::int64_t>(static_cast<double>(remaining) * static_cast<double>(working) /
                                        static_cast<double>(p.bytesHanded));
  }
  std::int64_t waits = p.waitNow == WaitKind::Timed ? p.waitLeftMs : 0;
  waits += WholePrintTime(0, AnswersAhead(p), p.nextWait, p.nextWaitSeconds).ms;
  return sending + waits;
}

bool TimeLeftOpen(const RunProgress& p) {
  return p.waitNow == WaitKind::UntilStart ||
         WholePrintTime(0, AnswersAhead(p), p.nextWait, p.nextWaitSeconds).open;
}

// ------------------------------------------------------------------ PrintRun

PrintRun::PrintRun(PrintView& view, QObject* parent) : PrintRun(view, Dmpl(), nullptr, nullptr, parent) {}

PrintRun::PrintRun(PrintView& view, const MachineProtocol& protocol, RunPort* port, RunClock* clock,
                   QObject* parent)
    : QObject(parent),
      view_(view),
      protocol_(&protocol),
      ownPort_(port ? nullptr : std::make_unique<SerialRunPort>(link_)),
      ownClock_(clock ? nullptr : std::make_unique<QtRunClock>()),
      port_(port ? *port : *ownPort_),
      clock_(clock ? *clock : *ownClock_),
      wait_(clock_, {[this](qint32 pauseSeconds) {
                       // The count label shows the seconds of the counting wait.
                       countKind_ = CountKind::PauseSeconds;
                       count_ = pauseSeconds;
                       showRun();
                     },
                     [this] { advance(); }}) {
  port_.setEvents({
      [this] {
        readInput();
        advance();
      },
      [this] { advance(); },
      [this](PortTrouble trouble) { onPortTrouble(trouble); },
  });
}

PrintRun::~PrintRun() {
  shutdown();
  clock_.cancel(advanceCall_);
  clock_.cancel(progressCall_);
  port_.setEvents({});
}

void PrintRun::setSecondScale(int realMillisecondsPerSecond) {
  if (ownClock_) ownClock_->setSecondScale(realMillisecondsPerSecond);
}

void PrintRun::setFixedWait(std::optional<int> seconds) {
  wait_.setFixed(seconds);
  if (isRunning()) showRun();
}

std::int64_t PrintRun::FlowLimit() const {
  if (session_) return session_->blockLimit();
  return wait_.idleBlockLimit().value_or(protocol_->startBlockLimit());
}

std::int64_t PrintRun::elapsedMs() const {
  if (state_ == RunState::Idle) return 0;
  return (run_.endedAtMs >= 0 ? run_.endedAtMs : clock_.nowMs()) - run_.beganAtMs;
}

RunProgress PrintRun::progress() const {
  RunProgress p;
  p.state = state_;
  p.portOpened = run_.portOpened;
  p.machineHolds = protocol_->pauseStyle() == PauseStyle::MachineHold;
  p.machineFinishing = state_ == RunState::Finishing && !run_.endDone;
  p.baud = protocol_->baud();
  p.countKind = countKind_;
  p.count = count_;
  const bool running = isRunning();
  p.bytesHanded = run_.handed;
  p.bytesPending = running && port_.isOpen() ? port_.pendingOutput() : run_.drainPending;
  p.runBytes = run_.runBytes;
  p.fromLine = run_.fromLine;
  p.lastHanded = run_.lastHanded;
  p.lastAnswered = run_.lastAnswered;
  p.linesSent = run_.linesSent;
  p.lineCount = run_.lineCount;
  p.strayBytes = run_.strayBytes;
  p.bytesRead = run_.bytesRead;
  const SessionFigures figures = sessionFigures();
  p.bytesAnswered = figures.answeredBytes;
  p.answerDue = session_ && session_->answerDue();
  p.answers = figures.answers;
  p.answersTotal = figures.answersTotal;
  p.elapsedMs = elapsedMs();
  p.waitedMs = run_.waitedMs + (state_ == RunState::Waiting && run_.waitBeganMs >= 0 ? clock_.nowMs() - run_.waitBeganMs : 0);
  // Only a machine with the operator's waits enters Waiting.
  if (hasWaits() && (state_ == RunState::Waiting || (state_ == RunState::Answered && wait_.active()))) {
    const DmplWait::Current now = wait_.current();
    p.waitNow = now.kind;
    p.waitLeftMs = now.leftMs;
  }
  // What the next answer gets.
  if (!hasWaits()) {
    p.nextWait = WaitKind::None;
  } else {
    const DmplWait::Next next = wait_.next();
    p.nextWait = next.kind;
    p.nextWaitSeconds = next.seconds;
  }
  p.timeLeftMs = running ? TimeLeftMs(p) : 0;
  p.timeLeftOpen = running && TimeLeftOpen(p);
  p.silenceLimitMs = SilenceLimitMs(run_.longestBlockMs);
  const bool awaiting = state_ == RunState::Awaiting || stopAwaitsAnswer();
  if (awaiting) {
    p.blockLeaving = run_.awaitingSinceMs < 0;
    if (run_.awaitingSinceMs >= 0) {
      p.silentMs = clock_.nowMs() - run_.awaitingSinceMs;
      p.silenceTooLong = p.silentMs > p.silenceLimitMs;
    }
  }
  // Only a machine with the operator's waits can take a stray byte as its
  // answer.
  p.mayGoOnAsAnswered =
      protocol_->answersOpenWaits() && state_ == RunState::Awaiting && p.silenceTooLong && run_.strayDuringBlock;
  p.stopRequests = run_.stopRequests;
  p.stopAwaitsAnswer = stopAwaitsAnswer() && run_.stopRequests < 2;
  p.closeByMs = run_.closeByMs >= 0 ? run_.closeByMs - run_.beganAtMs : -1;
  p.ending = run_.ending;
  p.stopBytesOut = run_.stopBytesOut;
  p.failure = run_.failure;
  p.fault = run_.fault;
  p.reportBytes = run_.reportBytes;
  p.machineStatus = figures.status;
  p.holdBraking = run_.holding && session_ && !session_->holdSettled();
  p.resumeAwaited = run_.resumeAwaited;
  p.lostAnswers = figures.lostAnswers;
  p.lostByLine = figures.lostByLine;
  p.stopSteps = figures.stopSteps;
  p.settingsWarning = figures.settingsWarning;
  p.fullPower = figures.fullPower;
  p.acceleration = figures.acceleration;
  return p;
}

std::size_t PrintRun::resumeLine() const {
  const std::optional<std::size_t> notDone = commandRun_ ? resumePoint_.notDone : sessionFigures().firstNotDone;
  const std::size_t from = commandRun_ ? resumePoint_.fromLine : run_.fromLine;
  const std::size_t start = from <= 1 ? 0 : from;
  if (!notDone) return start;
  // A line of the resumed run's preamble stands for the line it comes before.
  return std::max(*notDone, start) <= 1 ? 0 : std::max(*notDone, start);
}

void PrintRun::showRun() { view_.showRun(progress()); }

void PrintRun::log(const QString& text) {
  const std::optional<LogWriteFailure> failure = PrintLog(logPath_).append(text);
  if (!failure || logWarned_) return;
  logWarned_ = true;
  view_.logNotWritten(logPath_, failure->notRegular ? 0 : failure->error);
}

// -------------------------------------------------------------- the handlers

void PrintRun::print(const QString& portName, std::shared_ptr<const JobText> job, std::size_t fromLine) {
  if (!job || job->empty()) return;
  RefuseOtherFamily(*job, *protocol_);
  if (fromLine > 1 && fromLine >= job->lineCount()) throw NoSuchLine(fromLine, job->lineCount() - 1);
  begin(portName, std::move(job), fromLine, false);
}

void PrintRun::sendLines(const QString& portName, std::shared_ptr<const JobText> lines) {
  if (!lines || lines->empty()) return;
  begin(portName, std::move(lines), 0, true);
}

void PrintRun::setProtocol(const MachineProtocol& protocol) {
  refuseWhileRunning();
  protocol_ = &protocol;
  wait_.forgetIdleBlockLimit();
  if (!hasWaits()) wait_.end();
}

void PrintRun::begin(const QString& portName, std::shared_ptr<const JobText> job, std::size_t fromLine, bool command) {
  // A second Print must not disturb the run that holds the port (it could
  // take Start away in the middle of a counting wait).
  refuseWhileRunning();
  logWarned_ = false;
  // What the run sends is settled before the port opens: a job that cannot
  // be sent from that line is refused with the port left as it was.
  std::unique_ptr<ProtocolSession> session = command ? protocol_->commandSession(*job) : protocol_->session(*job, fromLine);
  const auto runBytes = static_cast<std::int64_t>(protocol_->bytesFor(*job, command ? 0 : fromLine));
  try {
    port_.open(portName, protocol_->baud());
  } catch (const EComPort& e) {
    log(logWords_->openRefused(portName, e));
    run_.portOpened = false;
    state_ = RunState::Failed;
    run_.ending = RunEnding::Failed;
    run_.failure = e;
    showRun();
    throw;
  }

  ++generation_;
  // A command run (a frame, "$X") leaves the last print's resume point as
  // it was: the print may go on after it.
  if (command && !commandRun_) {
    resumePoint_ = {run_.lastAnswered, run_.lastHanded, run_.fromLine, sessionFigures().firstNotDone};
  }
  commandRun_ = command;
  job_ = std::move(job);
  if (!command) lastJob_ = job_;
  session_ = std::move(session);
  run_ = RunRecord{};
  run_.portOpened = true;
  run_.lineCount = job_->lineCount();
  run_.fromLine = fromLine;
  run_.runBytes = runBytes;
  run_.handAhead = HandAheadFor(protocol_->baud());
  run_.beganAtMs = clock_.nowMs();
  run_.blockBeganMs = run_.beganAtMs;
  run_.lineOwed = true;  // a run that begins in a wait sends its first line first
  stopFlag_ = false;
  if (hasWaits()) wait_.leaveRun();
  log(logWords_->runBegins({portName, port_.device(), static_cast<qint64>(job_->textBytes()), run_.lineCount, run_.fromLine,
                             run_.runBytes, session_->answersAhead()}));
  state_ = RunState::Opening;
  beginSequence(StepSequence::Opening);
  progressCall_ = clock_.after(kProgressMs, [this, generation = generation_] {
    if (generation == generation_) tick();
  });
  showRun();
  advance();
}

void PrintRun::start() {
  if (protocol_->pauseStyle() == PauseStyle::MachineHold) {
    // The machine holds by itself: Start lets it go on.
    if (!run_.holding || !session_ || !port_.isOpen()) return;
    // A machine that still brakes ignores the resume: it goes once the
    // machine has come to rest.
    run_.resumeAwaited = true;
    callAdvanceIn(0);
    showRun();
    return;
  }
  wait_.start();
  if (isRunning()) callAdvanceIn(0);
}

void PrintRun::pause() {
  if (protocol_->pauseStyle() == PauseStyle::MachineHold) {
    // A hold at once, wherever the machine is; the lines it holds stay.
    const bool streaming =
        state_ == RunState::Sending || state_ == RunState::Awaiting || state_ == RunState::Answered;
    if (!streaming || run_.holding || !session_) return;
    run_.holding = true;
    run_.resumeAwaited = false;
    if (!port_.write(session_->holdBytes())) {
      fail(PortFailure::WriteFailed);
      return;
    }
    session_->holdAsked();
    callAdvanceIn(0);
    showRun();
    return;
  }
  wait_.pause();
  if (session_) {
    session_->pause(count_);
    // The line after the ones handed still goes, then the wait.
    if (state_ == RunState::Sending) run_.lineOwed = true;
  } else {
    wait_.limitIdleBlock(count_, protocol_->startBlockLimit());
  }
  if (isRunning()) {
    callAdvanceIn(0);
    showRun();
  }
}

void PrintRun::stop() {
  stopFlag_ = true;
  if (!isRunning()) return;
  ++run_.stopRequests;
  if (run_.stopRequests == 2) beginUrgentStop();
  callAdvanceIn(0);
  showRun();
}

// The second Stop: no more waiting for anything, and the port closes by the
// time the line needs for what is queued, and a few seconds.
void PrintRun::beginUrgentStop() {
  if (session_) session_->stopUrgently();
  std::int64_t toGo = port_.pendingOutput();
  if (state_ != RunState::Finishing && run_.stopBytesEnd < 0) toGo += static_cast<std::int64_t>(protocol_->stopBytes().size());
  run_.closeByMs = clock_.nowMs() + WireMs(toGo, protocol_->baud()) + kUrgentSlackMs;
}

void PrintRun::goOnAsAnswered() {
  if (state_ != RunState::Awaiting || !progress().mayGoOnAsAnswered) return;
  // The stray byte that came during the block is taken as the answer.
  if (!session_->takeStrayAsAnswer()) return;
  run_.strayBytes -= 1;
  takeAnswer();
  callAdvanceIn(0);
}

void PrintRun::tick() {
  if (!isRunning()) return;
  progressCall_ = clock_.after(kProgressMs, [this, generation = generation_] {
    if (generation == generation_) tick();
  });
  // A machine that reports on itself is asked a few times a second.
  if (session_ && port_.isOpen()) {
    const bool faultBefore = session_->fault().has_value();
    session_->timeIs(clock_.nowMs());
    if (!faultBefore && session_->fault()) callAdvanceIn(0);
    const std::string question = session_->tickBytes();
    if (!question.empty() && !port_.write(question)) {
      fail(PortFailure::WriteFailed);
      return;
    }
  }
  checkSilence();
  showRun();
}

void PrintRun::refuseWhileRunning() const {
  if (isRunning()) throw port_.failure(PortFailure::PropertyWhileOpen);
}

void PrintRun::sendTest(const QString& portName) {
  refuseWhileRunning();
  SendDirectCommand(link_, portName, TestCommand());
}

void PrintRun::sendCalibration(const QString& portName) {
  refuseWhileRunning();
  const std::string command = CalibrationCommand(stopFlag_);
  stopFlag_ = !stopFlag_;
  SendDirectCommand(link_, portName, command);
}

void PrintRun::sendLine1000(const QString& portName) {
  refuseWhileRunning();
  SendDirectCommand(link_, portName, Line1000Command());
}

void PrintRun::sendFrame(const QString& portName, const std::string& command) {
  refuseWhileRunning();
  SendDirectCommand(link_, portName, command);
}

void PrintRun::shutdown() { letGo(run_.stopBytesEnd >= 0 ? RunEnding::StopNotDrained : RunEnding::ClosedWithoutStop, 0); }

// Ends a run at once without a word to the view (the window is closing):
// the port is closed without discarding what the system holds.
void PrintRun::letGo(RunEnding ending, std::int64_t limitMs) {
  if (!isRunning()) return;
  readInput();
  run_.drainPending = port_.isOpen() ? port_.pendingOutput() : 0;
  try {
    port_.close();
  } catch (const EComPort&) {
    // Closing anyway.
  }
  run_.ending = ending;
  run_.endedAtMs = clock_.nowMs();
  state_ = run_.stopRequests > 0 ? RunState::Stopped : RunState::Failed;
  ++generation_;
  clock_.cancel(advanceCall_);
  advanceCall_ = 0;
  clock_.cancel(progressCall_);
  progressCall_ = 0;
  if (hasWaits()) wait_.leaveRun();
  run_.logLimitMs = limitMs;
  judgeEndOfInput();
  logEnd();
  releaseSession();
}

// Bytes the session still holds unjudged (a part of a line) are stray: every
// byte read is counted once, however the run ends.
void PrintRun::judgeEndOfInput() {
  if (session_) run_.strayBytes += session_->endOfInput().strayBytes;
}

bool PrintRun::stopAndWait(int limitMs) {
  if (!isRunning()) return run_.ending == RunEnding::Stopped;
  while (isRunning() && run_.stopRequests < 2) stop();
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!isRunning() || clock.elapsed() >= limitMs) loop.quit();
  });
  poll.start();
  if (isRunning()) loop.exec();
  if (isRunning()) letGo(run_.stopBytesEnd >= 0 ? RunEnding::StopNotDrained : RunEnding::ClosedWithoutStop, limitMs);
  return run_.ending == RunEnding::Stopped;
}

// -------------------------------------------------------------- the machine

void PrintRun::advance() {
  if (advancing_) {
    advanceAgain_ = true;
    return;
  }
  advancing_ = true;
  do {
    advanceAgain_ = false;
    advanceOnce();
  } while (advanceAgain_);
  advancing_ = false;
}

// Calls advance() again in `ms`, unless a call comes sooner anyway.
void PrintRun::callAdvanceIn(std::int64_t ms) {
  const std::int64_t at = clock_.nowMs() + ms;
  if (advanceCall_ != 0 && advanceAtMs_ <= at) return;
  clock_.cancel(advanceCall_);
  advanceAtMs_ = at;
  advanceCall_ = clock_.after(ms, [this] {
    advanceCall_ = 0;
    advance();
  });
}

// Every transition of the run. Each case looks at the facts and either
// enters the next state (and advance() looks again) or settles until an
// event comes.
void PrintRun::advanceOnce() {
  const RunState before = state_;
  // A machine that ends the run by itself (an error, an alarm) is stopped
  // as Stop stops it; one that refused to start is left as it is.
  if (StateHoldsPort(state_) && state_ != RunState::Stopping && !run_.faulted && session_ && session_->fault()) {
    run_.faulted = true;
    run_.fault = session_->fault();
    // One that refused to start, or refused the operator's own command, is
    // left as it is: nothing more is sent.
    if (state_ == RunState::Opening || !session_->faultStops()) {
      finish(RunEnding::Faulted);
      return;
    }
    if (hasWaits()) wait_.end();
    run_.holding = false;
    enter(RunState::Stopping);
  }
  switch (state_) {
    case RunState::Idle:
    case RunState::Ended:
    case RunState::Stopped:
    case RunState::Failed:
      return;

    case RunState::Opening:
      if (run_.stopRequests > 0) {
        // Nothing of the job has gone: the port just closes.
        run_.stopped = true;
        run_.endDone = true;
        enter(RunState::Finishing);
      } else if (runSequence()) {
        if (state_ == RunState::Opening) advanceAgain_ = true;  // a fault, or the job
        if (!session_->fault() && state_ == RunState::Opening) enter(RunState::Sending);
      }
      break;

    case RunState::Sending:
      if (run_.stopRequests > 0) {
        enter(RunState::Stopping);
      } else if (run_.holding) {
        enter(RunState::Held);
      } else if (session_->answerDue()) {
        enter(RunState::Awaiting);
      } else if (waitActive() && !run_.lineOwed) {
        // A wait after Pause comes after one more line; a run that begins
        // in one sends its first line first.
        enter(RunState::Waiting);
      } else if (session_->atEnd()) {
        enter(RunState::Finishing);
      } else {
        handLines();
        if (state_ == RunState::Sending && (session_->answerDue() || session_->atEnd() || (waitActive() && !run_.lineOwed))) {
          advanceAgain_ = true;
        }
      }
      break;

    case RunState::Awaiting:
      if (run_.stopRequests > 0) {
        enter(RunState::Stopping);
      } else if (run_.holding) {
        enter(RunState::Held);
      } else if (!session_->answerDue()) {
        // An answer that opens the operator's wait is shown for a moment;
        // a machine that answers every line goes straight on.
        enter(protocol_->answersOpenWaits() ? RunState::Answered : RunState::Sending);
      } else {
        checkSilence();
        // The silence is counted from when the block has left entirely.
        if (run_.awaitingSinceMs < 0) {
          callAdvanceIn(std::clamp<std::int64_t>(WireMs(port_.pendingOutput(), protocol_->baud()), 5, 1000));
        }
      }
      break;

    case RunState::Answered:
      if (!run_.answeredTurnDone) break;
      enter(run_.stopRequests > 0 ? RunState::Stopping : RunState::Sending);
      break;

    case RunState::Waiting:
      if (run_.stopRequests > 0) {
        enter(RunState::Stopping);
      } else if (!waitActive()) {
        enter(RunState::Sending);
      }
      break;

    case RunState::Held:
      if (run_.stopRequests > 0) {
        run_.resumeAwaited = false;
        enter(RunState::Stopping);
      } else if (run_.resumeAwaited && session_->holdSettled()) {
        run_.resumeAwaited = false;
        run_.holding = false;
        if (!port_.write(session_->resumeBytes())) {
          fail(PortFailure::WriteFailed);
          return;
        }
        session_->holdReleased();
        enter(RunState::Sending);
      } else if (!run_.holding) {
        enter(RunState::Sending);
      }
      break;

    case RunState::Stopping:
      if (runSequence()) {
        run_.stopped = true;
        run_.endDone = true;
        if (state_ == RunState::Stopping) enter(RunState::Finishing);
      } else if (state_ == RunState::Stopping) {
        checkSilence();
        if (run_.awaitingSinceMs < 0 && stopAwaitsAnswer()) {
          callAdvanceIn(std::clamp<std::int64_t>(WireMs(port_.pendingOutput(), protocol_->baud()), 5, 1000));
        }
      }
      break;

    case RunState::Finishing: {
      // Every line is handed: the protocol's end (a controller that must
      // finish its moves before the port closes), then the last bytes
      // leave. A Stop during the end stops the machine.
      if (!run_.endDone) {
        if (run_.stopRequests > 0) {
          enter(RunState::Stopping);
          break;
        }
        if (!runSequence()) break;
        run_.endDone = true;
        if (state_ != RunState::Finishing) break;
        beginDrain();
      }
      const std::int64_t pending = port_.pendingOutput();
      const std::int64_t now = clock_.nowMs();
      if (pending < run_.drainPending) run_.drainProgressMs = now;
      run_.drainPending = pending;
      const RunEnding done = run_.faulted ? RunEnding::Faulted : run_.stopped ? RunEnding::Stopped : RunEnding::Ended;
      if (pending == 0) {
        run_.stopBytesOut = run_.stopped && run_.stopBytesEnd >= 0;
        finish(done);
      } else if ((run_.closeByMs >= 0 && now >= run_.closeByMs) || now - run_.drainProgressMs >= kDrainStallMs) {
        finish(run_.faulted ? RunEnding::Faulted : run_.stopped ? RunEnding::StopNotDrained : RunEnding::EndNotDrained);
      } else {
        std::int64_t next = std::clamp<std::int64_t>(WireMs(pending, protocol_->baud()), 5, 250);
        if (run_.closeByMs >= 0) next = std::min(next, std::max<std::int64_t>(1, run_.closeByMs - now));
        callAdvanceIn(next);
      }
      break;
    }
  }
  if (state_ != before) {
    advanceAgain_ = true;
    // A machine that answers every line goes between sending and awaiting
    // all the time: the figures say so a few times a second.
    const bool everyLine = protocol_->answersEveryLine() &&
                           (before == RunState::Sending || before == RunState::Awaiting) &&
                           (state_ == RunState::Sending || state_ == RunState::Awaiting);
    if (!everyLine) showRun();
  }
}

void PrintRun::beginSequence(StepSequence sequence) {
  run_.sequence = sequence;
  run_.steps = session_->steps(sequence);
  run_.step = 0;
  run_.stepBegun = false;
}

// Carries the sequence on as far as it goes now: true when it is done.
bool PrintRun::runSequence() {
  const std::int64_t now = clock_.nowMs();
  while (run_.step < run_.steps.size()) {
    if (!run_.stepBegun) {
      // A step's bytes may follow from what the machine said before it (a
      // setting given back as it was): taken as the step begins.
      std::vector<ProtocolStep> fresh = session_->steps(run_.sequence);
      if (fresh.size() == run_.steps.size()) run_.steps[run_.step] = std::move(fresh[run_.step]);
    }
    const ProtocolStep& step = run_.steps[run_.step];
    if (!run_.stepBegun) {
      run_.stepBegun = true;
      run_.stepBeganMs = now;
      const bool skip = step.skipWhenMet && session_->stepMet(run_.sequence, run_.step);
      if (!skip && !step.send.empty()) {
        if (!port_.write(step.send)) {
          fail(PortFailure::WriteFailed);
          return false;
        }
        if (run_.sequence == StepSequence::Stop) run_.stopBytesEnd = run_.handed;
      }
      if (!skip) session_->stepBegun(run_.sequence, run_.step);
    }
    const bool urgent = run_.stopRequests >= 2 && step.skippedWhenUrgent;
    if (!step.awaits || urgent || session_->stepMet(run_.sequence, run_.step)) {
      ++run_.step;
      run_.stepBegun = false;
      continue;
    }
    if (step.limitMs > 0 && now - run_.stepBeganMs >= step.limitMs) {
      session_->stepTimedOut(run_.sequence, run_.step);
      ++run_.step;
      run_.stepBegun = false;
      // A protocol that cannot go on without it says so by its fault.
      if (run_.sequence != StepSequence::Stop && session_->fault()) return true;
      continue;
    }
    if (step.limitMs > 0) callAdvanceIn(run_.stepBeganMs + step.limitMs - now);
    return false;
  }
  return true;
}

void PrintRun::beginDrain() {
  run_.drainProgressMs = clock_.nowMs();
  run_.drainPending = port_.pendingOutput();
}

// The entry of each state.
void PrintRun::enter(RunState state) {
  const std::int64_t now = clock_.nowMs();
  if (state_ == RunState::Waiting && run_.waitBeganMs >= 0) {
    run_.waitedMs += now - run_.waitBeganMs;
    run_.waitBeganMs = -1;
  }
  state_ = state;
  switch (state) {
    case RunState::Awaiting:
      run_.awaitingSinceMs = -1;
      run_.silenceLogged = false;
      checkSilence();
      break;
    case RunState::Answered:
      run_.answeredTurnDone = false;
      if (hasWaits()) wait_.afterAnswer();
      // The answer is shown for one turn of the event loop.
      clock_.after(0, [this, generation = generation_] {
        if (generation != generation_) return;
        run_.answeredTurnDone = true;
        advance();
      });
      break;
    case RunState::Waiting:
      run_.waitBeganMs = now;
      break;
    case RunState::Stopping:
      // Stop ends any wait at once; the wait's interval stays for the
      // next run.
      if (hasWaits()) wait_.end();
      beginSequence(StepSequence::Stop);
      run_.awaitingSinceMs = -1;
      break;
    case RunState::Finishing:
      if (!run_.endDone) {
        beginSequence(StepSequence::End);
        // A protocol without an end of its own is done with it at once:
        // nothing is left for Stop to stop.
        run_.endDone = run_.steps.empty();
      }
      beginDrain();
      break;
    default:
      break;
  }
}

// Hands whole lines to the port while the protocol lets them go and the port
// holds less than about a second of line time. Neighbouring lines usually lie
// side by side in the job's storage and go in one write.
void PrintRun::handLines() {
  const std::int64_t pending = port_.pendingOutput();
  const std::int64_t base = HandAheadFor(protocol_->baud());
  const std::int64_t now = clock_.nowMs();
  if (pending > 0) {
    run_.handAhead = base;
  } else if (run_.lastHandPending > 0 && now - run_.lastHandMs < WireMs(run_.lastHandPending, protocol_->baud()) / 2) {
    // What was handed last left in less than half its wire time: the
    // device takes bytes faster than the line's rate.
    run_.handAhead = std::min(run_.handAhead * 2, kMostHandedAhead);
  }
  if (pending >= run_.handAhead && !run_.lineOwed) {
    callAdvanceIn(std::clamp<std::int64_t>(WireMs(pending - base / 2, protocol_->baud()), 2, 500));
    return;
  }
  const bool oneLine = waitActive();
  const char* span = nullptr;
  std::int64_t spanSize = 0;
  bool written = true;
  auto flush = [&] {
    if (spanSize > 0 && !port_.write(std::string_view(span, static_cast<std::size_t>(spanSize)))) written = false;
    spanSize = 0;
    if (!gathered_.empty() && !port_.write(gathered_)) written = false;
    gathered_.clear();
  };
  std::int64_t batch = 0;
  while (!session_->atEnd() && session_->mayHand() && pending + batch < run_.handAhead) {
    const RunLine line = session_->next();
    if (run_.handed == session_->answeredBytes()) run_.blockBeganMs = clock_.nowMs();
    session_->handed();
    run_.lastHanded = line.jobLine;
    ++run_.linesSent;
    const auto length = static_cast<std::int64_t>(line.bytes.size() + line.ending.size());
    run_.handed += length;
    batch += length;
    // Whatever is put together goes in the order of the lines.
    if (!line.ending.empty()) {
      // Lines with an ending of the protocol's are put together with it.
      if (spanSize > 0) flush();
      gathered_.append(line.bytes).append(line.ending);
    } else if (length > 0) {
      if (!gathered_.empty() || (spanSize > 0 && line.bytes.data() != span + spanSize)) flush();
      if (spanSize == 0) span = line.bytes.data();
      spanSize += length;
    }
    if (oneLine) break;
  }
  flush();
  if (batch > 0 || session_->atEnd()) run_.lineOwed = false;
  run_.lastHandMs = now;
  run_.lastHandPending = pending + batch;
  countKind_ = CountKind::BytesSent;
  count_ = run_.handed;
  if (!written) {
    fail(PortFailure::WriteFailed);
    return;
  }
  if (!session_->atEnd() && session_->mayHand()) {
    // More can go once the port has taken some of it.
    callAdvanceIn(std::clamp<std::int64_t>(WireMs(batch + pending - base / 2, protocol_->baud()), 2, 500));
  }
}

// Every byte is judged as it is read: with the block not wholly handed on, or
// the system's output queue not empty, the machine cannot have had the block
// and the byte is stray; with both empty the protocol may take it as the
// answer. Nothing read is dropped unjudged.
void PrintRun::readInput() {
  if (!port_.isOpen()) return;
  const std::int64_t pendingBefore = port_.pendingOutput();
  const bool outputEmpty = pendingBefore == 0;
  const QByteArray bytes = port_.readAll();
  if (bytes.isEmpty()) return;
  run_.bytesRead += bytes.size();
  if (!session_ || StateIsFinal(state_)) {
    run_.strayBytes += bytes.size();
    return;
  }
  session_->timeIs(clock_.nowMs());
  session_->outputStill(pendingBefore);
  const ReadVerdict verdict = session_->read(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                             outputEmpty);
  run_.strayBytes += verdict.strayBytes;
  run_.reportBytes += verdict.reportBytes;
  if (verdict.strayBytes > 0 && run_.handed > session_->answeredBytes()) run_.strayDuringBlock = true;
  // A machine that reports on itself is not silent.
  if (verdict.reportBytes > 0 && run_.awaitingSinceMs >= 0) run_.awaitingSinceMs = clock_.nowMs();
  if (verdict.answers > 0) takeAnswer();
  logMachineState();
}

// A reporting machine's state changes go into the log (not every report).
void PrintRun::logMachineState() {
  const std::optional<MachineStatus> status = session_ ? session_->status() : std::nullopt;
  if (!status || status->state == run_.lastLoggedState) return;
  run_.lastLoggedState = status->state;
  log(logWords_->machineState(*status));
}

void PrintRun::takeAnswer() {
  const std::int64_t now = clock_.nowMs();
  run_.lastAnswered = session_->lastAnsweredLine();
  run_.longestBlockMs = std::max(run_.longestBlockMs, now - run_.blockBeganMs);
  run_.awaitingSinceMs = -1;
  run_.strayDuringBlock = false;
  run_.silenceLogged = false;
  // A machine that answers every line is not logged line by line.
  if (!protocol_->answersEveryLine()) {
    log(logWords_->answer({session_->answers(), session_->answers() + session_->answersAhead(),
                           run_.lastHanded.value_or(0), run_.handed, now - run_.beganAtMs}));
  }
}

// Stopping, at a step that awaits the answer to a block the machine is due
// to answer.
bool PrintRun::stopAwaitsAnswer() const {
  return state_ == RunState::Stopping && session_ && session_->answerDue() && run_.sequence == StepSequence::Stop &&
         run_.step < run_.steps.size() && run_.steps[run_.step].awaitsAnswer;
}

// The block has left when nothing of ours is pending any more; from then on
// the machine's silence counts. Said once in the log when it grows too long.
void PrintRun::checkSilence() {
  const bool awaiting = state_ == RunState::Awaiting || stopAwaitsAnswer();
  if (!awaiting) return;
  const std::int64_t now = clock_.nowMs();
  if (run_.awaitingSinceMs < 0) {
    if (port_.pendingOutput() > 0) return;
    run_.awaitingSinceMs = now;
  }
  const std::int64_t silent = now - run_.awaitingSinceMs;
  if (run_.silenceLogged || silent <= SilenceLimitMs(run_.longestBlockMs)) return;
  run_.silenceLogged = true;
  log(logWords_->silence({silent, run_.lastHanded.value_or(0), session_->answers(),
                          session_->answers() + session_->answersAhead()}));
}

void PrintRun::onPortTrouble(PortTrouble trouble) {
  if (!isRunning()) return;
  PortFailure failure = trouble == PortTrouble::ReadFailed ? PortFailure::ReadFailed : PortFailure::WriteFailed;
  // A device that went away fails the read while the run only awaits an
  // answer or waits, the write otherwise.
  if (trouble == PortTrouble::DeviceLost) {
    const bool reading = state_ == RunState::Awaiting || state_ == RunState::Answered || state_ == RunState::Waiting ||
                         (state_ == RunState::Stopping && run_.stopBytesEnd < 0);
    failure = reading ? PortFailure::ReadFailed : PortFailure::WriteFailed;
  }
  fail(failure);
}

void PrintRun::fail(PortFailure what) {
  if (!isRunning()) return;
  const EComPort error = port_.failure(what);
  run_.drainPending = port_.isOpen() ? port_.pendingOutput() : 0;
  port_.abandon();
  // The wait belonged to the failed run: the next one does not begin in it.
  if (hasWaits() && (state_ == RunState::Waiting || state_ == RunState::Answered)) wait_.end();
  finish(RunEnding::Failed, error);
}

void PrintRun::finish(RunEnding ending, std::optional<EComPort> failure) {
  if (!isRunning()) return;
  if (ending != RunEnding::Failed) {
    // What came at the very end is judged too, before closing drops it.
    readInput();
    run_.drainPending = port_.pendingOutput();
    try {
      port_.close();
    } catch (const EComPort& e) {
      ending = RunEnding::Failed;
      failure = e;
    }
  }
  judgeEndOfInput();
  ++generation_;
  run_.endedAtMs = clock_.nowMs();
  clock_.cancel(advanceCall_);
  advanceCall_ = 0;
  clock_.cancel(progressCall_);
  progressCall_ = 0;
  if (hasWaits()) wait_.leaveRun();
  run_.ending = ending;
  run_.failure = failure;
  // The figures of the run stay: the count shows what was sent.
  countKind_ = CountKind::BytesSent;
  count_ = run_.handed;
  RunOutcome outcome = RunOutcome::Ended;
  switch (ending) {
    case RunEnding::Running:
    case RunEnding::Ended:
    case RunEnding::EndNotDrained: state_ = RunState::Ended; outcome = RunOutcome::Ended; break;
    case RunEnding::Stopped:
    case RunEnding::StopNotDrained:
    case RunEnding::ClosedWithoutStop: state_ = RunState::Stopped; outcome = RunOutcome::Stopped; break;
    case RunEnding::Failed:
    case RunEnding::Faulted: state_ = RunState::Failed; outcome = RunOutcome::Failed; break;
  }
  logEnd();
  releaseSession();
  showRun();
  view_.runFinished(outcome);
  if (failure) view_.showError(*failure);
}

// The session's figures stay with the run after it has ended; the job stays
// as lastJob().
void PrintRun::releaseSession() {
  run_.kept = sessionFigures();
  session_.reset();
  job_.reset();
}

PrintRun::SessionFigures PrintRun::sessionFigures() const {
  if (!session_) return run_.kept;
  SessionFigures f;
  f.answeredBytes = session_->answeredBytes();
  f.answers = session_->answers();
  f.answersTotal = session_->answers() + session_->answersAhead() + session_->lostAnswers();
  f.status = session_->status();
  f.settingsWarning = session_->settingsWarning();
  f.lostAnswers = session_->lostAnswers();
  f.lostByLine = session_->lostByLine();
  f.firstNotDone = session_->firstLineNotDone();
  f.stopSteps = session_->stopReport();
  f.fullPower = session_->reportedFullPower();
  f.acceleration = session_->reportedAcceleration();
  return f;
}

void PrintRun::logEnd() {
  RunEndFacts f;
  f.ending = run_.ending;
  f.failure = run_.failure;
  f.fault = run_.fault;
  f.limitMs = run_.logLimitMs > 0 ? run_.logLimitMs : run_.closeByMs >= 0 ? run_.closeByMs - run_.beganAtMs : kDrainStallMs;
  f.bytesHanded = run_.handed;
  f.bytesPending = run_.drainPending;
  const SessionFigures figures = sessionFigures();
  f.bytesAnswered = figures.answeredBytes;
  f.lastAnswered = run_.lastAnswered;
  f.lastHanded = run_.lastHanded;
  f.answers = figures.answers;
  f.strayBytes = run_.strayBytes;
  f.stopSteps = figures.stopSteps;
  f.lostAnswers = figures.lostAnswers;
  f.lostByLine = figures.lostByLine;
  f.elapsedMs = elapsedMs();
  log(logWords_->runEnds(f));
}

}  // namespace velmar
