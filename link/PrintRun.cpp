#include "link/PrintRun.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <climits>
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

// ---------------------------------------------------------------- PrintTimer

PrintTimer::PrintTimer(RunClock& clock, std::function<void()> onTick) : clock_(clock), onTick_(std::move(onTick)) {}

PrintTimer::~PrintTimer() { clock_.cancel(call_); }

void PrintTimer::setInterval(quint32 milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  restart();
}

void PrintTimer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  restart();
}

std::int64_t PrintTimer::remainingMs() const {
  if (call_ == 0) return -1;
  return std::max<std::int64_t>(0, nextAtMs_ - clock_.nowMs());
}

void PrintTimer::restart() {
  clock_.cancel(call_);
  call_ = 0;
  if (!enabled_ || interval_ == 0) return;
  nextAtMs_ = clock_.nowMs() + interval_;
  call_ = clock_.after(interval_, [this] { fire(); });
}

void PrintTimer::fire() {
  // The next tick is counted from when this one was due, not from when the
  // event loop got to it. A tick the loop could not serve in time comes
  // once, late, not once per missed period.
  nextAtMs_ = std::max(nextAtMs_ + interval_, clock_.nowMs() + 1);
  call_ = clock_.after(nextAtMs_ - clock_.nowMs(), [this] { fire(); });
  onTick_();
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
      tmr1_(clock_, [this] { tick1(); }),
      idleFlowLimit_(protocol.startBlockLimit()) {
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
  clock_.cancel(fixedWaitCall_);
  clock_.cancel(advanceCall_);
  clock_.cancel(progressCall_);
  port_.setEvents({});
}

void PrintRun::setSecondScale(int realMillisecondsPerSecond) {
  if (ownClock_) ownClock_->setSecondScale(realMillisecondsPerSecond);
}

void PrintRun::setFixedWait(std::optional<int> seconds) {
  if (seconds) seconds = std::max(0, *seconds);
  fixedWaitSeconds_ = seconds;
  if (isRunning()) showRun();
}

std::int64_t PrintRun::FlowLimit() const { return session_ ? session_->blockLimit() : idleFlowLimit_; }

std::int64_t PrintRun::elapsedMs() const {
  if (state_ == RunState::Idle) return 0;
  return (endedAtMs_ >= 0 ? endedAtMs_ : clock_.nowMs()) - beganAtMs_;
}

RunProgress PrintRun::progress() const {
  RunProgress p;
  p.state = state_;
  p.portOpened = portOpened_;
  p.machineHolds = protocol_->pauseStyle() == PauseStyle::MachineHold;
  p.machineFinishing = state_ == RunState::Finishing && !endDone_;
  p.baud = protocol_->baud();
  p.countKind = countKind_;
  p.count = count_;
  const bool running = isRunning();
  p.bytesHanded = handed_;
  p.bytesPending = running && port_.isOpen() ? port_.pendingOutput() : drainPending_;
  p.runBytes = runBytes_;
  p.fromLine = fromLine_;
  p.lastHanded = lastHanded_;
  p.lastAnswered = lastAnswered_;
  p.linesSent = linesSent_;
  p.lineCount = lineCount_;
  p.strayBytes = strayBytes_;
  p.bytesRead = bytesRead_;
  const SessionFigures figures = sessionFigures();
  p.bytesAnswered = figures.answeredBytes;
  p.answerDue = session_ && session_->answerDue();
  p.answers = figures.answers;
  p.answersTotal = figures.answersTotal;
  p.elapsedMs = elapsedMs();
  p.waitedMs = waitedMs_ + (state_ == RunState::Waiting && waitBeganMs_ >= 0 ? clock_.nowMs() - waitBeganMs_ : 0);
  if (state_ == RunState::Waiting || (state_ == RunState::Answered && waitActive())) {
    if (fixedWaitCall_ != 0) {
      p.waitNow = WaitKind::Timed;
      p.waitLeftMs = std::max<std::int64_t>(0, fixedWaitEndsMs_ - clock_.nowMs());
    } else if (tmr1_.enabled() && tmr1_.interval() != 1000 && tmr1_.interval() != 0) {
      p.waitNow = WaitKind::Timed;
      p.waitLeftMs = std::max<std::int64_t>(0, tmr1_.remainingMs());
    } else {
      p.waitNow = WaitKind::UntilStart;
    }
  }
  // What the next answer gets: the operator's own wait, or the timer's
  // rules (interval 1000 counts until Start, 0 never ticks).
  if (!protocol_->answersOpenWaits()) {
    p.nextWait = WaitKind::None;
  } else if (fixedWaitSeconds_) {
    p.nextWait = *fixedWaitSeconds_ > 0 ? WaitKind::Timed : WaitKind::None;
    p.nextWaitSeconds = *fixedWaitSeconds_;
  } else if (tmr1_.interval() == 1000 || tmr1_.interval() == 0) {
    p.nextWait = WaitKind::UntilStart;
  } else {
    p.nextWait = WaitKind::Timed;
    p.nextWaitSeconds = tmr1_.interval() / 1000;
  }
  p.timeLeftMs = running ? TimeLeftMs(p) : 0;
  p.timeLeftOpen = running && TimeLeftOpen(p);
  p.silenceLimitMs = SilenceLimitMs(longestBlockMs_);
  const bool awaiting = state_ == RunState::Awaiting || stopAwaitsAnswer();
  if (awaiting) {
    p.blockLeaving = awaitingSinceMs_ < 0;
    if (awaitingSinceMs_ >= 0) {
      p.silentMs = clock_.nowMs() - awaitingSinceMs_;
      p.silenceTooLong = p.silentMs > p.silenceLimitMs;
    }
  }
  // Only a machine with the operator's waits can take a stray byte as its
  // answer.
  p.mayGoOnAsAnswered =
      protocol_->answersOpenWaits() && state_ == RunState::Awaiting && p.silenceTooLong && strayDuringBlock_;
  p.stopRequests = stopRequests_;
  p.stopAwaitsAnswer = stopAwaitsAnswer() && stopRequests_ < 2;
  p.closeByMs = closeByMs_ >= 0 ? closeByMs_ - beganAtMs_ : -1;
  p.ending = ending_;
  p.stopBytesOut = stopBytesOut_;
  p.failure = failure_;
  p.fault = fault_;
  p.reportBytes = reportBytes_;
  p.machineStatus = figures.status;
  p.holdBraking = holding_ && session_ && !session_->holdSettled();
  p.resumeAwaited = resumeAwaited_;
  p.lostAnswers = figures.lostAnswers;
  p.firstLostLine = figures.firstLostLine;
  p.stopSteps = figures.stopSteps;
  p.settingsWarning = figures.settingsWarning;
  p.fullPower = figures.fullPower;
  p.acceleration = figures.acceleration;
  return p;
}

std::size_t PrintRun::resumeLine() const {
  const std::optional<std::size_t> notDone = commandRun_ ? resumePoint_.notDone : sessionFigures().firstNotDone;
  const std::size_t from = commandRun_ ? resumePoint_.fromLine : fromLine_;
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
  idleFlowLimit_ = protocol.startBlockLimit();
  if (!protocol.answersOpenWaits()) endWaits();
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
    portOpened_ = false;
    state_ = RunState::Failed;
    ending_ = RunEnding::Failed;
    failure_ = e;
    showRun();
    throw;
  }

  ++generation_;
  portOpened_ = true;
  logLimitMs_ = 0;
  // A command run (a frame, "$X") leaves the last print's resume point as
  // it was: the print may go on after it.
  if (command && !commandRun_) resumePoint_ = {lastAnswered_, lastHanded_, fromLine_, sessionFigures().firstNotDone};
  commandRun_ = command;
  job_ = std::move(job);
  if (!command) lastJob_ = job_;
  session_ = std::move(session);
  lineCount_ = job_->lineCount();
  fromLine_ = fromLine;
  linesSent_ = 0;
  handed_ = 0;
  runBytes_ = runBytes;
  bytesRead_ = 0;
  reportBytes_ = 0;
  strayBytes_ = 0;
  strayDuringBlock_ = false;
  kept_ = {};
  handAhead_ = HandAheadFor(protocol_->baud());
  lastHandMs_ = 0;
  lastHandPending_ = 0;
  lastAnswered_.reset();
  lastHanded_.reset();
  beganAtMs_ = clock_.nowMs();
  endedAtMs_ = -1;
  blockBeganMs_ = beganAtMs_;
  awaitingSinceMs_ = -1;
  longestBlockMs_ = 0;
  waitedMs_ = 0;
  waitBeganMs_ = -1;
  silenceLogged_ = false;
  answeredTurnDone_ = false;
  lineOwed_ = true;  // a run that begins in a wait sends its first line first
  stopFlag_ = false;
  stopRequests_ = 0;
  steps_.clear();
  step_ = 0;
  stepBegun_ = false;
  stopped_ = false;
  endDone_ = false;
  faulted_ = false;
  holding_ = false;
  resumeAwaited_ = false;
  lastLoggedState_.clear();
  stopBytesEnd_ = -1;
  closeByMs_ = -1;
  drainPending_ = 0;
  ending_ = RunEnding::Running;
  stopBytesOut_ = false;
  failure_.reset();
  fault_.reset();
  clock_.cancel(fixedWaitCall_);
  fixedWaitCall_ = 0;
  log(logWords_->runBegins({portName, port_.device(), static_cast<qint64>(job_->textBytes()), lineCount_, fromLine_,
                             runBytes_, session_->answersAhead()}));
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
    if (!holding_ || !session_ || !port_.isOpen()) return;
    // A machine that still brakes ignores the resume: it goes once the
    // machine has come to rest.
    resumeAwaited_ = true;
    callAdvanceIn(0);
    showRun();
    return;
  }
  tmr1_.setInterval(static_cast<quint32>(std::clamp<qint64>(qint64{pauseSeconds_} * 1000, 0, UINT_MAX)));
  tmr1_.setEnabled(false);
  clock_.cancel(fixedWaitCall_);
  fixedWaitCall_ = 0;
  if (isRunning()) callAdvanceIn(0);
}

