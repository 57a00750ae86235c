// The print run's flow rule counted from the job: how many handshakes a run
// waits for, and what a resumed run sends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/FlowRule.h"

using namespace velmar;

namespace {

// A job of lines with the given lengths (the content does not matter here).
JobText LinesOfLength(const std::vector<std::size_t>& lengths) {
  JobText job;
  for (std::size_t n : lengths) job.addLine(std::string(n, 'x'));
  return job;
}

// `before`, then `times` lines of `length`.
std::vector<std::size_t> Repeat(std::size_t length, std::size_t times, std::vector<std::size_t> before = {}) {
  before.insert(before.end(), times, length);
  return before;
}

}  // namespace

TEST(FlowRule, HandshakesComeAfterBlocksOfMoreThanTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;
    std::int64_t handshakes;
  };
  const Case cases[] = {
      {"exactly 64000 bytes", Repeat(1000, 64), 0},
      {"64001 bytes", Repeat(1000, 64, {1}), 1},
      {"64000 bytes, then one byte more", Repeat(1, 1, Repeat(1000, 64)), 1},
      {"the 150-line run: after lines 65 and 130", Repeat(1000, 150), 2},
      {"130 lines: the second block ends the job", Repeat(1000, 130), 2},
      {"129 lines", Repeat(1000, 129), 1},
      {"one line longer than the limit, every time", {70000, 70000, 10, 70000}, 3},
      {"one line of exactly the limit", {64000, 64000}, 1},
      {"the block starts afresh after a handshake", {63999, 2, 63999, 1, 1}, 2},
      {"empty job", {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HandshakeCount(LinesOfLength(c.lengths)), c.handshakes) << c.name;
  EXPECT_EQ(HandshakeCount(LinesOfLength({10, 10, 10, 10}), 0, 15), 2);
  EXPECT_EQ(HandshakeCount(LinesOfLength({10, 10, 10, 10}), 0, 20), 1);
}

TEST(FlowRule, ResumedRunSendsTheHeaderAndTheLinesFromK) {
  // Header 13 bytes, then ten lines of 10000: resumed from line 5 the run
  // sends 13 + 6 * 10000 bytes and never passes the limit; from 0 or 1 it is
  // the whole job, one handshake after line 7.
  const JobText job = LinesOfLength(Repeat(10000, 10, {13}));
  struct Case {
    std::size_t from;
    std::int64_t handshakes;
    std::uint64_t bytes;
  };
  const Case cases[] = {{0, 1, 100013}, {1, 1, 100013}, {2, 1, 90013}, {4, 1, 70013}, {5, 0, 60013}, {10, 0, 10013},
                        {11, 0, 13}};
  for (const Case& c : cases) {
    EXPECT_EQ(HandshakeCount(job, c.from), c.handshakes) << "from " << c.from;
    EXPECT_EQ(ResumedBytes(job, c.from), c.bytes) << "from " << c.from;
  }
}
