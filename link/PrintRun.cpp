#include "link/PrintRun.h"

#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <utility>

#include "job/FlowRule.h"
#include "link/DirectCommands.h"
#include "link/SerialDrain.h"

namespace velmar {

namespace {
// The driver is given this long to put the last bytes on the line before the
// port is closed (at 9600 baud its queue empties in a few seconds).
constexpr qint64 kDrainLimitMs = 30000;
constexpr int kDrainPollMs = 5;
// Progress goes to the window a few times a second, never per line.
constexpr int kProgressIntervalMs = 250;
// While a block's last bytes sit in the device, the run looks this often
// whether they have left: the machine's answer may come right after them.
constexpr int kLeavePollMs = 1;
constexpr qint64 kLeastSilenceMs = 60000;
constexpr qint64 kSilenceBlocks = 4;
}  // namespace

qint64 SilenceLimitMs(qint64 longestBlockMs) {
  return std::max(kLeastSilenceMs, kSilenceBlocks * std::max<qint64>(0, longestBlockMs));
}

PrintButtons ButtonsFor(RunStage stage, bool printable) {
  switch (stage) {
    case RunStage::Idle:
    case RunStage::Stopped: return {printable, false, false, false};
    case RunStage::Sending:
    case RunStage::Handshake: return {false, false, true, true};
    case RunStage::Waiting: return {false, true, false, true};
    case RunStage::Finishing: return {false, false, false, false};
    // Pause stays on after a normal end: a counting wait may be begun for
    // the next run.
    case RunStage::Ended: return {printable, false, true, false};
    case RunStage::Failed: return {true, false, false, false};
  }
  return {};
}

PrintTime WholePrintTime(qint64 wireMs, qint64 handshakes, WaitKind wait, qint64 waitSeconds) {
  PrintTime t{std::max<qint64>(0, wireMs), false};
  if (handshakes <= 0) return t;
  if (wait == WaitKind::Timed) t.ms += handshakes * waitSeconds * 1000;
  if (wait == WaitKind::UntilStart) t.open = true;
  return t;
}

namespace {
qint64 HandshakesAhead(const RunProgress& p) { return std::max<qint64>(0, p.handshakesTotal - p.handshakes); }
}  // namespace

qint64 TimeLeftMs(const RunProgress& p) {
  const qint64 remaining = std::max<qint64>(0, p.runBytes - p.bytesHanded);
  const qint64 working = p.elapsedMs - p.waitedMs;
  qint64 sending = WireTimeMs(remaining);
  if (p.handshakes > 0 && p.bytesHanded > 0 && working > 0) {
    sending = static_cast<qint64>(static_cast<double>(remaining) * static_cast<double>(working) /
                                  static_cast<double>(p.bytesHanded));
  }
  qint64 waits = p.waitNow == WaitKind::Timed ? p.waitLeftMs : 0;
  waits += WholePrintTime(0, HandshakesAhead(p), p.nextWait, p.nextWaitSeconds).ms;
  return sending + waits;
}

bool TimeLeftOpen(const RunProgress& p) {
  return p.waitNow == WaitKind::UntilStart ||
         WholePrintTime(0, HandshakesAhead(p), p.nextWait, p.nextWaitSeconds).open;
}

// ---------------------------------------------------------------- PrintTimer

PrintTimer::PrintTimer(std::function<void()> onTick) {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, std::move(onTick));
}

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

void PrintTimer::setSecondScale(int realMillisecondsPerSecond) {
  realMsPerSecond_ = std::max(1, realMillisecondsPerSecond);
  restart();
}

qint64 PrintTimer::remainingMs() const {
  if (!timer_.isActive()) return -1;
  return static_cast<qint64>(timer_.remainingTime()) * 1000 / realMsPerSecond_;
}

void PrintTimer::restart() {
  if (!enabled_ || interval_ == 0) {
    timer_.stop();
    return;
  }
  const qint64 real = static_cast<qint64>(interval_) * realMsPerSecond_ / 1000;
  timer_.start(static_cast<int>(std::clamp<qint64>(real, 1, INT_MAX)));
}

// ------------------------------------------------------------------ PrintRun

PrintRun::PrintRun(PrintView& view, QObject* parent) : PrintRun(view, DmplLineProtocol(), parent) {}

