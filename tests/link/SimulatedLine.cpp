#include "SimulatedLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmar::sim {

namespace {

constexpr std::int64_t kRxBuffer = 128;
constexpr int kPlannerBlocks = 15;
const std::string kGreeting = "\r\nGrbl 1.1h ['$' for help]\r\n";
const std::string kUnlockHint = "[MSG:'$H'|'$X' to unlock]\r\n";

// The words of a G-code line: letter and number, spaces and comments
// skipped, as GRBL reads them. False for a line it cannot read.
bool Words(const std::string& line, std::vector<std::pair<char, double>>& words) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '(') {
      const std::size_t close = line.find(')', i);
      if (close == std::string::npos) return false;
      i = close + 1;
      continue;
    }
    if (c == ';') break;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (letter < 'A' || letter > 'Z') return false;
    ++i;
    // A number as GRBL reads one: a sign, digits and a point (no exponent,
    // no hexadecimal: "G0X1" is two words).
    std::size_t end = i;
    if (end < line.size() && (line[end] == '-' || line[end] == '+')) ++end;
    bool digits = false;
    while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '.')) {
      digits = digits || line[end] != '.';
      ++end;
    }
    if (!digits) return false;
    words.emplace_back(letter, std::strtod(line.substr(i, end - i).c_str(), nullptr));
    i = end;
  }
  return true;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

// ------------------------------------------------------------------ SimLoop

void SimLoop::push(Micros at, bool loop, Call call, std::function<void()> what) {
  const auto key = std::make_pair(std::max(at, now_), ++order_);
  events_.emplace(key, Event{key.first, key.second, loop, call, std::move(what)});
  if (call != 0) calls_[call] = key;
}

RunClock::Call SimLoop::after(std::int64_t ms, std::function<void()> what) {
  const Call call = ++nextCall_;
  push(now_ + std::max<std::int64_t>(0, ms) * 1000, true, call, std::move(what));
  return call;
}

void SimLoop::cancel(Call call) {
  const auto found = calls_.find(call);
  if (found == calls_.end()) return;
  events_.erase(found->second);
  calls_.erase(found);
}

void SimLoop::loopEvent(Micros at, std::function<void()> what) { push(at, true, 0, std::move(what)); }
void SimLoop::worldEvent(Micros at, std::function<void()> what) { push(at, false, 0, std::move(what)); }

void SimLoop::setHiccups(std::mt19937* random, double probability, int longestMs) {
  random_ = random;
  hiccupChance_ = probability;
  hiccupMs_ = longestMs;
}

bool SimLoop::runUntil(const std::function<bool()>& done, Micros limit) {
  while (!done()) {
    if (events_.empty()) return false;
    auto first = events_.begin();
    Event event = std::move(first->second);
    events_.erase(first);
    if (event.loop && busyUntil_ > event.at) {
      // The loop is busy: the event waits, keeping its place among the
      // others that wait.
      const auto key = std::make_pair(busyUntil_, event.order);
      event.at = busyUntil_;
      if (event.call != 0) calls_[event.call] = key;
      events_.emplace(key, std::move(event));
      continue;
    }
    if (event.at > limit) {
      events_.emplace(std::make_pair(event.at, event.order), std::move(event));
      return false;
    }
    if (event.call != 0) calls_.erase(event.call);
    now_ = std::max(now_, event.at);
    event.what();
    if (event.loop && random_ && hiccupChance_ > 0 &&
        std::uniform_real_distribution<double>(0, 1)(*random_) < hiccupChance_) {
      busyUntil_ = now_ + std::uniform_int_distribution<Micros>(1, Micros{hiccupMs_} * 1000)(*random_);
    }
    if (watch_) watch_();
  }
  return true;
}

// ------------------------------------------------------------------ SimPort

SimPort::SimPort(SimLoop& loop, SimMachine& machine, Line line)
    : loop_(loop), machine_(machine), line_(line),
      byteMicros_(static_cast<Micros>(10'000'000.0 / line.baud / line.pace + 0.5)) {}

