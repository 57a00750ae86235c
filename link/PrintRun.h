#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "job/FlowRule.h"
#include "job/JobFigures.h"
#include "job/JobText.h"
#include "job/LineCursor.h"
#include "job/LineProtocol.h"
#include "link/PrintLog.h"
#include "link/SerialLink.h"

namespace velmar {

enum class PrintButton { Print, Start, Pause, Stop };

// What the run says it is doing; the window words it (the `sleeps` label).
enum class RunStatus {
  Cleared,           // a stopped run: the label is emptied
  Working,           // a line has been handed to the port
  Waiting,           // a wait after a handshake or a Pause
  HandshakeArrived,  // the machine's byte has come
};

// What the number the run shows counts (the `Writed` label).
enum class CountKind {
  BytesSent,     // bytes handed to the port in this run (the total count)
  PauseSeconds,  // seconds of a counting wait
  Cleared,       // a stopped run: the number is 0
};

enum class RunOutcome {
  Ended,    // every line sent
  Stopped,  // Stop acted (stop strings sent, or a handshake never came)
  Failed,   // the port failed; showError() follows
};

// The one state of the print run. The view derives its buttons from it
// (ButtonsFor) and its progress display; nothing else decides them.
enum class RunStage {
  Idle,       // no run since start-up
  Sending,    // lines go out (and a block is on its way to the machine)
  Handshake,  // a block has left; the machine's answer is awaited
  Waiting,    // a wait after an answer or a Pause
  Finishing,  // the stop strings or the last bytes are leaving; the port closes
  Ended,      // every line sent
  Stopped,    // ended by Stop
  Failed,     // the port failed, or would not open
};

// True while a run holds the port.
inline bool StageHoldsPort(RunStage stage) {
  return stage == RunStage::Sending || stage == RunStage::Handshake || stage == RunStage::Waiting ||
         stage == RunStage::Finishing;
}

// Which of the four buttons a stage allows. Print, outside a run, also needs
// a job that no run has taken since it was compiled (`printable`); after a
// failure it is on, so that the job can be sent again.
struct PrintButtons {
  bool print = false;
  bool start = false;
  bool pause = false;
  bool stop = false;
  bool operator==(const PrintButtons&) const = default;
};
PrintButtons ButtonsFor(RunStage stage, bool printable);

// The wait a handshake gets.
enum class WaitKind {
  None,        // the run goes on at once
  UntilStart,  // only Start ends it (a counting wait, or interval 0)
  Timed,       // it ends by itself after waitSeconds
};

// The figures of a run, current while it runs and kept after it ends. Line
// indexes count the job's lines from 0, the header being line 0. Times are
// in milliseconds of the run's clock.
struct RunProgress {
  RunStage stage = RunStage::Idle;
  qint64 bytesHanded = 0;        // handed to the port in this run (the total count)
  qint64 bytesAnswered = 0;      // of those, covered by the last handshake
  qint64 runBytes = 0;           // everything this run sends: ResumedBytes(job, fromLine)
  std::size_t fromLine = 0;      // the line the run resumed from (0 or 1: the whole job)
  std::size_t line = 0;          // the line being sent, or the last one handed
  std::size_t linesSent = 0;     // lines handed in this run, the header included
  std::size_t lineCount = 0;     // lines of the job
  qint64 handshakes = 0;         // handshakes answered
  qint64 handshakesTotal = 0;    // handshakes the run will have had at its end (see PrintRun::pause)
  qint64 strayBytes = 0;         // bytes from the machine that answered nothing, dropped
  qint64 elapsedMs = 0;          // since the run began
  qint64 timeLeftMs = 0;         // TimeLeftMs() of the figures above
  bool timeLeftOpen = false;     // a wait ahead lasts until Start: the time left is the least
  qint64 waitedMs = 0;           // of the elapsed time, spent in waits after handshakes
  // The wait the run is in (None outside a wait); for a timed one, the
  // milliseconds it still lasts.
  WaitKind waitNow = WaitKind::None;
  qint64 waitLeftMs = 0;
  // The wait the next handshake will get, and its seconds when timed.
  WaitKind nextWait = WaitKind::UntilStart;
  qint64 nextWaitSeconds = 0;
  // While an answer is awaited: since when the machine has been silent, and
  // the silence that counts as too long (SilenceLimitMs).
  qint64 silentMs = 0;
  qint64 silenceLimitMs = 0;
  bool silenceTooLong = false;
};

// A machine that has not answered for this long is said to be silent:
// several times the longest block so far (from its first byte to its
// answer), and never less than a minute.
qint64 SilenceLimitMs(qint64 longestBlockMs);

// How long `bytes` take on the line at 9600 baud, 8N1 (ten bits a byte).
inline qint64 WireTimeMs(qint64 bytes) {
  return bytes * static_cast<qint64>(kWireBitsPerByte) * 1000 / static_cast<qint64>(kWireBaud);
}

// The time a run still needs: the bytes not yet handed, at the average pace
// of this run so far outside its waits (the machine's burning included),
// plus the rest of the wait it is in and, for every handshake still ahead,
// the wait that handshake will get (nextWait). Before the first handshake
// nothing has been measured that includes the machine, so the bytes count
// at their wire time. A wait until Start adds nothing and makes the time
// open: TimeLeftOpen().
qint64 TimeLeftMs(const RunProgress& progress);
bool TimeLeftOpen(const RunProgress& progress);

// A print's time with its waits: the wire time plus, for each of the
// handshakes, the wait it will get. A wait until Start has no length, so
// the time is then open (the least it can be).
struct PrintTime {
  qint64 ms = 0;
  bool open = false;
};
PrintTime WholePrintTime(qint64 wireMs, qint64 handshakes, WaitKind wait, qint64 waitSeconds);

// What a print run shows on its window and asks of it. The run calls these
// only from the thread that owns it.
class PrintView {
 public:
  virtual ~PrintView() = default;
  // The run's state changed; the buttons follow it (ButtonsFor).
  virtual void showStage(RunStage stage) = 0;
  virtual void showStatus(RunStatus status) = 0;
  // The number of `Writed`: bytes sent, seconds counted, or 0 after a stop.
  virtual void showCount(CountKind kind, qint64 value) = 0;
  // The run's figures, a few times a second while it runs and once more as
  // it ends (just before runFinished()).
  virtual void showProgress(const RunProgress& progress) { Q_UNUSED(progress); }
  // The run has let go of the port; the next Print or direct command may use it.
  virtual void runFinished(RunOutcome outcome) = 0;
  // What failed: a port that would not open, or a failure during the run
  // (then before runFinished()).
  virtual void showFailure(const EComPort& error) { Q_UNUSED(error); }
  // A failure during the run, after the port has been closed and after
  // runFinished(): the error box.
  virtual void showError(const EComPort& error) = 0;
  // The print log could not be written (once per run; the print goes on).
  // `error` is the system's error number, 0 when the path is not a regular
  // file.
  virtual void logNotWritten(const QString& path, int error) {
    Q_UNUSED(path);
    Q_UNUSED(error);
  }
};

// The pause timer `tmr1`, with the rules the run rests on: an enabled timer
// with a non-zero interval ticks every interval; with interval 0 it stays
// enabled and never ticks (a plain QTimer would fire continuously); assigning
// the value it already has changes nothing, any other value starts the period
// afresh. Intervals are in milliseconds of the run's clock, which a test may
// scale down.
class PrintTimer {
 public:
  explicit PrintTimer(std::function<void()> onTick);
  quint32 interval() const { return interval_; }
  bool enabled() const { return enabled_; }
  void setInterval(quint32 milliseconds);
  void setEnabled(bool enabled);
  void setSecondScale(int realMillisecondsPerSecond);
  // Milliseconds of the run's clock to the next tick; -1 when none comes.
  qint64 remainingMs() const;

