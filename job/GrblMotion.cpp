#include "job/GrblMotion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmar {

namespace {

constexpr double kHuge = std::numeric_limits<double>::infinity();

// The largest value along unit vector (ux, uy) that keeps each axis's share
// within its own limit.
double AlongLimit(double ux, double uy, double limitX, double limitY) {
  double v = kHuge;
  if (std::fabs(ux) > 1e-12) v = std::min(v, limitX / std::fabs(ux));
  if (std::fabs(uy) > 1e-12) v = std::min(v, limitY / std::fabs(uy));
  return v;
}

}  // namespace

double TrapezoidSeconds(double length, double v0, double v1, double nominal, double accel) {
  if (length <= 0) return 0;
  v0 = std::min(v0, nominal);
  v1 = std::min(v1, nominal);
  // The peak of a triangle, if the move is too short to cruise.
  const double peakSquared = (2 * accel * length + v0 * v0 + v1 * v1) / 2;
  if (peakSquared >= nominal * nominal) {
    const double up = (nominal * nominal - v0 * v0) / (2 * accel);
    const double down = (nominal * nominal - v1 * v1) / (2 * accel);
    const double cruise = std::max(length - up - down, 0.0);
    return (nominal - v0) / accel + (nominal - v1) / accel + cruise / nominal;
  }
  const double peak = std::sqrt(std::max(peakSquared, std::max(v0 * v0, v1 * v1)));
  return (peak - v0) / accel + (peak - v1) / accel;
}

GrblMotionModel::GrblMotionModel(const GrblMachine& machine) : machine_(machine) {
  machine_.plannerBlocks = std::max(machine_.plannerBlocks, 1);
}

void GrblMotionModel::moveTo(double x, double y, bool rapid, double feedMmPerMin) {
  const double dx = x - x_, dy = y - y_;
  const double length = std::hypot(dx, dy);
  if (length <= 1e-9) return;
  x_ = x;
  y_ = y;
  const double ux = dx / length, uy = dy / length;
  Block b;
  b.length = length;
  const double maxRate = AlongLimit(ux, uy, machine_.maxRateX, machine_.maxRateY);
  b.nominal = (rapid ? maxRate : std::min(feedMmPerMin, maxRate)) / 60.0;
  b.accel = AlongLimit(ux, uy, machine_.accelX, machine_.accelY);
  if (planned_.empty()) {
    b.maxEntrySquared = 0;  // the planner is empty: the head is at rest
  } else {
    // Junction deviation: the speed at which the head, rounding the corner
    // on an arc that stays within the deviation of it, feels no more than
    // the acceleration that the axes allow along the corner's bisector.
    const double cosTheta = -(ux_ * ux + uy_ * uy);
    double junctionSquared;
    if (cosTheta > 0.999999) {
      junctionSquared = 0;  // turning back
    } else if (cosTheta < -0.999999) {
      junctionSquared = kHuge;  // straight on
    } else {
      double jx = ux - ux_, jy = uy - uy_;
      const double jl = std::hypot(jx, jy);
      jx /= jl;
      jy /= jl;
      const double junctionAccel = AlongLimit(jx, jy, machine_.accelX, machine_.accelY);
      const double sinHalf = std::sqrt(0.5 * (1.0 - cosTheta));
      junctionSquared = junctionAccel * machine_.junctionDeviation * sinHalf / (1.0 - sinHalf);
    }
    b.maxEntrySquared = std::min({junctionSquared, b.nominal * b.nominal, lastNominal_ * lastNominal_});
  }
  ux_ = ux;
  uy_ = uy;
  lastNominal_ = b.nominal;
  if (static_cast<int>(planned_.size()) == machine_.plannerBlocks) executeOldest();
  planned_.push_back(b);
  ++moves_;
}

void GrblMotionModel::executeOldest() {
  // The speed the next block may be entered at: from the end of the buffer
  // (at rest) backwards, each block entered no faster than it can slow down
  // from within its length.
  double limit = 0;
  for (std::size_t i = planned_.size(); i-- > 1;) {
    const Block& b = planned_[i];
    limit = std::min(b.maxEntrySquared, limit + 2 * b.accel * b.length);
  }
  const Block& oldest = planned_.front();
  const double reachable = entry_ * entry_ + 2 * oldest.accel * oldest.length;
  const double exitSquared = planned_.size() > 1 ? std::min(limit, reachable) : 0.0;
  const double exit = std::sqrt(std::max(exitSquared, 0.0));
  seconds_ += TrapezoidSeconds(oldest.length, entry_, exit, oldest.nominal, oldest.accel);
  entry_ = exit;
  planned_.pop_front();
}

void GrblMotionModel::synchronize() {
  while (!planned_.empty()) executeOldest();
  entry_ = 0;
}

}  // namespace velmar
