#include "link/GrblProtocol.h"

#include <charconv>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>

#include "job/GcodeJob.h"
#include "job/GcodeJobFile.h"
#include "job/GrblRealTime.h"

namespace velmar {

namespace {

constexpr std::int64_t kGreetingMs = 2500;   // a board that resets as the port opens greets within this
constexpr std::int64_t kAnswerMs = 3000;     // a question of the opening is answered within this
constexpr std::int64_t kHoldMs = 5000;       // a feed hold brings the head to rest within this
constexpr std::int64_t kStopAnswerMs = 2000; // a line of the stop is answered within this
constexpr std::int64_t kHomeMs = 120000;     // the head is back at the work zero within this
constexpr std::size_t kLongestLine = 512;    // no line of the controller's is near this long
// A status question unanswered this long is taken as lost and asked again.
constexpr std::int64_t kQuestionMs = 1000;
// How an answer to a line never sent was found (the fault's code).
constexpr int kNothingOwed = 1;        // an answer with no line owed
constexpr int kMoreHeldThanOwed = 2;   // a report of more bytes held than unanswered
constexpr int kLineStillLeaving = 3;   // an answer for a line still leaving our port
// A controller that has just greeted may still be starting up.
constexpr std::int64_t kBootMs = 1000;
// What may sit in our output besides lines: status questions, a hold.
constexpr std::int64_t kPendingNotLines = 8;
// Idle this long after the last line went and the last answer came, with
// lines still owed: their answers were lost.
constexpr std::int64_t kLostAfterMs = 1000;
// A controller asked a few times a second that says nothing at all for this
// long has fallen silent; one that answers lines but no status question for
// the second figure is no use to a run that must know when the head rests.
constexpr std::int64_t kSilentMs = 4000;
constexpr std::int64_t kNoReportMs = 10000;
// During a stop, a controller silent this long since the step began is not
// waited for any longer: the stop goes on and says what it did not confirm.
constexpr std::int64_t kStopSilentMs = 1500;
// The planner's blocks (GRBL 1.1 on an AVR keeps 15 free when empty).
constexpr int kPlannerBlocks = 15;
// Answered lines remembered for finding where a stopped run goes on.
constexpr std::size_t kAnsweredKept = 256;
// The status report's buffer field ("Bf:") is bit 2 of the report mask $10.
constexpr int kBufferReportBit = 2;

const std::string kSettingsQuestion = "$$\n";
const std::string kLaserOffLine = std::string(kGcodeLaserOffLine) + "\n";
const std::string kHomeLine = std::string(kGcodeHomeLine) + "\n";

int NumberAfter(std::string_view text, std::size_t at) {
  int value = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), value);
  return value;
}

// "<Run|MPos:1.000,2.000,0.000|Bf:15,128|FS:...>": the state, the position
// and the free room of the buffers.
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
    } else if (field.starts_with("Bf:")) {
      const std::string_view numbers = field.substr(3);
      const std::size_t comma = numbers.find(',');
      int blocks = 0;
      int bytes = 0;
      if (comma != std::string_view::npos &&
          std::from_chars(numbers.data(), numbers.data() + comma, blocks).ec == std::errc() &&
          std::from_chars(numbers.data() + comma + 1, numbers.data() + numbers.size(), bytes).ec == std::errc()) {
        status.plannerFree = blocks;
        status.receiveFree = bytes;
      }
    }
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return status;
}

}  // namespace

namespace {
std::string RealtimeByteText(const GrblRealTimeByte& where) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", where.byte);
  return "line " + std::to_string(where.line) + " holds the byte " + hex +
         ", which a GRBL controller acts on at once (a real-time command); nothing was sent";
}
}  // namespace

RealtimeByteRefused::RealtimeByteRefused(GrblRealTimeByte where)
    : std::runtime_error(RealtimeByteText(where)), where_(where) {}