void SimPort::open(const QString&, std::int32_t) {
  if (pulledOut_) throw EComPort(PortFailure::NoSuchPort, "SIM", "/dev/sim");
  open_ = true;
  // Opening the port resets the board: it greets a moment later.
  if (machine_.grbl) {
    loop_.worldEvent(loop_.now() + 100'000, [this] {
      if (pulledOut_) return;
      SimMachine& m = machine_;
      grblClear();
      --m.resets;  // the board starting, no reset of the run's
      m.x = m.y = m.planX = m.planY = 0;
      m.state = SimMachine::State::Idle;
      grblSay(kGreeting);
    });
  }
}

bool SimPort::write(std::string_view bytes) {
  if (!open_ || pulledOut_) return false;
  buffer_.append(bytes);
  scheduleTransfer(loop_.now());
  return true;
}

std::int64_t SimPort::systemPending(Micros at) const {
  // The last segment that has begun to leave by `at` (nearly always one of
  // the last few); the ones before it have left.
  for (std::size_t i = segments_.size(); i-- > 0;) {
    const auto& [first, start] = segments_[i];
    if (start > at) continue;
    const std::int64_t end = i + 1 < segments_.size() ? segments_[i + 1].first : committed_;
    return committed_ - std::min(end, first + (at - start) / byteMicros_);
  }
  return segments_.empty() ? 0 : committed_ - segments_.front().first;
}

std::int64_t SimPort::pendingOutput() const {
  if (!open_) return 0;
  return static_cast<std::int64_t>(buffer_.size()) + systemPending(loop_.now());
}

void SimPort::scheduleTransfer(Micros at) {
  if (transferQueued_) return;
  transferQueued_ = true;
  loop_.loopEvent(at, [this] {
    transferQueued_ = false;
    transfer();
  });
}

// The program's buffer goes to the system as far as its queue has room (the
// port's write notifier); the port then says some went.
void SimPort::transfer() {
  if (!open_ || pulledOut_ || buffer_.empty()) return;
  const std::int64_t room = line_.systemQueue - systemPending(loop_.now());
  const std::int64_t n = std::min<std::int64_t>(room, static_cast<std::int64_t>(buffer_.size()));
  if (n > 0) {
    commit(n);
    if (events_.written) events_.written();
  }
  if (!buffer_.empty()) {
    // Room comes when the queue is down to half.
    const std::int64_t target = committed_ - line_.systemQueue / 2;
    Micros at = loop_.now() + byteMicros_;
    for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
      if (it->first <= target) {
        at = std::max(at, it->second + (target - it->first) * byteMicros_);
        break;
      }
    }
    scheduleTransfer(at);
  }
}

void SimPort::commit(std::int64_t n) {
  const Micros start = std::max(loop_.now(), wireFree_);
  segments_.emplace_back(committed_, start);
  stream_.append(buffer_, 0, static_cast<std::size_t>(n));
  buffer_.erase(0, static_cast<std::size_t>(n));
  committed_ += n;
  wireFree_ = start + n * byteMicros_;
  const std::int64_t upTo = committed_;
  loop_.worldEvent(wireFree_, [this, upTo] { arrive(upTo); });
}

void SimPort::arrive(std::int64_t upTo) {
  if (pulledOut_) return;
  upTo = std::min<std::int64_t>(upTo, committed_);
  if (upTo <= delivered_) return;
  if (machine_.grbl) {
    for (std::int64_t i = delivered_; i < upTo; ++i) grblReceive(stream_[static_cast<std::size_t>(i)]);
  }
  machine_.received.append(stream_, static_cast<std::size_t>(delivered_), static_cast<std::size_t>(upTo - delivered_));
  delivered_ = upTo;
  machine_.mostUnanswered =
      std::max(machine_.mostUnanswered, static_cast<std::int64_t>(machine_.received.size()) - machine_.receivedAtLastAnswer);
  if (!machine_.grbl) dmplParse();
}

