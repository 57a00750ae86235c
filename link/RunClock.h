#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

class QTimer;

namespace velmar {

// The print run's time: a clock in milliseconds and calls at a later turn
// of the event loop. The window and the command line use the event loop's
// own (QtRunClock); tests drive the run in virtual time through another.
class RunClock {
 public:
  using Call = std::uint64_t;  // 0 is never a call

  virtual ~RunClock() = default;
  virtual std::int64_t nowMs() const = 0;
  // Calls `what` once, `ms` from now; 0: at the next turn of the event
  // loop, after what is pending already.
  virtual Call after(std::int64_t ms, std::function<void()> what) = 0;
  // The call does not come (nothing happens for one that came already).
  virtual void cancel(Call call) = 0;
};

// The event loop's clock. A test may make its seconds shorter: one second
// of the run's time lasts `realMsPerSecond` real milliseconds.
class QtRunClock final : public RunClock {
 public:
  QtRunClock();
  ~QtRunClock() override;
  std::int64_t nowMs() const override;
  Call after(std::int64_t ms, std::function<void()> what) override;
  void cancel(Call call) override;
  void setSecondScale(int realMsPerSecond);

 private:
  QObject context_;
  QElapsedTimer clock_;
  std::int64_t offsetMs_ = 0;  // run time before the last change of scale
  int realMsPerSecond_ = 1000;
  Call nextCall_ = 0;
  std::unordered_map<Call, QTimer*> calls_;
};

}  // namespace velmar