namespace {

// Whether a line moves the head (an axis word outside comments): such a line
// takes a block of the controller's planner.
bool MovesTheHead(std::string_view line) {
  bool comment = false;
  for (char c : line) {
    if (c == ';') return false;
    if (c == '(') comment = true;
    if (c == ')') comment = false;
    if (!comment && (c == 'X' || c == 'Y' || c == 'Z' || c == 'x' || c == 'y' || c == 'z')) return true;
  }
  return false;
}

// The head at rest after a hold: held, or idle with nothing left to do.
bool HoldRests(const MachineStatus& status) { return status.state == "Hold:0" || status.state.starts_with("Idle"); }
// At rest one way or another (an alarm halts it too, without a hold).
bool AtRest(const MachineStatus& status) { return HoldRests(status) || status.state.starts_with("Alarm"); }

class GrblSession final : public ProtocolSession {
 public:
  GrblSession(const JobText& job, std::size_t from, bool command) : job_(job), command_(command) {
    if (const std::optional<GrblRealTimeByte> found = FindGrblRealTimeByte(job)) {
      throw RealtimeByteRefused(*found);
    }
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
    const bool ofJob = pre_ >= preamble_.size();
    push(static_cast<std::int64_t>(line.bytes.size()) + 1, line.jobLine, ofJob ? Expect::JobLine : Expect::Preamble,
         MovesTheHead(line.bytes));
    handSerial_ = questions_;
    handMs_ = now_;
    if (ofJob) {
      ++next_;
    } else {
      ++pre_;
    }
  }

  bool answerDue() const override { return !atEnd() && !mayHand() && !fault_; }

  void outputStill(std::int64_t pendingBytes) override { pendingOutput_ = pendingBytes; }

  void timeIs(std::int64_t nowMs) override {
    now_ = nowMs;
    if (lastByteMs_ < 0) lastByteMs_ = nowMs;
    if (lastReportMs_ < 0) lastReportMs_ = nowMs;
    // Only a run under way can find its controller silent: the opening and
    // the stop have limits of their own.
    if (!openingDone_ || stopping_ || fault_) return;
    if (now_ - lastByteMs_ >= kSilentMs) {
      fault_ = MachineFault{MachineFault::Kind::Silent, static_cast<int>(now_ - lastByteMs_), lastAnswered_};
    } else if (now_ - lastReportMs_ >= kNoReportMs) {
      fault_ = MachineFault{MachineFault::Kind::Silent, static_cast<int>(now_ - lastReportMs_), lastAnswered_};
    }
  }