void SimPort::limitFromNow(std::int64_t limit) { machine_.limits.emplace_back(bytesWritten(), limit); }

// The machine reads the lines it expects as their bytes come, and counts
// them into its block; the line that takes the block past its limit (the
// one in effect where that line began) ends it.
void SimPort::dmplParse() {
  SimMachine& m = machine_;
  const auto got = static_cast<std::int64_t>(m.received.size());
  while (!m.lostTrack && m.nextLine < m.expectLines.size()) {
    const std::string& line = m.expectLines[m.nextLine];
    const auto length = static_cast<std::int64_t>(line.size());
    const std::int64_t have = std::min(length, got - m.parsedTo);
    if (m.received.compare(static_cast<std::size_t>(m.parsedTo), static_cast<std::size_t>(have), line, 0,
                           static_cast<std::size_t>(have)) != 0) {
      m.lostTrack = true;
      break;
    }
    if (have < length) break;
    std::int64_t limit = m.limits.front().second;
    for (const auto& [from, l] : m.limits) {
      if (from <= m.parsedTo) limit = l;
    }
    m.parsedTo += length;
    ++m.nextLine;
    m.blockBytes += length;
    if (m.blockBytes > limit) {
      m.blockBytes = 0;
      m.blockEnds.push_back(m.parsedTo);
      answerAt(m.parsedTo);
    }
  }
}

// The machine answers a block `answerDelay` after its last byte came.
void SimPort::answerAt(std::int64_t end) {
  const auto number = static_cast<std::int64_t>(machine_.blockEnds.size());
  if (machine_.silentFrom && number >= *machine_.silentFrom) return;
  Micros arrived = loop_.now();
  for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
    if (it->first < end) {
      arrived = it->second + (end - it->first) * byteMicros_;
      break;
    }
  }
  loop_.worldEvent(std::max(loop_.now(), arrived) + machine_.answerDelay, [this, end] {
    if (pulledOut_) return;
    ++machine_.answersSent;
    machine_.receivedAtLastAnswer = std::max(machine_.receivedAtLastAnswer, end);
    const char byte = machine_.answerByte;
    // One byte's time on the way back.
    loop_.worldEvent(loop_.now() + byteMicros_, [this, byte] { input(byte); });
  });
}

// What the controller says arrives one byte time later, whole.
// The machine's line carries one byte after another: what it says arrives
// in the order it said it, each text after the one before has arrived.
void SimPort::output(const std::string& text) {
  outputFree_ = std::max(outputFree_, loop_.now()) + byteMicros_ * static_cast<Micros>(text.size());
  loop_.worldEvent(outputFree_, [this, text] {
    for (char c : text) input(c);
  });
}

// ------------------------------------------------------------------ GRBL


Micros GcodeMotionTime(const std::vector<std::string>& lines, double rapidMmMin) {
  double x = 0, y = 0, feed = 0, total = 0;
  int motion = 0;
  for (const std::string& line : lines) {
    std::vector<std::pair<char, double>> words;
    if (!Words(line, words)) continue;
    double tx = x, ty = y;
    for (const auto& [letter, value] : words) {
      if (letter == 'G' && (value == 0 || value == 1)) motion = static_cast<int>(value);
      if (letter == 'F') feed = value;
      if (letter == 'X') tx = value;
      if (letter == 'Y') ty = value;
    }
    const double rate = motion == 0 ? rapidMmMin : feed;
    if (rate > 0) total += std::hypot(tx - x, ty - y) / rate * 60e6;
    x = tx;
    y = ty;
  }
  return static_cast<Micros>(total);
}

const char* SimPort::StateName(SimMachine::State state) {
  switch (state) {
    case SimMachine::State::Idle: return "Idle";
    case SimMachine::State::Run: return "Run";
    case SimMachine::State::Hold1: return "Hold:1";
    case SimMachine::State::Hold0: return "Hold:0";
    case SimMachine::State::Alarm:
    case SimMachine::State::Halted: return "Alarm";
  }
  return "?";
}