void PrintRun::pause() {
  if (protocol_->pauseStyle() == PauseStyle::MachineHold) {
    // A hold at once, wherever the machine is; the lines it holds stay.
    const bool streaming =
        state_ == RunState::Sending || state_ == RunState::Awaiting || state_ == RunState::Answered;
    if (!streaming || holding_ || !session_) return;
    holding_ = true;
    resumeAwaited_ = false;
    if (!port_.write(session_->holdBytes())) {
      fail(PortFailure::WriteFailed);
      return;
    }
    session_->holdAsked();
    callAdvanceIn(0);
    showRun();
    return;
  }
  tmr1_.setInterval(1000);
  tmr1_.setEnabled(true);
  if (session_) {
    session_->pause(count_);
    // The line after the ones handed still goes, then the wait.
    if (state_ == RunState::Sending) lineOwed_ = true;
  } else {
    idleFlowLimit_ = std::min(count_ + 100, protocol_->startBlockLimit());
  }
  if (isRunning()) {
    callAdvanceIn(0);
    showRun();
  }
}

void PrintRun::stop() {
  stopFlag_ = true;
  if (!isRunning()) return;
  ++stopRequests_;
  if (stopRequests_ == 2) beginUrgentStop();
  callAdvanceIn(0);
  showRun();
}

