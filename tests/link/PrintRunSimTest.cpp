// The print run on a simulated line (tests/link/SimulatedLine.h): the races
// between the wire, the machine's answer, stray bytes, a busy event loop and
// the operator's clicks, over thousands of drawn timings, plus the timings
// that each caused a fault once, set out one by one.
//
// A failing schedule is printed with its number; VELMAR_SIM_SCHEDULE=N
// replays that one alone, and VELMAR_SIM_SCHEDULES=N runs more (or fewer).

#include <QtTest>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "job/GcodeJob.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJobFile.h"
#include "link/DmplProtocol.h"
#include "link/GrblProtocol.h"
#include "link/PrintRun.h"
#include "SimulatedLine.h"

using namespace velmar;
using namespace velmar::sim;

namespace {

constexpr Micros kSecond = 1'000'000;

struct QuietView : PrintView {
  void showRun(const RunProgress& p) override {
    last = p;
    if (onShow) onShow(p);
  }
  void runFinished(RunOutcome o) override { outcomes.push_back(o); }
  void showError(const EComPort& e) override { errors.push_back(e.failure()); }
  RunProgress last;
  std::vector<RunOutcome> outcomes;
  std::vector<PortFailure> errors;
  std::function<void(const RunProgress&)> onShow;
};

// A job shaped like a compiled one: the header line, run lines of about 30
// bytes with distinct numbers (a byte out of place shows), the closing lines.
// Schedules of about the same size share one: making them costs more than
// playing them.
std::shared_ptr<const JobText> MakeJob(std::int64_t bytes) {
  static std::map<std::int64_t, std::shared_ptr<const JobText>> made;
  bytes = (bytes + 2047) / 4096 * 4096 + 100;
  if (const auto found = made.find(bytes); found != made.end()) return found->second;
  std::mt19937 random(static_cast<std::uint32_t>(bytes));
  auto job = std::make_shared<JobText>();
  job->addLine(";:H ECN A U  ");
  for (long y = 1; static_cast<std::int64_t>(job->textBytes()) < bytes; ++y) {
    const long xs = static_cast<long>(random() % 20000);
    const long xe = xs + 1 + static_cast<long>(random() % 3000);
    std::string line;
    auto put = [&line](char pen, long a, long b) {
      char n[24];
      line += pen;
      line.append(n, std::to_chars(n, n + sizeof n, a).ptr);
      line += ',';
      line.append(n, std::to_chars(n, n + sizeof n, b).ptr);
      line += ' ';
    };
    put('U', y, xs);
    put('D', y, xs);
    put('D', y, xe);
    put('U', y, xe);
    job->addLine(line);
  }
  job->addLine("U0,10000 ");
  job->addLine("U0,0 ");
  job->addLine("UF @    ");
  job->finish();
  made.emplace(bytes, job);
  return job;
}

// What a run from `from` sends, line by line.
std::vector<std::string_view> LinesOfRun(const JobText& job, std::size_t from) {
  std::vector<std::string_view> lines{job.line(0)};
  for (std::size_t i = DmplProtocol::ResumeStart(from); i < job.lineCount(); ++i) lines.push_back(job.line(i));
  return lines;
}

// Whether `text` is lines[0..k) joined for some k; sets k.
bool WholeLines(const std::vector<std::string_view>& lines, std::string_view text, std::size_t& k) {
  std::size_t at = 0;
  k = 0;
  while (at < text.size()) {
    if (k == lines.size() || text.substr(at, lines[k].size()) != lines[k]) return false;
    at += lines[k++].size();
  }
  return true;
}

// Whether `text` is some whole lines, then the start of the next line or of
// `tail` (what was handed after the last whole line).
bool CutAfterLines(const std::vector<std::string_view>& lines, std::string_view text, std::string_view tail) {
  std::size_t at = 0;
  std::size_t k = 0;
  while (k < lines.size() && text.substr(at, lines[k].size()) == lines[k] && at + lines[k].size() <= text.size()) {
    at += lines[k++].size();
  }
  const std::string_view rest = text.substr(at);
  if (tail.substr(0, rest.size()) == rest) return true;
  return k < lines.size() && lines[k].substr(0, rest.size()) == rest;
}

const char* StateName(RunState s) {
  switch (s) {
    case RunState::Idle: return "Idle";
    case RunState::Opening: return "Opening";
    case RunState::Held: return "Held";
    case RunState::Sending: return "Sending";
    case RunState::Awaiting: return "Awaiting";
    case RunState::Answered: return "Answered";
    case RunState::Waiting: return "Waiting";
    case RunState::Stopping: return "Stopping";
    case RunState::Finishing: return "Finishing";
    case RunState::Ended: return "Ended";
    case RunState::Stopped: return "Stopped";
    case RunState::Failed: return "Failed";
  }
  return "?";
}

// The timings one schedule number draws, and the machine, the line and
// the operator they give.
struct Schedule {
  std::uint32_t number = 1;
  std::int64_t jobBytes = 0;
  std::size_t from = 0;
  std::optional<int> wait;  // nothing: the rules of Start and Pause
  Micros answerDelay = 0;
  std::optional<std::int64_t> silentFrom;
  double pace = 1.0;
  std::int64_t systemQueue = 4096;
  double hiccups = 0;
  Micros startDelay = 0;  // the operator presses Start this long into a wait until Start
  std::optional<Micros> stopAt, secondStopAt, pauseAt, pullOutAt;
  std::vector<Micros> strays;

