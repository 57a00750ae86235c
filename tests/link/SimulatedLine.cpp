#include "SimulatedLine.h"

#include <algorithm>
#include <cstdlib>

namespace velmar::sim {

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
      machine_.rx.clear();
      output("\r\nGrbl 1.1h ['$' for help]\r\n");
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
  answerIfDue();
}

void SimPort::blockEndsAt(std::int64_t offset) {
  machine_.blockEnds.push_back(offset);
  answerIfDue();
}

// The machine answers each block `answerDelay` after its last byte came.
void SimPort::answerIfDue() {
  while (machine_.nextBlock < machine_.blockEnds.size() && machine_.blockEnds[machine_.nextBlock] <= delivered_) {
    const std::int64_t end = machine_.blockEnds[machine_.nextBlock++];
    const std::int64_t number = static_cast<std::int64_t>(machine_.nextBlock);
    if (machine_.silentFrom && number >= *machine_.silentFrom) continue;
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
}

// What the controller says arrives one byte time later, whole.
void SimPort::output(const std::string& text) {
  loop_.worldEvent(loop_.now() + byteMicros_ * static_cast<Micros>(text.size()), [this, text] {
    for (char c : text) input(c);
  });
}

void SimPort::grblReceive(char byte) {
  SimMachine& m = machine_;
  switch (byte) {
    case '?': {
      const char* state = m.alarm ? "Alarm" : m.held ? "Hold:0" : (m.busy || !m.rx.empty()) ? "Run" : "Idle";
      output(std::string("<") + state + "|MPos:0.000,0.000,0.000|FS:0,0>\r\n");
      return;
    }
    case '!': m.held = !m.alarm; return;
    case '~':
      m.held = false;
      grblProcess();
      return;
    case '\x18':
      m.rx.clear();
      m.held = false;
      m.laserOn = false;
      m.m4 = false;
      m.power = 0;
      ++m.resets;
      output("\r\nGrbl 1.1h ['$' for help]\r\n");
      return;
    default: break;
  }
  if (static_cast<std::int64_t>(m.rx.size()) >= 128) ++m.overruns;
  m.rx.push_back(byte);
  m.mostInRx = std::max(m.mostInRx, static_cast<std::int64_t>(m.rx.size()));
  grblProcess();
}

// Takes the next line from the buffer and answers it after a while.
void SimPort::grblProcess() {
  SimMachine& m = machine_;
  if (m.busy || m.held) return;
  const std::size_t end = m.rx.find('\n');
  if (end == std::string::npos) return;
  std::string line = m.rx.substr(0, end);
  m.rx.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  m.busy = true;
  loop_.worldEvent(loop_.now() + m.lineDelay, [this, line] {
    SimMachine& c = machine_;
    c.busy = false;
    if (pulledOut_) return;
    const std::int64_t index = static_cast<std::int64_t>(c.taken.size());
    c.taken.push_back(line);
    std::string answer = "ok\r\n";
    if (line == "$$") {
      answer = "$30=1000\r\n$32=1\r\n$120=500\r\nok\r\n";
    } else if (line == "$X") {
      c.alarm = false;
    } else if (c.alarm && !line.empty() && line[0] != '$') {
      answer = "error:9\r\n";
    } else if (c.errorAtLine && *c.errorAtLine == index) {
      answer = "error:20\r\n";
    } else {
      // The laser burns on a G1 with power in M4; M5 puts it out.
      if (line.find("M5") != std::string::npos) {
        c.m4 = false;
        c.laserOn = false;
      }
      if (line.find("M4") != std::string::npos) c.m4 = true;
      if (const std::size_t at = line.find('S'); at != std::string::npos) c.power = std::atoi(line.c_str() + at + 1);
      if (line.rfind("G1", 0) == 0 && c.m4 && c.power > 0) c.laserOn = true;
      c.executed.push_back(line);
    }
    output(answer);
    grblProcess();
  });
}

void SimPort::alarmAt(Micros at) {
  loop_.worldEvent(at, [this] {
    if (!open_ || machine_.alarm) return;
    machine_.alarm = true;
    machine_.laserOn = false;  // an alarm halts the machine, the laser with it
    machine_.rx.clear();
    output("ALARM:1\r\n");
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
