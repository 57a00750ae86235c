// The GRBL protocol's rules on their own, against a controller that is a
// script of its answers: what counts as an answer, what a run may believe of
// a controller that loses, garbles or doubles answers, where a stopped run
// goes on, what a stop may say it did, and what is refused before a byte
// goes out.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job/JobText.h"
#include "link/GrblProtocol.h"

using namespace velmar;

namespace {

// A job of moves, one line each ("G1 X<i> S10"), after a line that moves
// nothing.
std::shared_ptr<JobText> Moves(int count) {
  auto job = std::make_shared<JobText>();
  job->addLine("G21 G90 G94");
  for (int i = 1; i <= count; ++i) job->addLine("G1 X" + std::to_string(i) + " S10 F1000");
  return job;
}

// Drives one session as the print run does, with a clock of its own: the
// opening, lines handed while they fit, reads, ticks.
struct Scripted {
  explicit Scripted(std::shared_ptr<JobText> lines, bool command = false)
      : job(std::move(lines)), session(command ? Grbl().commandSession(*job) : Grbl().session(*job, 0)) {}

  void read(const std::string& bytes) {
    session->timeIs(now);
    session->read(bytes, true);
  }
  // A tick: the status question, if the session asks one now.
  bool tick(std::int64_t ms = 250) {
    now += ms;
    session->timeIs(now);
    return !session->tickBytes().empty();
  }
  void report(const std::string& fields) {
    tick();
    read("<" + fields + ">\r\n");
  }
  // The opening with the controller's settings `settings` ("$10=1\r\n..."),
  // up to the first job line. False when the session refused.
  bool open(const std::string& settings = "$10=2\r\n$30=1000\r\n$32=1\r\n") {
    read("Grbl 1.1h ['$' for help]\r\n");
    std::vector<ProtocolStep> steps = session->steps(StepSequence::Opening);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i] = session->steps(StepSequence::Opening)[i];  // as the run takes it: when it begins
      if (steps[i].skipWhenMet && session->stepMet(StepSequence::Opening, i)) continue;
      session->stepBegun(StepSequence::Opening, i);
      if (!steps[i].send.empty()) sentSteps.push_back(steps[i].send);
      if (steps[i].send == "$$\n") read(settings + "ok\r\n");
      if (steps[i].send.starts_with("$10=")) read("ok\r\n");
      if (steps[i].send == "?") read("<Idle|MPos:0.000,0.000,0.000|Bf:15,128>\r\n");
      if (session->fault()) return false;
      EXPECT_TRUE(session->stepMet(StepSequence::Opening, i)) << "opening step " << i;
    }
    return !session->fault();
  }
  // Hands every line that fits; how many.
  int hand() {
    int n = 0;
    while (!session->atEnd() && session->mayHand()) {
      session->handed();
      ++n;
    }
    return n;
  }
  // The stop's steps as the run takes them: each step's bytes (unless
  // skipped), then `answer` plays the controller.
  void stop(const std::function<void(const std::string& sent)>& answer) {
    const std::vector<ProtocolStep> steps = session->steps(StepSequence::Stop);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].skipWhenMet && session->stepMet(StepSequence::Stop, i)) continue;
      session->stepBegun(StepSequence::Stop, i);
      stopSent.push_back(steps[i].send);
      answer(steps[i].send);
      // The run waits, asking a few times a second, up to the step's limit.
      for (std::int64_t waited = 0; !session->stepMet(StepSequence::Stop, i) && waited < steps[i].limitMs;
           waited += 250) {
        tick();
      }
    }
  }

  std::shared_ptr<JobText> job;
  std::unique_ptr<ProtocolSession> session;
  std::int64_t now = 0;
  std::vector<std::string> sentSteps;
  std::vector<std::string> stopSent;
};

const std::string kOk = "ok\r\n";

}  // namespace

// The report mask is asked for the buffer field when the controller does not
// report it, and given back as it was at the end; one that reports it
// already is left alone.
TEST(GrblProtocol, TheBufferFieldIsAskedForAndTheMaskGivenBack) {
  Scripted asked(Moves(3));
  ASSERT_TRUE(asked.open("$10=1\r\n$30=1000\r\n$32=1\r\n"));
  EXPECT_EQ(asked.sentSteps, (std::vector<std::string>{"$$\n", "$10=3\n", "?"}));
  EXPECT_EQ(asked.session->steps(StepSequence::End).back().send, "$10=1\n");
  EXPECT_FALSE(asked.session->stepMet(StepSequence::End, 1));

  Scripted left(Moves(3));
  ASSERT_TRUE(left.open("$10=3\r\n$30=1000\r\n$32=1\r\n"));
  EXPECT_EQ(left.sentSteps, (std::vector<std::string>{"$$\n", "?"}));
  EXPECT_TRUE(left.session->stepMet(StepSequence::End, 1));
}

