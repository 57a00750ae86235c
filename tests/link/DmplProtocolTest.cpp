// The DM/PL protocol's rules on their own: how many answers a run waits
// for, what a resumed run sends, which bytes answer a block, and the stop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/DmplProtocol.h"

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

// Hands lines until the session wants an answer or the job ends; the bytes
// handed.
std::int64_t HandUntilDue(ProtocolSession& session) {
  std::int64_t bytes = 0;
  while (!session.atEnd() && session.mayHand()) {
    bytes += static_cast<std::int64_t>(session.next().bytes.size());
    session.handed();
  }
  return bytes;
}

}  // namespace

TEST(DmplProtocol, AnswersComeAfterBlocksOfMoreThanTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;
    std::int64_t answers;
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
      {"the block starts afresh after an answer", {63999, 2, 63999, 1, 1}, 2},
      {"empty job", {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Dmpl().answersFor(LinesOfLength(c.lengths)), c.answers) << c.name;
  EXPECT_EQ(DmplProtocol::AnswersAt(LinesOfLength({10, 10, 10, 10}), 0, 15), 2);
  EXPECT_EQ(DmplProtocol::AnswersAt(LinesOfLength({10, 10, 10, 10}), 0, 20), 1);

  // A session walks the job by the same rule: it stops handing exactly
  // where the figures put the answers.
  const JobText job = LinesOfLength(Repeat(1000, 150));
  auto session = Dmpl().session(job, 0);
  EXPECT_EQ(session->answersAhead(), 2);
  EXPECT_EQ(HandUntilDue(*session), 65000);
  EXPECT_TRUE(session->answerDue());
  EXPECT_EQ(session->read("!", true).answers, 1);
  EXPECT_EQ(HandUntilDue(*session), 65000);
  EXPECT_EQ(session->read("!", true).answers, 1);
  EXPECT_EQ(HandUntilDue(*session), 20000);
  EXPECT_TRUE(session->atEnd());
  EXPECT_EQ(session->answers(), 2);
  EXPECT_EQ(session->answersAhead(), 0);
}

TEST(DmplProtocol, ResumedRunSendsTheHeaderAndTheLinesFromK) {
  // Header 13 bytes, then ten lines of 10000: resumed from line 5 the run
  // sends 13 + 6 * 10000 bytes and never passes the limit; from 0 or 1 it is
  // the whole job, one answer after line 7.
  const JobText job = LinesOfLength(Repeat(10000, 10, {13}));
  struct Case {
    std::size_t from;
    std::int64_t answers;
    std::uint64_t bytes;
  };
  const Case cases[] = {{0, 1, 100013}, {1, 1, 100013}, {2, 1, 90013}, {4, 1, 70013}, {5, 0, 60013}, {10, 0, 10013},
                        {11, 0, 13}};
  for (const Case& c : cases) {
    EXPECT_EQ(Dmpl().answersFor(job, c.from), c.answers) << "from " << c.from;
    EXPECT_EQ(Dmpl().bytesFor(job, c.from), c.bytes) << "from " << c.from;
    // The session sends those very lines: the header, then from K on.
    auto session = Dmpl().session(job, c.from);
    std::vector<std::size_t> lines;
    while (!session->atEnd()) {
      if (!session->mayHand()) session->read("!", true);
      lines.push_back(session->next().jobLine);
      session->handed();
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), 0u);
    if (lines.size() > 1) {
      EXPECT_EQ(lines[1], DmplProtocol::ResumeStart(c.from)) << "from " << c.from;
    }
    EXPECT_EQ(lines.back(), c.from > 10 ? 0u : 10u) << "from " << c.from;
  }
}

// A byte is the answer only when the block is due and nothing of it waits to
// leave; every other byte is stray, and each byte is counted once.
TEST(DmplProtocol, OnlyAByteReadAfterTheWholeBlockHasLeftAnswersIt) {
  const JobText job = LinesOfLength(Repeat(1000, 70));
  struct Case {
    const char* name;
    bool handTheBlock;
    std::string bytes;
    bool outputEmpty;
    std::int64_t answers;
    std::int64_t stray;
  };
  const Case cases[] = {
      {"a byte while the block is still leaving", true, "!", false, 0, 1},
      {"the answer once it has left", true, "!", true, 1, 0},
      {"the answer and more in one read", true, "!~~", true, 1, 2},
      {"a byte while no block is due", false, "!", true, 0, 1},
      {"nothing read", true, "", true, 0, 0},
  };
  for (const Case& c : cases) {
    auto session = Dmpl().session(job, 0);
    if (c.handTheBlock) HandUntilDue(*session);
    else {
      session->handed();  // the header only
    }
    const ReadVerdict v = session->read(c.bytes, c.outputEmpty);
    EXPECT_EQ(v.answers, c.answers) << c.name;
    EXPECT_EQ(v.strayBytes, c.stray) << c.name;
    EXPECT_EQ(v.answerBytes + v.strayBytes, static_cast<std::int64_t>(c.bytes.size())) << c.name;
    EXPECT_EQ(session->answerDue(), c.handTheBlock && c.answers == 0) << c.name;
  }
}

TEST(DmplProtocol, PauseMakesBlocksSmallerNeverLarger) {
  const JobText job = LinesOfLength(Repeat(100, 1000));
  auto session = Dmpl().session(job, 0);
  session->handed();
  session->pause(500);  // the count showed 500: blocks of more than 600 bytes
  EXPECT_EQ(session->blockLimit(), 600);
  EXPECT_EQ(HandUntilDue(*session), 600);  // 100 + 600 > 600 after the sixth line
  session->pause(1'000'000);
  EXPECT_EQ(session->blockLimit(), DmplProtocol::kStartBlockLimit);
}

TEST(DmplProtocol, AStopAwaitsADueAnswerThenSendsTheReturnAndTheTrailer) {
  const JobText job = LinesOfLength(Repeat(1000, 70));
  auto session = Dmpl().session(job, 0);
  EXPECT_TRUE(session->steps(StepSequence::Opening).empty());
  EXPECT_TRUE(session->steps(StepSequence::End).empty());
  const std::vector<ProtocolStep> steps = session->steps(StepSequence::Stop);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_TRUE(steps[0].awaits);
  EXPECT_TRUE(steps[0].skippedWhenUrgent);
  EXPECT_EQ(steps[1].send, "U0,0 UF @    ");
  EXPECT_TRUE(session->stepMet(StepSequence::Stop, 0));  // nothing due: the stop strings go at once
  HandUntilDue(*session);
  EXPECT_FALSE(session->stepMet(StepSequence::Stop, 0));
  session->read("!", true);
  EXPECT_TRUE(session->stepMet(StepSequence::Stop, 0));
  // A block, its longest line, and the stop strings after a second Stop.
  EXPECT_EQ(Dmpl().mostUnanswered(1000), 64000 + 1000 + 13);
}
