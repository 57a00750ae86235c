#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "job/Commands.h"
#include "job/JobText.h"

namespace velmar {

// Reading a DM/PL job back: the burn preview and the job's figures both walk
// the job text, not the picture, so that they show what Print would send.

// The moves of one run line, in machine units: the pen goes down at
// (y, xs) and burns along the row to (y, xe).
struct RunMoves {
  std::int64_t y = 0;
  std::int64_t xs = 0;
  std::int64_t xe = 0;
};

// A job line that does not belong where it is. line() counts from 0, the
// header being line 0, like the print run's "from line"; the message says
// "line K: ..." with the same number.
class JobLineError : public std::runtime_error {
 public:
  JobLineError(std::size_t line, const std::string& message) : std::runtime_error(message), line_(line) {}
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

namespace runlines_detail {

// A decimal number as the compiler writes it: no sign, no leading zero, at
// most 18 digits (so it fits without overflow). Returns the end or nullptr.
inline const char* ReadNumber(const char* p, const char* end, std::int64_t& value) {
  if (p == end) return nullptr;
  unsigned d = static_cast<unsigned char>(*p) - '0';
  if (d > 9) return nullptr;
  ++p;
  std::int64_t v = d;
  if (d != 0) {
    const char* limit = end - p > 17 ? p + 17 : end;
    while (p != limit && (d = static_cast<unsigned char>(*p) - '0') <= 9) {
      v = v * 10 + d;
      ++p;
    }
    if (p != end && static_cast<unsigned>(static_cast<unsigned char>(*p) - '0') <= 9) return nullptr;
  }
  value = v;
  return p;
}

// The line as it stands, shortened and with control bytes shown as '?', so
// that a message about it stays one readable line whatever the file held.
std::string Quoted(std::string_view line);

// What the walk expected at the line it stopped at.
enum class Expected { Header, RunOrLift, Return, Trailer, End };

[[noreturn]] void ThrowLineError(const JobText& job, std::size_t line, Expected expected);

}  // namespace runlines_detail

// A run line exactly as the compiler writes it, "U" Y "," Xs " " "D" Y ","
// Xs " " "D" Y "," Xe " " "U" Y "," Xe " ": the same Y in all four moves,
// the pen down where it came up and up where it stopped, nothing before or
// after. Anything else is not a run line.
inline std::optional<RunMoves> ParseRunLine(std::string_view line) {
  using runlines_detail::ReadNumber;
  const char* p = line.data();
  const char* const end = p + line.size();
  RunMoves m;
  if (p == end || *p != DmplPenUp[0]) return std::nullopt;
  const char* const first = ++p;  // "Y,Xs " of the first move
  p = ReadNumber(p, end, m.y);
  if (!p || p == end || *p != ',') return std::nullopt;
  const std::size_t yComma = static_cast<std::size_t>(p + 1 - first);  // "Y,"
  p = ReadNumber(p + 1, end, m.xs);
  if (!p || p == end || *p != ' ') return std::nullopt;
  ++p;
  const std::size_t firstLength = static_cast<std::size_t>(p - first);
  // Pen down on the spot: the same coordinates again.
  if (static_cast<std::size_t>(end - p) < 1 + firstLength || *p != DmplPenDown[0] ||
      std::memcmp(p + 1, first, firstLength) != 0)
    return std::nullopt;
  p += 1 + firstLength;
  // Pen down along the row to Xe.
  if (static_cast<std::size_t>(end - p) < 1 + yComma || *p != DmplPenDown[0] || std::memcmp(p + 1, first, yComma) != 0)
    return std::nullopt;
  const char* const third = p + 1;
  p = ReadNumber(p + 1 + yComma, end, m.xe);
  if (!p || p == end || *p != ' ') return std::nullopt;
  ++p;
  const std::size_t thirdLength = static_cast<std::size_t>(p - third);
  // Pen up on the spot, and the line ends there.
  if (static_cast<std::size_t>(end - p) != 1 + thirdLength || *p != DmplPenUp[0] ||
      std::memcmp(p + 1, third, thirdLength) != 0)
    return std::nullopt;
  return m;
}

// Walks a job as the compiler writes it: the header line, run lines, then
// the lift, return and trailer lines, nothing after them. Calls
// onRun(const RunMoves&) for every run line in order; throws JobLineError
// at the first line that does not fit (or when the closing lines are
// missing, naming the line where they should begin).
template <class OnRun>
void ForEachRun(const JobText& job, OnRun&& onRun) {
  using runlines_detail::Expected;
  using runlines_detail::ThrowLineError;
  const std::size_t n = job.lineCount();
  if (n == 0 || job.line(0) != DmplHeaderLine) ThrowLineError(job, 0, Expected::Header);
  std::size_t i = 1;
  for (; i < n; ++i) {
    const std::optional<RunMoves> moves = ParseRunLine(job.line(i));
    if (!moves) break;
    onRun(*moves);
  }
  const std::pair<std::string_view, Expected> closing[] = {
      {DmplLiftLine, Expected::RunOrLift}, {DmplStopReturn, Expected::Return}, {DmplTrailerLine, Expected::Trailer}};
  for (const auto& [text, expected] : closing) {
    if (i >= n || job.line(i) != text) ThrowLineError(job, i, expected);
    ++i;
  }
  if (i < n) ThrowLineError(job, i, Expected::End);
}

}  // namespace velmar
