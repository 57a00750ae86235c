/*
 * Builds the messages for job lines that break the expected DM/PL layout; each names the line
 * number and shows its text in a short, printable form.
 */
#include "job/RunLines.h"

namespace velmar::runlines_detail {

std::string Quoted(std::string_view line) {
  constexpr std::size_t kShown = 48;
  std::string out = "\"";
  for (std::size_t i = 0; i < line.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    out += (c < 0x20 || c >= 0x7f) ? '?' : static_cast<char>(c);
  }
  // A cut line gets the ellipsis inside the closing quote: a 60-byte line shows its first 48
  // bytes, then ...".
  out += line.size() > kShown ? "...\"" : "\"";
  return out;
}

void ThrowLineError(const JobText& job, std::size_t line, Expected expected) {
  const std::size_t n = job.lineCount();
  if (n == 0) throw JobLineError(0, "the job is empty: not even a header line");
  // A line at or past the end means the closing lines are missing, so the message names the last
  // line that exists.
  if (line >= n) {
    throw JobLineError(line, "the job ends after line " + std::to_string(n - 1) + " without its closing lines");
  }
  const std::string found = Quoted(job.line(line));
  const std::string where = "line " + std::to_string(line) + ": ";
  switch (expected) {
    case Expected::Header:
      throw JobLineError(line, where + "not the job header " + Quoted(DmplHeaderLine) + ": " + found);
    case Expected::RunOrLift:
      throw JobLineError(line, where + "not a run line: " + found);
    case Expected::Return:
      throw JobLineError(line, where + "expected " + Quoted(DmplStopReturn) + " after " + Quoted(DmplLiftLine) +
                                   ", found " + found);
    case Expected::Trailer:
      throw JobLineError(line, where + "expected the trailer " + Quoted(DmplTrailerLine) + ", found " + found);
    // End falls through to the final throw, so no Expected value lets the function return.
    case Expected::End:
      break;
  }
  throw JobLineError(line, where + "a line after the trailer: " + found);
}

}  // namespace velmar::runlines_detail