  std::string describe() const {
    std::ostringstream s;
    s << "job " << jobBytes << " B from " << from << ", wait " << (wait ? std::to_string(*wait) : "rules")
      << ", answer after " << answerDelay / 1000 << " ms" << (silentFrom ? ", silent from answer " + std::to_string(*silentFrom) : "")
      << ", pace " << pace << ", queue " << systemQueue << ", hiccups " << hiccups;
    if (stopAt) s << ", Stop at " << *stopAt / 1000 << " ms";
    if (secondStopAt) s << ", Stop again at " << *secondStopAt / 1000 << " ms";
    if (pauseAt) s << ", Pause at " << *pauseAt / 1000 << " ms";
    if (pullOutAt) s << ", pulled out at " << *pullOutAt / 1000 << " ms";
    s << ", " << strays.size() << " stray bytes tried";
    return s.str();
  }
};

Schedule MakeSchedule(std::mt19937& r) {
  auto chance = [&r](double p) { return std::uniform_real_distribution<double>(0, 1)(r) < p; };
  auto between = [&r](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(r); };
  Schedule s;
  s.jobBytes = chance(0.15) ? between(100, 60000) : between(64001, 200000);
  switch (between(0, 3)) {
    case 0: s.wait = std::nullopt; break;
    case 1: s.wait = 0; break;
    default: s.wait = static_cast<int>(between(1, 3)); break;
  }
  switch (between(0, 3)) {
    case 0: s.answerDelay = 0; break;
    case 1: s.answerDelay = between(0, 3000); break;
    case 2: s.answerDelay = between(0, 300000); break;
    default: s.answerDelay = between(0, 3 * kSecond); break;
  }
  if (chance(0.1)) s.silentFrom = between(1, 2);
  s.pace = chance(0.15) ? 0.25 : 1.0;
  const std::int64_t queues[] = {64, 512, 4096, 16384};
  s.systemQueue = queues[between(0, 3)];
  s.hiccups = chance(0.2) ? 0 : std::uniform_real_distribution<double>(0.01, 0.3)(r);
  s.startDelay = between(0, 3 * kSecond);
  const Micros length = static_cast<Micros>(s.jobBytes * 1042 / s.pace);
  if (chance(0.45)) {
    s.stopAt = between(0, length + 5 * kSecond);
    if (s.silentFrom || chance(0.4)) s.secondStopAt = *s.stopAt + between(0, 10 * kSecond);
  }
  if (chance(0.2)) s.pauseAt = between(0, length);
  if (chance(0.05)) s.pullOutAt = between(0, length);
  for (int i = static_cast<int>(between(0, 3)); i > 0; --i) s.strays.push_back(between(0, length));
  const std::size_t lines = MakeJob(s.jobBytes)->lineCount();
  if (chance(0.1) && lines > 3) s.from = static_cast<std::size_t>(between(2, static_cast<std::int64_t>(lines) - 1));
  // A silent machine and nobody pressing Stop twice would wait for good: the
  // operator sees the warning and stops.
  if (s.silentFrom && !s.secondStopAt) {
    const Micros late = length + 200 * kSecond;
    s.stopAt = s.stopAt.value_or(late);
    s.secondStopAt = std::max(*s.stopAt, late) + between(0, 5 * kSecond);
  }
  return s;
}

// One print on one simulated line, and the checks of how it went.
class Simulation {
 public:
  explicit Simulation(Schedule schedule) : s_(std::move(schedule)) {
    machine_.answerDelay = s_.answerDelay;
    machine_.silentFrom = s_.silentFrom;
    port_ = std::make_unique<SimPort>(loop_, machine_, SimPort::Line{9600, s_.systemQueue, s_.pace});
    run_ = std::make_unique<PrintRun>(view_, Dmpl(), port_.get(), &loop_);
    run_->setLogPath(QString());
    run_->setFixedWait(s_.wait);
    hiccupRandom_.seed(s_.number * 7919u + 1);
    loop_.setHiccups(&hiccupRandom_, s_.hiccups, 200);
    job_ = MakeJob(s_.jobBytes);
    s_.jobBytes = static_cast<std::int64_t>(job_->textBytes());
    // The machine knows the job it is to receive, as it parses it, and
    // nothing of the run's own figures.
    for (std::string_view line : LinesOfRun(*job_, s_.from)) machine_.expectLines.emplace_back(line);
  }

  Schedule& schedule() { return s_; }

  // Sets the schedule's clicks and bytes going, and prints.
  void begin() {
    if (s_.stopAt) loop_.loopEvent(*s_.stopAt, [this] { click(&PrintRun::stop); });
    if (s_.secondStopAt) loop_.loopEvent(*s_.secondStopAt, [this] { click(&PrintRun::stop); });
    if (s_.pauseAt) loop_.loopEvent(*s_.pauseAt, [this] { click(&PrintRun::pause); });
    if (s_.pullOutAt) port_->pullOutAt(*s_.pullOutAt);
    for (Micros at : s_.strays) loop_.worldEvent(at, [this] { maybeStray(); });
    view_.onShow = [this](const RunProgress& p) { watch(p); };
    run_->print("SIM", job_, s_.from);
  }

  // Runs the print to its end; returns what went wrong, or nothing. Without
  // `checked`, only whether it ended.
  std::string finish(bool checked = true) {
    const bool ended = loop_.runUntil([this] { return StateIsFinal(run_->state()); }, 12 * 3600 * kSecond);
    if (!ended) {
      return std::string("never ended: stuck in ") + StateName(run_->state()) + " at " +
             std::to_string(loop_.now() / 1000) + " ms";
    }
    // The machine gets what the system still held at the close.
    loop_.runUntil([] { return false; }, loop_.now() + 600 * kSecond);
    return checked ? check() : std::string();
  }

  std::string play() {
    begin();
    return finish();
  }

  // A click of the operator's, now.
  void press(void (PrintRun::*what)()) { loop_.loopEvent(loop_.now(), [this, what] { click(what); }); }

  RunProgress last() const { return run_->progress(); }
  const SimMachine& machine() const { return machine_; }
  SimLoop& loop() { return loop_; }
  SimPort& port() { return *port_; }
  PrintRun& run() { return *run_; }
  QuietView& view() { return view_; }
  const JobText& job() const { return *job_; }

 private:
  void click(void (PrintRun::*what)()) {
    if (what == &PrintRun::stop) stateAtStop_.push_back(run_->state());
    // Pause makes the blocks smaller: the operator's figure plus 100, never
    // more than at the start, for the lines written from now on. The
    // machine is told so from the count the operator saw.
    if (what == &PrintRun::pause && StateHoldsPort(run_->state())) {
      port_->limitFromNow(std::min<std::int64_t>(run_->progress().count + 100, DmplProtocol::kStartBlockLimit));
    }
    (run_.get()->*what)();
  }

  // A stray byte arrives only where no timing of the loop can make it look
  // like the answer: while the output still holds more than the longest
  // hiccup's worth, or while the block is far from its end.
  void maybeStray() {
    if (!StateHoldsPort(run_->state())) return;
    const RunProgress p = run_->progress();
    const bool queued = port_->systemPending(loop_.now()) * port_->byteTime() > 260'000;
    const bool farFromBlockEnd = p.state == RunState::Sending && !p.answerDue &&
                                 run_->FlowLimit() - (p.bytesHanded - p.bytesAnswered) > 4000;
    if (queued || farFromBlockEnd) port_->strayAt(loop_.now());
  }

  // At every change of the run's state: the operator presses Start in a
  // wait that only Start ends.
  void watch(const RunProgress& p) {
    if (!StateHoldsPort(p.state)) return;
    if (p.state == RunState::Waiting && p.waitNow == WaitKind::UntilStart && !startPlanned_) {
      startPlanned_ = true;
      loop_.loopEvent(loop_.now() + s_.startDelay, [this] {
        startPlanned_ = false;
        if (run_->state() == RunState::Waiting) run_->start();
      });
    }
  }

