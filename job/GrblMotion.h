#pragma once

#include <cstddef>
#include <deque>

namespace velmar {

// The settings of a GRBL 1.1 controller that decide how long its moves take.
struct GrblMachine {
  double accelX = 500;              // $120, mm/s^2
  double accelY = 500;              // $121
  double maxRateX = 6000;           // $110, mm/min: G0 goes at this rate, and no move faster
  double maxRateY = 6000;           // $111
  double junctionDeviation = 0.01;  // $11, mm
  int plannerBlocks = 15;           // moves the planner holds (GRBL 1.1 on an ATmega328p: 15)
};

// How long a controller takes to move through a stream of moves, planned as
// GRBL's planner plans them:
//
// - Every move is a trapezoid: it accelerates at the acceleration the axes
//   allow along it, cruises at its nominal speed (the feed for G1, the
//   maximum rate for G0, both held to the axes' maximum rates) and slows
//   down for what follows.
// - Where two moves meet, the head keeps the speed that the junction
//   deviation allows for the angle between them: the full speed when they
//   go straight on (a row's burns and travels: G1 and G0 alike), none when
//   one turns back on the other (a row's end in two-way burning), little at
//   a right angle (a row change); never more than the nominal speed of
//   either move.
// - The planner sees only the moves in its buffer. While the stream keeps
//   the buffer full, a move is planned with the plannerBlocks - 1 moves after
//   it known and the last of them ending at rest: a run of short moves cannot
//   go faster than the speed from which the head stops within them. This is
//   what limits a dense gray raster on a small controller.
// - Wherever the stream stops (M5 waits for every move to end; the end of
//   the job), the head comes to rest.
//
// The head starts at rest at (0, 0). Coordinates in mm.
class GrblMotionModel {
 public:
  explicit GrblMotionModel(const GrblMachine& machine);

  // Adds a move to (x, y): G0 when rapid, otherwise G1 at feedMmPerMin.
  // A move of no length is no move (the controller drops it too).
  void moveTo(double x, double y, bool rapid, double feedMmPerMin);
  // Every move so far completes and the head comes to rest.
  void synchronize();
  // The time of every move completed so far; synchronize() first for all.
  double seconds() const { return seconds_; }
  std::size_t moves() const { return moves_; }

 private:
  struct Block {
    double length = 0;
    double nominal = 0;        // mm/s
    double accel = 0;          // mm/s^2
    double maxEntrySquared = 0;
  };
  void executeOldest();

  GrblMachine machine_;
  std::deque<Block> planned_;
  double x_ = 0, y_ = 0;
  double ux_ = 0, uy_ = 0;  // direction of the last move added
  double lastNominal_ = 0;
  double entry_ = 0;        // speed at which the oldest planned block starts
  double seconds_ = 0;
  std::size_t moves_ = 0;
};

// The time of a trapezoid of `length` mm entered at v0 and left at v1 (mm/s),
// cruising at no more than `nominal`, speeding up and slowing down at `accel`.
double TrapezoidSeconds(double length, double v0, double v1, double nominal, double accel);

}  // namespace velmar
