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
#include "cli/ConsoleInput.h"
#include "cli/ConsoleSignals.h"
#include "cli/Input.h"
#include "cli/Verbs.h"
#include "job/DmplJobFile.h"
#include "job/GrblRealTime.h"
#include "job/JobText.h"
#include "job/RunLines.h"
#include "link/DmplProtocol.h"
#include "link/GrblProtocol.h"
#include "link/PrintLog.h"
#include "link/PrintRun.h"

namespace velmar::cli {

std::string SendUsage() {
  return "send JOBFILE --port NAME [--wait SECONDS] [--from-line K] [--unchecked] [--lines]\n"
         "      velmar-cli send --port NAME --command LINE   (a GRBL controller: one line such as $X or $H)\n"
         "      streams a job to the machine. A DM/PL machine: a handshake byte is awaited after every\n"
         "      block of more than " +
         std::to_string(DmplProtocol::kStartBlockLimit) +
         " bytes, then SECONDS of waiting (default 0). NAME: on Windows COMn; elsewhere\n"
         "      COMn is /dev/ttyS(n-1), /path as typed, other names under /dev. The file is read whole\n"
         "      before a byte is sent and refused (exit 1, the bad line named) unless it is a whole\n"
         "      job: a DM/PL job as compile writes it (raw, or one line per text line with LF or CR LF\n"
         "      ends: told by the content, --lines is accepted and changes nothing), or a plot file as\n"
         "      plt writes it.\n"
         "      --unchecked sends a hand-written file as it is, split into lines the same way.\n"
         "      SIGUSR1 (or p and Enter at a terminal) pauses, and again (or Enter) goes on.\n"
         "      Ctrl-C, SIGTERM and SIGHUP stop: no line is sent after the one in progress; a handshake\n"
         "      that is due is awaited, then the pen goes home and the job is closed. A second one does\n"
         "      not wait for the handshake: the stop strings go at once and the port closes within the\n"
         "      time it shows.\n"
         "      --from-line K resumes: the header line (line 0), then lines K to the end; K = 0 or 1\n"
         "      sends the whole job. A stopped or failed send prints the K to go on with.\n"
         "      A G-code job (compile --machine grbl) goes to a GRBL 1.1 controller at " +
         std::to_string(GrblProtocol::kBaud) +
         " baud instead,\n"
         "      told by the content: the controller's greeting and settings are read first (a run\n"
         "      does not start in an alarm: --command '$X' unlocks, '$H' homes), every line is\n"
         "      answered before the 128 bytes of its buffer could overflow, an error or an alarm stops\n"
         "      the run, and a stop holds the head, resets the controller, turns the laser off and\n"
         "      sends the head to the work zero. --from-line K re-sends the modal state first.\n"
         "      A line holding a byte that GRBL acts on at once ('?', '!', '~', Ctrl-X, 0x80-0xFF, in a\n"
         "      comment too) is refused before anything is sent, the line and the byte named.\n"
         "      Exit 0 when all was sent, 130 when stopped, 1 on a refused file, a port failure or\n"
         "      a controller's error or alarm.";
}

namespace {

std::string Clock(qint64 ms) { return ClockText(ms).toStdString(); }

std::string LineText(const std::optional<std::size_t>& line) {
  return line ? std::to_string(*line) : std::string("none");
}

// What the run is doing, in each machine's own terms: a DM/PL machine
// answers a block with a handshake byte, a GRBL controller answers every
// line and reports its state.
const char* DmplStateWord(const RunProgress& p) {
  switch (p.state) {
    case RunState::Opening: return "connecting";
    case RunState::Held: return "held";
    case RunState::Awaiting: return p.blockLeaving ? "block leaving" : "awaiting the handshake";
    case RunState::Answered: return "answered";
    case RunState::Waiting: return "waiting";
    case RunState::Stopping: return p.stopAwaitsAnswer ? "stopping: awaiting the handshake" : "stopping";
    case RunState::Finishing: return "last bytes leaving";
    default: return "sending";
  }
}

const char* GrblStateWord(const RunProgress& p) {
  switch (p.state) {
    case RunState::Opening: return "connecting: reading the controller's greeting and settings";
    case RunState::Held:
      if (p.resumeAwaited) return "going on once the head is at rest";
      return p.holdBraking ? "feed hold: the head brakes" : "feed hold: the head is at rest";
    case RunState::Awaiting: return "awaiting the controller's answer";
    case RunState::Answered: return "answered";
    case RunState::Waiting: return "waiting";
    case RunState::Stopping: return "stopping";
    case RunState::Finishing: return "every line answered; the controller finishes its moves";
    default: return "sending";
  }
}

// A byte the controller would act on at once, as the operator sees it.
std::string ByteText(unsigned char byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  if (byte == 0x18) return std::string("Ctrl-X (") + hex + ")";
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "' (" + hex + ")";
  return std::string("the byte ") + hex;
}

const char* RealTimeActionWords(GrblRealTimeAction action) {
  switch (action) {
    case GrblRealTimeAction::StatusReport: return "as a status query";
    case GrblRealTimeAction::FeedHold: return "as a feed hold";
    case GrblRealTimeAction::CycleStart: return "as a resume (cycle start)";
    case GrblRealTimeAction::SoftReset: return "as a reset";
    case GrblRealTimeAction::SafetyDoor: return "as the safety door opening";
    case GrblRealTimeAction::JogCancel: return "as a jog cancel";
    case GrblRealTimeAction::FeedOverride: return "as a feed override";
    case GrblRealTimeAction::RapidOverride: return "as a rapid override";
    case GrblRealTimeAction::PowerOverride: return "as a laser power override";
    case GrblRealTimeAction::LaserStop: return "as a laser stop override";
    case GrblRealTimeAction::CoolantToggle: return "as a coolant toggle";
    case GrblRealTimeAction::Dropped: return "out of the line and throws away";
  }
  return "out of the line";
}

// Nothing goes to a GRBL controller that holds such a byte: it would act
// on it in the middle of the stream (in a comment too) and receive another
// line than the one sent.
void RefuseRealTimeBytes(const JobText& job, bool command) {
  const std::optional<GrblRealTimeByte> found = FindGrblRealTimeByte(job);
  if (!found) return;
  const std::string where = command && job.lineCount() == 1 ? "the command" : "line " + std::to_string(found->line);
  throw std::runtime_error(where + " holds " + ByteText(found->byte) + ", which a GRBL controller takes " +
                           RealTimeActionWords(found->action) + " at once; nothing was sent");
}

// The run's window, on a terminal: a progress line that rewrites itself when
// stderr is a terminal, and the notices that need the operator.
struct SendView : PrintView {
  void showRun(const RunProgress& p) override;
  void showJobProgress(const RunProgress& p);
  void showCommandProgress(const RunProgress& p);
  // How the run ended is read from the run itself once the loop is left.
  void runFinished(RunOutcome) override { QCoreApplication::quit(); }
  void showError(const EComPort& failure) override { error = QString::fromUtf8(failure.what()); }
  void logNotWritten(const QString& path, int errorNumber) override {
    std::fprintf(stderr, "%swarning: the print log %s cannot be written (%s); the print goes on without it\n",
                 live ? "\r\x1b[K" : "", path.toLocal8Bit().constData(),
                 errorNumber != 0 ? std::strerror(errorNumber) : "not a regular file");
  }
  void notice(const std::string& text) {
    std::fprintf(stderr, "%s%s\n", live ? "\r\x1b[K" : "", text.c_str());
  }