 private:
  void restart();
  QTimer timer_;
  quint32 interval_ = 1000;
  bool enabled_ = false;
  int realMsPerSecond_ = 1000;
};

// The print run and the direct commands, over one serial port. Driven by the
// event loop: writes and the handshake read are asynchronous, and each place
// where the operator's clicks and the timer act on the run is a return to the
// event loop, so the window never freezes, not even while a handshake byte
// is awaited. The machine's own rules (blocks and their answer, the stop
// strings) come from its LineProtocol; the lines from a LineCursor.
class PrintRun : public QObject {
  Q_OBJECT

 public:
  // The run hands the driver about this many bytes of whole lines at a time
  // (one line when it is longer), so that Stop and Pause act within about
  // two seconds of line time at 9600 baud. While the driver's queue is found
  // empty after each batch (a fast device or a pseudo-terminal) the batches
  // grow up to kMaxWriteChunk, which saves event-loop turns.
  static constexpr qint64 kWriteChunk = 2048;
  static constexpr qint64 kMaxWriteChunk = 65536;
  static constexpr qint64 kStartFlowLimit = ::velmar::kStartFlowLimit;
  // A Pause makes blocks smaller, never larger than this.
  static constexpr qint64 kLargestBlock = ::velmar::kStartFlowLimit;