// Everything the controller says goes through here: nothing once it is
// silent.
void SimPort::grblSay(const std::string& text) {
  if (machine_.silentNow(loop_.now()) || pulledOut_) return;
  output(text);
}

// An answer to the line taken at `index`, as the unkind schedule has it.
void SimPort::grblAnswer(std::int64_t index, const std::string& text) {
  SimMachine& m = machine_;
  auto listed = [index](const std::vector<std::int64_t>& v) { return std::find(v.begin(), v.end(), index) != v.end(); };
  // Lost answers of the run's own lines count; a setting's does not.
  const bool lineOfRun = index >= 0 && static_cast<std::size_t>(index) < m.taken.size() &&
                         !m.taken[static_cast<std::size_t>(index)].starts_with("$");
  if (m.silentNow(loop_.now()) || pulledOut_ || listed(m.dropAnswerOf)) {
    if (lineOfRun) ++m.answersLost;
    return;
  }
  if (listed(m.garbleAnswerOf)) {
    if (lineOfRun) ++m.answersLost;
    output(index % 2 == 0 ? std::string("o\x8f\r\n") : std::string("okk\r\n"));
    return;
  }
  output(text);
  if (m.doubleFrom && index >= *m.doubleFrom) {
    ++m.answersDoubled;
    output(text);
  }
}

// Where the head is now on one axis: along the move it makes, or where it
// stopped.
double SimPort::headOn(double SimMachine::Block::*from, double SimMachine::Block::*to, double rest) const {
  const SimMachine& m = machine_;
  if (!m.moving || m.queue.empty()) return rest;
  const SimMachine::Block& b = m.queue.front();
  const double f = std::min(1.0, (static_cast<double>(m.moveDone) + static_cast<double>(loop_.now() - m.moveSince) * m.pace) / static_cast<double>(b.duration));
  return b.*from + (b.*to - b.*from) * f;
}

double SimPort::headX() const { return headOn(&SimMachine::Block::x0, &SimMachine::Block::x1, machine_.x); }
double SimPort::headY() const { return headOn(&SimMachine::Block::y0, &SimMachine::Block::y1, machine_.y); }

// The laser burns during a burning move, and is armed while M4 has a power
// or a planned move burns.
void SimPort::grblLaser() {
  SimMachine& m = machine_;
  bool burns = m.m4 && m.power > 0;
  for (const SimMachine::Block& b : m.queue) burns = burns || b.burns;
  m.laserOn = burns;
}

void SimPort::grblReceive(char byte) {
  SimMachine& m = machine_;
  using State = SimMachine::State;
  switch (byte) {
    case '?': grblStatus(); return;
    case '!':
      if (m.state == State::Run) {
        m.state = State::Hold1;
        // Braking: the head goes on at half its speed on average until it rests.
        if (m.moving) {
          grblFreeze();
          m.pace = 0.5;
          grblMotion();
        }
        m.pace = 0.5;
        const std::uint64_t epoch = ++m.holdEpoch;
        loop_.worldEvent(loop_.now() + m.brakeTime, [this, epoch] { grblRest(epoch); });
      } else if (m.state == State::Idle) {
        m.state = State::Hold0;
        m.holdsAtRest.push_back(loop_.now());
      }
      return;
    case '~':
      if (m.state == State::Hold1) {
        m.resumesIgnored.push_back(loop_.now());  // GRBL takes cycle start only once the hold is complete
      } else if (m.state == State::Hold0) {
        m.resumed.push_back(loop_.now());
        m.state = m.queue.empty() ? State::Idle : State::Run;
        if (m.state == State::Run) {
          m.moving = false;
          grblMotion();
        }
        grblProcess();
      }
      return;
    case '\x18': grblReset(); return;
    default: break;
  }
  if (static_cast<unsigned char>(byte) >= 0x80) return;  // the overrides: real-time, not kept
  if (static_cast<std::int64_t>(m.rx.size()) >= kRxBuffer) {
    ++m.overruns;
    return;
  }
  m.rx.push_back(byte);
  m.mostInRx = std::max(m.mostInRx, static_cast<std::int64_t>(m.rx.size()));
  grblProcess();
}

