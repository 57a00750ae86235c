#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <utility>

#include "link/LogFile.h"
#include "link/MachineProtocol.h"
#include "link/SerialLink.h"

namespace velmar {

// The print log: a plain-text file that every print appends to, one line per
// event with the local date and time in front, so that an operator who comes
// back in the morning can see what happened overnight. Writing it never
// disturbs a print: a log that cannot be written is skipped, and the caller
// learns why (to say so once).
class PrintLog {
 public:
  // print.log in the "velmar" folder of the user's generic data location
  // (QStandardPaths::GenericDataLocation, ~/.local/share/velmar/print.log on
  // Linux), the same file for the window and velmar-cli. Tests redirect it
  // with QStandardPaths::setTestModeEnabled, XDG_DATA_HOME or
  // PrintRun::setLogPath().
  static QString defaultPath();

  explicit PrintLog(QString path) : path_(std::move(path)) {}
  const QString& path() const { return path_; }

  // Appends "yyyy-MM-dd HH:mm:ss  text" and a line end, on the disk at once.
  // Only a regular file is written (see AppendToLogFile).
  std::optional<LogWriteFailure> append(const QString& text) const;

 private:
  QString path_;
};

// "H:MM:SS" for a duration in milliseconds.
QString ClockText(qint64 milliseconds);

// The facts of the log's lines. The run gathers them; a PrintLogWords puts
// them into the language of whoever runs the print.
struct RunBeginFacts {
  QString portName;
  QString device;
  qint64 jobBytes = 0;
  std::size_t lines = 0;
  std::size_t fromLine = 0;
  qint64 bytesToSend = 0;
  qint64 answersExpected = 0;
};

struct AnswerFacts {
  qint64 number = 0;
  qint64 expected = 0;
  std::size_t afterLine = 0;
  qint64 bytesHanded = 0;
  qint64 elapsedMs = 0;
};

struct SilenceFacts {
  qint64 silentMs = 0;
  std::size_t afterLine = 0;
  qint64 answers = 0;
  qint64 expected = 0;
};

enum class RunEnding {
  Running,            // the run has not ended
  Ended,              // everything was sent
  Stopped,            // Stop: the stop strings went out after the last whole line
  StopNotDrained,     // Stop: the stop strings were handed on but had not left when the port closed (limitMs)
  EndNotDrained,      // the last lines were handed on but had not left when the port closed (limitMs)
  Failed,             // the port failed: see failure
  Faulted,            // the machine ended the run (an error, an alarm, a refusal): see fault
  ClosedWithoutStop,  // closing: the port was let go with nothing more sent
};

struct RunEndFacts {
  RunEnding ending = RunEnding::Ended;
  std::optional<EComPort> failure;
  std::optional<MachineFault> fault;
  qint64 limitMs = 0;
  qint64 bytesHanded = 0;
  qint64 bytesPending = 0;  // of those, not on the line when the port closed
  qint64 bytesAnswered = 0;
  std::optional<std::size_t> lastAnswered;
  std::optional<std::size_t> lastHanded;
  qint64 answers = 0;
  qint64 strayBytes = 0;
  qint64 elapsedMs = 0;
  // The stop's steps as the machine confirmed them (a machine that confirms
  // them), and the answers it lost.
  std::vector<StepReport> stopSteps;
  qint64 lostAnswers = 0;
  std::optional<std::size_t> lostByLine;
};

// The words of the print log's lines. The lines are filled from the facts
// here; their texts are the command line's (English) unless a subclass gives
// its own (the window gives the run those of the operator's language). Each
// text takes the facts as %1, %2 ... in the order the line gives them.
class PrintLogWords {
 public:
  enum class Text {
    RunOpening,         // what a run's first line begins with
    OpenRefused,        // port, failure
    RunBegins,          // port, device, job bytes, lines, from line, bytes to send, answers expected
    Answer,             // number, expected, after line, bytes handed, time
    Silence,            // silent for, after line, answers, expected
    Ended,
    Stopped,
    Failed,             // failure
    Faulted,            // the machine's fault, the stop's steps
    Refused,            // the machine's fault before anything of the job ran
    StepConfirmed,      // a stop's step the machine confirmed
    StepUnconfirmed,    // one that went out unconfirmed
    StepsNone,          // a stop of which nothing went out
    LostAnswers,        // count, the line by which they were lost
    MachineState,       // state, x, y
    StopNotDrained,     // bytes not on the line, limit in ms
    EndNotDrained,      // bytes not on the line, limit in ms
    ClosedWithoutStop,
    Result,             // how, handed, answered, last answered, last handed, answers, stray, time
    NoLine,             // a line that is none
  };

  virtual ~PrintLogWords() = default;
  virtual QString text(Text which) const;
  virtual QString failure(const EComPort& error) const;
  // The machine's fault in words (the command line's English unless a
  // subclass words it).
  virtual QString fault(const MachineFault& fault) const;
  // A stop's step ("hold", "reset", "laser-off", "home") by its name.
  virtual QString stepName(const std::string& what) const;
  // The stop's steps: which the machine confirmed, which it did not.
  QString stopSteps(const std::vector<StepReport>& steps) const;

  QString openRefused(const QString& portName, const EComPort& error) const;
  QString runBegins(const RunBeginFacts& facts) const;
  QString answer(const AnswerFacts& facts) const;
  QString silence(const SilenceFacts& facts) const;
  QString runEnds(const RunEndFacts& facts) const;
  QString machineState(const MachineStatus& status) const;
  QString runOpening() const { return text(Text::RunOpening); }
};

}  // namespace velmar
