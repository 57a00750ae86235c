/*
 * Writes time-stamped lines to the print log and turns the facts a run gathers into the log's
 * sentences. PrintLog::append creates the folder and opens the file again for each line, and it
 * writes nothing when the path is empty. PrintLogWords keeps every fixed text in text(), with %n
 * placeholders. Composing methods such as runBegins, answer and runEnds fill those placeholders in
 * a set order, so a subclass that overrides text(), fault() or stepName() changes the wording
 * while the facts keep their order. Durations are shown through ClockText.
 */
#include "link/PrintLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QStandardPaths>
#include <algorithm>

#include "job/JobFigures.h"
#include "link/GrblProtocol.h"

namespace velmar {

QString PrintLog::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velmar/print.log");
}

std::optional<LogWriteFailure> PrintLog::append(const QString& text) const {
  // An empty path turns logging off: nothing is written and no failure is reported, so the caller
  // never warns.
  if (path_.isEmpty()) return std::nullopt;
  // Opened for every line: a night's print writes a few hundred lines, and
  // each one is on the disk before the next byte goes to the machine.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // The stamp has a fixed width of 19 characters and is followed by two spaces, so every entry's
  // text starts at the same column.
  const QString line =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + text +
      QLatin1Char('\n');
  // The line is encoded as UTF-8. Any failure from AppendToLogFile goes back to the caller, which
  // decides whether to say so.
  return AppendToLogFile(path_, line.toUtf8());
}

QString ClockText(qint64 milliseconds) {
  // A negative duration clamps to zero, and milliseconds are cut down to whole seconds: 1999 ms
  // gives 1 s and -5 ms gives 0 before FormatDuration words it.
  return QString::fromStdString(FormatDuration(static_cast<std::uint64_t>(std::max<qint64>(0, milliseconds) / 1000)));
}

// Every enumerator has a case, so the empty string after the switch is reached only for a value
// outside the enum.
QString PrintLogWords::text(Text which) const {
  switch (which) {
    case Text::RunOpening: return QStringLiteral("Print: port ");
    case Text::OpenRefused: return QStringLiteral("%1 did not open: %2");
    case Text::RunBegins:
      return QStringLiteral("%1 (%2), job %3 bytes, %4 lines, from line %5, %6 bytes to send, %7 answers expected");
    case Text::Answer: return QStringLiteral("Answer %1 of %2 after line %3: %4 bytes handed, time %5");
    case Text::Silence:
      return QStringLiteral("The machine has been silent for %1 after line %2 (answers %3 of %4); the print waits "
                            "for its answer");
    case Text::Ended: return QStringLiteral("end: everything sent");
    case Text::Stopped: return QStringLiteral("stopped (Stop): the last whole line, then the stop strings went out");
    case Text::Failed: return QStringLiteral("failure: %1");
    case Text::Faulted: return QStringLiteral("the machine ended the run: %1; then %2");
    case Text::Refused: return QStringLiteral("the machine did not take the run: %1; nothing more was sent");
    case Text::StepConfirmed: return QStringLiteral("%1 (confirmed)");
    case Text::StepUnconfirmed: return QStringLiteral("%1 (sent, not confirmed)");
    case Text::StepsNone: return QStringLiteral("nothing was sent to stop it");
    case Text::LostAnswers:
      return QStringLiteral("; %1 answers lost on the line by line %2 (which lines is not known; carried out, unconfirmed)");
    case Text::MachineState: return QStringLiteral("Controller: %1 at %2, %3");
    case Text::StopNotDrained:
      return QStringLiteral("stopped (Stop), cut short: the stop strings were handed to the port, but %1 bytes had "
                            "not left within %2 ms when it closed");
    case Text::EndNotDrained:
      return QStringLiteral("cut short: every line was handed to the port, but %1 bytes had not left within %2 ms "
                            "when it closed");
    case Text::ClosedWithoutStop: return QStringLiteral("cut short: port closed without the stop strings");
    case Text::Result:
      return QStringLiteral("Result: %1; %2 bytes handed to the port, %3 bytes answered; last answered line %4, "
                            "last line handed %5; %6 answers, %7 stray bytes; time %8");
    case Text::NoLine: return QStringLiteral("none");
  }
  return {};
}