  explicit PrintRun(PrintView& view, QObject* parent = nullptr);
  PrintRun(PrintView& view, const LineProtocol& protocol, QObject* parent = nullptr);
  ~PrintRun() override;

  // Print. An empty or missing job does nothing. Raises EComPort when the
  // port cannot be named or opened (the stage becomes Failed) or while a run
  // holds the port (nothing changed). Later failures arrive through
  // PrintView::showError.
  // From line `fromLine` (2 or more; 0 and 1 are the whole job) the run sends
  // the header line, then lines fromLine..end, its blocks counted from that
  // resumed start. A fromLine past the last line is refused with
  // NoSuchLine before anything changes.
  void print(const QString& portName, std::shared_ptr<const JobText> job, std::size_t fromLine = 0);
  // Start: the seconds counted so far become the interval of later waits,
  // and the current wait ends.
  void start();
  // Pause: a counting wait after the line in progress, and a new block size
  // of the number `Writed` shows plus 100 (the last number the run showed),
  // but never more than kLargestBlock. The handshakes expected of the run
  // are then counted afresh: those answered, plus those the rest of the job
  // needs from the current block count under the new block size.
  void pause();
  // Stop: during a wait (counting or timed) the wait ends at once and the
  // stop strings go out; while lines are sent it acts after the lines being
  // written, before the next one; a handshake that has not come yet is given
  // up at once and nothing more is sent. The wait's timer is switched off,
  // its interval kept.
  void stop();
  // A tick of `tmr1`. The run's own timer calls it.
  void tmr1Timer();

  // The three direct commands. While a run holds the port they raise the
  // port-busy EComPort and leave StopFlag alone; Calibration otherwise
  // inverts StopFlag whether or not the string gets out.
  void sendTest(const QString& portName);
  void sendCalibration(const QString& portName);
  void sendLine1000(const QString& portName);
  // The frame trace of a job (FrameCommand), refused like the three above.
  void sendFrame(const QString& portName, const std::string& command);

  // Closing the window: ends a run at once, closes the port, sends nothing
  // more and calls no view function.
  void shutdown();
  // Closing the window during a print: Stop, then the event loop turns until
  // the stop strings have left and the port is closed, for at most
  // `limitMs` real milliseconds; past that the port is dropped as by
  // shutdown(). True when the run ended as a Stop ends it.
  bool stopAndWait(int limitMs);

  bool isRunning() const { return stage_ != Stage::Idle; }
  RunStage stage() const { return shownStage_; }
  // The figures of the run going on, or of the last one.
  RunProgress progress() const;

  // Where to go on after a run ended by Stop or by a failure. They describe
  // the current or last run and stay until the next Print.
  // The job of that run.
  std::shared_ptr<const JobText> lastJob() const { return lastJob_; }
  // The line after which the run's last handshake arrived: everything up to
  // it has surely reached the machine. None before the first handshake.
  std::optional<std::size_t> lastAnsweredLine() const { return lastAnswered_; }
  // The last line handed to the port. None before the first.
  std::optional<std::size_t> lastHandedLine() const { return lastHanded_; }
  // The line to resume from: the one after the last answered line; without a
  // handshake, the line the run itself started from (0: the whole job). May
  // equal the line count when the machine answered for everything.
  std::size_t resumeLine() const;

  // The print log every run appends to (see PrintLog); empty: no log.
  QString logPath() const { return logPath_; }
  void setLogPath(const QString& path) { logPath_ = path; }
  // The words of the log's lines; the English ones unless set. The run
  // does not own them.
  void setLogWords(const PrintLogWords* words) { logWords_ = words ? words : &englishLog_; }

  qint64 FlowLimit() const { return flowLimit_; }
  bool StopFlag() const { return stopFlag_; }
  qint32 PauseSeconds() const { return pauseSeconds_; }
  const PrintTimer& tmr1() const { return tmr1_; }

  // For tests and benchmarks: how many real milliseconds one second of the
  // run's clock lasts (1000 normally).
  void setSecondScale(int realMillisecondsPerSecond);
  // The operator's own wait: after each handshake wait exactly `seconds`
  // (0: go on at once) instead of the rules of `tmr1`; std::nullopt brings
  // those rules back. Takes effect from the next handshake.
  void setFixedWait(std::optional<int> seconds);
  std::optional<int> fixedWait() const { return fixedWaitSeconds_; }

  SerialLink& link() { return link_; }