PrintRun::PrintRun(PrintView& view, const LineProtocol& protocol, QObject* parent)
    : QObject(parent), view_(view), protocol_(protocol), tmr1_([this] { tmr1Timer(); }) {
  flowLimit_ = protocol_.startBlockLimit();
  QSerialPort& port = link_.port();
  connect(&port, &QSerialPort::bytesWritten, this, &PrintRun::onBytesWritten);
  connect(&port, &QSerialPort::readyRead, this, &PrintRun::onReadyRead);
  connect(&port, &QSerialPort::errorOccurred, this, &PrintRun::onPortError);
  fixedWait_.setSingleShot(true);
  fixedWait_.setTimerType(Qt::PreciseTimer);
  connect(&fixedWait_, &QTimer::timeout, this, [this] {
    fixedWaitActive_ = false;
    waitMayBeOver();
  });
  drainPoll_.setInterval(kDrainPollMs);
  connect(&drainPoll_, &QTimer::timeout, this, &PrintRun::drainThenClose);
  leavePoll_.setInterval(kLeavePollMs);
  leavePoll_.setTimerType(Qt::PreciseTimer);
  connect(&leavePoll_, &QTimer::timeout, this, &PrintRun::watchBlockLeave);
  progressTimer_.setInterval(kProgressIntervalMs);
  connect(&progressTimer_, &QTimer::timeout, this, [this] {
    checkSilence();
    view_.showProgress(progress());
  });
}

PrintRun::~PrintRun() { shutdown(); }

template <class Step>
void PrintRun::post(Step step) {
  QMetaObject::invokeMethod(
      this,
      [this, generation = generation_, step = std::move(step)]() mutable {
        if (generation == generation_) step();
      },
      Qt::QueuedConnection);
}

int PrintRun::realMilliseconds(qint64 runMilliseconds) const {
  return static_cast<int>(std::clamp<qint64>(runMilliseconds * realMsPerSecond_ / 1000, 1, INT_MAX));
}

void PrintRun::setSecondScale(int realMillisecondsPerSecond) {
  realMsPerSecond_ = std::max(1, realMillisecondsPerSecond);
  tmr1_.setSecondScale(realMsPerSecond_);
}

void PrintRun::setFixedWait(std::optional<int> seconds) {
  if (seconds) seconds = std::max(0, *seconds);
  fixedWaitSeconds_ = seconds;
  if (stage_ != Stage::Idle) view_.showProgress(progress());
}

// The stage the view sees follows the run's own steps.
void PrintRun::setStage(Stage stage) {
  // The time spent in waits is kept apart from the time spent sending.
  if (stage_ == Stage::Waiting && stage != Stage::Waiting && waitClock_.isValid()) {
    waitedMs_ += waitClock_.elapsed() * 1000 / realMsPerSecond_;
    waitClock_.invalidate();
  }
  if (stage == Stage::Waiting && stage_ != Stage::Waiting) waitClock_.start();
  stage_ = stage;
  switch (stage) {
    case Stage::Idle: break;  // the end of a run says how it ended
    case Stage::Writing:
    case Stage::BlockLeaving:
    case Stage::AfterHandshake:
    case Stage::BetweenLines: showStage(RunStage::Sending); break;
    case Stage::Handshake: showStage(RunStage::Handshake); break;
    case Stage::Waiting: showStage(RunStage::Waiting); break;
    case Stage::StopStrings:
    case Stage::Draining: showStage(RunStage::Finishing); break;
  }
}

void PrintRun::showStage(RunStage stage) {
  if (stage == shownStage_) return;
  shownStage_ = stage;
  view_.showStage(stage);
}

qint64 PrintRun::elapsedMs() const {
  if (!runClock_.isValid()) return 0;
  const qint64 real = elapsedAtEnd_ >= 0 ? elapsedAtEnd_ : runClock_.elapsed();
  return real * 1000 / realMsPerSecond_;
}

