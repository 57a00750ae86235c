#include "job/JobOrigin.h"

#include "job/RasterWalk.h"

namespace velmar {

std::optional<JobReach> ReachOfPicture(int width, int height, int pixelSize, int passes, JobOrigin origin) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::int64_t P = pixelSize;
  const std::int64_t O = PassOffset(pixelSize, passes);
  // Y of pass p of row y is y * P + (p + 1) * O; X runs from edge 0 to W * P.
  return JobReach{origin.y + static_cast<std::int64_t>(height - 1) * P + static_cast<std::int64_t>(passes) * O,
                  origin.x + static_cast<std::int64_t>(width) * P};
}

std::optional<LimitBreach> CheckLimit(const JobReach& reach, const MachineLimit& limit) {
  if (limit.y > 0 && reach.y > limit.y) return LimitBreach{LimitAxis::Y, reach.y, limit.y};
  if (limit.x > 0 && reach.x > limit.x) return LimitBreach{LimitAxis::X, reach.x, limit.x};
  return std::nullopt;
}

}  // namespace velmar