 private:
  // BlockLeaving: the lines that complete a block have been handed; their
  // last bytes are still in the port's buffer or the device's output queue.
  enum class Stage { Idle, Writing, BlockLeaving, Handshake, AfterHandshake, Waiting, BetweenLines, StopStrings, Draining };

  template <class Step>
  void post(Step step);
  bool waitActive() const { return tmr1_.enabled() || fixedWaitActive_; }
  int realMilliseconds(qint64 runMilliseconds) const;
  void setStage(Stage stage);
  void showStage(RunStage stage);

  void sendLines();
  void linesWritten();
  void watchBlockLeave();
  void awaitHandshake();
  void takeHandshake();
  void beginWaitAfterHandshake();
  void afterLine();
  void enterWait();
  void waitMayBeOver();
  void lineDone();
  void writeStopStrings();
  void stopStringsWritten();
  void endStopped();
  void finish(RunOutcome outcome);
  void drainThenClose();
  void closeAndReport();
  void fail(PortFailure failure);
  void endRun();
  void refuseWhileRunning() const;
  void endWaitForStop();
  void showCount(CountKind kind, qint64 value);
  void dropStrayInput(bool fromDevice);
  void checkSilence();
  qint64 elapsedMs() const;
  void logEnd(RunEnding ending, std::optional<EComPort> failure = std::nullopt, qint64 limitMs = 0);
  void log(const QString& text);

  // Clicks and ticks that arrive while lines are being written or a
  // handshake is being read act at the next event point, as they would if
  // those operations held the window.
  enum class Deferred { Start, Pause, Stop, Tick };
  bool deferring() const {
    return stage_ == Stage::Writing || stage_ == Stage::BlockLeaving || stage_ == Stage::Handshake;
  }
  void handleDeferred();
  void doStart();
  void doPause();
  void doTick();

  void onBytesWritten();
  void onReadyRead();
  void onPortError(QSerialPort::SerialPortError error);

  PrintView& view_;
  const LineProtocol& protocol_;
  SerialLink link_;
  PrintTimer tmr1_;
  QTimer fixedWait_;
  QTimer drainPoll_;
  QElapsedTimer drainClock_;
  QTimer leavePoll_;
  QTimer progressTimer_;
  QElapsedTimer runClock_;
  QElapsedTimer waitClock_;  // since the wait the run is in began
  QString logPath_ = PrintLog::defaultPath();
  PrintLogWords englishLog_;
  const PrintLogWords* logWords_ = &englishLog_;

  // State that outlives a run.
  qint64 flowLimit_ = kStartFlowLimit;
  bool stopFlag_ = false;
  qint32 pauseSeconds_ = 0;
  int realMsPerSecond_ = 1000;
  std::optional<int> fixedWaitSeconds_;
  qint64 shownCount_ = 0;  // the number `Writed` shows, which Pause takes
  RunStage shownStage_ = RunStage::Idle;

  // The run in progress.
  Stage stage_ = Stage::Idle;
  quint64 generation_ = 0;  // queued steps of an ended run find it changed
  std::shared_ptr<const JobText> job_;
  LineCursor cursor_;
  std::size_t lineCount_ = 0;
  std::size_t fromLine_ = 0;
  std::size_t linesSent_ = 0;
  qint64 total_ = 0;
  qint64 runBytes_ = 0;
  qint64 handshakes_ = 0;
  qint64 handshakesTotal_ = 0;
  qint64 answeredBytes_ = 0;
  qint64 strayBytes_ = 0;
  qint64 elapsedAtEnd_ = -1;  // real milliseconds; -1 while the run goes on
  qint64 blockBeganMs_ = 0;   // the run's clock when the current block began
  qint64 awaitedSinceMs_ = -1;  // when the block had left; -1: no answer awaited
  qint64 longestBlockMs_ = 0;
  qint64 waitedMs_ = 0;  // run-clock time spent in waits that have ended
  bool silenceLogged_ = false;
  bool logWarned_ = false;
  std::shared_ptr<const JobText> lastJob_;
  std::optional<std::size_t> lastAnswered_;
  std::optional<std::size_t> lastHanded_;
  qint64 chunkLimit_ = kWriteChunk;
  QByteArray reply_;
  bool handshakeDue_ = false;
  bool fixedWaitActive_ = false;
  int fixedWaitMs_ = 0;
  bool waitCheckPosted_ = false;
  bool assembling_ = false;
  bool failurePosted_ = false;
  std::vector<Deferred> deferred_;
  RunOutcome outcome_ = RunOutcome::Ended;
};

}  // namespace velmar