// Takes the next line from the buffer, when the controller is free to.
void SimPort::grblProcess() {
  SimMachine& m = machine_;
  using State = SimMachine::State;
  if (pulledOut_ || m.state == State::Hold1 || m.state == State::Hold0 || m.state == State::Halted) return;
  if (m.waiting) {
    if (!grblTryPlan()) return;
  }
  if (m.busy) return;
  const std::size_t end = m.rx.find('\n');
  if (end == std::string::npos) return;
  std::string line = m.rx.substr(0, end);
  m.rx.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  m.busy = true;
  m.waiting = std::move(line);
  m.waitingIndex = -1;
  const std::uint64_t epoch = m.parseEpoch;
  loop_.worldEvent(loop_.now() + m.lineDelay, [this, epoch] { grblParsed(epoch); });
}

void SimPort::grblParsed(std::uint64_t epoch) {
  SimMachine& m = machine_;
  if (epoch != m.parseEpoch || pulledOut_ || !m.waiting || m.waitingIndex >= 0) return;
  m.waitingIndex = static_cast<std::int64_t>(m.taken.size());
  m.taken.push_back(*m.waiting);
  m.completed.push_back(false);
  if (grblTryPlan()) grblProcess();
}

// The parsed line is carried out, answered, and the next one taken; false
// while it waits for the planner or a hold.
bool SimPort::grblTryPlan() {
  SimMachine& m = machine_;
  using State = SimMachine::State;
  if (m.waitingIndex < 0) return false;  // still being parsed
  if (m.state == State::Hold1 || m.state == State::Hold0 || m.state == State::Halted) return false;
  const std::string line = *m.waiting;
  const std::int64_t index = m.waitingIndex;
  auto done = [&](const std::string& answer, bool ok) {
    m.waiting.reset();
    m.busy = false;
    if (ok) m.executed.push_back(line);
    grblAnswer(index, answer);
  };
  auto complete = [&] {
    m.completed[static_cast<std::size_t>(index)] = true;
  };
  if (line.empty()) {
    complete();
    done("ok\r\n", true);
    return true;
  }
  if (line[0] == '$') {
    const bool atRest = m.state == State::Idle || m.state == State::Alarm;
    std::string answer = "ok\r\n";
    if (line == "$$") {
      if (!atRest) {
        answer = "error:8\r\n";
      } else {
        grblSay("$10=" + std::to_string(m.statusMask) + "\r\n$30=1000\r\n$32=1\r\n$120=500\r\n");
      }
    } else if (line == "$X") {
      if (m.state == State::Alarm) {
        grblSay("[MSG:Caution: Unlocked]\r\n");
        m.state = State::Idle;
      }
    } else if (line == "$H") {
      answer = "error:5\r\n";  // homing is not enabled
    } else if (line == "$G") {
      grblSay("[GC:G" + std::to_string(m.motion) + " G54 G17 G21 G90 G94 " + (m.m4 ? "M4" : "M5") + " M9 T0 F" +
              std::to_string(static_cast<int>(m.feed)) + " S" + std::to_string(m.power) + "]\r\n");
    } else if (line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[1])) && line.find('=') != std::string::npos) {
      if (!atRest) {
        answer = "error:8\r\n";
      } else if (std::atoi(line.c_str() + 1) == 10) {
        m.statusMask = std::atoi(line.c_str() + line.find('=') + 1);
      }
    } else {
      answer = "error:3\r\n";
    }
    if (answer == "ok\r\n") complete();
    done(answer, answer == "ok\r\n");
    return true;
  }
  if (m.state == State::Alarm) {
    done("error:9\r\n", false);
    return true;
  }
  std::vector<std::pair<char, double>> words;
  bool known = Words(line, words);
  if (m.errorAtLine && *m.errorAtLine == index) known = false;
  if (m.refuses && m.refuses(line)) known = false;
  int motion = m.motion;
  std::optional<double> x, y, f, s;
  std::optional<bool> spindle;
  bool programEnd = false;
  for (const auto& [letter, value] : words) {
    const int code = static_cast<int>(value);
    switch (letter) {
      case 'G':
        if (value == 0 || value == 1) {
          motion = code;
        } else if (!(value == 17 || value == 21 || value == 54 || value == 90 || value == 94)) {
          known = false;
        }
        break;
      case 'M':
        if (value == 4) {
          spindle = true;
        } else if (value == 5) {
          spindle = false;
        } else if (value == 2 || value == 30) {
          programEnd = true;
        } else {
          known = false;
        }
        break;
      case 'X': x = value; break;
      case 'Y': y = value; break;
      case 'Z': break;
      case 'F': f = value; break;
      case 'S': s = value; break;
      case 'N': break;
      default: known = false;
    }
  }
  if (!known) {
    done("error:20\r\n", false);
    return true;
  }
  const double toX = x.value_or(m.planX);
  const double toY = y.value_or(m.planY);
  const bool moves = (x || y) && (toX != m.planX || toY != m.planY);
  const bool spindleChange = (spindle && *spindle != m.m4) || programEnd;
  // An S alone under M4 sets the power at once: GRBL waits for the moves first.
  const bool powerChange = s && static_cast<int>(*s) != m.power && m.m4 && !moves;
  if ((spindleChange || powerChange) && (!m.queue.empty() || m.moving)) return false;
  if (moves && m.plannedMoves >= kPlannerBlocks) return false;
  if (f) m.feed = *f;
  if (s) m.power = static_cast<int>(*s);
  if (spindle) m.m4 = *spindle;
  if (programEnd) {
    m.m4 = false;
    m.motion = 0;
  }
  m.motion = motion;
  if (moves) {
    const double rate = motion == 0 ? m.rapidMmMin : m.feed;
    if (rate <= 0) {
      done("error:22\r\n", false);  // no feed rate
      return true;
    }
    const double mm = std::hypot(toX - m.planX, toY - m.planY);
    const auto duration = std::max<Micros>(1, static_cast<Micros>(mm / rate * 60e6));
    m.queue.push_back({index, true, m.planX, m.planY, toX, toY, duration, motion == 1 && m.m4 && m.power > 0});
    ++m.plannedMoves;
    m.planX = toX;
    m.planY = toY;
  } else {
    m.queue.push_back({index, false, 0, 0, 0, 0, 0, false});
  }
  if (spindle && !*spindle) m.laserOffOk.push_back(loop_.now());
  done("ok\r\n", true);
  grblLaser();
  grblMotion();
  return true;
}

