// DM/PL's operator wait on its own, on a clock the test moves: the counting
// wait, the interval Start makes of it, interval 0, the fixed wait, and what
// outlives a run.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "link/DmplWait.h"

using namespace velmar;

namespace {

// Calls come at their time, in the order they were asked for.
class StepClock final : public RunClock {
 public:
  std::int64_t nowMs() const override { return now_; }
  Call after(std::int64_t ms, std::function<void()> what) override {
    calls_[++last_] = {now_ + ms, std::move(what)};
    return last_;
  }
  void cancel(Call call) override { calls_.erase(call); }
  void runFor(std::int64_t ms) {
    const std::int64_t end = now_ + ms;
    for (;;) {
      auto next = calls_.end();
      for (auto it = calls_.begin(); it != calls_.end(); ++it) {
        if (it->second.first <= end && (next == calls_.end() || it->second.first < next->second.first)) next = it;
      }
      if (next == calls_.end()) break;
      now_ = next->second.first;
      std::function<void()> what = std::move(next->second.second);
      calls_.erase(next);
      what();
    }
    now_ = end;
  }

 private:
  std::int64_t now_ = 0;
  Call last_ = 0;
  std::map<Call, std::pair<std::int64_t, std::function<void()>>> calls_;
};

struct Fixture {
  StepClock clock;
  std::vector<qint32> counted;
  int ended = 0;
  DmplWait wait{clock, {[this](qint32 seconds) { counted.push_back(seconds); }, [this] { ++ended; }}};
};

}  // namespace

TEST(DmplWait, PauseCountsUntilStartAndStartMakesTheIntervalOfLaterWaits) {
  Fixture f;
  f.wait.pause();
  EXPECT_TRUE(f.wait.active());
  EXPECT_EQ(f.wait.current().kind, WaitKind::UntilStart);
  f.clock.runFor(3500);
  EXPECT_EQ(f.counted, (std::vector<qint32>{1, 2, 3}));
  EXPECT_EQ(f.ended, 0);  // a counting wait never ends by itself

  f.wait.start();
  EXPECT_FALSE(f.wait.active());
  EXPECT_EQ(f.wait.timer().interval(), 3000u);
  EXPECT_EQ(f.wait.next().kind, WaitKind::Timed);
  EXPECT_EQ(f.wait.next().seconds, 3);

  // The next answer's wait ends by itself after the seconds counted, once.
  f.wait.afterAnswer();
  f.clock.runFor(1000);
  EXPECT_EQ(f.wait.current().kind, WaitKind::Timed);
  EXPECT_EQ(f.wait.current().leftMs, 2000);
  f.clock.runFor(2000);
  EXPECT_EQ(f.ended, 1);
  EXPECT_FALSE(f.wait.active());
  f.clock.runFor(10000);
  EXPECT_EQ(f.ended, 1);

  // The seconds are never reset: a later Pause counts on from them.
  f.wait.pause();
  f.clock.runFor(1000);
  EXPECT_EQ(f.counted.back(), 4);
  EXPECT_EQ(f.wait.pauseSeconds(), 4);
}

TEST(DmplWait, AStartWithNothingCountedMakesWaitsThatLastUntilStart) {
  Fixture f;
  f.wait.start();
  EXPECT_EQ(f.wait.timer().interval(), 0u);
  f.wait.afterAnswer();
  f.clock.runFor(3600 * 1000);
  EXPECT_TRUE(f.wait.active());
  EXPECT_EQ(f.ended, 0);
  EXPECT_TRUE(f.counted.empty());
  EXPECT_EQ(f.wait.current().kind, WaitKind::UntilStart);
  EXPECT_EQ(f.wait.next().kind, WaitKind::UntilStart);
  f.wait.start();
  EXPECT_FALSE(f.wait.active());
}

TEST(DmplWait, TheFixedWaitReplacesTheTimersRules) {
  struct Case {
    std::optional<int> set;
    std::optional<int> kept;
    WaitKind next;
    bool waits;
  };
  const Case cases[] = {
      {5, 5, WaitKind::Timed, true},
      {0, 0, WaitKind::None, false},
      {-3, 0, WaitKind::None, false},
      {std::nullopt, std::nullopt, WaitKind::UntilStart, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.value_or(-100));
    Fixture f;
    f.wait.setFixed(c.set);
    EXPECT_EQ(f.wait.fixed(), c.kept);
    EXPECT_EQ(f.wait.next().kind, c.next);
    f.wait.afterAnswer();
    EXPECT_EQ(f.wait.active(), c.waits);
    f.clock.runFor(5000);
    EXPECT_EQ(f.ended, c.set.value_or(0) > 0 ? 1 : 0);
    EXPECT_EQ(f.wait.active(), !c.set.has_value());
  }
}

TEST(DmplWait, AFixedWaitEndsWithItsRunTheTimersOutlivesIt) {
  Fixture f;
  f.wait.setFixed(10);
  f.wait.afterAnswer();
  f.wait.leaveRun();
  EXPECT_FALSE(f.wait.active());
  f.clock.runFor(20000);
  EXPECT_EQ(f.ended, 0);

  // A Pause before the next run: the run begins in it.
  f.wait.pause();
  f.wait.leaveRun();
  EXPECT_TRUE(f.wait.active());
  f.clock.runFor(2000);
  EXPECT_EQ(f.counted, (std::vector<qint32>{1, 2}));

  // end() (Stop, a fault) ends a wait at once and keeps the interval for
  // the next run.
  f.wait.start();
  f.wait.setFixed(std::nullopt);
  f.wait.afterAnswer();
  EXPECT_EQ(f.wait.current().kind, WaitKind::Timed);
  f.wait.end();
  EXPECT_FALSE(f.wait.active());
  EXPECT_EQ(f.wait.timer().interval(), 2000u);
  f.clock.runFor(5000);
  EXPECT_EQ(f.ended, 0);
  EXPECT_EQ(f.counted.size(), 2u);
}

TEST(DmplWait, PauseWithoutARunLimitsTheNextBlockToTheNumberShownPlus100) {
  Fixture f;
  EXPECT_EQ(f.wait.idleBlockLimit(), std::nullopt);
  f.wait.limitIdleBlock(3, 64000);
  EXPECT_EQ(f.wait.idleBlockLimit(), 103);
  f.wait.limitIdleBlock(70000, 64000);
  EXPECT_EQ(f.wait.idleBlockLimit(), 64000);
  f.wait.forgetIdleBlockLimit();
  EXPECT_EQ(f.wait.idleBlockLimit(), std::nullopt);
}
