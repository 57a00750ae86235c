#pragma once

#include <cstdint>
#include <optional>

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

// The farthest a job compiled from a W x H picture can move the head: the
// last pass of the last row and the right border of the picture, both moved
// by the origin. Worked out from the sizes, before anything is compiled, so
// a white margin counts as part of the picture.
struct JobReach {
  std::int64_t y = 0;
  std::int64_t x = 0;
  bool operator==(const JobReach&) const = default;
};
// Nothing for an empty picture: its job has no runs.
std::optional<JobReach> ReachOfPicture(int width, int height, int pixelSize, int passes, JobOrigin origin);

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
