/*
 * Writes DM/PL job text into a JobText: a fixed header line, one line of four pen moves per run
 * built in place in reserved buffer space, and three fixed closing lines.
 */
#include "job/DmplJob.h"

#include <charconv>
#include <cstring>
#include <string>

#include "job/Commands.h"

namespace velmar {

void DmplLineWriter::header() { job_.addLine(DmplHeaderLine); }

void DmplLineWriter::run(std::int64_t y, std::int64_t xs, std::int64_t xe) {
  // Four moves of at most 1 + 20 + 1 + 20 + 1 characters each.
  char* const begin = job_.beginLine(4 * 43);
  // Every move shares the run's Y, so it is formatted once and copied into each of the four moves.
  char yText[24];
  char* const yEnd = std::to_chars(yText, yText + sizeof yText, y).ptr;
  const std::size_t yLength = static_cast<std::size_t>(yEnd - yText);
  char* p = begin;
  auto move = [&](char pen, std::int64_t x) {
    *p++ = pen;
    std::memcpy(p, yText, yLength);
    p += yLength;
    *p++ = ',';
    p = std::to_chars(p, p + 20, x).ptr;
    *p++ = ' ';
  };
  move(DmplPenUp[0], xs);
  move(DmplPenDown[0], xs);
  move(DmplPenDown[0], xe);
  move(DmplPenUp[0], xe);
  // The committed length is wherever the moves stopped writing.
  job_.commitLine(p);
}

void DmplLineWriter::closing() {
  job_.addLine(DmplLiftLine);
  job_.addLine(DmplStopReturn);
  job_.addLine(DmplTrailerLine);
}

}  // namespace velmar
