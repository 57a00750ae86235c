#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "job/JobText.h"

namespace velmar {

// Where a job burns: the smallest box around all its run lines, in machine
// units (Y is the row position, X the column position).
struct JobBounds {
  std::int64_t yMin = 0, yMax = 0;
  std::int64_t xMin = 0, xMax = 0;
  bool operator==(const JobBounds&) const = default;
};

// The bounds of a DM/PL job's run lines, read from the job itself; nothing
// when it burns nothing. Throws JobLineError (job/RunLines.h) for a job
// that is not as the compiler writes it.
std::optional<JobBounds> BoundsOfRuns(const JobText& job);

// The frame trace: the head travels the box with the pen up and comes home.
// The header line, pen-up moves to the four corners and back to the first,
// then "U0,0 " and the trailer line; no pen-down move anywhere.
std::string FrameCommand(const JobBounds& bounds);

}  // namespace velmar
