// velmar-cli send: streams a job file to the machine through the print run.

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/Args.h"
#include "cli/ConsoleSignals.h"
#include "cli/Verbs.h"
#include "job/DmplJobFile.h"
#include "job/JobText.h"
#include "job/RunLines.h"
#include "link/PrintLog.h"
#include "link/PrintRun.h"

namespace velmar::cli {

namespace {

// The run's window, on a terminal: labels and buttons have no place here;
// the progress bar is drawn when stderr is a terminal.
struct SendView : PrintView {
  void showStage(RunStage) override {}
  void showStatus(RunStatus) override {}
  void showCount(CountKind, qint64) override {}
  void showProgress(const RunProgress& p) override;
  void runFinished(RunOutcome o) override {
    finished = true;
    outcome = o;
    QCoreApplication::quit();
  }
  void showError(const EComPort& failure) override { error = QString::fromUtf8(failure.what()); }
  void logNotWritten(const QString& path, int errorNumber) override {
    std::fprintf(stderr, "%swarning: the print log %s cannot be written (%s); the print goes on without it\n",
                 live ? "\r\x1b[K" : "", path.toLocal8Bit().constData(),
                 errorNumber != 0 ? std::strerror(errorNumber) : "not a regular file");
  }

  bool live = false;
  bool finished = false;
  RunOutcome outcome = RunOutcome::Ended;
  QString error;
};

std::string Elapsed(qint64 ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%04.1f", static_cast<long long>(ms / 60000),
                static_cast<double>(ms % 60000) / 1000.0);
  return text;
}

std::string Clock(qint64 ms) { return ClockText(ms).toStdString(); }

const char* StageWord(RunStage stage) {
  switch (stage) {
    case RunStage::Handshake: return "awaiting handshake";
    case RunStage::Waiting: return "waiting";
    case RunStage::Finishing: return "closing";
    default: return "sending";
  }
}

void SendView::showProgress(const RunProgress& p) {
  if (!live || p.stage == RunStage::Idle) return;
  const double fraction =
      p.runBytes > 0 ? static_cast<double>(p.bytesHanded) / static_cast<double>(p.runBytes) : 1.0;
  constexpr int kWidth = 24;
  const int filled = std::clamp(static_cast<int>(fraction * kWidth), 0, kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(stderr,
               "\r[%s] %3d%%  %lld/%lld bytes  line %zu/%zu  %lld/%lld handshakes  %s elapsed  %s left  %s",
               bar.c_str(), static_cast<int>(fraction * 100), static_cast<long long>(p.bytesHanded),
               static_cast<long long>(p.runBytes), p.line, p.lineCount, static_cast<long long>(p.handshakes),
               static_cast<long long>(p.handshakesTotal), Clock(p.elapsedMs).c_str(),
               (Clock(p.timeLeftMs) + (p.timeLeftOpen ? "+Start" : "")).c_str(),
               StageWord(p.stage));
  if (p.strayBytes > 0) std::fprintf(stderr, "  %lld stray bytes", static_cast<long long>(p.strayBytes));
  std::fprintf(stderr, "\x1b[K");
}

std::string LineText(const std::optional<std::size_t>& line) {
  return line ? std::to_string(*line) : std::string("none");
}

}  // namespace

int SendVerb(const std::vector<std::string>& words) {
  Args args(words, {"--lines", "--unchecked"});
  args.rejectUnknown({"--port", "--wait", "--lines", "--from-line", "--unchecked"});
  const std::string file = args.positional(0, "JOBFILE");
  if (args.positionals().size() > 1) throw UsageError("only one job file can be sent at a time");
  const std::string portName = args.required("--port");
  const int waitSeconds = static_cast<int>(args.integerOr("--wait", 0, 0, 86400));

  const std::string bytes = ReadJobFileBytes(file);  // a regular file only: a FIFO would hang
  // Nothing goes to the machine before the whole file has been read as a
  // job: a picture, random bytes or a job cut off in a line would drive the
  // head anywhere and end with the pen down. Line breaks are told by the
  // content, so --lines only says what the file shows anyway.
  std::shared_ptr<JobText> job;
  if (args.flag("--unchecked")) {
    job = std::make_shared<JobText>(JobLinesOfFile(bytes));
  } else {
    try {
      job = std::make_shared<JobText>(ReadWholeJob(bytes).job);
    } catch (const JobLineError& e) {
      throw std::runtime_error(file + ": " + e.what() +
                               "; not a whole job, nothing was sent (--unchecked sends a hand-written file as it is)");
    }
  }
  if (job->empty()) throw std::runtime_error(file + " holds no job lines");
  std::size_t fromLine = 0;
  if (const auto from = args.option("--from-line")) {
    const long last = static_cast<long>(job->lineCount()) - 1;
    long value = -1;
    try {
      value = Args::parseInteger(*from, "--from-line", 0, last);
    } catch (const UsageError&) {
      throw UsageError("--from-line " + *from + ": " + file + " has lines 0.." + std::to_string(last) +
                       " (0 is the header; 0 or 1 sends the whole job)");
    }
    fromLine = static_cast<std::size_t>(value);
  }

  static int argc = 1;
  static char name[] = "velmar-cli";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  SendView view;
  view.live = StderrIsTerminal();
  PrintRun run(view);
  run.setFixedWait(waitSeconds);

  // Ctrl-C, a hang-up of the terminal and a plain kill are Stop, which also
  // ends a wait at once, so that the pen goes home and the job is closed; a
  // second one drops the port without sending anything more.
  bool stoppedAtHandshake = false;
  bool dropped = false;
  ConsoleSignals stopSignals([&](int count) {
    if (dropped || !run.isRunning()) return;
    if (count == 1) {
      std::fprintf(stderr, "\nstopping (a second Ctrl-C or signal drops the port at once)\n");
      stoppedAtHandshake = run.progress().stage == RunStage::Handshake;
      run.stop();
    } else {
      dropped = true;
      run.shutdown();
      QCoreApplication::quit();
    }
  });

  try {
    run.print(QString::fromLocal8Bit(portName.c_str()), job, fromLine);
  } catch (const EComPort& e) {
    // A missing port's words name it already.
    throw std::runtime_error(e.failure() == PortFailure::NoSuchPort ? std::string(e.what())
                                                                     : portName + ": " + e.what());
  }
  if (run.isRunning()) QCoreApplication::exec();
  run.shutdown();
  // The closing strings are out: a console window being closed may end us now.
  stopSignals.workEnded();

  // The figures stay with the run after it has ended.
  const RunProgress last = run.progress();
  if (view.live) std::fprintf(stderr, "\r\x1b[K");
  std::fprintf(stderr,
               "handed %lld of %lld bytes to the port, %lld answered by the machine; %zu lines, "
               "%lld of %lld handshakes, %lld stray bytes, in %s\n",
               static_cast<long long>(last.bytesHanded), static_cast<long long>(last.runBytes),
               static_cast<long long>(last.bytesAnswered), last.linesSent, static_cast<long long>(last.handshakes),
               static_cast<long long>(last.handshakesTotal), static_cast<long long>(last.strayBytes),
               Elapsed(last.elapsedMs).c_str());
  if (!view.finished || view.outcome != RunOutcome::Ended) {
    std::fprintf(stderr, "last line answered by the machine: %s, last line handed to the port: %s; "
                         "to go on: --from-line %zu\n",
                 LineText(run.lastAnsweredLine()).c_str(), LineText(run.lastHandedLine()).c_str(), run.resumeLine());
  }
  if (!view.error.isEmpty()) throw std::runtime_error(portName + ": " + view.error.toStdString());
  if (!view.finished) {
    std::fprintf(stderr, "interrupted: the port was closed without the stop strings\n");
    return 130;
  }
  if (view.outcome == RunOutcome::Stopped) {
    std::fprintf(stderr, stoppedAtHandshake ? "stopped while awaiting a handshake: nothing more was sent\n"
                                            : "stopped: the pen went home and the job was closed\n");
    return 130;
  }
  return 0;
}

}  // namespace velmar::cli
