#include "link/GrblProtocol.h"

#include <charconv>
#include <deque>
#include <map>

#include "job/GcodeJob.h"
#include "job/GcodeJobFile.h"

namespace velmar {

namespace {

constexpr std::int64_t kGreetingMs = 2500;   // a board that resets as the port opens greets within this
constexpr std::int64_t kAnswerMs = 3000;     // a question of the opening is answered within this
constexpr std::int64_t kHoldMs = 10000;      // a feed hold brings the head to rest within this
constexpr std::int64_t kHomeMs = 120000;     // the head is back at the work zero within this
constexpr std::size_t kLongestLine = 512;    // no line of the controller's is near this long

const std::string kSettingsQuestion = "$$\n";
const std::string kLaserOffLine = std::string(kGcodeLaserOffLine) + "\n";
const std::string kHomeLine = std::string(kGcodeHomeLine) + "\n";

int NumberAfter(std::string_view text, std::size_t at) {
  int value = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), value);
  return value;
}

// "<Run|MPos:1.000,2.000,0.000|FS:...>": the state and the position.
MachineStatus ParseStatus(std::string_view report) {
  MachineStatus status;
  report = report.substr(1, report.size() - 2);
  const std::size_t bar = report.find('|');
  status.state = std::string(report.substr(0, bar));
  for (std::string_view rest = bar == std::string_view::npos ? std::string_view() : report.substr(bar + 1);
       !rest.empty();) {
    const std::size_t next = rest.find('|');
    const std::string_view field = rest.substr(0, next);
    if (field.starts_with("MPos:") || field.starts_with("WPos:")) {
      double* axes[] = {&status.x, &status.y, &status.z};
      std::string_view numbers = field.substr(5);
      for (double* axis : axes) {
        const std::size_t comma = numbers.find(',');
        const std::string_view number = numbers.substr(0, comma);
        std::from_chars(number.data(), number.data() + number.size(), *axis);
        if (comma == std::string_view::npos) break;
        numbers = numbers.substr(comma + 1);
      }
    }
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return status;
}

class GrblSession final : public ProtocolSession {
 public:
  GrblSession(const JobText& job, std::size_t from, bool command) : job_(job), command_(command) {
    if (command || from <= 1 || job.empty()) {
      next_ = 0;
      from_ = 0;
    } else {
      GcodeResume resume = GcodeResumeAt(job, from);
      preamble_ = std::move(resume.preamble);
      next_ = resume.from;
      from_ = resume.from;
    }
    // A job of this program says the full power it was made for.
    if (!command) {
      try {
        jobFullPower_ = GcodeJobReader(job).settings().fullPower;
      } catch (const std::exception&) {
        // A hand-written job: nothing to compare.
      }
    }
    ahead_ = static_cast<std::int64_t>(preamble_.size() + job.lineCount() - next_);
  }

  bool atEnd() const override { return pre_ >= preamble_.size() && next_ >= job_.lineCount(); }

  RunLine next() const override {
    if (pre_ < preamble_.size()) return {preamble_[pre_], from_, GrblProtocol::kLineEnd};
    return {job_.line(next_), next_, GrblProtocol::kLineEnd};
  }

  bool mayHand() const override {
    if (atEnd() || fault_) return false;
    const std::int64_t bytes = static_cast<std::int64_t>(next().bytes.size()) + 1;
    // A line longer than the buffer goes alone, and the controller refuses it.
    return outstandingBytes_ + bytes <= GrblProtocol::kReceiveBuffer || outstanding_.empty();
  }

  void handed() override {
    const RunLine line = next();
    push(static_cast<std::int64_t>(line.bytes.size()) + 1, line.jobLine, pre_ >= preamble_.size());
    if (pre_ < preamble_.size()) {
      ++pre_;
    } else {
      ++next_;
    }
  }

  bool answerDue() const override { return !atEnd() && !mayHand() && !fault_; }

  ReadVerdict read(std::string_view bytes, bool) override {
    ReadVerdict verdict;
    // Only what has just come can hold a line end: what was held before has none.
    std::size_t searchFrom = pending_.size();
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', searchFrom)) != std::string::npos; start = searchFrom = end + 1) {
      std::string_view line(pending_.data() + start, end - start);
      const auto length = static_cast<std::int64_t>(end + 1 - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      judge(line, length, verdict);
    }
    pending_.erase(0, start);
    // A talker without line ends (another machine, another baud rate) is no
    // controller's line: what grows past any line of GRBL's is stray.
    if (pending_.size() > kLongestLine) {
      verdict.strayBytes += static_cast<std::int64_t>(pending_.size());
      pending_.clear();
    }
    return verdict;
  }

  ReadVerdict endOfInput() override {
    ReadVerdict verdict;
    verdict.strayBytes = static_cast<std::int64_t>(pending_.size());
    pending_.clear();
    return verdict;
  }

  std::int64_t answers() const override { return answers_; }
  std::int64_t answersAhead() const override { return ahead_; }
  std::optional<std::size_t> lastAnsweredLine() const override { return lastAnswered_; }
  std::int64_t answeredBytes() const override { return answeredBytes_; }
  std::int64_t blockLimit() const override { return GrblProtocol::kReceiveBuffer; }
  void pause(std::int64_t) override {}
  std::string holdBytes() const override { return std::string(GrblProtocol::kFeedHold); }
  std::string resumeBytes() const override { return std::string(GrblProtocol::kResume); }
  std::string tickBytes() override { return std::string(GrblProtocol::kStatusQuestion); }
  std::optional<MachineStatus> status() const override { return status_; }
  bool settingsWarning() const override {
    const auto mode = settings_.find(32);
    return mode != settings_.end() && mode->second != 1;
  }
  std::optional<int> reportedFullPower() const override {
    const auto power = settings_.find(30);
    if (power == settings_.end()) return std::nullopt;
    return static_cast<int>(power->second);
  }

  std::optional<double> reportedAcceleration() const override {
    const auto accel = settings_.find(120);
    if (accel == settings_.end()) return std::nullopt;
    return accel->second;
  }

  std::optional<MachineFault> fault() const override {
    if (fault_) return fault_;
    // A controller that is in an alarm as the run opens: it must be
    // unlocked or homed first (a command run is that way out).
    if (openingStatus_ && openingStatus_->state.starts_with("Alarm") && !command_) {
      return MachineFault{MachineFault::Kind::AlarmState, 0, std::nullopt};
    }
    return std::nullopt;
  }

  std::vector<ProtocolStep> steps(StepSequence sequence) const override {
    switch (sequence) {
      case StepSequence::Opening:
        return {
            {{}, true, true, kGreetingMs, false},
            {std::string(GrblProtocol::kSoftReset), true, true, kGreetingMs, true},
            {kSettingsQuestion, true, true, kAnswerMs, false},
            {std::string(GrblProtocol::kStatusQuestion), true, true, kAnswerMs, false},
        };
      case StepSequence::End:
        return {{{}, true, true, 0, false}};
      case StepSequence::Stop:
        return {
            {std::string(GrblProtocol::kFeedHold), true, true, kHoldMs, false},
            {std::string(GrblProtocol::kSoftReset), true, true, kGreetingMs, false},
            {kLaserOffLine, true, true, kAnswerMs, false},
            {kHomeLine, true, true, kHomeMs, true},
        };
    }
    return {};
  }

  bool stepMet(StepSequence sequence, std::size_t step) const override {
    switch (sequence) {
      case StepSequence::Opening:
        switch (step) {
          case 0:
          case 1: return greetings_ > 0;
          case 2: return settingsRead_;
          default: return statusReports_ > statusAtStep_;
        }
      case StepSequence::End:
        // Every line answered, and the controller idle since the last answer.
        return outstanding_.empty() && statusAfterAnswer_ && status_->state.starts_with("Idle");
      case StepSequence::Stop:
        switch (step) {
          case 0:
            // At rest in the hold (or idle, or halted by an alarm).
            return statusReports_ > statusAtStep_ && status_ &&
                   (status_->state == "Hold:0" || status_->state.starts_with("Idle") ||
                    status_->state.starts_with("Alarm"));
          case 1: return greetings_ > greetingsAtStep_;
          case 2: return laserOffAnswered_;
          default:
            // In an alarm after the reset G-code is refused, and after a
            // reset without a hold the position may be lost: the head stays.
            return alarmed_ || urgent_ || (homeAnswered_ && statusReports_ > statusAtHomeAnswer_ && status_ &&
                                status_->state.starts_with("Idle"));
        }
    }
    return false;
  }

  void stepBegun(StepSequence sequence, std::size_t step) override {
    statusAtStep_ = statusReports_;
    greetingsAtStep_ = greetings_;
    if (sequence == StepSequence::Opening && step == 2) push(static_cast<std::int64_t>(kSettingsQuestion.size()), 0, false, Expect::Settings);
    if (sequence == StepSequence::Opening && step == 1 && greetings_ == 0) expectingReset_ = true;
    if (sequence == StepSequence::Stop) {
      stopping_ = true;
      if (step == 1) {
        // The reset empties the controller's buffer: nothing is owed any more.
        expectingReset_ = true;
        outstanding_.clear();
        outstandingBytes_ = 0;
      }
      if (step == 2) push(static_cast<std::int64_t>(kLaserOffLine.size()), 0, false, Expect::LaserOff);
      if (step == 3 && !alarmed_ && !urgent_) push(static_cast<std::int64_t>(kHomeLine.size()), 0, false, Expect::Home);
    }
  }

  // After a reset in motion the position may be lost: the head is not sent
  // anywhere blindly.
  void stopUrgently() override { urgent_ = true; }

  void stepTimedOut(StepSequence sequence, std::size_t step) override {
    if (sequence != StepSequence::Opening || step == 0 || fault_) return;
    fault_ = MachineFault{step == 1 ? MachineFault::Kind::NoGreeting : MachineFault::Kind::NoAnswer, 0, std::nullopt};
  }

 private:
  enum class Expect : std::uint8_t { JobLine, Preamble, Settings, LaserOff, Home };
  struct Owed {
    std::int64_t bytes;
    std::size_t jobLine;
    Expect expect;
  };

  void push(std::int64_t bytes, std::size_t jobLine, bool jobLineOfJob, Expect expect = Expect::JobLine) {
    if (expect == Expect::JobLine && !jobLineOfJob) expect = Expect::Preamble;
    outstanding_.push_back({bytes, jobLine, expect});
    outstandingBytes_ += bytes;
  }

  // One line from the controller.
  void judge(std::string_view line, std::int64_t length, ReadVerdict& verdict) {
    if (line == "ok" || line.starts_with("error:")) {
      if (outstanding_.empty()) {
        verdict.strayBytes += length;  // answers nothing we sent
        return;
      }
      const Owed owed = outstanding_.front();
      outstanding_.pop_front();
      outstandingBytes_ -= owed.bytes;
      verdict.answerBytes += length;
      statusAfterAnswer_ = false;
      const bool error = line != "ok";
      switch (owed.expect) {
        case Expect::JobLine:
        case Expect::Preamble:
          ++answers_;
          ++verdict.answers;
          ahead_ = std::max<std::int64_t>(0, ahead_ - 1);
          answeredBytes_ += owed.bytes;
          if (owed.expect == Expect::JobLine) lastAnswered_ = owed.jobLine;
          if (error && !fault_ && !stopping_) {
            fault_ = MachineFault{MachineFault::Kind::Error, NumberAfter(line, 6), owed.jobLine};
          }
          break;
        case Expect::Settings:
          settingsRead_ = true;
          if (const auto power = settings_.find(30);
              power != settings_.end() && jobFullPower_ && power->second != *jobFullPower_ && !fault_) {
            fault_ = MachineFault{MachineFault::Kind::PowerMismatch, static_cast<int>(power->second), std::nullopt,
                                  *jobFullPower_};
          }
          break;
        case Expect::LaserOff: laserOffAnswered_ = true; break;
        case Expect::Home:
          homeAnswered_ = !error;
          if (error) alarmed_ = true;  // refused: the controller is locked
          statusAtHomeAnswer_ = statusReports_;
          break;
      }
      return;
    }
    verdict.reportBytes += length;
    if (line.starts_with("<") && line.size() >= 2 && line.back() == '>') {
      status_ = ParseStatus(line);
      ++statusReports_;
      statusAfterAnswer_ = true;
      if (!openingStatus_ && settingsRead_) openingStatus_ = status_;
      if (status_->state.starts_with("Alarm")) alarmed_ = true;
    } else if (line.starts_with("ALARM:")) {
      alarmed_ = true;
      if (!fault_ && !stopping_ && openingStatus_) {
        fault_ = MachineFault{MachineFault::Kind::Alarm, NumberAfter(line, 6), lastHandedJobLine()};
      }
    } else if (line.starts_with("Grbl ")) {
      ++greetings_;
      if (!expectingReset_ && openingStatus_ && !fault_ && !stopping_) {
        fault_ = MachineFault{MachineFault::Kind::Reset, 0, lastHandedJobLine()};
      }
      expectingReset_ = false;
      outstanding_.clear();
      outstandingBytes_ = 0;
    } else if (line.starts_with("$") && line.find('=') != std::string_view::npos) {
      const std::size_t equals = line.find('=');
      int number = 0;
      double value = 0;
      std::from_chars(line.data() + 1, line.data() + equals, number);
      std::from_chars(line.data() + equals + 1, line.data() + line.size(), value);
      settings_[number] = value;
    } else if (!line.empty() && !line.starts_with("[")) {
      verdict.reportBytes -= length;
      verdict.strayBytes += length;
    }
  }

  std::optional<std::size_t> lastHandedJobLine() const {
    if (next_ == 0 || next_ <= from_) return std::nullopt;
    return next_ - 1;
  }

  const JobText& job_;
  bool command_ = false;
  std::optional<int> jobFullPower_;
  std::vector<std::string> preamble_;
  std::size_t pre_ = 0;
  std::size_t next_ = 0;
  std::size_t from_ = 0;
  std::deque<Owed> outstanding_;
  std::int64_t outstandingBytes_ = 0;
  std::string pending_;
  std::int64_t answers_ = 0;
  std::int64_t ahead_ = 0;
  std::int64_t answeredBytes_ = 0;
  std::optional<std::size_t> lastAnswered_;
  std::optional<MachineFault> fault_;
  std::optional<MachineStatus> status_;
  std::optional<MachineStatus> openingStatus_;
  std::map<int, double> settings_;
  int greetings_ = 0;
  int greetingsAtStep_ = 0;
  std::int64_t statusReports_ = 0;
  std::int64_t statusAtStep_ = 0;
  std::int64_t statusAtHomeAnswer_ = 0;
  bool statusAfterAnswer_ = false;
  bool settingsRead_ = false;
  bool expectingReset_ = false;
  bool stopping_ = false;
  bool alarmed_ = false;
  bool laserOffAnswered_ = false;
  bool homeAnswered_ = false;
  bool urgent_ = false;
};

}  // namespace

