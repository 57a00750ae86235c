#include "job/FlowRule.h"

namespace velmar {

namespace {
// Calls f(length) for every line that a run from `from` sends, in order.
template <class F>
void ForEachSentLine(const JobText& job, std::size_t from, F&& f) {
  const std::size_t n = job.lineCount();
  if (n == 0) return;
  f(static_cast<std::int64_t>(job.line(0).size()));
  for (std::size_t i = ResumeStart(from); i < n; ++i) f(static_cast<std::int64_t>(job.line(i).size()));
}
}  // namespace

std::int64_t HandshakeCount(const JobText& job, std::size_t from, std::int64_t flowLimit) {
  std::int64_t block = 0, handshakes = 0;
  ForEachSentLine(job, from, [&](std::int64_t length) {
    block += length;
    if (BlockIsFull(block, flowLimit)) {
      ++handshakes;
      block = 0;
    }
  });
  return handshakes;
}

std::uint64_t ResumedBytes(const JobText& job, std::size_t from) {
  if (ResumeStart(from) == 1) return job.textBytes();
  std::uint64_t bytes = 0;
  ForEachSentLine(job, from, [&](std::int64_t length) { bytes += static_cast<std::uint64_t>(length); });
  return bytes;
}

}  // namespace velmar