// Runs the planned lines in order: lines without a move are done once the
// moves before them are; a move takes its time.
void SimPort::grblMotion() {
  SimMachine& m = machine_;
  using State = SimMachine::State;
  if (m.moving || pulledOut_) return;
  if (!(m.state == State::Idle || m.state == State::Run || m.state == State::Hold1)) return;
  while (!m.queue.empty() && !m.queue.front().move) {
    m.completed[static_cast<std::size_t>(m.queue.front().line)] = true;
    m.queue.pop_front();
  }
  if (m.queue.empty()) {
    if (m.state == State::Run) m.state = State::Idle;
    grblLaser();
    return;
  }
  const SimMachine::Block& b = m.queue.front();
  if (m.moveDone == 0) m.movesBegun.push_back(loop_.now());
  if (m.state == State::Idle) m.state = State::Run;
  m.moving = true;
  m.moveSince = loop_.now();
  const std::uint64_t epoch = m.epoch;
  const auto left = static_cast<Micros>(static_cast<double>(b.duration - m.moveDone) / m.pace);
  loop_.worldEvent(loop_.now() + std::max<Micros>(0, left), [this, epoch] { grblMoveEnd(epoch); });
}

void SimPort::grblMoveEnd(std::uint64_t epoch) {
  SimMachine& m = machine_;
  if (epoch != m.epoch || pulledOut_ || !m.moving) return;
  const SimMachine::Block b = m.queue.front();
  m.queue.pop_front();
  --m.plannedMoves;
  m.completed[static_cast<std::size_t>(b.line)] = true;
  m.x = b.x1;
  m.y = b.y1;
  m.moving = false;
  m.moveDone = 0;
  grblMotion();
  grblLaser();
  grblProcess();
}

