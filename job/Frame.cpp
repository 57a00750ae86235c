/*
 * Reads a DM/PL job's runs to find the box they cover, and writes a pen-up trace of that box as
 * one DM/PL command.
 */
#include "job/Frame.h"

#include <algorithm>

#include "job/Commands.h"
#include "job/RunLines.h"

namespace velmar {

std::optional<JobBounds> BoundsOfRuns(const JobText& job) {
  std::optional<JobBounds> bounds;
  ForEachRun(job, [&bounds](const RunMoves& m) {
    // A run can go either way along X, so its ends are ordered before the box widens.
    const std::int64_t x0 = std::min(m.xs, m.xe), x1 = std::max(m.xs, m.xe);
    // The first run seeds all four limits; with no runs the result stays empty.
    if (!bounds) {
      bounds = JobBounds{m.y, m.y, x0, x1};
      return;
    }
    bounds->yMin = std::min(bounds->yMin, m.y);
    bounds->yMax = std::max(bounds->yMax, m.y);
    bounds->xMin = std::min(bounds->xMin, x0);
    bounds->xMax = std::max(bounds->xMax, x1);
  });
  return bounds;
}

std::string FrameCommand(const JobBounds& b) {
  std::string command(DmplHeaderLine);
  auto penUp = [&command](std::int64_t y, std::int64_t x) {
    command += DmplPenUp;
    command += std::to_string(y) + "," + std::to_string(x) + " ";
  };
  penUp(b.yMin, b.xMin);
  penUp(b.yMin, b.xMax);
  penUp(b.yMax, b.xMax);
  penUp(b.yMax, b.xMin);
  penUp(b.yMin, b.xMin);
  command += DmplStopReturn;
  command += DmplTrailerLine;
  return command;
}

}  // namespace velmar