  bool live = false;
  bool gcode = false;
  // The lines go alone, not as a job: no share of a job to show.
  const JobText* commandLines = nullptr;
  bool typing = false;  // the operator can answer at the terminal
  bool silenceSaid = false;
  bool warned = false;
  QString error;
};

void SendView::showRun(const RunProgress& p) {
  if (!StateHoldsPort(p.state)) return;
  if (p.settingsWarning && !warned) {
    warned = true;
    notice("warning: the controller's laser mode is off ($32=0): every travel would burn; "
           "send --port NAME --command '$32=1' turns it on");
  }
  if (p.silenceTooLong && !silenceSaid) {
    silenceSaid = true;
    std::string text = "the machine has been silent for " + Clock(p.silentMs) + " after line " +
                       LineText(p.lastHanded) + "; the print waits for its handshake, nothing was given up";
    if (p.mayGoOnAsAnswered) {
      text += ". A stray byte came during the block: it may have been the handshake. ";
      text += typing ? "Press Enter to go on as if the machine had answered, or Ctrl-C to stop."
                     : "To go on, stop (Ctrl-C twice) and send again with --from-line " +
                           std::to_string(p.lastAnswered ? *p.lastAnswered + 1 : p.fromLine) + ".";
    }
    notice(text);
  } else if (!p.silenceTooLong) {
    silenceSaid = false;
  }
  if (!live) return;
  if (commandLines) {
    showCommandProgress(p);
  } else {
    showJobProgress(p);
  }
  std::fprintf(stderr, "\x1b[K");
}

void SendView::showCommandProgress(const RunProgress& p) {
  std::string what;
  if (p.lastHanded && *p.lastHanded < commandLines->lineCount()) {
    what = std::string(commandLines->line(*p.lastHanded));
    if (commandLines->lineCount() > 1) {
      what += " (line " + std::to_string(*p.lastHanded + 1) + " of " + std::to_string(commandLines->lineCount()) + ")";
    }
  } else {
    what = commandLines->lineCount() == 1 ? std::string(commandLines->line(0)) : "the lines";
  }
  std::fprintf(stderr, "\r%s: %s", what.c_str(), gcode ? GrblStateWord(p) : DmplStateWord(p));
  if (p.machineStatus) {
    std::fprintf(stderr, "  controller: %s X%.2f Y%.2f", p.machineStatus->state.c_str(), p.machineStatus->x,
                 p.machineStatus->y);
  }
  std::fprintf(stderr, "  %s elapsed", Clock(p.elapsedMs).c_str());
}

void SendView::showJobProgress(const RunProgress& p) {
  const std::int64_t onLine = p.bytesHanded - p.bytesPending;
  const double fraction = p.runBytes > 0 ? static_cast<double>(onLine) / static_cast<double>(p.runBytes) : 1.0;
  constexpr int kWidth = 24;
  const int filled = std::clamp(static_cast<int>(fraction * kWidth), 0, kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(stderr,
               "\r[%s] %3d%%  %lld/%lld bytes  line %s/%zu  %lld/%lld %s  %s elapsed  %s left  %s",
               bar.c_str(), static_cast<int>(fraction * 100), static_cast<long long>(p.bytesHanded),
               static_cast<long long>(p.runBytes), LineText(p.lastHanded).c_str(), p.lineCount,
               static_cast<long long>(p.answers), static_cast<long long>(p.answersTotal),
               gcode ? "answers" : "handshakes", Clock(p.elapsedMs).c_str(),
               (Clock(p.timeLeftMs) + (p.timeLeftOpen ? "+Start" : "")).c_str(),
               gcode ? GrblStateWord(p) : DmplStateWord(p));
  if (p.strayBytes > 0) std::fprintf(stderr, "  %lld stray bytes", static_cast<long long>(p.strayBytes));
  if (p.lostAnswers > 0) std::fprintf(stderr, "  %lld answers lost", static_cast<long long>(p.lostAnswers));
  if (p.machineStatus) {
    std::fprintf(stderr, "  controller: %s X%.2f Y%.2f", p.machineStatus->state.c_str(), p.machineStatus->x,
                 p.machineStatus->y);
  }
}

// The stop's steps as the machine confirmed them, when the protocol reports
// them step by step: a step sent but not confirmed is said to be only sent,
// one never sent is not named.
std::string ConfirmedSteps(const std::vector<StepReport>& steps) {
  const PrintLogWords words;
  std::string confirmed, unconfirmed;
  bool home = false;
  for (const StepReport& step : steps) {
    if (!step.sent) continue;
    home = home || step.what == "home";
    std::string& list = step.confirmed ? confirmed : unconfirmed;
    list += (list.empty() ? "" : ", ") + words.stepName(step.what).toStdString();
  }
  std::string text;
  if (!confirmed.empty()) text = confirmed + " (confirmed by the controller)";
  if (!unconfirmed.empty()) {
    text += (text.empty() ? "" : "; ") + unconfirmed + " (sent, not confirmed by the controller)";
  }
  if (text.empty()) return "nothing more could be sent";
  // The head goes home only after a hold, a reset and M5 that the
  // controller confirmed: otherwise it may have lost its place.
  if (!home) text += "; the head was not taken home, as the controller did not confirm that it is where it thinks";
  return text;
}

// What went out, exactly as the run saw it end. `command`: the lines sent
// alone (a controller command, a frame), not a job.
std::string Ending(const RunProgress& p, std::string stopStrings, bool command) {
  const std::string bytes = std::to_string(p.bytesHanded) + " bytes";
  if (!p.stopSteps.empty()) stopStrings = ConfirmedSteps(p.stopSteps);
  switch (p.ending) {
    case RunEnding::Ended: return command ? "sent, and answered ok" : "sent the whole job";
    case RunEnding::EndNotDrained:
      return "every line was handed to the port, but " + std::to_string(p.bytesPending) +
             " bytes had not left on the line when it closed";
    case RunEnding::Stopped:
      return "stopped: lines up to " + LineText(p.lastHanded) + " (" + bytes + ") went out, then " + stopStrings;
    case RunEnding::StopNotDrained:
      return "stopped, cut short: after line " + LineText(p.lastHanded) + " the port was handed " + stopStrings +
             ", but " + std::to_string(p.bytesPending) + " bytes had not left on the line when it closed";
    case RunEnding::ClosedWithoutStop:
      return "interrupted: the port was closed without " + stopStrings;
    case RunEnding::Failed: return "failed after line " + LineText(p.lastHanded);
    case RunEnding::Faulted:
      if (!p.fault) break;
      if (p.fault->beforeStart()) {
        std::string text = "the controller did not start: " + PrintLogWords().fault(*p.fault).toStdString();
        if (p.fault->kind == MachineFault::Kind::AlarmState) {
          text += " (send --port NAME --command '$X' unlocks it, --command '$H' homes it)";
        }
        if (p.fault->kind == MachineFault::Kind::PowerMismatch) {
          text += " (compile it again with --power " + std::to_string(p.fault->code) +
                  ", or set the controller's $30)";
        }
        if (p.fault->kind == MachineFault::Kind::LaserModeOff) {
          text += " (send --port NAME --command '$32=1' turns laser mode on)";
        }
        return text;
      }
      if (command && p.fault->kind == MachineFault::Kind::Error && p.stopSteps.empty()) {
        return "the controller refused it: " + PrintLogWords().fault(*p.fault).toStdString();
      }
      // A lost count (an answer to no line) or a silent controller end the
      // run as an alarm does; the fault's own words say which.
      return "the controller ended the run: " + PrintLogWords().fault(*p.fault).toStdString() + "; then " +
             stopStrings;
    case RunEnding::Running: break;
  }
  return "still running";
}

}  // namespace

int SendVerb(const std::vector<std::string>& words) {
  Args args(words, {"--lines", "--unchecked"});
  args.rejectUnknown({"--port", "--wait", "--lines", "--from-line", "--unchecked", "--command"});
  const std::string portName = args.required("--port");
  const int waitSeconds = static_cast<int>(args.integerOr("--wait", 0, 0, 86400));
  const std::optional<std::string> command = args.option("--command");

  std::shared_ptr<JobText> job;
  bool gcode = false;
  std::string file;
  if (command) {
    // One line of the operator's for a GRBL controller ($X, $H): no job.
    if (!args.positionals().empty()) throw UsageError("--command sends one line instead of a job file, not with one");
    if (command->empty() || command->find_first_of("\r\n") != std::string::npos) {
      throw UsageError("--command takes one line");
    }
    job = std::make_shared<JobText>();
    job->addLine(*command);
    gcode = true;
  } else {
    file = args.positional(0, "JOBFILE");
    if (args.positionals().size() > 1) throw UsageError("only one job file can be sent at a time");
    const std::string bytes = ReadJobFileBytes(file);  // a regular file only: a FIFO would hang
    // Nothing goes to the machine before the whole file has been read as a
    // job: a picture, random bytes or a job cut off in a line would drive the
    // head anywhere and end with the pen down. Line breaks are told by the
    // content, so --lines only says what the file shows anyway.
    if (args.flag("--unchecked")) {
      // Still told by its content: G-code goes to a GRBL controller.
      job = std::make_shared<JobText>(JobLinesOfFile(bytes));
      gcode = JobFamilyOf(bytes) == JobFamily::Gcode;
    } else {
      try {
        JobFile read = ReadWholeJob(bytes, JobFamilies::All);
        gcode = read.kind == JobFileKind::Gcode;
        job = std::make_shared<JobText>(std::move(read.job));
      } catch (const JobLineError& e) {
        throw std::runtime_error(file + ": " + e.what() +
                                 "; not a whole job, nothing was sent (--unchecked sends a hand-written file as it is)");
      }
    }
    if (job->empty()) throw std::runtime_error(file + " holds no job lines");
  }
  std::size_t fromLine = 0;
  if (const auto from = args.option("--from-line")) {
    if (command) throw UsageError("--from-line is for job files");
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

  return StreamToMachine(portName, std::move(job), MachineTaking(gcode ? JobFamily::Gcode : JobFamily::Dmpl),
                         command.has_value(), fromLine, waitSeconds);
}

int StreamToMachine(const std::string& portName, std::shared_ptr<const JobText> job, const Machine& machine, bool command,
                    std::size_t fromLine, int waitSeconds) {
  std::optional<QCoreApplication> app;
  MakeApplicationIfNone(app);
  // The words follow the jobs the machine takes.
  const bool gcode = machine.protocol->jobFamily() == JobFamily::Gcode;
  // Refused before the port is opened: nothing of such a job may go.
  if (gcode) RefuseRealTimeBytes(*job, command);
  SendView view;
  view.live = StderrIsTerminal();
  view.gcode = gcode;
  if (command) view.commandLines = job.get();
  PrintRun run(view, *machine.protocol);
  run.setFixedWait(waitSeconds);
  const std::string stopStrings =
      gcode ? "a feed hold, a reset and M5 (laser off), and G0 X0 Y0 (the head home) once the controller confirms them"
            : "the stop strings (\"U0,0 \" and the trailer)";
  // A second Stop resets a GRBL controller in motion: the head stays where
  // it is.
  const std::string urgentStopStrings =
      gcode ? "a feed hold, a reset and M5 (laser off); the head was not taken home, as a reset in motion may "
              "have lost its position"
            : stopStrings;

  // Ctrl-C, a hang-up of the terminal and a plain kill are Stop; a second
  // one skips the waits (the handshake too), never the stop strings.
  // Pause and go on: SIGUSR1 (or "p" and Enter at a terminal) pauses a run
  // that streams, and lets a paused or waiting one go on.
  auto toggle = [&] {
    if (!run.isRunning()) return;
    const RunState state = run.state();
    if (state == RunState::Held || state == RunState::Waiting) {
      view.notice("going on");
      run.start();
    } else if (state == RunState::Sending || state == RunState::Awaiting || state == RunState::Answered) {
      view.notice(gcode ? "paused: feed hold (SIGUSR1 or Enter goes on)" : "paused after the line in progress (SIGUSR1 or Enter goes on)");
      run.pause();
    }
  };
  ConsoleSignals stopSignals([&](int count) {
    if (!run.isRunning()) return;
    if (count == 1) {
      run.stop();
      const RunProgress p = run.progress();
      view.notice(p.stopAwaitsAnswer
                      ? "stopping: no more lines; the handshake of the block that is out is awaited, then " +
                            stopStrings + " go (a second Ctrl-C or signal sends them at once)"
                      : "stopping: no more lines; " + stopStrings + " go next");
    } else if (count == 2) {
      run.stop();
      const RunProgress p = run.progress();
      const qint64 left = std::max<qint64>(0, p.closeByMs - p.elapsedMs);
      view.notice("stopping now: " + stopStrings + " go without waiting; the port closes within " +
                  std::to_string((left + 999) / 1000) + " s");
    }
  }, toggle);
  ConsoleInput typed([&](const std::string& line) {
    if (line == "p") {
      toggle();
    } else if (run.progress().mayGoOnAsAnswered) {
      view.notice("going on as if the machine had answered");
      run.goOnAsAnswered();
    } else if (run.state() == RunState::Held || run.state() == RunState::Waiting) {
      toggle();
    }
  });
  view.typing = typed.active();

  try {
    if (command) {
      run.sendLines(QString::fromLocal8Bit(portName.c_str()), job);
    } else {
      run.print(QString::fromLocal8Bit(portName.c_str()), job, fromLine);
    }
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
  std::fprintf(stderr, "%s\n",
               Ending(last, last.stopRequests >= 2 ? urgentStopStrings : stopStrings, command).c_str());
  std::fprintf(stderr,
               "handed %lld of %lld bytes to the port, %lld answered by the %s; %zu lines, "
               "%lld of %lld %s, %lld stray bytes, in %s\n",
               static_cast<long long>(last.bytesHanded), static_cast<long long>(last.runBytes),
               static_cast<long long>(last.bytesAnswered), gcode ? "controller" : "machine", last.linesSent,
               static_cast<long long>(last.answers), static_cast<long long>(last.answersTotal),
               gcode ? "answers" : "handshakes", static_cast<long long>(last.strayBytes), Clock(last.elapsedMs).c_str());
  if (last.lostAnswers > 0) {
    std::fprintf(stderr,
                 "%lld answers of the controller were lost on the line (garbled or dropped) by line "
                 "%s (which lines is not known): the controller carried them out, but whether it took them as sent is not known\n",
                 static_cast<long long>(last.lostAnswers), LineText(last.lostByLine).c_str());
  }
  if (last.machineStatus && gcode) {
    std::fprintf(stderr, "the controller last reported: %s at X%.3f Y%.3f\n", last.machineStatus->state.c_str(),
                 last.machineStatus->x, last.machineStatus->y);
  }
  if (last.ending != RunEnding::Ended && !command) {
    std::fprintf(stderr, "last line answered by the machine: %s, last line handed to the port: %s; "
                         "to go on: --from-line %zu\n",
                 LineText(run.lastAnsweredLine()).c_str(), LineText(run.lastHandedLine()).c_str(), run.resumeLine());
  }
  if (!view.error.isEmpty()) throw std::runtime_error(portName + ": " + view.error.toStdString());
  // Every line went, but an answer lost may have been an error: not all was
  // answered, so not all is known to be well.
  if (last.ending == RunEnding::Ended) return last.lostAnswers > 0 ? 1 : 0;
  // The machine did not get the end of the job, and nobody asked to stop;
  // or the machine itself ended the run.
  if (last.ending == RunEnding::EndNotDrained || last.ending == RunEnding::Faulted) return 1;
  return 130;
}

}  // namespace velmar::cli