// The second Stop: no more waiting for anything, and the port closes by the
// time the line needs for what is queued, and a few seconds.
void PrintRun::beginUrgentStop() {
  if (session_) session_->stopUrgently();
  std::int64_t toGo = port_.pendingOutput();
  if (state_ != RunState::Finishing && stopBytesEnd_ < 0) toGo += static_cast<std::int64_t>(protocol_->stopBytes().size());
  closeByMs_ = clock_.nowMs() + WireMs(toGo, protocol_->baud()) + kUrgentSlackMs;
}

void PrintRun::goOnAsAnswered() {
  if (state_ != RunState::Awaiting || !progress().mayGoOnAsAnswered) return;
  // The stray byte that came during the block is taken as the answer.
  if (!session_->takeStrayAsAnswer()) return;
  strayBytes_ -= 1;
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

void PrintRun::shutdown() { letGo(stopBytesEnd_ >= 0 ? RunEnding::StopNotDrained : RunEnding::ClosedWithoutStop, 0); }

// Ends a run at once without a word to the view (the window is closing):
// the port is closed without discarding what the system holds.
void PrintRun::letGo(RunEnding ending, std::int64_t limitMs) {
  if (!isRunning()) return;
  readInput();
  drainPending_ = port_.isOpen() ? port_.pendingOutput() : 0;
  try {
    port_.close();
  } catch (const EComPort&) {
    // Closing anyway.
  }
  ending_ = ending;
  endedAtMs_ = clock_.nowMs();
  state_ = stopRequests_ > 0 ? RunState::Stopped : RunState::Failed;
  ++generation_;
  clock_.cancel(advanceCall_);
  advanceCall_ = 0;
  clock_.cancel(progressCall_);
  progressCall_ = 0;
  clock_.cancel(fixedWaitCall_);
  fixedWaitCall_ = 0;
  logLimitMs_ = limitMs;
  judgeEndOfInput();
  logEnd();
  releaseSession();
}

// Bytes the session still holds unjudged (a part of a line) are stray: every
// byte read is counted once, however the run ends.
void PrintRun::judgeEndOfInput() {
  if (session_) strayBytes_ += session_->endOfInput().strayBytes;
}

bool PrintRun::stopAndWait(int limitMs) {
  if (!isRunning()) return ending_ == RunEnding::Stopped;
  while (isRunning() && stopRequests_ < 2) stop();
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
  if (isRunning()) letGo(stopBytesEnd_ >= 0 ? RunEnding::StopNotDrained : RunEnding::ClosedWithoutStop, limitMs);
  return ending_ == RunEnding::Stopped;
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
  if (StateHoldsPort(state_) && state_ != RunState::Stopping && !faulted_ && session_ && session_->fault()) {
    faulted_ = true;
    fault_ = session_->fault();
    // One that refused to start, or refused the operator's own command, is
    // left as it is: nothing more is sent.
    if (state_ == RunState::Opening || !session_->faultStops()) {
      finish(RunEnding::Faulted);
      return;
    }
    endWaits();
    holding_ = false;
    enter(RunState::Stopping);
  }
  switch (state_) {
    case RunState::Idle:
    case RunState::Ended:
    case RunState::Stopped:
    case RunState::Failed:
      return;

    case RunState::Opening:
      if (stopRequests_ > 0) {
        // Nothing of the job has gone: the port just closes.
        stopped_ = true;
        endDone_ = true;
        enter(RunState::Finishing);
      } else if (runSequence()) {
        if (state_ == RunState::Opening) advanceAgain_ = true;  // a fault, or the job
        if (!session_->fault() && state_ == RunState::Opening) enter(RunState::Sending);
      }
      break;

    case RunState::Sending:
      if (stopRequests_ > 0) {
        enter(RunState::Stopping);
      } else if (holding_) {
        enter(RunState::Held);
      } else if (session_->answerDue()) {
        enter(RunState::Awaiting);
      } else if (waitActive() && !lineOwed_) {
        // A wait after Pause comes after one more line; a run that begins
        // in one sends its first line first.
        enter(RunState::Waiting);
      } else if (session_->atEnd()) {
        enter(RunState::Finishing);
      } else {
        handLines();
        if (state_ == RunState::Sending && (session_->answerDue() || session_->atEnd() || (waitActive() && !lineOwed_))) {
          advanceAgain_ = true;
        }
      }
      break;

    case RunState::Awaiting:
      if (stopRequests_ > 0) {
        enter(RunState::Stopping);
      } else if (holding_) {
        enter(RunState::Held);
      } else if (!session_->answerDue()) {
        // An answer that opens the operator's wait is shown for a moment;
        // a machine that answers every line goes straight on.
        enter(protocol_->answersOpenWaits() ? RunState::Answered : RunState::Sending);
      } else {
        checkSilence();
        // The silence is counted from when the block has left entirely.
        if (awaitingSinceMs_ < 0) {
          callAdvanceIn(std::clamp<std::int64_t>(WireMs(port_.pendingOutput(), protocol_->baud()), 5, 1000));
        }
      }
      break;

    case RunState::Answered:
      if (!answeredTurnDone_) break;
      enter(stopRequests_ > 0 ? RunState::Stopping : RunState::Sending);
      break;

    case RunState::Waiting:
      if (stopRequests_ > 0) {
        enter(RunState::Stopping);
      } else if (!waitActive()) {
        enter(RunState::Sending);
      }
      break;

    case RunState::Held:
      if (stopRequests_ > 0) {
        resumeAwaited_ = false;
        enter(RunState::Stopping);
      } else if (resumeAwaited_ && session_->holdSettled()) {
        resumeAwaited_ = false;
        holding_ = false;
        if (!port_.write(session_->resumeBytes())) {
          fail(PortFailure::WriteFailed);
          return;
        }
        session_->holdReleased();
        enter(RunState::Sending);
      } else if (!holding_) {
        enter(RunState::Sending);
      }
      break;

    case RunState::Stopping:
      if (runSequence()) {
        stopped_ = true;
        endDone_ = true;
        if (state_ == RunState::Stopping) enter(RunState::Finishing);
      } else if (state_ == RunState::Stopping) {
        checkSilence();
        if (awaitingSinceMs_ < 0 && stopAwaitsAnswer()) {
          callAdvanceIn(std::clamp<std::int64_t>(WireMs(port_.pendingOutput(), protocol_->baud()), 5, 1000));
        }
      }
      break;

    case RunState::Finishing: {
      // Every line is handed: the protocol's end (a controller that must
      // finish its moves before the port closes), then the last bytes
      // leave. A Stop during the end stops the machine.
      if (!endDone_) {
        if (stopRequests_ > 0) {
          enter(RunState::Stopping);
          break;
        }
        if (!runSequence()) break;
        endDone_ = true;
        if (state_ != RunState::Finishing) break;
        beginDrain();
      }
      const std::int64_t pending = port_.pendingOutput();
      const std::int64_t now = clock_.nowMs();
      if (pending < drainPending_) drainProgressMs_ = now;
      drainPending_ = pending;
      const RunEnding done = faulted_ ? RunEnding::Faulted : stopped_ ? RunEnding::Stopped : RunEnding::Ended;
      if (pending == 0) {
        stopBytesOut_ = stopped_ && stopBytesEnd_ >= 0;
        finish(done);
      } else if ((closeByMs_ >= 0 && now >= closeByMs_) || now - drainProgressMs_ >= kDrainStallMs) {
        finish(faulted_ ? RunEnding::Faulted : stopped_ ? RunEnding::StopNotDrained : RunEnding::EndNotDrained);
      } else {
        std::int64_t next = std::clamp<std::int64_t>(WireMs(pending, protocol_->baud()), 5, 250);
        if (closeByMs_ >= 0) next = std::min(next, std::max<std::int64_t>(1, closeByMs_ - now));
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
  sequence_ = sequence;
  steps_ = session_->steps(sequence);
  step_ = 0;
  stepBegun_ = false;
}

// Carries the sequence on as far as it goes now: true when it is done.
bool PrintRun::runSequence() {
  const std::int64_t now = clock_.nowMs();
  while (step_ < steps_.size()) {
    if (!stepBegun_) {
      // A step's bytes may follow from what the machine said before it (a
      // setting given back as it was): taken as the step begins.
      std::vector<ProtocolStep> fresh = session_->steps(sequence_);
      if (fresh.size() == steps_.size()) steps_[step_] = std::move(fresh[step_]);
    }
    const ProtocolStep& step = steps_[step_];
    if (!stepBegun_) {
      stepBegun_ = true;
      stepBeganMs_ = now;
      const bool skip = step.skipWhenMet && session_->stepMet(sequence_, step_);
      if (!skip && !step.send.empty()) {
        if (!port_.write(step.send)) {
          fail(PortFailure::WriteFailed);
          return false;
        }
        if (sequence_ == StepSequence::Stop) stopBytesEnd_ = handed_;
      }
      if (!skip) session_->stepBegun(sequence_, step_);
    }
    const bool urgent = stopRequests_ >= 2 && step.skippedWhenUrgent;
    if (!step.awaits || urgent || session_->stepMet(sequence_, step_)) {
      ++step_;
      stepBegun_ = false;
      continue;
    }
    if (step.limitMs > 0 && now - stepBeganMs_ >= step.limitMs) {
      session_->stepTimedOut(sequence_, step_);
      ++step_;
      stepBegun_ = false;
      // A protocol that cannot go on without it says so by its fault.
      if (sequence_ != StepSequence::Stop && session_->fault()) return true;
      continue;
    }
    if (step.limitMs > 0) callAdvanceIn(stepBeganMs_ + step.limitMs - now);
    return false;
  }
  return true;
}

void PrintRun::beginDrain() {
  drainProgressMs_ = clock_.nowMs();
  drainPending_ = port_.pendingOutput();
}

// The entry of each state.
void PrintRun::enter(RunState state) {
  const std::int64_t now = clock_.nowMs();
  if (state_ == RunState::Waiting && waitBeganMs_ >= 0) {
    waitedMs_ += now - waitBeganMs_;
    waitBeganMs_ = -1;
  }
  state_ = state;
  switch (state) {
    case RunState::Awaiting:
      awaitingSinceMs_ = -1;
      silenceLogged_ = false;
      checkSilence();
      break;
    case RunState::Answered:
      answeredTurnDone_ = false;
      beginWaitAfterAnswer();
      // The answer is shown for one turn of the event loop.
      clock_.after(0, [this, generation = generation_] {
        if (generation != generation_) return;
        answeredTurnDone_ = true;
        advance();
      });
      break;
    case RunState::Waiting:
      waitBeganMs_ = now;
      break;
    case RunState::Stopping:
      // Stop ends any wait at once; the wait's interval stays for the
      // next run.
      endWaits();
      beginSequence(StepSequence::Stop);
      awaitingSinceMs_ = -1;
      break;
    case RunState::Finishing:
      if (!endDone_) {
        beginSequence(StepSequence::End);
        // A protocol without an end of its own is done with it at once:
        // nothing is left for Stop to stop.
        endDone_ = steps_.empty();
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
    handAhead_ = base;
  } else if (lastHandPending_ > 0 && now - lastHandMs_ < WireMs(lastHandPending_, protocol_->baud()) / 2) {
    // What was handed last left in less than half its wire time: the
    // device takes bytes faster than the line's rate.
    handAhead_ = std::min(handAhead_ * 2, kMostHandedAhead);
  }
  if (pending >= handAhead_ && !lineOwed_) {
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
  while (!session_->atEnd() && session_->mayHand() && pending + batch < handAhead_) {
    const RunLine line = session_->next();
    if (handed_ == session_->answeredBytes()) blockBeganMs_ = clock_.nowMs();
    session_->handed();
    lastHanded_ = line.jobLine;
    ++linesSent_;
    const auto length = static_cast<std::int64_t>(line.bytes.size() + line.ending.size());
    handed_ += length;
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
  if (batch > 0 || session_->atEnd()) lineOwed_ = false;
  lastHandMs_ = now;
  lastHandPending_ = pending + batch;
  countKind_ = CountKind::BytesSent;
  count_ = handed_;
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
  bytesRead_ += bytes.size();
  if (!session_ || StateIsFinal(state_)) {
    strayBytes_ += bytes.size();
    return;
  }
  session_->timeIs(clock_.nowMs());
  session_->outputStill(pendingBefore);
  const ReadVerdict verdict = session_->read(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                             outputEmpty);
  strayBytes_ += verdict.strayBytes;
  reportBytes_ += verdict.reportBytes;
  if (verdict.strayBytes > 0 && handed_ > session_->answeredBytes()) strayDuringBlock_ = true;
  // A machine that reports on itself is not silent.
  if (verdict.reportBytes > 0 && awaitingSinceMs_ >= 0) awaitingSinceMs_ = clock_.nowMs();
  if (verdict.answers > 0) takeAnswer();
  logMachineState();
}

// A reporting machine's state changes go into the log (not every report).
void PrintRun::logMachineState() {
  const std::optional<MachineStatus> status = session_ ? session_->status() : std::nullopt;
  if (!status || status->state == lastLoggedState_) return;
  lastLoggedState_ = status->state;
  log(logWords_->machineState(*status));
}

void PrintRun::takeAnswer() {
  const std::int64_t now = clock_.nowMs();
  lastAnswered_ = session_->lastAnsweredLine();
  longestBlockMs_ = std::max(longestBlockMs_, now - blockBeganMs_);
  awaitingSinceMs_ = -1;
  strayDuringBlock_ = false;
  silenceLogged_ = false;
  // A machine that answers every line is not logged line by line.
  if (!protocol_->answersEveryLine()) {
    log(logWords_->answer({session_->answers(), session_->answers() + session_->answersAhead(),
                           lastHanded_.value_or(0), handed_, now - beganAtMs_}));
  }
}

void PrintRun::beginWaitAfterAnswer() {
  if (!protocol_->answersOpenWaits()) return;
  if (!fixedWaitSeconds_) {
    tmr1_.setEnabled(true);
    return;
  }
  if (*fixedWaitSeconds_ > 0) {
    const std::int64_t ms = std::int64_t{*fixedWaitSeconds_} * 1000;
    fixedWaitEndsMs_ = clock_.nowMs() + ms;
    fixedWaitCall_ = clock_.after(ms, [this] {
      fixedWaitCall_ = 0;
      advance();
    });
  }
}

void PrintRun::endWaits() {
  tmr1_.setEnabled(false);
  clock_.cancel(fixedWaitCall_);
  fixedWaitCall_ = 0;
}

// A tick of `tmr1`: a counting wait counts, a timed one ends.
void PrintRun::tick1() {
  if (tmr1_.interval() == 1000) {
    ++pauseSeconds_;
    countKind_ = CountKind::PauseSeconds;
    count_ = pauseSeconds_;
    showRun();
  } else {
    tmr1_.setEnabled(false);
    advance();
  }
}

// Stopping, at a step that awaits the answer to a block the machine is due
// to answer.
bool PrintRun::stopAwaitsAnswer() const {
  return state_ == RunState::Stopping && session_ && session_->answerDue() && sequence_ == StepSequence::Stop &&
         step_ < steps_.size() && steps_[step_].awaitsAnswer;
}

// The block has left when nothing of ours is pending any more; from then on
// the machine's silence counts. Said once in the log when it grows too long.
void PrintRun::checkSilence() {
  const bool awaiting = state_ == RunState::Awaiting || stopAwaitsAnswer();
  if (!awaiting) return;
  const std::int64_t now = clock_.nowMs();
  if (awaitingSinceMs_ < 0) {
    if (port_.pendingOutput() > 0) return;
    awaitingSinceMs_ = now;
  }
  const std::int64_t silent = now - awaitingSinceMs_;
  if (silenceLogged_ || silent <= SilenceLimitMs(longestBlockMs_)) return;
  silenceLogged_ = true;
  log(logWords_->silence({silent, lastHanded_.value_or(0), session_->answers(),
                          session_->answers() + session_->answersAhead()}));
}

void PrintRun::onPortTrouble(PortTrouble trouble) {
  if (!isRunning()) return;
  PortFailure failure = trouble == PortTrouble::ReadFailed ? PortFailure::ReadFailed : PortFailure::WriteFailed;
  // A device that went away fails the read while the run only awaits an
  // answer or waits, the write otherwise.
  if (trouble == PortTrouble::DeviceLost) {
    const bool reading = state_ == RunState::Awaiting || state_ == RunState::Answered || state_ == RunState::Waiting ||
                         (state_ == RunState::Stopping && stopBytesEnd_ < 0);
    failure = reading ? PortFailure::ReadFailed : PortFailure::WriteFailed;
  }
  fail(failure);
}

void PrintRun::fail(PortFailure what) {
  if (!isRunning()) return;
  const EComPort error = port_.failure(what);
  drainPending_ = port_.isOpen() ? port_.pendingOutput() : 0;
  port_.abandon();
  // The wait belonged to the failed run: the next one does not begin in it.
  if (state_ == RunState::Waiting || state_ == RunState::Answered) tmr1_.setEnabled(false);
  finish(RunEnding::Failed, error);
}

void PrintRun::finish(RunEnding ending, std::optional<EComPort> failure) {
  if (!isRunning()) return;
  if (ending != RunEnding::Failed) {
    // What came at the very end is judged too, before closing drops it.
    readInput();
    drainPending_ = port_.pendingOutput();
    try {
      port_.close();
    } catch (const EComPort& e) {
      ending = RunEnding::Failed;
      failure = e;
    }
  }
  judgeEndOfInput();
  ++generation_;
  endedAtMs_ = clock_.nowMs();
  clock_.cancel(advanceCall_);
  advanceCall_ = 0;
  clock_.cancel(progressCall_);
  progressCall_ = 0;
  clock_.cancel(fixedWaitCall_);
  fixedWaitCall_ = 0;
  ending_ = ending;
  failure_ = failure;
  // The figures of the run stay: the count shows what was sent.
  countKind_ = CountKind::BytesSent;
  count_ = handed_;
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
  kept_ = sessionFigures();
  session_.reset();
  job_.reset();
}

PrintRun::SessionFigures PrintRun::sessionFigures() const {
  if (!session_) return kept_;
  SessionFigures f;
  f.answeredBytes = session_->answeredBytes();
  f.answers = session_->answers();
  f.answersTotal = session_->answers() + session_->answersAhead() + session_->lostAnswers();
  f.status = session_->status();
  f.settingsWarning = session_->settingsWarning();
  f.lostAnswers = session_->lostAnswers();
  f.firstLostLine = session_->firstLostLine();
  f.firstNotDone = session_->firstLineNotDone();
  f.stopSteps = session_->stopReport();
  f.fullPower = session_->reportedFullPower();
  f.acceleration = session_->reportedAcceleration();
  return f;
}

void PrintRun::logEnd() {
  RunEndFacts f;
  f.ending = ending_;
  f.failure = failure_;
  f.fault = fault_;
  f.limitMs = logLimitMs_ > 0 ? logLimitMs_ : closeByMs_ >= 0 ? closeByMs_ - beganAtMs_ : kDrainStallMs;
  f.bytesHanded = handed_;
  f.bytesPending = drainPending_;
  const SessionFigures figures = sessionFigures();
  f.bytesAnswered = figures.answeredBytes;
  f.lastAnswered = lastAnswered_;
  f.lastHanded = lastHanded_;
  f.answers = figures.answers;
  f.strayBytes = strayBytes_;
  f.stopSteps = figures.stopSteps;
  f.lostAnswers = figures.lostAnswers;
  f.firstLostLine = figures.firstLostLine;
  f.elapsedMs = elapsedMs();
  log(logWords_->runEnds(f));
}

}  // namespace velmar