QString PrintLogWords::failure(const EComPort& error) const { return QString::fromUtf8(error.what()); }

QString PrintLogWords::fault(const MachineFault& f) const {
  // Only a refused line is the controller's own word on a line; anything
  // else happened while it ran some line up to the last it took.
  const QString line = !f.jobLine ? QString()
                       : f.kind == MachineFault::Kind::Error ? QStringLiteral(" at line %1").arg(*f.jobLine)
                       : f.firstLine ? QStringLiteral(" while it ran one of lines %1 to %2").arg(*f.firstLine).arg(*f.jobLine)
                                     : QStringLiteral(" after line %1, the last it took").arg(*f.jobLine);
  switch (f.kind) {
    case MachineFault::Kind::NoGreeting: return QStringLiteral("the controller did not greet, even after a reset");
    case MachineFault::Kind::NoAnswer: return QStringLiteral("the controller did not answer");
    case MachineFault::Kind::AlarmState:
      return QStringLiteral("the controller is in an alarm: unlock it ($X) or home it ($H) first");
    case MachineFault::Kind::Error:
      // The two-argument arg fills %2 and %3 in one pass, so a '%' inside the suffix or the error
      // text is not read as a placeholder.
      return QStringLiteral("error %1%2 (%3)").arg(f.code).arg(line, QString::fromStdString(GrblErrorText(f.code)));
    case MachineFault::Kind::Alarm:
      return QStringLiteral("alarm %1%2 (%3)").arg(f.code).arg(line, QString::fromStdString(GrblAlarmText(f.code)));
    case MachineFault::Kind::Reset: return QStringLiteral("the controller was reset%1").arg(line);
    case MachineFault::Kind::PowerMismatch:
      // Here code carries the controller's reported $30 value and expected carries the job's
      // value; it is not an error number.
      return QStringLiteral("the controller's full power is $30=%1, the job was made for %2").arg(f.code).arg(f.expected);
    case MachineFault::Kind::LaserModeOff:
      return QStringLiteral("the controller's laser mode is off ($32=0): every travel would burn; set $32=1 first");
    // The code records how the mismatch showed: 2 and 3 each add a note, and any other value adds
    // none.
    case MachineFault::Kind::UnexpectedAnswer: {
      // How it showed: an answer with no line owed, a report of more bytes
      // held than unanswered, or an answer for a line still leaving.
      const char* how = f.code == 2   ? " (it reported more bytes held than were unanswered)"
                        : f.code == 3 ? " (an answer came for a line still leaving the port)"
                                      : "";
      return QStringLiteral("the controller answered a line that was never sent%1%2: its buffer can no longer be counted")
          .arg(line, QString::fromLatin1(how));
    }
    case MachineFault::Kind::Silent:
      // The code is the silence in milliseconds, rounded up to whole seconds: 60000 shows as 60 s
      // and 60001 as 61 s.
      return QStringLiteral("the controller fell silent%1: nothing came for %2 s").arg(line).arg((f.code + 999) / 1000);
  }
  return QStringLiteral("machine fault");
}

// A name outside the four known ones is logged exactly as given.
QString PrintLogWords::stepName(const std::string& what) const {
  if (what == "hold") return QStringLiteral("feed hold");
  if (what == "reset") return QStringLiteral("reset");
  if (what == "laser-off") return QStringLiteral("M5 (laser off)");
  if (what == "home") return QStringLiteral("G0 X0 Y0 (the head home)");
  return QString::fromStdString(what);
}

// Only steps that were sent are named, each marked confirmed or not, and they are joined by
// commas. When none was sent, including for an empty list, the StepsNone text stands alone.
QString PrintLogWords::stopSteps(const std::vector<StepReport>& steps) const {
  QStringList words;
  for (const StepReport& step : steps) {
    if (!step.sent) continue;
    words << text(step.confirmed ? Text::StepConfirmed : Text::StepUnconfirmed).arg(stepName(step.what));
  }
  return words.isEmpty() ? text(Text::StepsNone) : words.join(QStringLiteral(", "));
}