RunProgress PrintRun::progress() const {
  RunProgress p;
  p.stage = shownStage_;
  p.bytesHanded = total_;
  p.bytesAnswered = answeredBytes_;
  p.runBytes = runBytes_;
  p.fromLine = fromLine_;
  p.line = lastHanded_.value_or(0);
  p.linesSent = linesSent_;
  p.lineCount = lineCount_;
  p.handshakes = handshakes_;
  p.handshakesTotal = handshakesTotal_;
  p.strayBytes = strayBytes_;
  p.elapsedMs = elapsedMs();
  p.waitedMs = waitedMs_;
  if (stage_ == Stage::Waiting && waitClock_.isValid()) p.waitedMs += waitClock_.elapsed() * 1000 / realMsPerSecond_;
  if (stage_ == Stage::Waiting || (stage_ == Stage::AfterHandshake && waitActive())) {
    if (fixedWaitActive_) {
      p.waitNow = WaitKind::Timed;
      p.waitLeftMs = std::max<qint64>(0, fixedWait_.remainingTime()) * 1000 / realMsPerSecond_;
    } else if (tmr1_.enabled() && tmr1_.interval() != 1000 && tmr1_.interval() != 0) {
      p.waitNow = WaitKind::Timed;
      p.waitLeftMs = std::max<qint64>(0, tmr1_.remainingMs());
    } else {
      p.waitNow = WaitKind::UntilStart;
    }
  }
  // What the next handshake gets: the operator's own wait, or the timer's
  // rules (interval 1000 counts until Start, 0 never ticks).
  if (fixedWaitSeconds_) {
    p.nextWait = *fixedWaitSeconds_ > 0 ? WaitKind::Timed : WaitKind::None;
    p.nextWaitSeconds = *fixedWaitSeconds_;
  } else if (tmr1_.interval() == 1000 || tmr1_.interval() == 0) {
    p.nextWait = WaitKind::UntilStart;
  } else {
    p.nextWait = WaitKind::Timed;
    p.nextWaitSeconds = tmr1_.interval() / 1000;
  }
  if (stage_ == Stage::Idle) {
    p.waitNow = WaitKind::None;
  }
  const bool ended = stage_ == Stage::Idle;
  p.timeLeftMs = ended ? 0 : TimeLeftMs(p);
  p.timeLeftOpen = !ended && TimeLeftOpen(p);
  p.silenceLimitMs = SilenceLimitMs(longestBlockMs_);
  if (stage_ == Stage::Handshake && awaitedSinceMs_ >= 0) {
    p.silentMs = std::max<qint64>(0, elapsedMs() - awaitedSinceMs_);
    p.silenceTooLong = p.silentMs > p.silenceLimitMs;
  }
  return p;
}

std::size_t PrintRun::resumeLine() const {
  if (lastAnswered_) return *lastAnswered_ + 1;
  return fromLine_ <= 1 ? 0 : fromLine_;
}

void PrintRun::showCount(CountKind kind, qint64 value) {
  shownCount_ = value;
  view_.showCount(kind, value);
}

void PrintRun::log(const QString& text) {
  const std::optional<LogWriteFailure> failure = PrintLog(logPath_).append(text);
  if (!failure || logWarned_) return;
  logWarned_ = true;
  view_.logNotWritten(logPath_, failure->notRegular ? 0 : failure->error);
}

// -------------------------------------------------------------- the handlers

void PrintRun::print(const QString& portName, std::shared_ptr<const JobText> job, std::size_t fromLine) {
  if (!job || job->empty()) return;
  if (fromLine > 1 && fromLine >= job->lineCount()) {
    throw NoSuchLine(fromLine, job->lineCount() - 1);
  }
  // A second Print must not disturb the run that holds the port (it could
  // take Start away in the middle of a counting wait).
  refuseWhileRunning();
  logWarned_ = false;
  showStage(RunStage::Sending);
  try {
    link_.setPortName(portName);
    link_.open();
  } catch (const EComPort& e) {
    log(logWords_->openRefused(portName, e));
    showStage(RunStage::Failed);
    view_.showFailure(e);
    throw;
  }

  ++generation_;
  job_ = std::move(job);
  lastJob_ = job_;
  lineCount_ = job_->lineCount();
  fromLine_ = fromLine;
  cursor_ = LineCursor(*job_, fromLine_);
  linesSent_ = 0;
  total_ = 0;
  runBytes_ = static_cast<qint64>(cursor_.bytesAhead());
  handshakes_ = 0;
  flowLimit_ = protocol_.startBlockLimit();
  handshakesTotal_ = cursor_.answersAhead(protocol_, flowLimit_);
  answeredBytes_ = 0;
  strayBytes_ = 0;
  lastAnswered_.reset();
  lastHanded_.reset();
  elapsedAtEnd_ = -1;
  runClock_.start();
  blockBeganMs_ = 0;
  waitedMs_ = 0;
  waitClock_.invalidate();
  awaitedSinceMs_ = -1;
  longestBlockMs_ = 0;
  silenceLogged_ = false;
  chunkLimit_ = kWriteChunk;
  reply_.clear();
  stopFlag_ = false;
  fixedWaitActive_ = false;
  waitCheckPosted_ = false;
  failurePosted_ = false;
  log(logWords_->runBegins({portName, RealDevicePath(portName), static_cast<qint64>(job_->textBytes()), lineCount_,
                             fromLine_, runBytes_, handshakesTotal_}));
  progressTimer_.start();
  view_.showProgress(progress());
  sendLines();
}

