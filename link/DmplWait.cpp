#include "link/DmplWait.h"

#include <QtGlobal>
#include <algorithm>
#include <climits>
#include <utility>

namespace velmar {

// ---------------------------------------------------------------- PrintTimer

PrintTimer::PrintTimer(RunClock& clock, std::function<void()> onTick) : clock_(clock), onTick_(std::move(onTick)) {}

PrintTimer::~PrintTimer() { clock_.cancel(call_); }

void PrintTimer::setInterval(quint32 milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  restart();
}

void PrintTimer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  restart();
}

std::int64_t PrintTimer::remainingMs() const {
  if (call_ == 0) return -1;
  return std::max<std::int64_t>(0, nextAtMs_ - clock_.nowMs());
}

void PrintTimer::restart() {
  clock_.cancel(call_);
  call_ = 0;
  if (!enabled_ || interval_ == 0) return;
  nextAtMs_ = clock_.nowMs() + interval_;
  call_ = clock_.after(interval_, [this] { fire(); });
}

void PrintTimer::fire() {
  // The next tick is counted from when this one was due, not from when the
  // event loop got to it. A tick the loop could not serve in time comes
  // once, late, not once per missed period.
  nextAtMs_ = std::max(nextAtMs_ + interval_, clock_.nowMs() + 1);
  call_ = clock_.after(nextAtMs_ - clock_.nowMs(), [this] { fire(); });
  onTick_();
}

// ------------------------------------------------------------------ DmplWait

DmplWait::DmplWait(RunClock& clock, Events events)
    : clock_(clock), events_(std::move(events)), timer_(clock, [this] { tick(); }) {}

DmplWait::~DmplWait() { clock_.cancel(fixedCall_); }

void DmplWait::start() {
  timer_.setInterval(static_cast<quint32>(std::clamp<qint64>(qint64{pauseSeconds_} * 1000, 0, UINT_MAX)));
  timer_.setEnabled(false);
  clock_.cancel(fixedCall_);
  fixedCall_ = 0;
}

void DmplWait::pause() {
  timer_.setInterval(1000);
  timer_.setEnabled(true);
}

void DmplWait::limitIdleBlock(std::int64_t shown, std::int64_t startLimit) {
  idleBlockLimit_ = std::min(shown + 100, startLimit);
}

void DmplWait::afterAnswer() {
  if (!fixedSeconds_) {
    timer_.setEnabled(true);
    return;
  }
  if (*fixedSeconds_ > 0) {
    const std::int64_t ms = std::int64_t{*fixedSeconds_} * 1000;
    fixedEndsMs_ = clock_.nowMs() + ms;
    fixedCall_ = clock_.after(ms, [this] {
      fixedCall_ = 0;
      events_.ended();
    });
  }
}

void DmplWait::end() {
  timer_.setEnabled(false);
  leaveRun();
}

void DmplWait::leaveRun() {
  clock_.cancel(fixedCall_);
  fixedCall_ = 0;
}

DmplWait::Current DmplWait::current() const {
  Current c;
  if (fixedCall_ != 0) {
    c.kind = WaitKind::Timed;
    c.leftMs = std::max<std::int64_t>(0, fixedEndsMs_ - clock_.nowMs());
  } else if (timer_.enabled() && timer_.interval() != 1000 && timer_.interval() != 0) {
    c.kind = WaitKind::Timed;
    c.leftMs = std::max<std::int64_t>(0, timer_.remainingMs());
  }
  return c;
}

// The operator's own wait, or the timer's rules (interval 1000 counts until
// Start, 0 never ticks).
DmplWait::Next DmplWait::next() const {
  Next n;
  if (fixedSeconds_) {
    n.kind = *fixedSeconds_ > 0 ? WaitKind::Timed : WaitKind::None;
    n.seconds = *fixedSeconds_;
  } else if (timer_.interval() != 1000 && timer_.interval() != 0) {
    n.kind = WaitKind::Timed;
    n.seconds = timer_.interval() / 1000;
  }
  return n;
}

void DmplWait::setFixed(std::optional<int> seconds) {
  if (seconds) seconds = std::max(0, *seconds);
  fixedSeconds_ = seconds;
}

// A tick of `tmr1`: a counting wait counts, a timed one ends.
void DmplWait::tick() {
  if (timer_.interval() == 1000) {
    ++pauseSeconds_;
    events_.counted(pauseSeconds_);
  } else {
    timer_.setEnabled(false);
    events_.ended();
  }
}

}  // namespace velmar
