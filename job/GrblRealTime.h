#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "job/JobText.h"

namespace velmar {

// GRBL 1.1 takes some bytes out of the stream the moment they arrive, inside
// a comment or a line as much as between lines: '?', '!', '~', Ctrl-X and
// every byte from 0x80 to 0xFF (the overrides and the rest, which it throws
// away). Such a byte in a streamed line acts at once (a feed hold, a reset,
// a power override) instead of being part of the line, and the line that
// arrives is not the one that was meant. A sender refuses any line holding
// one before it sends anything.

// What the controller does with the byte, for the caller's own words.
enum class GrblRealTimeAction {
  StatusReport,    // '?'
  FeedHold,        // '!'
  CycleStart,      // '~': a resume
  SoftReset,       // Ctrl-X (0x18)
  SafetyDoor,      // 0x84
  JogCancel,       // 0x85
  FeedOverride,    // 0x90..0x94
  RapidOverride,   // 0x95..0x97
  PowerOverride,   // 0x99..0x9D: the laser's (spindle's) power
  LaserStop,       // 0x9E: the spindle stop override
  CoolantToggle,   // 0xA0, 0xA1
  Dropped,         // any other byte from 0x80: thrown away, the line loses it
};

// The action of `byte`, or nothing when the controller takes it into its
// line buffer like any other.
std::optional<GrblRealTimeAction> GrblRealTimeActionOf(unsigned char byte);

struct GrblRealTimeByte {
  std::size_t line = 0;  // counted from 0, like JobLineError's
  std::size_t column = 0;
  unsigned char byte = 0;
  GrblRealTimeAction action = GrblRealTimeAction::Dropped;
};

// The first such byte in a line, or in the whole job (every line, the lines a
// resume skips included: the job is one file, refused whole).
std::optional<GrblRealTimeByte> FindGrblRealTimeByte(std::string_view line);
std::optional<GrblRealTimeByte> FindGrblRealTimeByte(const JobText& job);

}  // namespace velmar