// Where the head is now becomes where it stays (a hold at rest, a reset).
void SimPort::grblFreeze() {
  SimMachine& m = machine_;
  if (!m.moving) return;
  const double hx = headX();
  const double hy = headY();
  m.moveDone += static_cast<Micros>(static_cast<double>(loop_.now() - m.moveSince) * m.pace);
  m.moving = false;
  m.x = hx;
  m.y = hy;
  ++m.epoch;
}

// The hold has braked: the head rests where it is.
void SimPort::grblRest(std::uint64_t epoch) {
  SimMachine& m = machine_;
  if (pulledOut_ || m.state != SimMachine::State::Hold1) return;
  if (epoch != m.holdEpoch) return;
  grblFreeze();
  m.pace = 1.0;
  m.state = SimMachine::State::Hold0;
  m.holdsAtRest.push_back(loop_.now());
}

// Buffers, planner and parser as after a reset; the laser out.
void SimPort::grblClear() {
  SimMachine& m = machine_;
  grblFreeze();
  ++m.epoch;
  ++m.parseEpoch;
  ++m.holdEpoch;
  m.pace = 1.0;
  m.queue.clear();
  m.plannedMoves = 0;
  m.moveDone = 0;
  m.rx.clear();
  m.busy = false;
  m.waiting.reset();
  m.waitingIndex = -1;
  m.m4 = false;
  m.power = 0;
  m.motion = 0;
  m.feed = 0;
  m.planX = m.x;
  m.planY = m.y;
  m.laserOn = false;
  ++m.resets;
}

void SimPort::grblReset() {
  SimMachine& m = machine_;
  using State = SimMachine::State;
  const bool inMotion = m.state == State::Run || m.state == State::Hold1;
  const bool wasAlarm = m.state == State::Alarm || m.state == State::Halted;
  grblClear();
  m.state = inMotion || wasAlarm ? State::Alarm : State::Idle;
  m.resetLog.push_back({loop_.now(), inMotion, !m.silentNow(loop_.now()) && !pulledOut_, true, m.taken.size()});
  if (inMotion) {
    m.alarms.push_back(loop_.now());
    grblSay("ALARM:3\r\n");
  }
  grblSay(kGreeting);
  if (m.state == State::Alarm) grblSay(kUnlockHint);
}

void SimPort::selfResetAt(Micros at) {
  loop_.worldEvent(at, [this] {
    if (!open_ || pulledOut_) return;
    SimMachine& m = machine_;
    grblClear();
    m.x = m.y = m.planX = m.planY = 0;  // the board starts afresh
    m.state = SimMachine::State::Idle;
    m.resetLog.push_back({loop_.now(), false, !m.silentNow(loop_.now()), false, m.taken.size()});
    grblSay(kGreeting);
  });
}

void SimPort::grblStatus() {
  SimMachine& m = machine_;
  if (m.statusStopsAt && loop_.now() >= *m.statusStopsAt) return;
  std::string report = std::string("<") + StateName(m.state) + ((m.statusMask & 1) ? "|MPos:" : "|WPos:") +
                       Number(headX()) + "," + Number(headY()) + ",0.000";
  if (m.statusMask & 2) {
    report += "|Bf:" + std::to_string(kPlannerBlocks - m.plannedMoves) + "," +
              std::to_string(kRxBuffer - static_cast<std::int64_t>(m.rx.size()));
  }
  const bool burning = m.moving && !m.queue.empty() && m.queue.front().burns;
  report += "|FS:" + std::to_string(m.moving ? static_cast<int>(m.feed) : 0) + "," + std::to_string(burning ? m.power : 0);
  // GRBL adds the overrides and the work offset now and then.
  if (++m.statusCount % 10 == 0) report += "|Ov:100,100,100";
  if (m.statusCount % 10 == 5) report += "|WCO:0.000,0.000,0.000";
  grblSay(report + ">\r\n");
}

