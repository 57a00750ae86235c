/*
 * Keeps the run's time on Qt's event loop. nowMs scales real elapsed time by the second scale and
 * adds the time banked at the last scale change. Each after() call gets a single-shot QTimer, kept
 * in calls_ under a fresh number until it fires or is cancelled.
 */
#include "link/RunClock.h"

#include <QTimer>
#include <algorithm>
#include <climits>
#include <utility>

namespace velmar {

QtRunClock::QtRunClock() { clock_.start(); }

QtRunClock::~QtRunClock() {
  for (auto& [call, timer] : calls_) delete timer;
}

// With realMsPerSecond_ 250, 500 real ms give 2000 run ms.
std::int64_t QtRunClock::nowMs() const { return offsetMs_ + clock_.elapsed() * 1000 / realMsPerSecond_; }

void QtRunClock::setSecondScale(int realMsPerSecond) {
  // Banks the run time so far before restarting, so the clock does not jump.
  offsetMs_ = nowMs();
  clock_.restart();
  realMsPerSecond_ = std::max(1, realMsPerSecond);
}

RunClock::Call QtRunClock::after(std::int64_t ms, std::function<void()> what) {
  const Call call = ++nextCall_;
  auto* timer = new QTimer(&context_);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, &context_, [this, call, what = std::move(what)] {
    const auto found = calls_.find(call);
    if (found == calls_.end()) return;
    // deleteLater, as this timer is still emitting.
    found->second->deleteLater();
    calls_.erase(found);
    what();
  });
  calls_.emplace(call, timer);
  // Rounded up, so that the run's clock has moved on by `ms` when it comes.
  const std::int64_t real = ms <= 0 ? 0 : (ms * realMsPerSecond_ + 999) / 1000;
  timer->start(static_cast<int>(std::clamp<std::int64_t>(real, 0, INT_MAX)));
  return call;
}

void QtRunClock::cancel(Call call) {
  const auto found = calls_.find(call);
  if (found == calls_.end()) return;
  found->second->stop();
  found->second->deleteLater();
  calls_.erase(found);
}

}  // namespace velmar
