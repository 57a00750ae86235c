/*
 * Reads --origin and --limit as Y,X pairs. Before compiling, it refuses a picture whose job would
 * travel past the machine's limit. ParsePair splits at the first comma and bounds both numbers by
 * kMaxMachineCoordinate. RefusePastLimit walks the picture only when an axis is limited, and turns
 * a breach into a failure whose words DescribeBreach builds.
 */
#include "cli/Placement.h"

#include <stdexcept>

namespace velmar::cli {

namespace {

// "Y,X", each from `low` to the largest machine coordinate.
std::pair<std::int64_t, std::int64_t> ParsePair(const std::string& name, const std::string& text, long low) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) throw UsageError(name + " must be Y,X, not '" + text + "'");
  // The Y part is everything before the first comma and X everything after it, so "12,300" gives Y
  // 12 and X 300.
  const long y = Args::parseInteger(text.substr(0, comma), "the Y of " + name, low, kMaxMachineCoordinate);
  const long x = Args::parseInteger(text.substr(comma + 1), "the X of " + name, low, kMaxMachineCoordinate);
  return {y, x};
}

}  // namespace

JobOrigin OriginOption(const Args& args) {
  const auto text = args.option("--origin");
  // Without the option the value is default-constructed: the origin 0,0.
  if (!text) return {};
  const auto [y, x] = ParsePair("--origin", *text, 0);
  return {y, x};
}

MachineLimit LimitOption(const Args& args) {
  const auto text = args.option("--limit");
  if (!text) return {};
  const auto [y, x] = ParsePair("--limit", *text, 0);
  return {y, x};
}

std::string DescribeBreach(const LimitBreach& breach) {
  const char* axis = breach.axis == LimitAxis::Y ? "Y" : "X";
  return std::string("the job would pass the machine's ") + axis + " limit of " + std::to_string(breach.limit) +
         ": it reaches " + axis + " " + std::to_string(breach.reach);
}

void RefusePastLimit(const Picture& picture, int pixelSize, int passes, JobOrigin origin, const MachineLimit& limit) {
  // An axis at 0 or below is open; with both open there is nothing to compare, so the walk is
  // skipped.
  if (limit.y <= 0 && limit.x <= 0) return;
  const std::optional<JobReach> reach = ReachOfWalk(picture, pixelSize, passes, origin);
  // If the walk yields no reach, there is nothing to compare against the limit and the picture
  // passes.
  if (!reach) return;
  if (const std::optional<LimitBreach> breach = CheckLimit(*reach, limit)) {
    throw std::runtime_error(DescribeBreach(*breach) + "; nothing was compiled");
  }
}

}  // namespace velmar::cli