std::string_view GrblProtocol::stopBytes() const { return "!\x18M5\nG0 X0 Y0\n"; }

std::unique_ptr<ProtocolSession> GrblProtocol::session(const JobText& job, std::size_t fromLine) const {
  return std::make_unique<GrblSession>(job, fromLine, false);
}

std::unique_ptr<ProtocolSession> GrblProtocol::commandSession(const JobText& lines) const {
  return std::make_unique<GrblSession>(lines, 0, true);
}

std::uint64_t GrblProtocol::bytesFor(const JobText& job, std::size_t fromLine) const {
  std::uint64_t bytes = 0;
  std::size_t from = 0;
  if (fromLine > 1 && !job.empty()) {
    const GcodeResume resume = GcodeResumeAt(job, fromLine);
    for (const std::string& line : resume.preamble) bytes += line.size() + 1;
    from = resume.from;
  }
  for (std::size_t i = from; i < job.lineCount(); ++i) bytes += job.line(i).size() + 1;
  return bytes;
}

std::int64_t GrblProtocol::answersFor(const JobText& job, std::size_t fromLine) const {
  if (fromLine <= 1 || job.empty()) return static_cast<std::int64_t>(job.lineCount());
  const GcodeResume resume = GcodeResumeAt(job, fromLine);
  return static_cast<std::int64_t>(resume.preamble.size() + job.lineCount() - resume.from);
}