  std::string check() {
    const RunProgress p = run_->progress();
    std::ostringstream why;
    const auto lines = LinesOfRun(*job_, s_.from);
    std::size_t longest = 0;
    for (std::string_view l : lines) longest = std::max(longest, l.size());
    const std::string_view stop = Dmpl().stopBytes();
    const std::string& got = machine_.received;

    if (machine_.mostUnanswered > Dmpl().mostUnanswered(static_cast<std::int64_t>(longest))) {
      why << "the machine held " << machine_.mostUnanswered << " bytes unanswered; ";
    }
    if (p.bytesRead != port_->bytesRead()) why << "read " << port_->bytesRead() << " bytes, counted " << p.bytesRead << "; ";
    if (p.bytesRead != p.answers + p.strayBytes) {
      why << "of " << p.bytesRead << " bytes read, " << p.answers << " answered and " << p.strayBytes << " stray; ";
    }
    if (p.strayBytes < port_->readOf('~')) why << "a stray byte was taken as an answer; ";
    if (p.answers > port_->readOf('!')) why << "more answers than the machine sent; ";

    const bool stopTaken = std::any_of(stateAtStop_.begin(), stateAtStop_.end(), [](RunState s) {
      return s == RunState::Sending || s == RunState::Awaiting || s == RunState::Answered || s == RunState::Waiting;
    });
    std::size_t k = 0;
    switch (p.ending) {
      case RunEnding::Ended: {
        if (stopTaken) why << "a Stop during the run was not carried out; ";
        if (!WholeLines(lines, got, k) || k != lines.size()) why << "ended, but the machine did not get the whole job; ";
        if (p.bytesHanded != static_cast<std::int64_t>(got.size())) why << "ended, but the figures say " << p.bytesHanded << " bytes; ";
        break;
      }
      case RunEnding::Stopped: {
        if (got.size() < stop.size() || std::string_view(got).substr(got.size() - stop.size()) != stop) {
          why << "stopped, but the stream does not end with the stop strings; ";
        } else if (!WholeLines(lines, std::string_view(got).substr(0, got.size() - stop.size()), k)) {
          why << "stopped inside a line; ";
        } else if (p.bytesHanded != static_cast<std::int64_t>(got.size() - stop.size())) {
          why << "stopped: the figures say " << p.bytesHanded << " bytes went, the machine has "
              << got.size() - stop.size() << "; ";
        }
        if (!p.stopBytesOut) why << "stopped, but the figures do not say the stop strings went out; ";
        break;
      }
      case RunEnding::StopNotDrained:
      case RunEnding::EndNotDrained:
        // The line did not take everything in time: the words say how much
        // was left, and nothing out of order ever went.
        if (p.bytesPending != port_->pendingAtClose()) {
          why << "cut short with " << port_->pendingAtClose() << " bytes pending, the figures say " << p.bytesPending << "; ";
        }
        if (!CutAfterLines(lines, got, p.ending == RunEnding::StopNotDrained ? stop : std::string_view())) {
          why << "cut short, and out of order; ";
        }
        if (s_.pace >= 1.0 && !port_->pulledOut()) why << "cut short on a line that takes bytes at full pace; ";
        break;
      case RunEnding::Failed:
        if (!s_.pullOutAt) why << "failed without a failure of the device; ";
        if (!CutAfterLines(lines, got, stop)) why << "failed, and what went is out of order; ";
        if (view_.errors.size() != 1) why << "failed with " << view_.errors.size() << " error boxes; ";
        break;
      default:
        why << "ended as " << static_cast<int>(p.ending) << "; ";
    }
    if (p.ending != RunEnding::Failed && !port_->pulledOut() && s_.pace >= 1.0 && port_->droppedAtClose() > 0) {
      why << port_->droppedAtClose() << " bytes dropped at the close; ";
    }
    if (view_.outcomes.size() != 1) why << view_.outcomes.size() << " ends reported; ";
    return why.str();
  }

  std::mt19937 hiccupRandom_;
  Schedule s_;
  SimLoop loop_;
  SimMachine machine_;
  std::unique_ptr<SimPort> port_;
  QuietView view_;
  std::unique_ptr<PrintRun> run_;
  std::shared_ptr<const JobText> job_;
  bool startPlanned_ = false;
  std::vector<RunState> stateAtStop_;
};

std::string PlayNumbered(std::uint32_t n, std::string* described = nullptr) {
  std::mt19937 r(n);
  Schedule schedule = MakeSchedule(r);
  schedule.number = n;
  Simulation simulation(schedule);
  const std::string why = simulation.play();
  if (described) *described = simulation.schedule().describe();
  return why;
}

}  // namespace

// A machine at the line's pace that answers each block at once, a wait of 0
// after each answer, a quiet loop: the timings below are set by hand.
Schedule Plain(std::int64_t jobBytes) {
  Schedule s;
  s.jobBytes = jobBytes;
  s.wait = 0;
  s.answerDelay = 0;
  s.systemQueue = 4096;
  s.hiccups = 0;
  return s;
}

// ------------------------------------------------------------------ GRBL

// A small grey picture's G-code job; schedules share them as for DM/PL.
std::shared_ptr<const JobText> GcodeJobOf(int width, int height) {
  static std::map<std::pair<int, int>, std::shared_ptr<const JobText>> made;
  if (const auto found = made.find({width, height}); found != made.end()) return found->second;
  std::mt19937 random(static_cast<std::uint32_t>(width * 1000 + height));
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<std::uint8_t>(random() % 3 == 0 ? 255 : random() % 256);
      std::uint8_t* px = picture.row(y) + 3 * x;
      px[0] = px[1] = px[2] = v;
    }
  }
  GcodeSettings settings;
  settings.stepMm = 0.1;
  settings.mode = GcodeBurnMode::Gray;
  auto job = std::make_shared<JobText>(CompileGcode(picture, settings));
  made.emplace(std::pair{width, height}, job);
  return job;
}

struct GrblSchedule {
  std::uint32_t number = 1;
  int width = 20, height = 10;
  std::size_t from = 0;
  Micros lineDelay = 200;
  Micros brake = 200'000;
  double hiccups = 0;
  std::optional<std::int64_t> errorAtLine;      // of the lines the controller takes
  std::optional<std::size_t> errorAtJobLine;    // the job's line, wherever it comes
  std::optional<Micros> stopAt, secondStopAt, pauseAt, startAt, alarmAt, pullOutAt, selfResetAt;
  std::vector<Micros> noise;
  // The unkind controller.
  std::vector<std::int64_t> drop, garble;
  std::optional<std::int64_t> doubleFrom;
  std::optional<Micros> silentAfter, statusStopsAt;
  bool silentOnceHanded = false;  // nothing said once every line is handed

  std::string describe() const {
    std::ostringstream s;
    s << "job " << width << "x" << height << " from " << from << ", line delay " << lineDelay << " us, brake "
      << brake / 1000 << " ms, hiccups " << hiccups;
    if (errorAtLine) s << ", error at taken line " << *errorAtLine;
    if (errorAtJobLine) s << ", error at job line " << *errorAtJobLine;
    if (stopAt) s << ", Stop at " << *stopAt / 1000 << " ms";
    if (secondStopAt) s << ", Stop again at " << *secondStopAt / 1000 << " ms";
    if (pauseAt) s << ", Pause at " << *pauseAt / 1000 << " ms, Start at " << *startAt / 1000 << " ms";
    if (alarmAt) s << ", alarm at " << *alarmAt / 1000 << " ms";
    if (pullOutAt) s << ", pulled out at " << *pullOutAt / 1000 << " ms";
    if (selfResetAt) s << ", resets by itself at " << *selfResetAt / 1000 << " ms";
    for (std::int64_t i : drop) s << ", answer " << i << " lost";
    for (std::int64_t i : garble) s << ", answer " << i << " garbled";
    if (doubleFrom) s << ", every answer twice from line " << *doubleFrom;
    if (silentAfter) s << ", silent from " << *silentAfter / 1000 << " ms";
    if (silentOnceHanded) s << ", silent once the job is handed";
    if (statusStopsAt) s << ", no status report from " << *statusStopsAt / 1000 << " ms";
    s << ", " << noise.size() << " noise lines";
    return s.str();
  }
};