// Both coordinates are printed with three decimals, for example 12.5 as 12.500.
QString PrintLogWords::machineState(const MachineStatus& status) const {
  return text(Text::MachineState)
      .arg(QString::fromStdString(status.state), QString::number(status.x, 'f', 3), QString::number(status.y, 'f', 3));
}

// The runOpening() prefix makes a refused open begin with the same words as a run that began.
QString PrintLogWords::openRefused(const QString& portName, const EComPort& error) const {
  return runOpening() + text(Text::OpenRefused).arg(portName, failure(error));
}

// portName and device fill %1 and %2 together, then the five counts fill %3 to %7 in turn.
QString PrintLogWords::runBegins(const RunBeginFacts& f) const {
  return runOpening() + text(Text::RunBegins)
                            .arg(f.portName, f.device)
                            .arg(f.jobBytes)
                            .arg(f.lines)
                            .arg(f.fromLine)
                            .arg(f.bytesToSend)
                            .arg(f.answersExpected);
}

QString PrintLogWords::answer(const AnswerFacts& f) const {
  return text(Text::Answer)
      .arg(f.number)
      .arg(f.expected)
      .arg(f.afterLine)
      .arg(f.bytesHanded)
      .arg(ClockText(f.elapsedMs));
}

QString PrintLogWords::silence(const SilenceFacts& f) const {
  return text(Text::Silence).arg(ClockText(f.silentMs)).arg(f.afterLine).arg(f.answers).arg(f.expected);
}

// The ending first picks the how sentence, which may gain a clause about lost answers. That
// sentence then becomes %1 of the Result line.
QString PrintLogWords::runEnds(const RunEndFacts& f) const {
  QString how;
  switch (f.ending) {
    // A run still marked Running is worded as if it had ended.
    case RunEnding::Running:
    case RunEnding::Ended: how = text(Text::Ended); break;
    case RunEnding::Stopped: how = text(Text::Stopped); break;
    // A missing failure fills %1 with an empty string, so no placeholder is left showing.
    case RunEnding::Failed: how = text(Text::Failed).arg(f.failure ? failure(*f.failure) : QString()); break;
    // With no stop steps recorded, the fault is worded as Refused. Otherwise Faulted names both
    // the fault and the steps that went out.
    case RunEnding::Faulted:
      how = f.stopSteps.empty() ? text(Text::Refused).arg(f.fault ? fault(*f.fault) : QString())
                                : text(Text::Faulted).arg(f.fault ? fault(*f.fault) : QString(), stopSteps(f.stopSteps));
      break;
    case RunEnding::StopNotDrained: how = text(Text::StopNotDrained).arg(f.bytesPending).arg(f.limitMs); break;
    case RunEnding::EndNotDrained: how = text(Text::EndNotDrained).arg(f.bytesPending).arg(f.limitMs); break;
    case RunEnding::ClosedWithoutStop: how = text(Text::ClosedWithoutStop); break;
  }
  // An absent line number prints as the NoLine text rather than as 0.
  const auto line = [this](const std::optional<std::size_t>& n) {
    return n ? QString::number(*n) : text(Text::NoLine);
  };
  // The clause is appended only when answers were lost, so a usual result line carries none of it.
  if (f.lostAnswers > 0) how += text(Text::LostAnswers).arg(f.lostAnswers).arg(line(f.lostByLine));
  // The two line numbers go through one arg call, which fills %4 and %5 together.
  return text(Text::Result)
      .arg(how)
      .arg(f.bytesHanded)
      .arg(f.bytesAnswered)
      .arg(line(f.lastAnswered), line(f.lastHanded))
      .arg(f.answers)
      .arg(f.strayBytes)
      .arg(ClockText(f.elapsedMs));
}

}  // namespace velmar
