#pragma once

#include <cstdint>
#include <string>

#include "job/JobText.h"

namespace velmar {

// What a DM/PL job asks of the line and of the machine, from its text alone.
struct JobFigures {
  std::uint64_t lines = 0;       // header and closing lines included
  std::uint64_t bytes = 0;       // what Print sends, nothing between lines
  std::uint64_t runs = 0;        // pen-down segments (run lines)
  std::uint64_t burnLength = 0;  // sum of |Xe - Xs| over the runs, machine units
};

// One pass over the job text. The job must be as the compiler writes it;
// another line throws JobLineError (job/RunLines.h) naming it. How often the
// machine answers during a print is its protocol's to say (link/).
JobFigures FiguresOfJob(const JobText& job);

// The serial line: 9600 baud, 8N1, so ten bits on the wire per byte. The
// least time a job can take; the machine's own pace and the operator's waits
// come on top.
inline constexpr std::uint64_t kWireBaud = 9600;
inline constexpr std::uint64_t kWireBitsPerByte = 10;

// bytes * 10 / 9600 seconds: exact as a fraction, as a double, and rounded up
// to whole seconds.
inline double WireSeconds(std::uint64_t bytes) {
  return static_cast<double>(bytes * kWireBitsPerByte) / static_cast<double>(kWireBaud);
}
inline std::uint64_t WireSecondsRoundedUp(std::uint64_t bytes) {
  return (bytes * kWireBitsPerByte + kWireBaud - 1) / kWireBaud;
}

// The picture's extent on the machine: W x P by H x P machine units.
struct JobExtent {
  std::int64_t widthUnits = 0;
  std::int64_t heightUnits = 0;
};
JobExtent ExtentOf(int width, int height, int pixelSize);

// Seconds as h:mm:ss, the hours as many as it takes (172:13:07).
std::string FormatDuration(std::uint64_t seconds);

}  // namespace velmar
