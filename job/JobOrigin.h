#pragma once

#include <cstdint>
#include <optional>

#include "imaging/Picture.h"

namespace velmar {

// Where the job starts on the machine, in machine units: every run is moved
// by it (Y along the rows' succession, X along a row). The closing lines and
// the stop return are fixed points of the machine and stay where they are.
struct JobOrigin {
  std::int64_t y = 0;
  std::int64_t x = 0;
  bool isZero() const { return y == 0 && x == 0; }
  bool operator==(const JobOrigin&) const = default;
};

// The largest origin and limit a coordinate may have: far beyond any bed,
// and small enough that no sum with a picture's reach can overflow.
inline constexpr std::int64_t kMaxMachineCoordinate = 1'000'000'000;

// The machine's travel: the largest Y and X it can reach. 0 on an axis
// means that axis has no limit set.
struct MachineLimit {
  std::int64_t y = 0;
  std::int64_t x = 0;
  bool operator==(const MachineLimit&) const = default;
};

// The farthest a job moves the head while it burns: the largest Y and X of
// its run lines.
struct JobReach {
  std::int64_t y = 0;
  std::int64_t x = 0;
  bool operator==(const JobReach&) const = default;
};

// The reach of the job that compiling the picture with these settings and
// this origin would give, from a walk that writes no text, so that a job
// past the machine's limits is refused before it is compiled. Nothing when
// the job would burn nothing. A white margin reaches nowhere: only where the
// pen goes down counts, as in the frame.
std::optional<JobReach> ReachOfWalk(const Picture& picture, int pixelSize, int passes, JobOrigin origin);

enum class LimitAxis { Y, X };

// The first axis on which the reach passes the limit, with both figures.
struct LimitBreach {
  LimitAxis axis = LimitAxis::Y;
  std::int64_t reach = 0;
  std::int64_t limit = 0;
  bool operator==(const LimitBreach&) const = default;
};
std::optional<LimitBreach> CheckLimit(const JobReach& reach, const MachineLimit& limit);

}  // namespace velmar