  ReadVerdict read(std::string_view bytes, bool) override {
    ReadVerdict verdict;
    if (!bytes.empty()) lastByteMs_ = now_;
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
  std::int64_t lostAnswers() const override { return lost_; }
  std::optional<std::size_t> lostByLine() const override { return lostBy_; }

  // `ok` means a line entered the planner, not that it ran: the blocks still
  // in the planner are the last lines that move the head. Their number is
  // the planner's depth as last reported, and every moving line answered
  // since; without a report of it, the planner's whole size.
  std::optional<std::size_t> firstLineNotDone() const override {
    // A controller that answered lines it never had makes every count after
    // it unsure: nothing after the run's first line is known to have run.
    if (fault_ && fault_->kind == MachineFault::Kind::UnexpectedAnswer) return from_;
    std::optional<std::size_t> line;
    if (!answered_.empty()) {
      int depth = kPlannerBlocks;
      if (idleAfterLastAnswer_) {
        depth = 0;
      } else if (plannerFreeAtReport_) {
        depth = std::min(kPlannerBlocks, kPlannerBlocks - *plannerFreeAtReport_ + movesSinceReport_);
      }
      // A line of a resumed run's preamble stands for the line it comes
      // before, which has not run yet.
      line = answered_.back().jobLine + (answered_.back().preamble ? 0 : 1);
      int moves = 0;
      for (auto it = answered_.rbegin(); it != answered_.rend() && moves < depth; ++it) {
        line = it->jobLine;
        if (it->moves) ++moves;
      }
      // Fewer remembered than may be in the planner: from the run's start.
      if (moves < depth && answeredCount_ > answered_.size()) line = from_;
      if (moves < depth) line = std::min(*line, answered_.front().jobLine);
    }
    // A refused line did not run.
    if (refusedLine_) line = line ? std::min(*line, *refusedLine_) : *refusedLine_;
    return line;
  }

  std::int64_t blockLimit() const override { return GrblProtocol::kReceiveBuffer; }
  void pause(std::int64_t) override {}
  std::string holdBytes() const override { return std::string(GrblProtocol::kFeedHold); }
  std::string resumeBytes() const override { return std::string(GrblProtocol::kResume); }
  void holdAsked() override {
    holdAsked_ = true;
    holdSerial_ = questions_;
  }
  void holdReleased() override { holdAsked_ = false; }
  // A controller that still brakes (Hold:1) ignores a resume: only a report
  // asked after the hold that says it rests counts.
  bool holdSettled() const override {
    return holdAsked_ && reportSerial_ > holdSerial_ && status_ && HoldRests(*status_);
  }

  // One status question at a time: each report then answers the question
  // last asked, and a report "asked after" something is known to be one.
  std::string tickBytes() override {
    if (questionOpen_ && now_ - questionAtMs_ < kQuestionMs) return {};
    ask();
    return std::string(GrblProtocol::kStatusQuestion);
  }

  std::optional<MachineStatus> status() const override { return status_; }
  bool settingsWarning() const override { return false; }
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

  bool faultStops() const override { return !command_; }

  std::vector<ProtocolStep> steps(StepSequence sequence) const override {
    switch (sequence) {
      case StepSequence::Opening:
        return {
            {{}, true, true, kGreetingMs, false},
            {std::string(GrblProtocol::kSoftReset), true, true, kGreetingMs, true},
            {kSettingsQuestion, true, true, kAnswerMs, false},
            {reportMaskLine(true), true, true, kAnswerMs, true},
            {std::string(GrblProtocol::kStatusQuestion), true, true, kAnswerMs, false},
        };
      case StepSequence::End:
        return {
            {{}, true, true, 0, false},
            {reportMaskLine(false), true, true, kStopAnswerMs, true},
        };
      case StepSequence::Stop:
        return {
            {std::string(GrblProtocol::kFeedHold), true, true, kHoldMs, false},
            {std::string(GrblProtocol::kSoftReset), true, true, kGreetingMs, false},
            {kLaserOffLine, true, true, kStopAnswerMs, false},
            {kHomeLine, true, true, kHomeMs, true},
            {reportMaskLine(false), true, true, kStopAnswerMs, true},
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
          case 3: return !maskToSet() || maskAnswered_;
          default: return reportSerial_ > stepSerial_;
        }
      case StepSequence::End:
        if (step == 1) return !maskChanged_ || maskRestored_;
        // Every line answered, and the controller idle in a report asked
        // after the last answer: the head has finished the last move.
        return outstanding_.empty() && reportSerial_ > answerSerial_ && status_ &&
               status_->state.starts_with("Idle");
      case StepSequence::Stop:
        // A controller that says nothing is not waited for: the words then
        // say what it did not confirm.
        if (stepBegun_ && silentSince(stepBeganMs_) && step != 3) return true;
        switch (step) {
          case 0: return holdConfirmed_ || (reportSerial_ > holdStepSerial_ && status_ && AtRest(*status_));
          case 1: return greetings_ > greetingsAtStep_;
          case 2: return laserOffAnswered_;
          case 3:
            // The head goes home only when the controller confirmed the hold
            // (it rested: the position is kept), the reset and the laser off,
            // and is not in an alarm; never after a second Stop.
            if (!homeSent_) return !mayGoHome();
            if (stepBegun_ && silentSince(stepBeganMs_)) return true;
            // Its answer lost, or the controller in an alarm: two reports that
            // find it at rest end the wait, without confirming the move.
            return homeRefused_ || restsSinceHome_ >= 2 ||
                   (homeAnswered_ && reportSerial_ > homeSerial_ && status_ && status_->state.starts_with("Idle"));
          default: return !maskChanged_ || maskRestored_;
        }
    }
    return false;
  }

  void stepBegun(StepSequence sequence, std::size_t step) override {
    stepSerial_ = questions_;
    greetingsAtStep_ = greetings_;
    stepBegun_ = true;
    stepBeganMs_ = now_;
    if (sequence == StepSequence::Opening) {
      if (step == 1 && greetings_ == 0) expectingReset_ = true;
      if (step == 2) push(static_cast<std::int64_t>(kSettingsQuestion.size()), 0, Expect::Settings, false);
      if (step == 3) {
        maskChanged_ = true;
        push(static_cast<std::int64_t>(reportMaskLine(true).size()), 0, Expect::MaskSet, false);
      }
      if (step == 4) {
        ask();
        askingOpeningState_ = true;
      }
      return;
    }
    if (sequence == StepSequence::End && step == 1) {
      push(static_cast<std::int64_t>(reportMaskLine(false).size()), 0, Expect::MaskRestore, false);
      return;
    }
    if (sequence != StepSequence::Stop) return;
    stopping_ = true;
    switch (step) {
      case 0:
        holdSent_ = true;
        holdStepSerial_ = questions_;
        // A hold already at rest (a Pause) is confirmed as it is.
        holdConfirmed_ = holdSettled();
        break;
      case 1:
        resetSent_ = true;
        // A controller that greeted a moment ago may still be starting and
        // drop the reset: a greeting after it would be the one before.
        resetDoubtful_ = greetingMs_ >= 0 && now_ - greetingMs_ < kBootMs && greetings_ > 1;
        holdConfirmed_ = !resetBeforeOurs_ && (holdConfirmed_ || (holdSent_ && reportSerial_ > holdStepSerial_ &&
                                                                  status_ && HoldRests(*status_)));
        plannerLost_ = true;
        // The reset empties the controller's buffer: nothing is owed any more.
        expectingReset_ = true;
        outstanding_.clear();
        outstandingBytes_ = 0;
        break;
      case 2:
        laserOffSent_ = true;
        push(static_cast<std::int64_t>(kLaserOffLine.size()), 0, Expect::LaserOff, false);
        break;
      case 3:
        homeSent_ = true;
        homeSerial_ = questions_;
        push(static_cast<std::int64_t>(kHomeLine.size()), 0, Expect::Home, false);
        break;
      default:
        if (step == 4) push(static_cast<std::int64_t>(reportMaskLine(false).size()), 0, Expect::MaskRestore, false);
        break;
    }
  }

  void stepTimedOut(StepSequence sequence, std::size_t step) override {
    if (sequence != StepSequence::Opening || step == 0 || fault_) return;
    fault_ = MachineFault{step == 1 ? MachineFault::Kind::NoGreeting : MachineFault::Kind::NoAnswer, 0, std::nullopt};
  }

  // After a reset in motion the position may be lost: the head is not sent
  // anywhere blindly.
  void stopUrgently() override { urgent_ = true; }

  std::vector<StepReport> stopReport() const override {
    if (!stopping_) return {};
    std::vector<StepReport> report{
        {"hold", holdSent_, holdConfirmed_},
        {"reset", resetSent_, resetConfirmed_},
        {"laser-off", laserOffSent_, laserOffConfirmed_},
    };
    if (homeSent_) report.push_back({"home", true, homeConfirmed()});
    return report;
  }

 private:
  enum class Expect : std::uint8_t { JobLine, Preamble, Settings, MaskSet, MaskRestore, LaserOff, Home };
  struct Owed {
    std::int64_t bytes;
    std::size_t jobLine;
    Expect expect;
    bool moves;
  };
  struct Answered {
    std::size_t jobLine;
    bool moves;
    bool preamble;
  };

  void push(std::int64_t bytes, std::size_t jobLine, Expect expect, bool moves) {
    outstanding_.push_back({bytes, jobLine, expect, moves});
    outstandingBytes_ += bytes;
    linesBytes_ += bytes;
  }

  void ask() {
    ++questions_;
    questionOpen_ = true;
    questionAtMs_ = now_;
  }

  bool silentSince(std::int64_t ms) const { return now_ - std::max(ms, lastByteMs_) >= kStopSilentMs; }

  // The report mask with the buffer field (`on`), or as the controller had
  // it; nothing to send when it is so already.
  int maskNow() const {
    const auto mask = settings_.find(10);
    return mask == settings_.end() ? -1 : static_cast<int>(mask->second);
  }
  bool maskToSet() const { return !command_ && maskNow() >= 0 && (maskNow() & kBufferReportBit) == 0; }
  std::string reportMaskLine(bool on) const {
    const int mask = maskNow();
    return "$10=" + std::to_string(on ? (mask | kBufferReportBit) : mask) + "\n";
  }

  bool mayGoHome() const {
    return holdConfirmed_ && resetConfirmed_ && laserOffConfirmed_ && !alarmed_ && !urgent_ && !command_;
  }
  bool homeConfirmed() const {
    return homeAnswered_ && reportSerial_ > homeSerial_ && status_ && status_->state.starts_with("Idle");
  }

  void remember(const Owed& owed) {
    answered_.push_back({owed.jobLine, owed.moves, owed.expect == Expect::Preamble});
    ++answeredCount_;
    if (answered_.size() > kAnsweredKept) answered_.pop_front();
    if (owed.moves) ++movesSinceReport_;
    idleAfterLastAnswer_ = false;
  }

  // Every line handed before a question has been answered by the time its
  // report comes, unless the report came as the controller began the line:
  // two reports in a row that find it idle, asked after the last line went
  // and with no answer between them, mean that the lines still owed were
  // carried out and their answers lost on the line.
  void reconcile() {
    const bool idleNow = status_ && status_->state.starts_with("Idle") && reportSerial_ > handSerial_;
    const bool twice = idleNow && idleReports_ > 0 && answersAtIdle_ == answers_;
    if (!idleNow) {
      idleReports_ = 0;
      return;
    }
    if (!twice) {
      idleReports_ = 1;
      answersAtIdle_ = answers_;
      return;
    }
    if (!openingDone_ || stopping_ || outstanding_.empty()) return;
    // A controller takes a line within milliseconds: a second without an
    // answer, idle all the while, is not one still at work.
    if (now_ - handMs_ < kLostAfterMs || now_ - answerMs_ < kLostAfterMs) return;
    if (status_->receiveFree && *status_->receiveFree < static_cast<int>(GrblProtocol::kReceiveBuffer)) return;
    for (const Owed& owed : outstanding_) {
      if (owed.expect != Expect::JobLine && owed.expect != Expect::Preamble) continue;
      ++lost_;
      lostBy_ = owed.jobLine;
      ahead_ = std::max<std::int64_t>(0, ahead_ - 1);
      answeredBytes_ += owed.bytes;
      if (owed.expect == Expect::JobLine) lastAnswered_ = owed.jobLine;
      remember(owed);
    }
    outstanding_.clear();
    outstandingBytes_ = 0;
    idleAfterLastAnswer_ = true;
    answerSerial_ = questions_;
  }

  // One line from the controller.
  void judge(std::string_view line, std::int64_t length, ReadVerdict& verdict) {
    if (line == "ok" || line.starts_with("error:")) {
      const bool error = line != "ok";
      if (outstanding_.empty()) {
        // An answer to no line: the controller answers twice, or answered
        // what we never sent. Its buffer can no longer be counted.
        if (openingDone_ && !stopping_ && !fault_) {
          fault_ = MachineFault{MachineFault::Kind::UnexpectedAnswer, kNothingOwed, lastAnswered_};
        }
        verdict.strayBytes += length;
        return;
      }
      const Owed owed = outstanding_.front();
      // An answer for a line still leaving our port (less a status question
      // or two, which are not lines) is one the controller cannot have had.
      answeredLinesBytes_ += owed.bytes;
      if (openingDone_ && !stopping_ && !fault_ &&
          answeredLinesBytes_ > linesBytes_ - pendingOutput_ + kPendingNotLines) {
        fault_ = MachineFault{MachineFault::Kind::UnexpectedAnswer, kLineStillLeaving, lastAnswered_};
      }
      outstanding_.pop_front();
      outstandingBytes_ -= owed.bytes;
      verdict.answerBytes += length;
      answerSerial_ = questions_;
      answerMs_ = now_;
      switch (owed.expect) {
        case Expect::JobLine:
        case Expect::Preamble:
          ++answers_;
          ++verdict.answers;
          ahead_ = std::max<std::int64_t>(0, ahead_ - 1);
          answeredBytes_ += owed.bytes;
          if (owed.expect == Expect::JobLine) lastAnswered_ = owed.jobLine;
          if (error) {
            if (!refusedLine_) refusedLine_ = owed.jobLine;
            if (!fault_ && !stopping_) fault_ = MachineFault{MachineFault::Kind::Error, NumberAfter(line, 6), owed.jobLine};
          } else {
            remember(owed);
          }
          break;
        case Expect::Settings:
          settingsRead_ = true;
          if (!command_ && !fault_) {
            if (const auto power = settings_.find(30);
                power != settings_.end() && jobFullPower_ && power->second != *jobFullPower_) {
              fault_ = MachineFault{MachineFault::Kind::PowerMismatch, static_cast<int>(power->second), std::nullopt,
                                    *jobFullPower_};
            } else if (const auto mode = settings_.find(32); mode != settings_.end() && mode->second != 1) {
              fault_ = MachineFault{MachineFault::Kind::LaserModeOff, static_cast<int>(mode->second), std::nullopt};
            }
          }
          break;
        case Expect::MaskSet:
          maskAnswered_ = true;
          if (error) maskChanged_ = false;  // refused: nothing to restore
          break;
        case Expect::MaskRestore: maskRestored_ = true; break;
        // An answer before the controller greeted after the reset may be one
        // it owed from before: only after the greeting is it M5's.
        case Expect::LaserOff:
          laserOffAnswered_ = true;
          laserOffConfirmed_ = !error && resetConfirmed_;
          break;
        case Expect::Home:
          homeAnswered_ = !error;
          homeRefused_ = error;
          if (error) alarmed_ = true;  // refused: the controller is locked
          break;
      }
      return;
    }
    // A report after bytes garbled on the line (an answer cut short): the
    // report is still the controller's, the bytes before it are stray.
    if (const std::size_t open = line.rfind('<');
        open != std::string_view::npos && open > 0 && line.back() == '>') {
      verdict.strayBytes += static_cast<std::int64_t>(open);
      length -= static_cast<std::int64_t>(open);
      line.remove_prefix(open);
    }
    verdict.reportBytes += length;
    if (line.starts_with("<") && line.size() >= 2 && line.back() == '>') {
      status_ = ParseStatus(line);
      reportSerial_ = questions_;
      questionOpen_ = false;
      lastReportMs_ = now_;
      if (status_->state.starts_with("Alarm")) plannerLost_ = true;
      if (homeSent_ && reportSerial_ > homeSerial_ && AtRest(*status_)) ++restsSinceHome_;
      // Once a reset or an alarm has thrown the planner away, what it holds
      // says nothing more of what ran.
      if (!plannerLost_) {
        if (status_->plannerFree) {
          plannerFreeAtReport_ = status_->plannerFree;
          movesSinceReport_ = 0;
        }
        if (status_->state.starts_with("Idle") && outstanding_.empty() && reportSerial_ > answerSerial_) {
          idleAfterLastAnswer_ = true;
        }
      }
      // The state the run opens in: the report to the opening's question.
      if (askingOpeningState_ && reportSerial_ > stepSerial_) {
        askingOpeningState_ = false;
        openingStatus_ = status_;
        openingDone_ = !fault_;
      }
      if (status_->state.starts_with("Alarm")) alarmed_ = true;
      checkBuffer();
      reconcile();
    } else if (line.starts_with("ALARM:")) {
      alarmed_ = true;
      plannerLost_ = true;
      // The controller is in the alarm from now on, whatever it reported before.
      if (status_) status_->state = "Alarm";
      if (!fault_ && !stopping_ && openingStatus_) {
        // GRBL does not say which line it was running: the lines it may
        // have been, from the first not done to the last it took.
        const std::optional<std::size_t> first = firstLineNotDone();
        MachineFault alarm{MachineFault::Kind::Alarm, NumberAfter(line, 6), lastAnswered_};
        if (first && lastAnswered_ && *first < *lastAnswered_) alarm.firstLine = first;
        fault_ = alarm;
      }
    } else if (line.starts_with("Grbl ")) {
      ++greetings_;
      greetingMs_ = now_;
      if (openingStatus_) plannerLost_ = true;
      // A reset ends any hold; what it reported before is no longer so.
      holdAsked_ = false;
      status_.reset();
      if (stopping_ && resetSent_ && !resetDoubtful_) resetConfirmed_ = true;
      // Reset by itself before the stop's reset: the head came to rest by
      // that, not by the hold, and may have lost its place.
      if (stopping_ && !resetSent_) {
        resetBeforeOurs_ = true;
        holdConfirmed_ = false;
      }
      if (!expectingReset_ && openingStatus_ && !fault_ && !stopping_) {
        fault_ = MachineFault{MachineFault::Kind::Reset, 0, lastAnswered_};
      }
      expectingReset_ = false;
      outstanding_.clear();
      outstandingBytes_ = 0;
      questionOpen_ = false;  // a question before the reset goes unanswered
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

  // A controller that holds more of our bytes than we have not had answered
  // has answered lines it had not taken (an answer twice): from then on the
  // count would overrun its buffer.
  void checkBuffer() {
    if (!openingDone_ || stopping_ || fault_ || !status_->receiveFree) return;
    // GRBL reports one byte less free than there is while its ring of bytes
    // has wrapped round.
    const std::int64_t held = GrblProtocol::kReceiveBuffer - *status_->receiveFree;
    if (held > outstandingBytes_ + 1) {
      fault_ = MachineFault{MachineFault::Kind::UnexpectedAnswer, kMoreHeldThanOwed, lastAnswered_};
    }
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
  // Bytes of lines handed and answered in all, and ours not yet on the line.
  std::int64_t linesBytes_ = 0;
  std::int64_t answeredLinesBytes_ = 0;
  std::int64_t pendingOutput_ = 0;
  std::deque<Answered> answered_;
  std::size_t answeredCount_ = 0;
  std::string pending_;
  std::int64_t answers_ = 0;
  std::int64_t ahead_ = 0;
  std::int64_t answeredBytes_ = 0;
  std::int64_t lost_ = 0;
  std::optional<std::size_t> lostBy_;
  std::optional<std::size_t> lastAnswered_;
  std::optional<std::size_t> refusedLine_;
  std::optional<MachineFault> fault_;
  std::optional<MachineStatus> status_;
  std::optional<MachineStatus> openingStatus_;
  std::map<int, double> settings_;
  // The run's clock, and when the controller last said anything.
  std::int64_t now_ = 0;
  std::int64_t lastByteMs_ = -1;
  std::int64_t lastReportMs_ = -1;
  // Status questions asked (each one's serial), the one a report answered,
  // and the questions asked when things happened.
  std::int64_t questions_ = 0;
  bool questionOpen_ = false;
  std::int64_t questionAtMs_ = 0;
  std::int64_t reportSerial_ = 0;
  std::int64_t handSerial_ = 0;
  std::int64_t handMs_ = 0;
  std::int64_t answerMs_ = 0;
  std::int64_t answerSerial_ = 0;
  std::int64_t holdSerial_ = 0;
  bool holdAsked_ = false;
  std::int64_t holdStepSerial_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t stepSerial_ = 0;
  std::int64_t homeSerial_ = 0;
  std::optional<int> plannerFreeAtReport_;
  int movesSinceReport_ = 0;
  bool idleAfterLastAnswer_ = false;
  bool plannerLost_ = false;
  int idleReports_ = 0;
  std::int64_t answersAtIdle_ = 0;
  int greetings_ = 0;
  int greetingsAtStep_ = 0;
  bool stepBegun_ = false;
  std::int64_t stepBeganMs_ = 0;
  bool settingsRead_ = false;
  bool openingDone_ = false;
  bool askingOpeningState_ = false;
  bool maskChanged_ = false;
  bool maskAnswered_ = false;
  bool maskRestored_ = false;
  bool expectingReset_ = false;
  bool stopping_ = false;
  bool alarmed_ = false;
  bool holdSent_ = false;
  bool holdConfirmed_ = false;
  bool resetSent_ = false;
  bool resetConfirmed_ = false;
  bool resetBeforeOurs_ = false;
  bool resetDoubtful_ = false;
  std::int64_t greetingMs_ = -1;
  bool laserOffSent_ = false;
  bool laserOffAnswered_ = false;
  bool laserOffConfirmed_ = false;
  bool homeSent_ = false;
  bool homeAnswered_ = false;
  bool homeRefused_ = false;
  int restsSinceHome_ = 0;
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