// Laser mode off: every travel between burns would burn. A job is refused
// before its first line; the operator's own command ($32=1 is the way out)
// is not.
TEST(GrblProtocol, LaserModeOffRefusesAJobButNotACommand) {
  Scripted job(Moves(3));
  EXPECT_FALSE(job.open("$10=2\r\n$30=1000\r\n$32=0\r\n"));
  ASSERT_TRUE(job.session->fault());
  EXPECT_EQ(job.session->fault()->kind, MachineFault::Kind::LaserModeOff);
  EXPECT_TRUE(job.session->fault()->beforeStart());

  auto line = std::make_shared<JobText>();
  line->addLine("$32=1");
  Scripted command(line, true);
  EXPECT_TRUE(command.open("$10=2\r\n$30=1000\r\n$32=0\r\n"));
  EXPECT_FALSE(command.session->faultStops());
}

// A lost or garbled "ok" keeps its line owed; once two reports asked after
// the last line find the controller idle with an empty buffer, the lines
// still owed were carried out: the run counts their answers as lost and
// goes on, and the end is not left waiting for them.
TEST(GrblProtocol, LostAndGarbledAnswersAreFoundByTheIdleController) {
  struct Case {
    const char* name;
    std::string answers;  // what comes back for the three lines handed
  };
  for (const Case& c : {Case{"one lost", "ok\r\nok\r\n"}, Case{"one garbled", "ok\r\no\x8f\r\nok\r\n"},
                        Case{"one cut short", "ok\r\nok\r\no"}}) {
    SCOPED_TRACE(c.name);
    Scripted run(Moves(2));
    ASSERT_TRUE(run.open());
    EXPECT_EQ(run.hand(), 3);
    run.read(c.answers);
    EXPECT_EQ(run.session->answers(), 2);
    EXPECT_FALSE(run.session->stepMet(StepSequence::End, 0));
    // One idle report may come as the controller begins the last line, before
    // its answer; idle reports within a second of the last answer prove
    // nothing either: a slow controller may still be at work.
    run.report("Idle|MPos:2.000,0.000,0.000|Bf:15,128");
    EXPECT_EQ(run.session->lostAnswers(), 0);
    run.report("Idle|MPos:2.000,0.000,0.000|Bf:15,128");
    EXPECT_EQ(run.session->lostAnswers(), 0);
    run.tick(1000);
    run.report("Idle|MPos:2.000,0.000,0.000|Bf:15,128");
    EXPECT_EQ(run.session->lostAnswers(), 1);
    EXPECT_EQ(run.session->answers() + run.session->answersAhead() + run.session->lostAnswers(), 3);
    ASSERT_TRUE(run.session->lostByLine());
    EXPECT_FALSE(run.session->fault());
    // The end: the controller idle in a report asked after that.
    run.report("Idle|MPos:2.000,0.000,0.000|Bf:15,128");
    EXPECT_TRUE(run.session->stepMet(StepSequence::End, 0));
  }
}

// An idle report whose buffer still holds bytes, or one asked before the
// last line went, proves nothing.
TEST(GrblProtocol, IdleReportsProveNothingWhileTheBufferHoldsBytesOrCameBeforeTheLine) {
  Scripted run(Moves(2));
  ASSERT_TRUE(run.open());
  run.hand();
  run.read("ok\r\nok\r\n");
  run.report("Idle|MPos:0,0,0|Bf:15,100");
  run.report("Idle|MPos:0,0,0|Bf:15,100");
  EXPECT_EQ(run.session->lostAnswers(), 0);

  Scripted early(Moves(6));
  ASSERT_TRUE(early.open());
  early.tick();  // asked before the lines
  early.hand();
  early.read("<Idle|MPos:0,0,0|Bf:15,128>\r\n");
  early.report("Idle|MPos:0,0,0|Bf:15,128");
  EXPECT_EQ(early.session->lostAnswers(), 0);
}