void PrintRun::start() {
  if (deferring()) {
    deferred_.push_back(Deferred::Start);
    return;
  }
  doStart();
}

void PrintRun::doStart() {
  tmr1_.setInterval(static_cast<quint32>(std::clamp<qint64>(qint64{pauseSeconds_} * 1000, 0, UINT_MAX)));
  tmr1_.setEnabled(false);
  if (fixedWaitActive_) {
    fixedWaitActive_ = false;
    fixedWait_.stop();
  }
  waitMayBeOver();
}

void PrintRun::pause() {
  if (deferring()) {
    deferred_.push_back(Deferred::Pause);
    return;
  }
  doPause();
}

void PrintRun::doPause() {
  tmr1_.setInterval(1000);
  tmr1_.setEnabled(true);
  // Smaller blocks, never larger ones: the machine has not asked for more.
  flowLimit_ = std::min(shownCount_ + 100, kLargestBlock);
  if (job_) handshakesTotal_ = handshakes_ + cursor_.answersAhead(protocol_, flowLimit_);
}

void PrintRun::stop() {
  if (stage_ == Stage::Writing) {
    deferred_.push_back(Deferred::Stop);
    return;
  }
  stopFlag_ = true;
  if (stage_ == Stage::Handshake || stage_ == Stage::BlockLeaving) {
    // The machine has not asked for more, so nothing more goes out; the run
    // ends as a stopped one.
    endStopped();
  } else if (stage_ == Stage::Waiting) {
    endWaitForStop();
  }
}

bool PrintRun::stopAndWait(int limitMs) {
  if (stage_ == Stage::Idle) return true;
  stop();
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (stage_ == Stage::Idle || clock.elapsed() >= limitMs) loop.quit();
  });
  poll.start();
  if (stage_ != Stage::Idle) loop.exec();
  if (stage_ == Stage::Idle) return outcome_ == RunOutcome::Stopped;
  deferred_.clear();
  link_.abandon();
  logEnd(RunEnding::StopStringsLate, std::nullopt, limitMs);
  endRun();
  return false;
}

// A Stop ends any wait at once: the operator must not have to press Start
// (or sit out a timed wait) to get the pen home. The wait's interval stays
// for the next run.
void PrintRun::endWaitForStop() {
  tmr1_.setEnabled(false);
  fixedWait_.stop();
  fixedWaitActive_ = false;
  lineDone();
}

void PrintRun::tmr1Timer() {
  if (deferring()) {
    // A timer that could not be served in time ticks once, not once per
    // missed period.
    if (deferred_.empty() || deferred_.back() != Deferred::Tick) deferred_.push_back(Deferred::Tick);
    return;
  }
  doTick();
}

void PrintRun::doTick() {
  if (tmr1_.interval() == 1000) {
    ++pauseSeconds_;
    showCount(CountKind::PauseSeconds, pauseSeconds_);
  } else {
    tmr1_.setEnabled(false);
    waitMayBeOver();
  }
}

void PrintRun::handleDeferred() {
  while (!deferred_.empty() && !deferring()) {
    const Deferred click = deferred_.front();
    deferred_.erase(deferred_.begin());
    switch (click) {
      case Deferred::Start: doStart(); break;
      case Deferred::Pause: doPause(); break;
      case Deferred::Stop: stop(); break;
      case Deferred::Tick: doTick(); break;
    }
  }
}

