#pragma once

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <optional>

#include "link/MachineProtocol.h"
#include "link/RunClock.h"

namespace velmar {

// The pause timer `tmr1`, on the run's clock, with the rules the run rests
// on: an enabled timer with a non-zero interval ticks every interval; with
// interval 0 it stays enabled and never ticks; assigning the value it
// already has changes nothing, any other value starts the period afresh.
class PrintTimer {
 public:
  PrintTimer(RunClock& clock, std::function<void()> onTick);
  ~PrintTimer();
  PrintTimer(const PrintTimer&) = delete;
  PrintTimer& operator=(const PrintTimer&) = delete;
  quint32 interval() const { return interval_; }
  bool enabled() const { return enabled_; }
  void setInterval(quint32 milliseconds);
  void setEnabled(bool enabled);
  // Milliseconds to the next tick; -1 when none comes.
  std::int64_t remainingMs() const;

 private:
  void restart();
  void fire();
  RunClock& clock_;
  std::function<void()> onTick_;
  quint32 interval_ = 1000;
  bool enabled_ = false;
  RunClock::Call call_ = 0;
  std::int64_t nextAtMs_ = 0;
};

// DM/PL's operator wait: what the run does after each answer of the
// machine, and after Pause. By the rules of `tmr1`, a wait counts seconds
// until Start (interval 1000); Start turns the seconds counted into the
// interval of later waits, which then end by themselves (interval 0 never
// ticks: those last until Start too). Pause begins a counting wait. The
// operator may instead fix the wait after each answer (setFixed). The state
// outlives runs: a Pause before Print begins the run in a counting wait, and
// the seconds counted are never reset.
//
// The run calls it only under a protocol with the operator's waits; the wait
// calls back when it has counted a second and when a timed wait has ended.
class DmplWait {
 public:
  struct Events {
    std::function<void(qint32 pauseSeconds)> counted;  // a second of a counting wait
    std::function<void()> ended;                       // a timed wait is over
  };
  // The wait a run is in.
  struct Current {
    WaitKind kind = WaitKind::UntilStart;
    std::int64_t leftMs = 0;  // of a timed one
  };
  // The wait the next answer will get.
  struct Next {
    WaitKind kind = WaitKind::UntilStart;
    std::int64_t seconds = 0;  // of a timed one
  };

  DmplWait(RunClock& clock, Events events);
  ~DmplWait();
  DmplWait(const DmplWait&) = delete;
  DmplWait& operator=(const DmplWait&) = delete;

  // Start: the seconds counted so far become the interval of later waits,
  // and the current wait ends at once.
  void start();
  // Pause: a counting wait.
  void pause();
  // Pause with no run: the next block limit is the number shown plus 100,
  // never more than the protocol's start limit.
  void limitIdleBlock(std::int64_t shown, std::int64_t startLimit);
  // The limit a Pause with no run set; std::nullopt: none since the machine
  // was chosen.
  std::optional<std::int64_t> idleBlockLimit() const { return idleBlockLimit_; }
  void forgetIdleBlockLimit() { idleBlockLimit_.reset(); }

  // An answer came: the wait it gets begins.
  void afterAnswer();
  // Any wait ends at once (Stop, the machine's fault, the run failed, a
  // machine without these waits chosen); the interval stays.
  void end();
  // A run begins or ends: a fixed wait belongs to the run it began in (the
  // timer's wait does not: it outlives the run).
  void leaveRun();
  bool active() const { return timer_.enabled() || fixedCall_ != 0; }
  // The wait going on: timed (a fixed one, or the timer with an interval
  // of its own) or else until Start.
  Current current() const;
  Next next() const;

  // The operator's own wait after each answer: exactly `seconds` (0: go on
  // at once) instead of the timer's rules; std::nullopt brings those back.
  void setFixed(std::optional<int> seconds);
  std::optional<int> fixed() const { return fixedSeconds_; }
  qint32 pauseSeconds() const { return pauseSeconds_; }
  const PrintTimer& timer() const { return timer_; }

 private:
  void tick();

  RunClock& clock_;
  Events events_;
  PrintTimer timer_;
  qint32 pauseSeconds_ = 0;
  std::optional<int> fixedSeconds_;
  RunClock::Call fixedCall_ = 0;
  std::int64_t fixedEndsMs_ = 0;
  std::optional<std::int64_t> idleBlockLimit_;
};

}  // namespace velmar
