#pragma once

#include <cstdint>
#include <optional>

#include "imaging/Picture.h"
#include "job/GcodeJob.h"
#include "job/GrblMotion.h"
#include "job/JobOrigin.h"
#include "job/JobText.h"

namespace velmar {

// A box on the machine in ticks of a job's grid (10^-decimals mm).
struct GcodeBox {
  std::int64_t xMin = 0, xMax = 0;
  std::int64_t yMin = 0, yMax = 0;
  int decimals = 0;
  bool operator==(const GcodeBox&) const = default;
  void add(std::int64_t x, std::int64_t y);
};

// What a G-code job asks of the line and of the controller, from its text.
struct GcodeFigures {
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;            // what a sender sends: every line and its line end
  std::uint64_t burns = 0;            // G1 moves
  std::uint64_t travels = 0;          // G0 moves, the closing one included
  double burnLengthMm = 0;
  std::int64_t burnLengthTicks = 0;   // the same, exactly, in ticks of the job's grid
  std::optional<GcodeBox> burnBox;    // where the laser burns; nothing when it never does
  GcodeBox travelBox;                 // where the head goes, the work zero included
  double motionSeconds = 0;           // GrblMotionModel over every move
  double wireSeconds = 0;             // the bytes at kGrblBaud, 8N1
};

// The usual line of a GRBL controller: 115200 baud, ten bits a byte.
inline constexpr double kGrblBaud = 115200;

// One pass over the job (read as GcodeJobReader reads it; a line that does
// not fit throws JobLineError naming it).
GcodeFigures FiguresOfGcodeJob(const JobText& job, const GrblMachine& machine);

// The burn preview of a G-code job: the picture it burns, at the size its
// header gives. Gray: every burned pixel has the grey of its power
// (255 - DarknessOfPower), white where nothing burns; on/off: darker with
// every pass that burns it, 255 - (255 x burns) div N, as the DM/PL preview.
// The origin is taken off: the picture in its own place. Throws JobLineError.
Picture GcodeBurnPreview(const JobText& job);

// Both boxes of a job from one pass over it: where it burns (nothing when it
// burns nothing) and where the head goes (the end of every move and the work
// zero, where it starts and ends). Throws JobLineError.
struct GcodeBoxes {
  std::optional<GcodeBox> burn;
  GcodeBox travel;
};
GcodeBoxes GcodeBoxesOf(const JobText& job);

// The box of a job's burns; nothing when it burns nothing. Throws
// JobLineError.
std::optional<GcodeBox> GcodeBurnBox(const JobText& job);

// Where the head goes: the end of every move and the work zero, where it
// starts and ends. Throws JobLineError.
GcodeBox GcodeTravelBox(const JobText& job);

// The travel box's farthest Y and X in machine units of `stepMm` (above 0), rounded up, for CheckLimit.
JobReach GcodeReachInUnits(const GcodeBox& travel, double stepMm);

// The frame trace of a box, laser off throughout: millimetres and absolute
// coordinates, the laser switched off, G0 to the four corners and back to the
// first, then back to the work zero:
//   G21 G90 G94 / M5 / G0 Xa Yb / Xc / Yd / Xa / Yb / G0 X0 Y0
JobText GcodeFrameJob(const GcodeBox& box);

}  // namespace velmar