// An answer for a line that was never sent: the controller answers twice.
// Caught when nothing is owed, and, before that, by the buffer it reports
// holding more than was left unanswered.
TEST(GrblProtocol, AnAnswerToNoLineIsAFault) {
  Scripted twice(Moves(2));
  ASSERT_TRUE(twice.open());
  EXPECT_EQ(twice.hand(), 3);
  twice.read("ok\r\nok\r\nok\r\nok\r\n");
  ASSERT_TRUE(twice.session->fault());
  EXPECT_EQ(twice.session->fault()->kind, MachineFault::Kind::UnexpectedAnswer);
  EXPECT_FALSE(twice.session->mayHand());

  Scripted flooded(Moves(40));
  ASSERT_TRUE(flooded.open());
  flooded.hand();
  // Two answers for the first line: the count says two lines' room is free.
  flooded.read("ok\r\nok\r\n");
  EXPECT_FALSE(flooded.session->fault());
  // The controller still holds every line but the first (108 bytes), more
  // than the 92 the count leaves unanswered.
  flooded.report("Run|MPos:0,0,0|Bf:14,20");
  ASSERT_TRUE(flooded.session->fault());
  EXPECT_EQ(flooded.session->fault()->kind, MachineFault::Kind::UnexpectedAnswer);
}

// GRBL reports one byte less free than there is while its ring of received
// bytes has wrapped round: a buffer one byte fuller than the count is that,
// not an answer twice.
TEST(GrblProtocol, TheBufferReportIsReadAsGrblCountsIt) {
  Scripted wrapped(Moves(40));
  ASSERT_TRUE(wrapped.open());
  wrapped.hand();  // 124 bytes unanswered
  wrapped.report("Run|MPos:0,0,0|Bf:15,3");
  EXPECT_FALSE(wrapped.session->fault());
  wrapped.report("Run|MPos:0,0,0|Bf:15,2");
  ASSERT_TRUE(wrapped.session->fault());
  EXPECT_EQ(wrapped.session->fault()->kind, MachineFault::Kind::UnexpectedAnswer);
}

// A controller that says nothing for seconds while it is asked, or answers
// lines but never a status question, ends the run; one that talks does not.
TEST(GrblProtocol, ASilentControllerEndsTheRun) {
  Scripted silent(Moves(3));
  ASSERT_TRUE(silent.open());
  silent.hand();
  for (int i = 0; i < 15; ++i) silent.tick();
  EXPECT_FALSE(silent.session->fault());
  for (int i = 0; i < 2; ++i) silent.tick();
  ASSERT_TRUE(silent.session->fault());
  EXPECT_EQ(silent.session->fault()->kind, MachineFault::Kind::Silent);

  Scripted noReports(Moves(200));
  ASSERT_TRUE(noReports.open());
  for (int i = 0; i < 45 && !noReports.session->fault(); ++i) {
    noReports.hand();
    noReports.tick();
    noReports.read(kOk);
  }
  ASSERT_TRUE(noReports.session->fault());
  EXPECT_EQ(noReports.session->fault()->kind, MachineFault::Kind::Silent);

  Scripted talking(Moves(200));
  ASSERT_TRUE(talking.open());
  for (int i = 0; i < 100; ++i) {
    talking.hand();
    talking.report("Run|MPos:0,0,0|Bf:0,100");
    talking.read(kOk);
  }
  EXPECT_FALSE(talking.session->fault());
}

// One status question at a time: a second is asked only when the first is
// answered, or after a second without an answer.
TEST(GrblProtocol, OneStatusQuestionAtATime) {
  Scripted run(Moves(3));
  ASSERT_TRUE(run.open());
  EXPECT_TRUE(run.tick());
  EXPECT_FALSE(run.tick());
  EXPECT_FALSE(run.tick());
  run.read("<Run|MPos:0,0,0>\r\n");
  EXPECT_TRUE(run.tick());
  EXPECT_FALSE(run.tick(250));
  EXPECT_FALSE(run.tick(250));
  EXPECT_FALSE(run.tick(250));
  EXPECT_TRUE(run.tick(250));
}