const GrblProtocol& Grbl() {
  static const GrblProtocol protocol;
  return protocol;
}

std::string GrblErrorText(int code) {
  switch (code) {
    case 1: return "a G-code word without its letter";
    case 2: return "a number missing or badly written";
    case 3: return "a '$' command the controller does not know";
    case 4: return "a negative value where only a positive one is allowed";
    case 5: return "homing is not enabled in the settings";
    case 6: return "the step pulse must be longer than 3 microseconds";
    case 7: return "the settings could not be read and were set to their defaults";
    case 8: return "a '$' command that needs the controller idle";
    case 9: return "G-code is locked out during an alarm or a jog";
    case 10: return "soft limits need homing enabled";
    case 11: return "the line is too long and was not executed";
    case 12: return "the setting would make the step rate too high";
    case 13: return "the safety door is open";
    case 14: return "the line is too long to be stored";
    case 15: return "the jog target is beyond the machine's travel";
    case 16: return "an invalid jog command";
    case 17: return "laser mode needs the PWM output";
    case 20: return "an unsupported or invalid G-code command";
    case 21: return "two commands of one modal group in a line";
    case 22: return "the feed rate is not set";
    case 23: return "a command needs an integer value";
    case 24: return "two commands that need axis words in a line";
    case 25: return "a word repeated in a line";
    case 26: return "a command without the axis words it needs";
    case 27: return "an invalid line number";
    case 28: return "a command without a value it needs";
    case 29: return "G59.x work coordinates are not supported";
    case 30: return "G53 only with G0 and G1";
    case 31: return "axis words that no command uses";
    case 32: return "an arc without an axis word in its plane";
    case 33: return "an invalid motion target";
    case 34: return "an invalid arc radius";
    case 35: return "an arc without an offset in its plane";
    case 36: return "value words that nothing uses";
    case 37: return "the tool length offset is not on the tool length axis";
    case 38: return "a tool number above the largest supported";
    default: return "an error the controller did not describe";
  }
}

std::string GrblAlarmText(int code) {
  switch (code) {
    case 1: return "a hard limit was hit: the position is likely lost, home again";
    case 2: return "a move beyond the machine's travel (soft limit): the position is kept";
    case 3: return "reset while moving: the position is likely lost, home again";
    case 4:
    case 5: return "the probe failed";
    case 6: return "homing was reset";
    case 7: return "the safety door opened during homing";
    case 8: return "homing could not pull off the limit switch";
    case 9: return "homing could not find the limit switch";
    default: return "an alarm the controller did not describe";
  }
}

}  // namespace velmar
