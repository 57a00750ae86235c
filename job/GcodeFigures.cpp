/*
 * Derives figures, boxes, a preview and a frame job from a G-code job by driving a GcodeJobReader
 * over its moves. AddToBoxes is the shared box rule, so FiguresOfGcodeJob and GcodeBoxesOf agree;
 * FiguresOfGcodeJob also feeds each move to a GrblMotionModel for the time estimate. The preview
 * counts burns per pixel and maps counts to greys through a table.
 */
#include "job/GcodeFigures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "job/GcodeJobFile.h"

namespace velmar {

void GcodeBox::add(std::int64_t x, std::int64_t y) {
  xMin = std::min(xMin, x);
  xMax = std::max(xMax, x);
  yMin = std::min(yMin, y);
  yMax = std::max(yMax, y);
}

namespace {

// Where a move takes the burn box and the travel box: a burn widens both, a
// travel the travel box only, laser off neither. A burn starts where the
// head already is, so its start is in the travel box before it.
void AddToBoxes(const GcodeMove& m, int decimals, std::optional<GcodeBox>& burn, GcodeBox& travel) {
  if (m.kind == GcodeMoveKind::LaserOff) return;
  if (m.kind == GcodeMoveKind::Burn) {
    // Seeding at the burn's start keeps the default zero corner out of the burn box.
    if (!burn) burn = GcodeBox{m.fromX, m.fromX, m.y, m.y, decimals};
    burn->add(m.fromX, m.y);
    burn->add(m.x, m.y);
  }
  // Every travel and burn end widens the travel box, whose zero start puts the work zero inside
  // it.
  travel.add(m.x, m.y);
}

}  // namespace

GcodeFigures FiguresOfGcodeJob(const JobText& job, const GrblMachine& machine) {
  GcodeFigures f;
  f.lines = job.lineCount();
  // One line end per line is added to the text bytes.
  f.bytes = job.textBytes() + job.lineCount();
  GcodeJobReader reader(job);
  const double tick = reader.grid().tickMm();
  const double feed = reader.settings().feed;
  f.travelBox.decimals = reader.grid().decimals;
  GrblMotionModel motion(machine);
  GcodeMove m;
  while (reader.next(m)) {
    AddToBoxes(m, f.travelBox.decimals, f.burnBox, f.travelBox);
    switch (m.kind) {
      case GcodeMoveKind::LaserOff:
        motion.synchronize();
        break;
      case GcodeMoveKind::Travel:
        ++f.travels;
        motion.moveTo(static_cast<double>(m.x) * tick, static_cast<double>(m.y) * tick, true, feed);
        break;
      case GcodeMoveKind::Burn:
        ++f.burns;
        // Burns may run either way, so the length is the absolute X difference.
        f.burnLengthTicks += m.x > m.fromX ? m.x - m.fromX : m.fromX - m.x;
        motion.moveTo(static_cast<double>(m.x) * tick, static_cast<double>(m.y) * tick, false, feed);
        break;
    }
  }
  motion.synchronize();
  f.burnLengthMm = static_cast<double>(f.burnLengthTicks) * tick;
  f.motionSeconds = motion.seconds();
  // Ten bits a byte: 11520 bytes take one second at 115200 baud.
  f.wireSeconds = static_cast<double>(f.bytes) * 10.0 / kGrblBaud;
  return f;
}

Picture GcodeBurnPreview(const JobText& job) {
  GcodeJobReader reader(job);
  const int W = reader.width(), H = reader.height();
  const GcodeSettings& s = reader.settings();
  Picture preview(W, H);
  // Every byte 255 makes the picture white before burns are drawn.
  if (!preview.empty()) std::memset(preview.data(), 255, preview.byteSize());
  const bool gray = s.mode == GcodeBurnMode::Gray;
  // On/off: burns per pixel; gray: the darkest burn per pixel.
  std::vector<std::uint8_t> counts(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
  GcodeMove m;
  while (reader.next(m)) {
    if (m.kind != GcodeMoveKind::Burn || preview.empty()) continue;
    std::uint8_t* row = counts.data() + static_cast<std::size_t>(m.row) * static_cast<std::size_t>(W);
    if (gray) {
      const auto dark = static_cast<std::uint8_t>(DarknessOfPower(m.power, s.lowPower, s.highPower));
      // Gray keeps the darkest burn per pixel, so overlapping burns do not add up.
      for (int c = m.firstColumn; c < m.endColumn; ++c) row[c] = std::max(row[c], dark);
    } else {
      for (int c = m.firstColumn; c < m.endColumn; ++c) {
        // Counts stop at passes, which keeps them inside the table below.
        if (row[c] < s.passes) ++row[c];
      }
    }
  }
  std::uint8_t grey[256];
  for (int v = 0; v < 256; ++v) {
    // On/off maps k burns of N passes to 255 - 255k/N: with 3 passes one burn gives 170 and three
    // give 0. Gray maps darkness d to 255 - d.
    grey[v] = static_cast<std::uint8_t>(gray ? 255 - v : 255 - (255 * std::min(v, s.passes)) / s.passes);
  }
  for (int y = 0; y < H; ++y) {
    std::uint8_t* out = preview.row(y);
    const std::uint8_t* in = counts.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(W);
    // Each pixel is three equal bytes.
    for (int x = 0; x < W; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey[in[x]];
  }
  return preview;
}

GcodeBoxes GcodeBoxesOf(const JobText& job) {
  GcodeJobReader reader(job);
  GcodeBoxes boxes;
  boxes.travel.decimals = reader.grid().decimals;
  GcodeMove m;
  while (reader.next(m)) AddToBoxes(m, boxes.travel.decimals, boxes.burn, boxes.travel);
  return boxes;
}

std::optional<GcodeBox> GcodeBurnBox(const JobText& job) { return GcodeBoxesOf(job).burn; }

GcodeBox GcodeTravelBox(const JobText& job) { return GcodeBoxesOf(job).travel; }

JobReach GcodeReachInUnits(const GcodeBox& travel, double stepMm) {
  // A tick is 10^-decimals mm, so ticks times tick over stepMm gives machine units; ceil keeps the
  // reach from being understated.
  const double tick = std::pow(10.0, -travel.decimals);
  const double reachY = static_cast<double>(travel.yMax) * tick / stepMm;
  const double reachX = static_cast<double>(travel.xMax) * tick / stepMm;
  return JobReach{static_cast<std::int64_t>(std::ceil(reachY)), static_cast<std::int64_t>(std::ceil(reachX))};
}

JobText GcodeFrameJob(const GcodeBox& b) {
  JobText job;
  // Each line written into a buffer of its own.
  auto move = [&job, d = b.decimals](std::string_view head, char axis, std::int64_t v, std::optional<std::int64_t> y) {
    char* const begin = job.beginLine(64);
    char* p = begin;
    for (char c : head) *p++ = c;
    *p++ = axis;
    p = WriteTicks(p, v, d);
    if (y) {
      *p++ = ' ';
      *p++ = 'Y';
      p = WriteTicks(p, *y, d);
    }
    job.commitLine(p);
  };
  job.addLine(kGcodeUnitsLine);
  job.addLine(kGcodeLaserOffLine);
  // Only the first move names G0 and both axes; the later ones rely on G0 staying in force and
  // name just the axis that changes.
  move("G0 ", 'X', b.xMin, b.yMin);
  move("", 'X', b.xMax, std::nullopt);
  move("", 'Y', b.yMax, std::nullopt);
  move("", 'X', b.xMin, std::nullopt);
  move("", 'Y', b.yMin, std::nullopt);
  job.addLine(kGcodeHomeLine);
  job.finish();
  return job;
}

}  // namespace velmar