// "ok" means planned, not done: a stopped run goes on from the first line
// that may still have been in the planner, by the depth the controller last
// reported and every moving line answered since; after a refused line, from
// that line at the latest.
TEST(GrblProtocol, TheLineToGoOnFromSkipsNothingThatDidNotRun) {
  struct Case {
    const char* name;
    int answered;                    // job lines 1..answered answered ok
    std::string reportAfter;         // a report after line `reportAt`, "" none
    int reportAt;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"no report of the planner: its whole depth", 40, "", 0, 26},
      {"five blocks planned at the last report", 40, "Hold:0|MPos:0,0,0|Bf:10,128", 40, 36},
      {"two more lines answered after the report", 40, "Run|MPos:0,0,0|Bf:12,128", 38, 36},
      {"idle after the last answer: all done", 40, "Idle|MPos:0,0,0|Bf:15,128", 40, 41},
      {"six moves since the planner was seen empty", 6, "", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted run(Moves(60));
    ASSERT_TRUE(run.open());
    for (int line = 0; line <= c.answered; ++line) {
      run.hand();
      run.read(kOk);
      if (!c.reportAfter.empty() && line == c.reportAt) run.report(c.reportAfter);
    }
    EXPECT_EQ(run.session->firstLineNotDone(), c.expected);
  }

  Scripted refused(Moves(60));
  ASSERT_TRUE(refused.open());
  refused.hand();
  std::string answers;
  for (int line = 0; line < 49; ++line) answers += kOk;
  answers += "error:20\r\n";
  for (int line = 0; line < 5; ++line) answers += kOk;
  for (int i = 0; i < 56; ++i) {
    refused.read(answers.substr(0, answers.find('\n') + 1));
    answers.erase(0, answers.find('\n') + 1);
    refused.hand();
    if (i == 48) refused.report("Idle|MPos:0,0,0|Bf:15,128");
  }
  ASSERT_TRUE(refused.session->fault());
  EXPECT_EQ(refused.session->fault()->jobLine, std::optional<std::size_t>(49));
  EXPECT_EQ(refused.session->firstLineNotDone(), std::optional<std::size_t>(49));
}

// An alarm is not placed on one line: GRBL does not say which it ran. The
// fault names the lines it may have been running.
TEST(GrblProtocol, AnAlarmNamesTheLinesItMayHaveBeenRunning) {
  Scripted run(Moves(60));
  ASSERT_TRUE(run.open());
  for (int line = 0; line <= 30; ++line) {
    run.hand();
    run.read(kOk);
  }
  run.report("Run|MPos:0,0,0|Bf:11,128");
  run.hand();
  run.read("ALARM:1\r\n");
  ASSERT_TRUE(run.session->fault());
  EXPECT_EQ(run.session->fault()->kind, MachineFault::Kind::Alarm);
  EXPECT_EQ(run.session->fault()->jobLine, std::optional<std::size_t>(30));
  EXPECT_EQ(run.session->fault()->firstLine, std::optional<std::size_t>(27));
}

// A hold is at rest only by a report asked after it: Hold:1 still brakes,
// and a report to a question asked before the hold says nothing of it.
TEST(GrblProtocol, AHoldRestsOnlyByAReportAskedAfterIt) {
  Scripted run(Moves(60));
  ASSERT_TRUE(run.open());
  run.hand();
  EXPECT_TRUE(run.tick());  // asked before the hold
  run.session->holdAsked();
  run.read("<Hold:0|MPos:0,0,0|Bf:5,0>\r\n");
  EXPECT_FALSE(run.session->holdSettled());
  run.report("Hold:1|MPos:0,0,0|Bf:5,0");
  EXPECT_FALSE(run.session->holdSettled());
  run.report("Hold:0|MPos:0,0,0|Bf:5,0");
  EXPECT_TRUE(run.session->holdSettled());
}

