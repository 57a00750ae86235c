#include "job/GcodeFigures.h"

#include <algorithm>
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

GcodeFigures FiguresOfGcodeJob(const JobText& job, const GrblMachine& machine) {
  GcodeFigures f;
  f.lines = job.lineCount();
  f.bytes = job.textBytes() + job.lineCount();
  GcodeJobReader reader(job);
  const double tick = reader.grid().tickMm();
  const double feed = reader.settings().feed;
  f.travelBox.decimals = reader.grid().decimals;
  GrblMotionModel motion(machine);
  GcodeMove m;
  while (reader.next(m)) {
    switch (m.kind) {
      case GcodeMoveKind::LaserOff:
        motion.synchronize();
        break;
      case GcodeMoveKind::Travel:
        ++f.travels;
        f.travelBox.add(m.x, m.y);
        motion.moveTo(static_cast<double>(m.x) * tick, static_cast<double>(m.y) * tick, true, feed);
        break;
      case GcodeMoveKind::Burn:
        ++f.burns;
        f.burnLengthTicks += m.x > m.fromX ? m.x - m.fromX : m.fromX - m.x;
        if (!f.burnBox) f.burnBox = GcodeBox{m.fromX, m.fromX, m.y, m.y, reader.grid().decimals};
        f.burnBox->add(m.fromX, m.y);
        f.burnBox->add(m.x, m.y);
        f.travelBox.add(m.x, m.y);
        motion.moveTo(static_cast<double>(m.x) * tick, static_cast<double>(m.y) * tick, false, feed);
        break;
    }
  }
  motion.synchronize();
  f.burnLengthMm = static_cast<double>(f.burnLengthTicks) * tick;
  f.motionSeconds = motion.seconds();
  f.wireSeconds = static_cast<double>(f.bytes) * 10.0 / kGrblBaud;
  return f;
}

Picture GcodeBurnPreview(const JobText& job) {
  GcodeJobReader reader(job);
  const int W = reader.width(), H = reader.height();
  const GcodeSettings& s = reader.settings();
  Picture preview(W, H);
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
      for (int c = m.firstColumn; c < m.endColumn; ++c) row[c] = std::max(row[c], dark);
    } else {
      for (int c = m.firstColumn; c < m.endColumn; ++c) {
        if (row[c] < s.passes) ++row[c];
      }
    }
  }
  std::uint8_t grey[256];
  for (int v = 0; v < 256; ++v) {
    grey[v] = static_cast<std::uint8_t>(gray ? 255 - v : 255 - (255 * std::min(v, s.passes)) / s.passes);
  }
  for (int y = 0; y < H; ++y) {
    std::uint8_t* out = preview.row(y);
    const std::uint8_t* in = counts.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(W);
    for (int x = 0; x < W; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey[in[x]];
  }
  return preview;
}

std::optional<GcodeBox> GcodeBurnBox(const JobText& job) {
  std::optional<GcodeBox> box;
  GcodeJobReader reader(job);
  GcodeMove m;
  while (reader.next(m)) {
    if (m.kind != GcodeMoveKind::Burn) continue;
    if (!box) box = GcodeBox{m.fromX, m.fromX, m.y, m.y, reader.grid().decimals};
    box->add(m.fromX, m.y);
    box->add(m.x, m.y);
  }
  return box;
}

GcodeBox GcodeTravelBox(const JobText& job) {
  GcodeJobReader reader(job);
  GcodeBox box;
  box.decimals = reader.grid().decimals;
  GcodeMove m;
  while (reader.next(m)) {
    if (m.kind != GcodeMoveKind::LaserOff) box.add(m.x, m.y);
  }
  return box;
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