void SimPort::alarmAt(Micros at) {
  loop_.worldEvent(at, [this] {
    if (!open_ || pulledOut_) return;
    SimMachine& m = machine_;
    if (m.state == SimMachine::State::Alarm || m.state == SimMachine::State::Halted) return;
    // A limit switch: the steppers and the laser stop at once, and nothing
    // but a reset goes on.
    grblFreeze();
    ++m.epoch;
    ++m.parseEpoch;
    m.pace = 1.0;
    m.queue.clear();
    m.plannedMoves = 0;
    m.moveDone = 0;
    m.busy = false;
    m.waiting.reset();
    m.waitingIndex = -1;
    m.m4 = false;
    m.laserOn = false;
    m.state = SimMachine::State::Halted;
    m.alarms.push_back(loop_.now());
    grblSay("ALARM:1\r\n[MSG:Reset to continue]\r\n");
  });
}

void SimPort::noiseAt(Micros at, std::string text) {
  loop_.worldEvent(at, [this, text] {
    if (!open_) return;
    strayInjected_ += static_cast<std::int64_t>(text.size());
    output(text);
  });
}

void SimPort::input(char byte) {
  if (!open_ || pulledOut_) return;  // nobody has the port open: the byte is lost
  input_.push_back(byte);
  if (readQueued_) return;
  readQueued_ = true;
  loop_.loopEvent(loop_.now(), [this] {
    readQueued_ = false;
    if (open_ && !input_.empty() && events_.readable) events_.readable();
  });
}

QByteArray SimPort::readAll() {
  QByteArray bytes(input_.data(), static_cast<qsizetype>(input_.size()));
  bytesRead_ += static_cast<std::int64_t>(input_.size());
  for (char c : input_) ++readByValue_[static_cast<unsigned char>(c)];
  input_.clear();
  return bytes;
}

void SimPort::strayAt(Micros at, char byte) {
  loop_.worldEvent(at, [this, byte] {
    if (!open_) return;
    ++strayInjected_;
    input(byte);
  });
}

void SimPort::pullOutAt(Micros at) {
  loop_.worldEvent(at, [this] {
    if (pulledOut_) return;
    // What is on the wire by now reached the machine; nothing more does.
    arrive(committed_ - systemPending(loop_.now()));
    pulledOut_ = true;
    if (!open_) return;
    loop_.loopEvent(loop_.now(), [this] {
      if (open_ && events_.failed) events_.failed(PortTrouble::DeviceLost);
    });
  });
}

// What the program still holds goes to the system as far as it has room;
// the rest is lost with the program's buffer. The system's queue still goes
// out on the line.
void SimPort::close() {
  if (!open_) return;
  pendingAtClose_ = pendingOutput();
  if (!buffer_.empty() && !pulledOut_) {
    const std::int64_t room = std::max<std::int64_t>(0, line_.systemQueue - systemPending(loop_.now()));
    const std::int64_t n = std::min<std::int64_t>(room, static_cast<std::int64_t>(buffer_.size()));
    if (n > 0) commit(n);
  }
  droppedAtClose_ += static_cast<std::int64_t>(buffer_.size());
  buffer_.clear();
  input_.clear();
  open_ = false;
}

void SimPort::abandon() noexcept {
  if (!open_) return;
  pendingAtClose_ = pendingOutput();
  // Everything not yet on the line is dropped.
  const std::int64_t onLine = committed_ - systemPending(loop_.now());
  if (!pulledOut_) arrive(onLine);
  droppedAtClose_ += static_cast<std::int64_t>(buffer_.size()) + (committed_ - onLine);
  committed_ = onLine;
  stream_.resize(static_cast<std::size_t>(onLine));
  buffer_.clear();
  input_.clear();
  open_ = false;
}

}  // namespace velmar::sim