// The stop says what the controller confirmed: a controller that confirms
// everything gets the head sent home; one that stays silent gets the hold,
// the reset and M5 sent, none confirmed, no move, and it is over within
// seconds; one in an alarm refuses M5 and the head stays.
TEST(GrblProtocol, TheStopConfirmsOnlyWhatTheControllerSaid) {
  Scripted kind(Moves(60));
  ASSERT_TRUE(kind.open());
  kind.hand();
  kind.stop([&](const std::string& sent) {
    if (sent == "!") kind.report("Hold:0|MPos:1,2,0|Bf:5,0");
    if (sent == "\x18") kind.read("\r\nGrbl 1.1h ['$' for help]\r\n");
    if (sent == "M5\n") kind.read(kOk);
    if (sent == "G0 X0 Y0\n") {
      kind.read(kOk);
      kind.report("Idle|MPos:0,0,0|Bf:15,128");
    }
    if (sent.starts_with("$10=")) kind.read(kOk);
  });
  EXPECT_EQ(kind.stopSent, (std::vector<std::string>{"!", "\x18", "M5\n", "G0 X0 Y0\n"}));
  EXPECT_EQ(kind.session->stopReport(), (std::vector<StepReport>{{"hold", true, true},
                                                                  {"reset", true, true},
                                                                  {"laser-off", true, true},
                                                                  {"home", true, true}}));

  Scripted silent(Moves(60));
  ASSERT_TRUE(silent.open());
  silent.hand();
  const std::int64_t began = silent.now;
  silent.stop([](const std::string&) {});
  EXPECT_EQ(silent.stopSent, (std::vector<std::string>{"!", "\x18", "M5\n"}));
  EXPECT_LE(silent.now - began, 10000);
  EXPECT_EQ(silent.session->stopReport(), (std::vector<StepReport>{{"hold", true, false},
                                                                    {"reset", true, false},
                                                                    {"laser-off", true, false}}));

  Scripted alarmed(Moves(60));
  ASSERT_TRUE(alarmed.open());
  alarmed.hand();
  alarmed.read("ALARM:1\r\n");
  alarmed.stop([&](const std::string& sent) {
    if (sent == "!") alarmed.report("Alarm|MPos:1,2,0|Bf:15,128");
    if (sent == "\x18") alarmed.read("\r\nGrbl 1.1h ['$' for help]\r\n[MSG:'$H'|'$X' to unlock]\r\n");
    if (sent == "M5\n") alarmed.read("error:9\r\n");
    if (sent.starts_with("$10=")) alarmed.read(kOk);
  });
  EXPECT_EQ(alarmed.stopSent, (std::vector<std::string>{"!", "\x18", "M5\n"}));
  // The alarm halted the head, not the hold: the hold is not said to be done.
  EXPECT_EQ(alarmed.session->stopReport(), (std::vector<StepReport>{{"hold", true, false},
                                                                     {"reset", true, true},
                                                                     {"laser-off", true, false}}));
}

// A hold that never came to rest: the reset may have come in motion, the
// position may be lost, and the head is not sent anywhere.
TEST(GrblProtocol, NoHomeAfterAHoldThatNeverRested) {
  Scripted run(Moves(60));
  ASSERT_TRUE(run.open());
  run.hand();
  run.stop([&](const std::string& sent) {
    if (sent == "!") run.report("Hold:1|MPos:1,2,0|Bf:5,0");
    if (sent == "\x18") run.read("\r\nGrbl 1.1h ['$' for help]\r\n");
    if (sent == "M5\n") run.read(kOk);
  });
  EXPECT_EQ(run.stopSent, (std::vector<std::string>{"!", "\x18", "M5\n"}));
}

// Bytes GRBL obeys the moment they arrive, inside a comment too, refuse the
// whole run before anything is sent.
TEST(GrblProtocol, RealTimeBytesInALineAreRefusedBeforeAnything) {
  struct Case {
    std::string line;
    unsigned char byte;
  };
  for (const Case& c : {Case{"G1 X1 (power \xC3\x9A)", 0xC3}, Case{"(stop!)", '!'}, Case{"G1 X1 ?", '?'},
                        Case{"(~)", '~'}, Case{"G1\x18", 0x18}, Case{"(\x9A)", 0x9A}}) {
    auto job = Moves(3);
    job->addLine(c.line);
    try {
      Grbl().session(*job, 0);
      ADD_FAILURE() << "not refused: " << c.line;
    } catch (const RealtimeByteRefused& e) {
      EXPECT_EQ(e.where().line, 4u);
      EXPECT_EQ(e.where().byte, c.byte);
    }
    EXPECT_THROW(Grbl().commandSession(*job), RealtimeByteRefused);
  }
  EXPECT_NO_THROW(Grbl().session(*Moves(3), 0));
}

// A command run that the controller refuses ends with its answer: nothing
// is sent after it (no laser off, no move home).
TEST(GrblProtocol, ARefusedCommandEndsWithItsAnswer) {
  auto line = std::make_shared<JobText>();
  line->addLine("$H");
  Scripted run(line, true);
  ASSERT_TRUE(run.open());
  run.hand();
  run.read("error:5\r\n");
  ASSERT_TRUE(run.session->fault());
  EXPECT_EQ(run.session->fault()->kind, MachineFault::Kind::Error);
  EXPECT_EQ(run.session->fault()->code, 5);
  EXPECT_FALSE(run.session->faultStops());
}