void PrintRun::refuseWhileRunning() const {
  if (isRunning()) throw link_.failure(PortFailure::PropertyWhileOpen);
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

void PrintRun::shutdown() {
  deferred_.clear();
  if (stage_ == Stage::Idle) return;
  link_.abandon();
  logEnd(RunEnding::ClosedWithoutStop);
  endRun();
}

// ------------------------------------------------------------------ the run

void PrintRun::sendLines() {
  if (cursor_.atEnd()) {
    finish(RunOutcome::Ended);
    return;
  }
  // A wait or a stop acts after the very next line, so that line goes alone.
  // Otherwise whole lines are batched: nothing can act on the run between
  // them, because no click or tick is handled until the batch is written.
  const bool oneLine = waitActive() || stopFlag_;
  setStage(Stage::Writing);
  handshakeDue_ = false;
  assembling_ = true;
  QSerialPort& port = link_.port();
  bool written = true;
  const char* span = nullptr;
  qint64 spanSize = 0;
  auto flush = [&] {
    if (spanSize > 0 && port.write(span, spanSize) != spanSize) written = false;
    spanSize = 0;
  };
  qint64 batch = 0;
  do {
    const std::string_view line = cursor_.take();
    lastHanded_ = cursor_.lastLine();
    ++linesSent_;
    const qint64 length = static_cast<qint64>(line.size());
    total_ += length;
    batch += length;
    if (length > 0) {
      // Neighbouring lines usually lie side by side in the job's storage.
      if (spanSize > 0 && line.data() != span + spanSize) flush();
      if (spanSize == 0) span = line.data();
      spanSize += length;
    }
    if (protocol_.blockNeedsAnswer(cursor_.blockBytes(), flowLimit_)) {
      handshakeDue_ = true;
      break;
    }
  } while (!oneLine && !cursor_.atEnd() && batch < chunkLimit_);
  flush();
  assembling_ = false;
  if (!written) {
    fail(PortFailure::WriteFailed);
    return;
  }
  if (port.bytesToWrite() == 0) linesWritten();
}

void PrintRun::onBytesWritten() {
  if (assembling_ || link_.port().bytesToWrite() > 0) return;
  if (stage_ == Stage::Writing) {
    linesWritten();
  } else if (stage_ == Stage::StopStrings) {
    stopStringsWritten();
  }
}

void PrintRun::linesWritten() {
  chunkLimit_ = link_.pendingOutput() == 0 ? std::min(chunkLimit_ * 2, kMaxWriteChunk) : kWriteChunk;
  if (!handshakeDue_) {
    dropStrayInput(false);
    afterLine();
    return;
  }
  setStage(Stage::BlockLeaving);
  watchBlockLeave();
}

// The machine cannot answer a block it has not received: the answer is the
// first byte after the block's last byte has left the device's output queue
// as well as ours. Whatever came before answers nothing.
void PrintRun::watchBlockLeave() {
  if (stage_ != Stage::BlockLeaving) {
    leavePoll_.stop();
    return;
  }
  if (link_.pendingOutput() > 0) {
    if (!leavePoll_.isActive()) leavePoll_.start();
    return;
  }
  leavePoll_.stop();
  dropStrayInput(true);
  awaitHandshake();
}

void PrintRun::awaitHandshake() {
  setStage(Stage::Handshake);
  awaitedSinceMs_ = elapsedMs();
  // A Stop clicked while the block was being written: the machine may never
  // ask for more, so the handshake is given up at once, as a Stop during the
  // wait for it would.
  const auto pendingStop = std::find(deferred_.begin(), deferred_.end(), Deferred::Stop);
  if (pendingStop != deferred_.end() && link_.port().bytesAvailable() == 0) {
    deferred_.erase(pendingStop);
    stop();
    return;
  }
  takeHandshake();
}

void PrintRun::onReadyRead() {
  switch (stage_) {
    case Stage::Handshake:
      takeHandshake();
      break;
    case Stage::Writing:
    case Stage::BlockLeaving:
      // Counted as stray when the lines have left (watchBlockLeave) or at
      // the next event point: nothing can answer before then.
      break;
    case Stage::AfterHandshake:
    case Stage::Waiting:
    case Stage::BetweenLines:
      dropStrayInput(false);
      break;
    default:
      // Closing the port drops whatever comes at the end.
      break;
  }
}

// Bytes from the machine that answer no completed block (line noise, a
// machine that talks at power-on, bytes that came while the block was still
// on its way) are dropped and counted, so that none of them lets a block go
// out unanswered. With `fromDevice` also the bytes the device holds and Qt
// has not fetched yet.
void PrintRun::dropStrayInput(bool fromDevice) {
  QSerialPort& port = link_.port();
  if (port.bytesAvailable() > 0) strayBytes_ += port.readAll().size();
  if (fromDevice) strayBytes_ += DropDeviceInput(port.handle());
}

// The first byte after the block answers it, whatever its value; any more
// that came with it answer nothing.
void PrintRun::takeHandshake() {
  QSerialPort& port = link_.port();
  if (port.bytesAvailable() < protocol_.answerBytes()) return;
  reply_ = port.read(protocol_.answerBytes());
  if (reply_.isEmpty()) {
    fail(PortFailure::ReadFailed);
    return;
  }
  dropStrayInput(false);
  ++handshakes_;
  answeredBytes_ = total_;
  lastAnswered_ = lastHanded_;
  const qint64 now = elapsedMs();
  longestBlockMs_ = std::max(longestBlockMs_, now - blockBeganMs_);
  awaitedSinceMs_ = -1;
  log(logWords_->answer({handshakes_, handshakesTotal_, lastHanded_.value_or(0), total_, now}));
  view_.showStatus(RunStatus::HandshakeArrived);
  cursor_.closeBlock();
  beginWaitAfterHandshake();
  setStage(Stage::AfterHandshake);
  post([this] {
    handleDeferred();
    afterLine();
  });
}

// A machine that stays silent long after a block is said so, once, in the
// log; the view shows it from the figures. Nothing is sent or given up.
void PrintRun::checkSilence() {
  if (stage_ != Stage::Handshake || awaitedSinceMs_ < 0 || silenceLogged_) return;
  const qint64 silent = elapsedMs() - awaitedSinceMs_;
  if (silent <= SilenceLimitMs(longestBlockMs_)) return;
  silenceLogged_ = true;
  log(logWords_->silence({silent, lastHanded_.value_or(0), handshakes_, handshakesTotal_}));
}

void PrintRun::beginWaitAfterHandshake() {
  if (!fixedWaitSeconds_) {
    tmr1_.setEnabled(true);
    return;
  }
  if (*fixedWaitSeconds_ > 0) {
    fixedWaitActive_ = true;
    fixedWait_.start(realMilliseconds(qint64{*fixedWaitSeconds_} * 1000));
  }
}

void PrintRun::afterLine() {
  view_.showStatus(RunStatus::Working);
  showCount(CountKind::BytesSent, total_);
  if (waitActive()) {
    enterWait();
    return;
  }
  lineDone();
}

void PrintRun::enterWait() {
  setStage(Stage::Waiting);
  view_.showStatus(RunStatus::Waiting);
  handleDeferred();
  // A Stop that came just before the wait ends it as one during it would.
  if (stage_ == Stage::Waiting && stopFlag_) endWaitForStop();
}

// Start and the timer end a wait; the run looks again at its next turn, when
// a Pause handled meanwhile may have begun a new one.
void PrintRun::waitMayBeOver() {
  if (stage_ != Stage::Waiting || waitActive() || waitCheckPosted_) return;
  waitCheckPosted_ = true;
  post([this] {
    waitCheckPosted_ = false;
    if (stage_ != Stage::Waiting) return;
    if (waitActive()) {
      enterWait();
    } else {
      lineDone();
    }
  });
}

void PrintRun::lineDone() {
  if (stopFlag_) {
    writeStopStrings();
    return;
  }
  setStage(Stage::BetweenLines);
  if (awaitedSinceMs_ < 0 && cursor_.blockBytes() == 0) blockBeganMs_ = elapsedMs();
  post([this] {
    handleDeferred();
    if (stage_ != Stage::BetweenLines) return;
    // A Stop handled here acts before the next line, not after it.
    if (stopFlag_) {
      writeStopStrings();
      return;
    }
    sendLines();
  });
}

void PrintRun::writeStopStrings() {
  setStage(Stage::StopStrings);
  const std::string_view stopBytes = protocol_.stopBytes();
  QSerialPort& port = link_.port();
  assembling_ = true;
  const bool written = port.write(stopBytes.data(), static_cast<qint64>(stopBytes.size())) ==
                       static_cast<qint64>(stopBytes.size());
  assembling_ = false;
  if (!written) {
    fail(PortFailure::WriteFailed);
    return;
  }
  if (port.bytesToWrite() == 0) stopStringsWritten();
}

void PrintRun::stopStringsWritten() { endStopped(); }

// A stopped run: labels cleared, every button off, the port let go.
void PrintRun::endStopped() {
  view_.showStatus(RunStatus::Cleared);
  showCount(CountKind::Cleared, 0);
  finish(RunOutcome::Stopped);
}

void PrintRun::finish(RunOutcome outcome) {
  outcome_ = outcome;
  setStage(Stage::Draining);
  handleDeferred();
  drainClock_.start();
  drainThenClose();
}

// Closing drops what the driver has not sent yet, so the run waits, without
// blocking the window, until the last bytes are on the line.
void PrintRun::drainThenClose() {
  if (stage_ != Stage::Draining) {
    drainPoll_.stop();
    return;
  }
  if (link_.pendingOutput() > 0 && drainClock_.elapsed() < kDrainLimitMs) {
    if (!drainPoll_.isActive()) drainPoll_.start();
    return;
  }
  drainPoll_.stop();
  closeAndReport();
}

void PrintRun::closeAndReport() {
  std::optional<EComPort> error;
  try {
    link_.close();
  } catch (const EComPort& e) {
    error = e;
  }
  const RunOutcome outcome = error ? RunOutcome::Failed : outcome_;
  if (error) {
    logEnd(RunEnding::Failed, error);
  } else {
    logEnd(outcome == RunOutcome::Ended ? RunEnding::Ended : RunEnding::Stopped);
  }
  endRun();
  showStage(outcome == RunOutcome::Ended     ? RunStage::Ended
            : outcome == RunOutcome::Stopped ? RunStage::Stopped
                                             : RunStage::Failed);
  if (error) view_.showFailure(*error);
  view_.showProgress(progress());
  view_.runFinished(outcome);
  if (error) view_.showError(*error);
}

void PrintRun::logEnd(RunEnding ending, std::optional<EComPort> failure, qint64 limitMs) {
  log(logWords_->runEnds({ending, std::move(failure), limitMs, total_, answeredBytes_, lastAnswered_, lastHanded_,
                          handshakes_, strayBytes_, elapsedMs()}));
}

void PrintRun::onPortError(QSerialPort::SerialPortError error) {
  if (stage_ == Stage::Idle || failurePosted_) return;
  if (error != QSerialPort::ResourceError && error != QSerialPort::WriteError &&
      error != QSerialPort::ReadError) {
    return;
  }
  const bool writing = error == QSerialPort::WriteError ||
                       (error == QSerialPort::ResourceError &&
                        (stage_ == Stage::Writing || stage_ == Stage::BlockLeaving ||
                         stage_ == Stage::StopStrings || stage_ == Stage::Draining));
  const PortFailure failure = writing ? PortFailure::WriteFailed : PortFailure::ReadFailed;
  // The port reports from inside its own notifiers; close it from a clean turn.
  failurePosted_ = true;
  post([this, failure] { fail(failure); });
}

void PrintRun::fail(PortFailure failure) {
  if (stage_ == Stage::Idle) return;
  const EComPort error = link_.failure(failure);
  link_.abandon();
  // The wait belonged to the failed run: the next one does not begin in it.
  if (stage_ == Stage::Waiting || stage_ == Stage::AfterHandshake) tmr1_.setEnabled(false);
  logEnd(RunEnding::Failed, error);
  endRun();
  handleDeferred();
  showStage(RunStage::Failed);
  view_.showFailure(error);
  view_.showProgress(progress());
  view_.runFinished(RunOutcome::Failed);
  view_.showError(error);
}

void PrintRun::endRun() {
  ++generation_;
  if (elapsedAtEnd_ < 0 && runClock_.isValid()) elapsedAtEnd_ = runClock_.elapsed();
  progressTimer_.stop();
  stage_ = Stage::Idle;
  job_.reset();
  cursor_ = LineCursor();
  fixedWait_.stop();
  fixedWaitActive_ = false;
  waitCheckPosted_ = false;
  drainPoll_.stop();
  leavePoll_.stop();
  awaitedSinceMs_ = -1;
  failurePosted_ = false;
  assembling_ = false;
}

}  // namespace velmar
