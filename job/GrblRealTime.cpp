/*
 * Recognises the bytes a GRBL controller acts on at once and finds the first of them.
 * GrblRealTimeActionOf classifies a single byte. The line scan tries each byte in order and stops
 * at the first one that has an action. The job scan runs the line scan over every line and stamps
 * the line's index on the first hit.
 */
#include "job/GrblRealTime.h"

namespace velmar {

// Exact bytes are matched before the ranges. 0x98 and 0x9F fall through every range to Dropped,
// like any other byte from 0x80.
std::optional<GrblRealTimeAction> GrblRealTimeActionOf(unsigned char byte) {
  switch (byte) {
    case '?': return GrblRealTimeAction::StatusReport;
    case '!': return GrblRealTimeAction::FeedHold;
    case '~': return GrblRealTimeAction::CycleStart;
    case 0x18: return GrblRealTimeAction::SoftReset;
    case 0x84: return GrblRealTimeAction::SafetyDoor;
    case 0x85: return GrblRealTimeAction::JogCancel;
    case 0x9E: return GrblRealTimeAction::LaserStop;
    case 0xA0:
    case 0xA1: return GrblRealTimeAction::CoolantToggle;
    default: break;
  }
  if (byte >= 0x90 && byte <= 0x94) return GrblRealTimeAction::FeedOverride;
  if (byte >= 0x95 && byte <= 0x97) return GrblRealTimeAction::RapidOverride;
  if (byte >= 0x99 && byte <= 0x9D) return GrblRealTimeAction::PowerOverride;
  if (byte >= 0x80) return GrblRealTimeAction::Dropped;
  return std::nullopt;
}

std::optional<GrblRealTimeByte> FindGrblRealTimeByte(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    // The line index stays 0 here; the job overload fills it in.
    if (const auto action = GrblRealTimeActionOf(byte)) return GrblRealTimeByte{0, i, byte, *action};
  }
  return std::nullopt;
}

std::optional<GrblRealTimeByte> FindGrblRealTimeByte(const JobText& job) {
  std::optional<GrblRealTimeByte> found;
  std::size_t index = 0;
  // The walk has no way out; a found byte only makes the rest a quick skip.
  job.forEachLine([&](std::string_view line) {
    if (!found) {
      found = FindGrblRealTimeByte(line);
      if (found) found->line = index;
    }
    // Every line is counted, found or not, so index matches the numbering that JobText::line uses.
    ++index;
  });
  return found;
}

}  // namespace velmar
