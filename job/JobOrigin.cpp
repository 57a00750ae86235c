/*
 * Finds a job's reach by running the raster walk with a writer that keeps only maxima, then
 * compares that reach against a machine's limits.
 */
#include "job/JobOrigin.h"

#include <algorithm>

#include "job/RasterWalk.h"

namespace velmar {

namespace {

struct ReachWriter {
  std::optional<JobReach> reach;
  void run(std::int64_t y, std::int64_t xs, std::int64_t xe) {
    // A run may go either way along its row, so its far edge is the larger end.
    const std::int64_t x = std::max(xs, xe);
    // The first run seeds both maxima, so reach stays empty only when the walk yields no run.
    if (!reach) reach = JobReach{y, x};
    reach->y = std::max(reach->y, y);
    reach->x = std::max(reach->x, x);
  }
};

}  // namespace

std::optional<JobReach> ReachOfWalk(const Picture& picture, int pixelSize, int passes, JobOrigin origin) {
  ReachWriter writer;
  NoProgress none;
  RasterWalk(picture, pixelSize, passes, writer, none);
  if (!writer.reach) return std::nullopt;
  // The origin is added once, after the walk, since it shifts every run alike.
  return JobReach{writer.reach->y + origin.y, writer.reach->x + origin.x};
}

std::optional<LimitBreach> CheckLimit(const JobReach& reach, const MachineLimit& limit) {
  // Y is tested before X, so a job past both limits reports Y. A limit of 0 or less skips its
  // axis.
  if (limit.y > 0 && reach.y > limit.y) return LimitBreach{LimitAxis::Y, reach.y, limit.y};
  if (limit.x > 0 && reach.x > limit.x) return LimitBreach{LimitAxis::X, reach.x, limit.x};
  return std::nullopt;
}

}  // namespace velmar