GrblSchedule MakeGrblSchedule(std::mt19937& r) {
  auto chance = [&r](double p) { return std::uniform_real_distribution<double>(0, 1)(r) < p; };
  auto between = [&r](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(r); };
  GrblSchedule s;
  s.width = static_cast<int>(between(4, 40));
  s.height = static_cast<int>(between(2, 16));
  const Micros delays[] = {50, 500, 5000, 20000};
  s.lineDelay = delays[between(0, 3)];
  s.brake = between(100'000, 500'000);
  s.hiccups = chance(0.3) ? 0 : std::uniform_real_distribution<double>(0.01, 0.3)(r);
  const std::shared_ptr<const JobText> job = GcodeJobOf(s.width, s.height);
  const std::int64_t lines = static_cast<std::int64_t>(job->lineCount());
  std::vector<std::string> text;
  for (std::size_t i = 0; i < job->lineCount(); ++i) text.emplace_back(job->line(i));
  const Micros length = 400'000 + lines * (s.lineDelay + 2000) + GcodeMotionTime(text, 6000);
  if (chance(0.1) && lines > 8) s.from = static_cast<std::size_t>(between(5, lines - 1));
  if (chance(0.1)) s.errorAtLine = between(2, lines);
  if (chance(0.4)) {
    s.stopAt = between(0, length);
    if (chance(0.4)) s.secondStopAt = *s.stopAt + between(0, 500'000);
  }
  if (chance(0.2)) {
    s.pauseAt = between(0, length);
    s.startAt = *s.pauseAt + between(0, 2'000'000);
  }
  if (chance(0.05)) s.alarmAt = between(0, length);
  if (chance(0.05)) s.pullOutAt = between(0, length);
  if (chance(0.04)) s.selfResetAt = between(0, length);
  for (int i = static_cast<int>(between(0, 2)); i > 0; --i) s.noise.push_back(between(0, length));
  if (chance(0.08)) {
    for (int i = static_cast<int>(between(1, 2)); i > 0; --i) s.drop.push_back(between(1, lines));
  }
  if (chance(0.06)) s.garble.push_back(between(1, lines));
  if (chance(0.05)) s.doubleFrom = between(0, lines);
  if (chance(0.05)) s.silentAfter = between(0, length);
  if (chance(0.03)) s.silentOnceHanded = true;
  if (chance(0.05)) s.statusStopsAt = between(0, length);
  return s;
}

// What a GRBL run left, for the cases that look further than the checks.
struct GrblPlayed {
  RunProgress progress;
  std::size_t resumeLine = 0;
  SimMachine machine;
  std::vector<bool> jobLineDone;  // per job line: the controller completed it in this run
  std::size_t runStart = 0;       // the first job line this run sent
  Micros boundUs = 0;
};

// One run to a simulated GRBL controller, and the checks of how it went.
// The run must end within the job's own time (its moves, its bytes on the
// line, the lines' parsing), the operator's pause and a minute.
std::string PlayGrbl(const GrblSchedule& s, GrblPlayed* played = nullptr) {
  SimLoop loop;
  SimMachine machine;
  machine.grbl = true;
  machine.lineDelay = s.lineDelay;
  machine.brakeTime = s.brake;
  machine.errorAtLine = s.errorAtLine;
  machine.dropAnswerOf = s.drop;
  machine.garbleAnswerOf = s.garble;
  machine.doubleFrom = s.doubleFrom;
  machine.silentAfter = s.silentAfter;
  machine.statusStopsAt = s.statusStopsAt;
  const std::shared_ptr<const JobText> job = GcodeJobOf(s.width, s.height);
  if (s.errorAtJobLine) {
    // The n-th time the controller meets that line's text is the job's line.
    const std::string refused(job->line(*s.errorAtJobLine));
    int before = 0;
    for (std::size_t i = 0; i <= *s.errorAtJobLine; ++i) before += job->line(i) == refused ? 1 : 0;
    auto seen = std::make_shared<int>(0);
    machine.refuses = [refused, before, seen](const std::string& line) {
      return line == refused && ++*seen == before;
    };
  }
  SimPort port(loop, machine, SimPort::Line{GrblProtocol::kBaud, 4096, 1.0});
  QuietView view;
  PrintRun run(view, Grbl(), &port, &loop);
  run.setLogPath(QString());
  std::mt19937 hiccupRandom(s.number * 7919u + 1);
  loop.setHiccups(&hiccupRandom, s.hiccups, 200);

  // The lines this run sends of the job, in order.
  std::vector<std::string> expected;
  std::size_t runStart = 0;
  if (s.from > 1) {
    const GcodeResume resume = GcodeResumeAt(*job, s.from);
    expected = resume.preamble;
    runStart = resume.from;
  }
  const std::size_t preamble = expected.size();
  for (std::size_t i = runStart; i < job->lineCount(); ++i) expected.emplace_back(job->line(i));

  std::vector<Micros> stops;
  std::optional<Micros> stoppingSince;
  bool heldAtStop = false;  // a hold (a Pause) at rest as the stop began
  if (s.stopAt) loop.loopEvent(*s.stopAt, [&] { stops.push_back(loop.now()); run.stop(); });
  if (s.secondStopAt) loop.loopEvent(*s.secondStopAt, [&] { stops.push_back(loop.now()); run.stop(); });
  if (s.pauseAt) loop.loopEvent(*s.pauseAt, [&] { run.pause(); });
  if (s.startAt) {
    loop.loopEvent(*s.startAt, [&] { run.start(); });
  }
  if (s.alarmAt) port.alarmAt(*s.alarmAt);
  if (s.pullOutAt) port.pullOutAt(*s.pullOutAt);
  if (s.selfResetAt) port.selfResetAt(*s.selfResetAt);
  for (Micros at : s.noise) port.noiseAt(at, "noise\r\n");
  view.onShow = [&](const RunProgress& p) {
    if (p.state == RunState::Stopping && !stoppingSince) {
      stoppingSince = loop.now();
      heldAtStop = machine.state == SimMachine::State::Hold0;
    }
    if (s.silentOnceHanded && !machine.silentAfter && p.linesSent == expected.size()) machine.silentAfter = loop.now();
  };
  std::int64_t bytes = 0;
  for (const std::string& line : expected) bytes += static_cast<std::int64_t>(line.size()) + 1;
  const Micros bound = GcodeMotionTime(expected, machine.rapidMmMin) + bytes * port.byteTime() +
                       static_cast<Micros>(expected.size()) * s.lineDelay +
                       (s.pauseAt ? *s.startAt - *s.pauseAt : 0) + 60 * kSecond;
  run.print("SIM", job, s.from);
  std::ostringstream why;
  if (!loop.runUntil([&] { return StateIsFinal(run.state()); }, bound)) {
    why << "did not end within " << bound / 1000 << " ms: stuck in " << StateName(run.state()) << ", controller "
        << SimPort::StateName(machine.state) << " with " << machine.taken.size() << " lines taken; ";
    return why.str();
  }
  const Micros endedAt = loop.now();
  loop.runUntil([] { return false; }, loop.now() + 60 * kSecond);
  const RunProgress p = run.progress();
  const bool pulled = port.pulledOut();
  const bool silent = machine.silentAfter && *machine.silentAfter <= endedAt;

  // The controller's own count of its buffer. A controller that answers a
  // line twice makes room that is not there before any sender can know:
  // from its first doubled answer on, what overran, what it took and what
  // ran are its own; the run must end on it, which is checked below.
  const bool doubled = machine.answersDoubled > 0;
  if (machine.overruns > 0 && !doubled) {
    why << "the controller's buffer overran: " << machine.overruns << " bytes lost; ";
  }

  // The laser is out wherever the line lets the run tell it so.
  if (!pulled && !silent && machine.laserOn) why << "the laser was left on; ";

  // The lines the controller took, mapped back to the run's lines: in
  // order; after a reset the lines its buffer held are gone, so a gap is
  // no fault there.
  std::vector<std::int64_t> lineOfTaken(machine.taken.size(), -1);
  std::size_t k = 0;
  std::size_t gapsFrom = machine.resetLog.empty() ? machine.taken.size() : machine.resetLog.front().takenBefore;
  bool outOfOrder = false;
  for (std::size_t i = 0; i < machine.taken.size(); ++i) {
    const std::string& t = machine.taken[i];
    if (k < expected.size() && t == expected[k]) {
      lineOfTaken[i] = static_cast<std::int64_t>(k++);
      continue;
    }
    if (t.starts_with("$") || t == kGcodeLaserOffLine || t == kGcodeHomeLine) continue;
    const auto found = i >= gapsFrom ? std::find(expected.begin() + static_cast<std::ptrdiff_t>(k), expected.end(), t)
                                     : expected.end();
    if (found != expected.end()) {
      k = static_cast<std::size_t>(found - expected.begin());
      lineOfTaken[i] = static_cast<std::int64_t>(k++);
    } else if (!outOfOrder && !doubled) {
      outOfOrder = true;
      why << "the controller took lines out of order: '" << t << "' as its line " << i << ", expected '"
          << (k < expected.size() ? expected[k] : std::string()) << "'; ";
    }
  }
  if (p.ending == RunEnding::Ended && k != expected.size()) why << "ended without every line; ";
  std::vector<bool> jobLineDone(job->lineCount(), false);
  for (std::size_t i = 0; i < machine.taken.size(); ++i) {
    if (lineOfTaken[i] >= static_cast<std::int64_t>(preamble) && machine.completed[i]) {
      jobLineDone[runStart + static_cast<std::size_t>(lineOfTaken[i]) - preamble] = true;
    }
  }

  // The line offered to go on from skips none that did not run. The
  // header (the lines before the first move) is said again by any resume.
  const std::size_t resumeAt = run.resumeLine();
  const std::size_t bodyStart = std::max<std::size_t>(runStart, GcodeResumeAt(*job, 0).from);
  for (std::size_t j = bodyStart; j < std::min(resumeAt, job->lineCount()) && !doubled; ++j) {
    if (!jobLineDone[j]) {
      why << "offered to go on from line " << resumeAt << ", but line " << j << " did not run; ";
      break;
    }
  }

  // An error: the run does not go on, and not much more reaches the
  // controller than its buffer held when it refused.
  std::optional<std::size_t> refusedAt;
  for (std::size_t i = 0; i < machine.taken.size() && !refusedAt; ++i) {
    const bool errorLine = (s.errorAtLine && static_cast<std::int64_t>(i) == *s.errorAtLine) ||
                           (s.errorAtJobLine && lineOfTaken[i] >= 0 &&
                            runStart + static_cast<std::size_t>(lineOfTaken[i]) - preamble == *s.errorAtJobLine);
    if (errorLine && machine.state != SimMachine::State::Alarm) refusedAt = i;
  }
  if (refusedAt) {
    std::int64_t after = 0;
    for (std::size_t i = *refusedAt + 1; i < machine.taken.size(); ++i) {
      const std::string& line = machine.taken[i];
      if (line != kGcodeLaserOffLine && line != kGcodeHomeLine && !line.starts_with("$"))
        after += static_cast<std::int64_t>(line.size()) + 1;
    }
    if (after > 2 * GrblProtocol::kReceiveBuffer) why << after << " bytes of lines reached the controller after its error; ";
    if (p.ending == RunEnding::Ended) why << "an error answered, and the run went on to its end; ";
  }

  // Every step of the stop said to be confirmed happened at the controller.
  const Micros stopFrom = stoppingSince.value_or(endedAt);
  auto since = [stopFrom](const std::vector<Micros>& times) {
    return std::any_of(times.begin(), times.end(), [stopFrom](Micros t) { return t >= stopFrom; });
  };
  for (const StepReport& step : p.stopSteps) {
    if (!step.confirmed) continue;
    bool happened = false;
    if (step.what == "hold") {
      happened = heldAtStop || since(machine.holdsAtRest);
    } else if (step.what == "reset") {
      happened = std::any_of(machine.resetLog.begin(), machine.resetLog.end(),
                             // One of its own a moment before ours cannot be
                             // told from ours: the controller was reset.
                             [stopFrom](const SimMachine::Reset& r) { return r.greeted && r.at >= stopFrom; });
    } else if (step.what == "laser-off") {
      happened = since(machine.laserOffOk);
    } else if (step.what == "home") {
      happened = machine.state == SimMachine::State::Idle && std::abs(port.headX()) < 1e-6 && std::abs(port.headY()) < 1e-6;
    }
    if (!happened) why << "the words say the " << step.what << " was confirmed, the controller did not do it; ";
  }
  // The head never moves after a reset the controller did not confirm.
  for (const SimMachine::Reset& r : machine.resetLog) {
    if (r.greeted) continue;
    if (std::any_of(machine.movesBegun.begin(), machine.movesBegun.end(), [&r](Micros t) { return t > r.at; })) {
      why << "the head moved after a reset at " << r.at / 1000 << " ms that the controller never confirmed; ";
      break;
    }
  }

  // An answer to no line is a fault named so; answers that never came are
  // never passed over.
  if (machine.answersDoubled > 0) {
    if (p.ending == RunEnding::Ended) why << "answers to lines never sent came, and the run ended as if all was well; ";
    const bool otherEnd = s.stopAt || s.pullOutAt || s.alarmAt || s.selfResetAt || refusedAt || s.silentAfter ||
                          s.silentOnceHanded || !s.drop.empty() || !s.garble.empty();
    // A line the overrun garbled may be refused first: an error ends it too.
    const bool refusedGarbled = machine.overruns > 0 && p.fault && p.fault->kind == MachineFault::Kind::Error;
    if (!otherEnd && !refusedGarbled && (!p.fault || p.fault->kind != MachineFault::Kind::UnexpectedAnswer)) {
      why << "answers to lines never sent, and the fault does not name them; ";
    }
  }
  if (machine.answersLost > 0 && p.ending == RunEnding::Ended && p.lostAnswers == 0) {
    why << machine.answersLost << " answers lost, and the run ended saying none was; ";
  }

  // A Start while the hold still brakes is not lost: the controller leaves
  // the hold, unless something else ended the run first.
  for (Micros t : machine.resumesIgnored) {
    auto after = [t](const std::vector<Micros>& times) {
      return std::any_of(times.begin(), times.end(), [t](Micros u) { return u >= t; });
    };
    const bool ended = after(machine.resumed) || after(stops) || after(machine.alarms) ||
                       std::any_of(machine.resetLog.begin(), machine.resetLog.end(),
                                   [t](const SimMachine::Reset& r) { return r.at >= t; }) ||
                       (s.pullOutAt && *s.pullOutAt >= t);
    if (!ended) {
      why << "a Start at " << t / 1000 << " ms while the hold braked was lost; ";
      break;
    }
  }
  // One Stop on a controller that reports: the reset waits until the head
  // is at rest.
  const bool plainStop = s.stopAt && !s.secondStopAt && !s.statusStopsAt && !s.silentAfter && !s.silentOnceHanded &&
                         !s.pullOutAt && !s.alarmAt && !s.selfResetAt;
  if (plainStop && std::any_of(machine.resetLog.begin(), machine.resetLog.end(),
                               [](const SimMachine::Reset& r) { return r.asked && r.inMotion; })) {
    why << "the Stop's reset came while the head still moved (ALARM:3); ";
  }
  if (p.bytesRead != port.bytesRead()) why << "read " << port.bytesRead() << " bytes, counted " << p.bytesRead << "; ";
  if (view.outcomes.size() != 1) why << view.outcomes.size() << " ends reported; ";
  if (!why.str().empty() && std::getenv("VELMAR_SIM_GRBL_SCHEDULE")) {
    why << "\n  ended as " << StateName(run.state()) << (p.fault ? ", fault " + std::to_string(static_cast<int>(p.fault->kind)) + " code " + std::to_string(p.fault->code) + (p.fault->jobLine ? " line " + std::to_string(*p.fault->jobLine) : std::string()) : std::string())
        << ", offered line " << run.resumeLine()
        << ", controller " << SimPort::StateName(machine.state) << ", " << machine.taken.size() << " lines taken:";
    for (std::size_t i = 0; i < machine.taken.size(); ++i) {
      why << "\n    " << i << (machine.completed[i] ? " done " : " ---- ") << machine.taken[i] << "  -> "
          << (lineOfTaken[i] >= 0 ? std::to_string(lineOfTaken[i]) : std::string("-"));
    }
  }
  if (played) {
    played->progress = p;
    played->resumeLine = resumeAt;
    played->machine = machine;
    played->machine.refuses = nullptr;
    played->jobLineDone = jobLineDone;
    played->runStart = runStart;
    played->boundUs = bound;
  }
  return why.str();
}

// The unkind controllers, one case each: every check of PlayGrbl holds, and
// what the case is about besides.
struct GrblCase {
  const char* name;
  GrblSchedule schedule;
  std::function<std::string(const GrblPlayed&)> also;
};

std::vector<GrblCase> GrblCases() {
  auto job = [](int width, int height) {
    GrblSchedule s;
    s.width = width;
    s.height = height;
    s.lineDelay = 500;
    s.brake = 300'000;
    return s;
  };
  auto ended = [](const GrblPlayed& p) { return p.progress.ending == RunEnding::Ended; };
  std::vector<GrblCase> cases;
  {
    GrblSchedule s = job(20, 10);
    s.drop = {60};
    cases.push_back({"one ok lost mid-job", s, [ended](const GrblPlayed& p) {
                       return ended(p) && p.progress.lostAnswers != 1 ? std::string("ended without saying one answer was lost")
                                                                     : std::string();
                     }});
  }
  {
    GrblSchedule s = job(20, 10);
    s.garble = {61};
    cases.push_back({"one ok garbled (okk)", s, [ended](const GrblPlayed& p) {
                       return ended(p) && p.progress.lostAnswers != 1 ? std::string("ended without saying one answer was lost")
                                                                     : std::string();
                     }});
  }
  {
    GrblSchedule s = job(20, 10);
    s.doubleFrom = 0;
    cases.push_back({"ok twice per line", s, [](const GrblPlayed& p) {
                       return p.progress.fault && p.progress.fault->kind == MachineFault::Kind::UnexpectedAnswer
                                  ? std::string()
                                  : std::string("the run did not fail naming an answer to no line");
                     }});
  }
  {
    GrblSchedule s = job(30, 12);
    s.statusStopsAt = kSecond;
    cases.push_back({"status reports stop a second in", s, nullptr});
  }
  {
    GrblSchedule s = job(30, 12);
    s.silentOnceHanded = true;
    cases.push_back({"silent once the job is handed", s, [ended](const GrblPlayed& p) {
                       return ended(p) && p.progress.lostAnswers == 0
                                  ? std::string("ended as if the silent controller had answered")
                                  : std::string();
                     }});
  }
  {
    GrblSchedule s = job(30, 12);
    s.pauseAt = kSecond;
    s.startAt = kSecond + 100'000;  // the hold brakes for 300 ms
    cases.push_back({"Start while the hold brakes (Hold:1)", s, [ended](const GrblPlayed& p) {
                       if (p.machine.resumed.empty()) return std::string("the controller never left the hold");
                       return ended(p) ? std::string() : std::string("the run did not end as a whole job");
                     }});
  }
  {
    GrblSchedule s = job(100, 40);  // about 25 s of moves
    s.stopAt = 10 * kSecond;
    s.brake = 100'000;  // the planner holds more than the braking covers
    cases.push_back({"Stop 10 s into the job", s, [](const GrblPlayed& p) {
                       if (p.progress.ending != RunEnding::Stopped) return std::string("not stopped");
                       for (std::size_t j = p.runStart; j < p.jobLineDone.size(); ++j) {
                         if (!p.jobLineDone[j] && j >= 5) {
                           return p.resumeLine <= j ? std::string()
                                                    : "offered line " + std::to_string(p.resumeLine) +
                                                          ", the first line that did not run is " + std::to_string(j);
                         }
                       }
                       return std::string("every line ran before the Stop");
                     }});
  }
  {
    GrblSchedule s = job(30, 12);
    s.errorAtJobLine = 49;
    cases.push_back({"error:20 on line 49", s, [](const GrblPlayed& p) {
                       if (p.progress.ending == RunEnding::Ended) return std::string("ended after an error");
                       return p.resumeLine <= 49 ? std::string()
                                                 : "offered line " + std::to_string(p.resumeLine) + " past the refused 49";
                     }});
  }
  return cases;
}

// A GRBL controller on the simulated line, for the cases set out one by one.
struct GrblSim {
  explicit GrblSim(Micros lineDelay = 200, const MachineProtocol& protocol = Grbl())
      : port(loop, machine, SimPort::Line{GrblProtocol::kBaud, 4096, 1.0}), run(view, protocol, &port, &loop) {
    machine.grbl = true;
    machine.lineDelay = lineDelay;
    run.setLogPath(QString());
  }
  bool runToTheEnd() { return loop.runUntil([&] { return StateIsFinal(run.state()); }, loop.now() + 3600 * kSecond); }

  SimLoop loop;
  SimMachine machine;
  SimPort port;
  QuietView view;
  PrintRun run;
};

class PrintRunSimTest : public QObject {
  Q_OBJECT

 private slots:
  // A GRBL controller on the simulated line: every run ends, its 128-byte
  // buffer is never overrun, the laser is never left on, its lines arrive
  // in order, an error never lets the run go on.
  void grblPropertiesHoldOverDrawnSchedules() {
    std::uint32_t first = 1;
    std::uint32_t count = 10000;
    if (const char* one = std::getenv("VELMAR_SIM_GRBL_SCHEDULE")) {
      first = static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10));
      count = 1;
    }
    // VELMAR_SIM_GRBL_FAILURES=N lists up to N failing schedules (5 by default).
    const char* most = std::getenv("VELMAR_SIM_GRBL_FAILURES");
    const int listed = most ? std::atoi(most) : 5;
    int failures = 0;
    for (std::uint32_t n = first; n < first + count && failures < listed; ++n) {
      std::mt19937 r(n);
      GrblSchedule schedule = MakeGrblSchedule(r);
      schedule.number = n;
      const std::string why = PlayGrbl(schedule);
      if (why.empty()) continue;
      ++failures;
      qWarning("GRBL schedule %u (VELMAR_SIM_GRBL_SCHEDULE=%u to replay): %s\n  %s", n, n, why.c_str(),
               schedule.describe().c_str());
    }
    QCOMPARE(failures, 0);
  }

  // The unkind GRBL controllers one by one (see GrblCases).
  void grblUnkindControllerCases_data() {
    QTest::addColumn<int>("index");
    const std::vector<GrblCase> cases = GrblCases();
    for (std::size_t i = 0; i < cases.size(); ++i) QTest::newRow(cases[i].name) << static_cast<int>(i);
  }
  void grblUnkindControllerCases() {
    QFETCH(int, index);
    const GrblCase c = GrblCases()[static_cast<std::size_t>(index)];
    GrblPlayed played;
    std::string why = PlayGrbl(c.schedule, &played);
    if (why.empty() && c.also) why = c.also(played);
    if (std::getenv("VELMAR_SIM_GRBL_SCHEDULE")) {
      std::size_t firstNotRun = played.jobLineDone.size();
      for (std::size_t j = std::max<std::size_t>(played.runStart, 5); j < played.jobLineDone.size(); ++j) {
        if (!played.jobLineDone[j]) {
          firstNotRun = j;
          break;
        }
      }
      qInfo("%s: ended %s, resume line %zu, first line not run %zu, %zu lines taken", c.name,
            StateName(played.progress.state), played.resumeLine, firstNotRun, played.machine.taken.size());
    }
    QVERIFY2(why.empty(), (why + "\n  " + c.schedule.describe()).c_str());
  }

  // The machine answers the moment the block's last byte has arrived, while
  // the event loop is busy: the answer is read after the block has left,
  // and it is the answer, however late the loop reads it.
  void anAnswerReadLateAfterTheBlockIsStillTheAnswer_data() {
    QTest::addColumn<int>("busyMs");
    QTest::addColumn<int>("bytesBeforeTheEnd");
    for (int busy : {1, 20, 150, 200}) {
      for (int before : {0, 1, 10, 100}) {
        QTest::addRow("busy %d ms from %d bytes before the end", busy, before) << busy << before;
      }
    }
  }
  void anAnswerReadLateAfterTheBlockIsStillTheAnswer() {
    QFETCH(int, busyMs);
    QFETCH(int, bytesBeforeTheEnd);
    Simulation sim(Plain(140000));
    sim.begin();
    // Until the block is out but for the last few bytes on the wire.
    QVERIFY(sim.loop().runUntil(
        [&] {
          return sim.run().state() == RunState::Awaiting &&
                 sim.port().systemPending(sim.loop().now()) <= bytesBeforeTheEnd;
        },
        3600 * kSecond));
    sim.loop().busyFor(Micros{busyMs} * 1000);
    const std::string why = sim.finish();
    QVERIFY2(why.empty(), why.c_str());
    QCOMPARE(sim.last().ending, RunEnding::Ended);
    QCOMPARE(sim.last().answers, qint64{2});
    QCOMPARE(sim.last().strayBytes, qint64{0});
  }

  // A stray byte while the block leaves is counted, not taken; when the
  // machine then stays silent, the run offers to go on as if it had
  // answered, and never does so by itself.
  void aStrayByteDuringASilentBlockOffersToGoOn() {
    Schedule s = Plain(100000);
    s.silentFrom = 1;
    Simulation sim(s);
    sim.begin();
    QVERIFY(sim.loop().runUntil(
        [&] { return sim.run().state() == RunState::Awaiting && sim.port().systemPending(sim.loop().now()) > 300; },
        3600 * kSecond));
    sim.port().strayAt(sim.loop().now());
    QVERIFY(sim.loop().runUntil([&] { return sim.last().strayBytes == 1; }, sim.loop().now() + kSecond));
    QCOMPARE(sim.last().answers, qint64{0});
    QVERIFY(!sim.last().mayGoOnAsAnswered);
    // A minute of silence after the block has left: the offer.
    QVERIFY(sim.loop().runUntil([&] { return sim.last().mayGoOnAsAnswered; }, sim.loop().now() + 200 * kSecond));
    QVERIFY(sim.last().silenceTooLong);
    // Nothing happens by itself.
    sim.loop().runUntil([] { return false; }, sim.loop().now() + 3600 * kSecond);
    QCOMPARE(sim.run().state(), RunState::Awaiting);
    QCOMPARE(sim.last().answers, qint64{0});
    sim.press(&PrintRun::goOnAsAnswered);
    // The machine never answered: the properties of a machine that does are
    // not this one's; the run goes on to its end all the same.
    const std::string why = sim.finish(false);
    QVERIFY2(why.empty(), why.c_str());
    QCOMPARE(sim.last().ending, RunEnding::Ended);
    QCOMPARE(sim.machine().received.size(), std::size_t(sim.job().textBytes()));
    QCOMPARE(sim.last().answers, qint64{1});
    QCOMPARE(sim.last().strayBytes, qint64{0});  // the byte was the answer after all
    QCOMPARE(sim.last().bytesRead, qint64{1});
  }

  // A silent machine without a stray byte: no offer, only the warning.
  void aSilentMachineWithoutAStrayByteGetsNoOffer() {
    Schedule s = Plain(100000);
    s.silentFrom = 1;
    Simulation sim(s);
    sim.begin();
    QVERIFY(sim.loop().runUntil([&] { return sim.last().silenceTooLong; }, 3600 * kSecond));
    QVERIFY(!sim.last().mayGoOnAsAnswered);
    sim.run().goOnAsAnswered();  // refused: there is nothing to take as the answer
    sim.loop().runUntil([] { return false; }, sim.loop().now() + 10 * kSecond);
    QCOMPARE(sim.run().state(), RunState::Awaiting);
    sim.press(&PrintRun::stop);
    sim.press(&PrintRun::stop);
    const std::string why = sim.finish();
    QVERIFY2(why.empty(), why.c_str());
    QCOMPARE(sim.last().ending, RunEnding::Stopped);
  }

  // Stop once, and twice 0.2 s apart, at moments all through a print to a
  // machine that takes bytes at half the line's pace: the stream always
  // ends after a whole line with the return and the trailer.
  void stopAtManyMomentsEndsAtALineBoundaryWithTheStopStrings_data() {
    QTest::addColumn<bool>("twice");
    QTest::newRow("Stop") << false;
    QTest::newRow("Stop, Stop") << true;
  }
  void stopAtManyMomentsEndsAtALineBoundaryWithTheStopStrings() {
    QFETCH(bool, twice);
    int stops = 0;
    for (Micros at = 0; at < 290 * kSecond; at += 1'700'000) {
      Schedule s = Plain(140000);
      s.pace = 0.5;
      s.answerDelay = 500'000;
      s.wait = 2;
      s.stopAt = at;
      if (twice) s.secondStopAt = at + 200'000;
      Simulation sim(s);
      const std::string why = sim.play();
      QVERIFY2(why.empty(), qPrintable(QString("Stop at %1 ms: %2").arg(at / 1000).arg(why.c_str())));
      if (sim.last().ending == RunEnding::Stopped) ++stops;
    }
    QVERIFY(stops > 100);
  }


  // A frame or "$X" after a stopped print is a command: the print keeps its
  // place to go on from, and goes on from it. A job that cannot be sent
  // from the line asked is refused before the port opens.
  void aCommandAfterAStoppedPrintLeavesItToGoOn() {
    GrblSim sim(5000);
    const std::shared_ptr<const JobText> job = GcodeJobOf(30, 12);
    sim.run.print("SIM", job, 0);
    QVERIFY(sim.loop.runUntil([&] { return sim.run.progress().answers > 20; }, 3600 * kSecond));
    sim.run.stop();
    QVERIFY(sim.runToTheEnd());
    QCOMPARE(sim.run.state(), RunState::Stopped);
    const std::size_t resumeAt = sim.run.resumeLine();
    const std::optional<std::size_t> answered = sim.run.lastAnsweredLine();
    QVERIFY(answered.has_value() && resumeAt > 5);

    auto frame = std::make_shared<const JobText>(GcodeFrameJob(*GcodeBurnBox(*job)));
    sim.run.sendLines("SIM", frame);
    QVERIFY(sim.runToTheEnd());
    QCOMPARE(sim.run.state(), RunState::Ended);
    QVERIFY(sim.run.lastRunWasCommand());
    QCOMPARE(sim.run.lastJob(), job);
    QCOMPARE(sim.run.lastAnsweredLine(), answered);
    QCOMPARE(sim.run.resumeLine(), resumeAt);

    // The frame is no job to go on from: refused, and the port stays shut.
    QVERIFY_THROWS_EXCEPTION(JobLineError, sim.run.print("SIM", frame, 3));
    QVERIFY(!sim.port.isOpen());
    QCOMPARE(sim.run.lastJob(), job);

    sim.run.print("SIM", sim.run.lastJob(), sim.run.resumeLine());
    QVERIFY(sim.runToTheEnd());
    QCOMPARE(sim.run.state(), RunState::Ended);
    // The last line it carried out before the report mask was given back.
    const auto last = std::find_if(sim.machine.executed.rbegin(), sim.machine.executed.rend(),
                                   [](const std::string& line) { return !line.starts_with("$"); });
    QVERIFY(last != sim.machine.executed.rend());
    QCOMPARE(*last, std::string(job->line(job->lineCount() - 1)));
  }

  // Pause pressed after a DM/PL print primes DM/PL's wait; a GRBL run after
  // the machine is changed has no such wait, and runs to its end.
  void aWaitPrimedForDmplDoesNotHoldAGrblRun() {
    GrblSim sim(200, Dmpl());
    sim.run.pause();
    sim.run.setProtocol(Grbl());
    sim.run.print("SIM", GcodeJobOf(10, 4), 0);
    QVERIFY(sim.runToTheEnd());
    QCOMPARE(sim.run.state(), RunState::Ended);
  }

  // Stop with the controller's buffer full: the feed hold goes at once, and
  // nothing says the run awaits an answer to a block, as DM/PL's Stop does.
  void aGrblStopAwaitsNoBlocksAnswer() {
    GrblSim sim(50000);
    sim.run.print("SIM", GcodeJobOf(30, 12), 0);
    QVERIFY(sim.loop.runUntil([&] { return sim.run.progress().answerDue; }, 3600 * kSecond));
    sim.run.stop();
    bool saidAwaiting = false;
    sim.view.onShow = [&](const RunProgress& p) { saidAwaiting = saidAwaiting || p.stopAwaitsAnswer; };
    QVERIFY(!sim.run.progress().stopAwaitsAnswer);
    QVERIFY(sim.runToTheEnd());
    QCOMPARE(sim.run.state(), RunState::Stopped);
    QVERIFY(!saidAwaiting);
  }

  // Bytes from the controller's side that make no line: a run of them that
  // no line of GRBL's is as long as is stray at once, and a part of a line
  // left when the device is pulled out is stray too. Every byte read is
  // counted.
  void bytesThatMakeNoLineAreStray() {
    GrblSim sim(200'000);
    sim.run.print("SIM", GcodeJobOf(30, 12), 0);
    QVERIFY(sim.loop.runUntil([&] { return sim.run.progress().answers > 3; }, 3600 * kSecond));
    sim.port.noiseAt(sim.loop.now() + 1000, std::string(600, 'x'));
    // 600 bytes take 52 ms on the line; far fewer are held.
    QVERIFY(sim.loop.runUntil([&] { return sim.run.progress().strayBytes >= 513; }, sim.loop.now() + 100'000));
    // Just after an answer, well before the next: half a line, then the
    // device goes.
    sim.loop.runUntil([] { return false; }, sim.loop.now() + 100'000);  // the rest of the noise comes
    const std::int64_t strayBefore = sim.run.progress().strayBytes;
    const std::int64_t answers = sim.run.progress().answers;
    QVERIFY(sim.loop.runUntil([&] { return sim.run.progress().answers > answers; }, sim.loop.now() + kSecond));
    sim.port.noiseAt(sim.loop.now() + 1000, "half a li");
    sim.port.pullOutAt(sim.loop.now() + 5000);
    QVERIFY(sim.runToTheEnd());
    QCOMPARE(sim.run.state(), RunState::Failed);
    QCOMPARE(sim.run.progress().strayBytes, strayBefore + 9);
  }

  // Every run ends; the machine never holds more unanswered bytes than the
  // protocol allows; the stream never ends inside a line; every Stop ends
  // with the return and the trailer; every byte read is an answer or stray.
  void propertiesHoldOverDrawnSchedules() {
    std::uint32_t first = 1;
    std::uint32_t count = 10000;
    if (const char* one = std::getenv("VELMAR_SIM_SCHEDULE")) {
      first = static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10));
      count = 1;
    } else if (const char* many = std::getenv("VELMAR_SIM_SCHEDULES")) {
      count = static_cast<std::uint32_t>(std::strtoul(many, nullptr, 10));
    }
    int failures = 0;
    for (std::uint32_t n = first; n < first + count && failures < 5; ++n) {
      std::string described;
      const std::string why = PlayNumbered(n, &described);
      if (why.empty()) continue;
      ++failures;
      qWarning("schedule %u (VELMAR_SIM_SCHEDULE=%u to replay): %s\n  %s", n, n, why.c_str(), described.c_str());
    }
    QCOMPARE(failures, 0);
  }
};

QTEST_GUILESS_MAIN(PrintRunSimTest)
#include "PrintRunSimTest.moc"
