/*
 * Takes a DM/PL job's line, byte, run and burn-length counts from its text, and turns a picture
 * size into machine units and seconds into text.
 */
#include "job/JobFigures.h"

#include <cstdio>

#include "job/RunLines.h"

namespace velmar {

JobFigures FiguresOfJob(const JobText& job) {
  JobFigures f;
  f.lines = job.lineCount();
  f.bytes = job.textBytes();
  ForEachRun(job, [&f](const RunMoves& m) {
    ++f.runs;
    // The difference is taken larger minus smaller before the unsigned cast, so a run from 120 to
    // 80 adds 40.
    f.burnLength += static_cast<std::uint64_t>(m.xe > m.xs ? m.xe - m.xs : m.xs - m.xe);
  });
  return f;
}

JobExtent ExtentOf(int width, int height, int pixelSize) {
  // Widened before multiplying, so width times pixelSize cannot overflow int.
  return {static_cast<std::int64_t>(width) * pixelSize, static_cast<std::int64_t>(height) * pixelSize};
}

std::string FormatDuration(std::uint64_t seconds) {
  char text[40];
  // Hours do not wrap at 24: 620000 seconds gives 172:13:20.
  std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

}  // namespace velmar
