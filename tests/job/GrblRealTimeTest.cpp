// The bytes a GRBL controller acts on at once, found in job lines before
// anything is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/GrblRealTime.h"
#include "job/JobText.h"

using namespace velmar;

namespace {

// Adds the lines in vector order, so a case's vector index is the line number that
// FindGrblRealTimeByte reports.
JobText FromLines(const std::vector<std::string>& lines) {
  JobText job;
  for (const std::string& l : lines) job.addLine(l);
  return job;
}

}  // namespace

TEST(GrblRealTime, TheBytesTheControllerTakesOutOfTheStream) {
  // Exactly '?', '!', '~', Ctrl-X and the upper half: every other byte goes
  // into the line as sent.
  for (int b = 0; b < 256; ++b) {
    // The three printable bytes, Ctrl-X and all 128 bytes from 0x80 up have an action; has_value()
    // must match this for every one of the 256 byte values.
    const bool realTime = b == '?' || b == '!' || b == '~' || b == 0x18 || b >= 0x80;
    EXPECT_EQ(GrblRealTimeActionOf(static_cast<unsigned char>(b)).has_value(), realTime) << "byte " << b;
  }
  struct Case {
    unsigned char byte;
    GrblRealTimeAction action;
  };
  // The pairs pin both ends of each range, such as 0x90 and 0x94 for FeedOverride and 0x99 and
  // 0x9D for PowerOverride. They also show that bytes such as 0x80, 0x98, 0xC3 and 0xFF still have
  // an action, Dropped, so they are taken out of the stream like the others.
  for (const Case& c : {Case{'?', GrblRealTimeAction::StatusReport}, Case{'!', GrblRealTimeAction::FeedHold},
                        Case{'~', GrblRealTimeAction::CycleStart}, Case{0x18, GrblRealTimeAction::SoftReset},
                        Case{0x84, GrblRealTimeAction::SafetyDoor}, Case{0x85, GrblRealTimeAction::JogCancel},
                        Case{0x90, GrblRealTimeAction::FeedOverride}, Case{0x94, GrblRealTimeAction::FeedOverride},
                        Case{0x95, GrblRealTimeAction::RapidOverride}, Case{0x97, GrblRealTimeAction::RapidOverride},
                        Case{0x98, GrblRealTimeAction::Dropped}, Case{0x99, GrblRealTimeAction::PowerOverride},
                        Case{0x9A, GrblRealTimeAction::PowerOverride}, Case{0x9D, GrblRealTimeAction::PowerOverride},
                        Case{0x9E, GrblRealTimeAction::LaserStop}, Case{0xA0, GrblRealTimeAction::CoolantToggle},
                        Case{0xA1, GrblRealTimeAction::CoolantToggle}, Case{0x80, GrblRealTimeAction::Dropped},
                        Case{0xC3, GrblRealTimeAction::Dropped}, Case{0xFF, GrblRealTimeAction::Dropped}}) {
    EXPECT_EQ(GrblRealTimeActionOf(c.byte), c.action) << "byte " << int(c.byte);
  }
}

TEST(GrblRealTime, TheFirstSuchByteOfAJobIsNamedWithItsLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool found;
    std::size_t line, column;
    unsigned char byte;
  };
  // Lines and columns count from zero, and a column is a byte offset. In "(stop here!)" the '(' is
  // column 0 and the '!' is column 10. In the UTF-8 comment, "(power " fills columns 0 to 6, so
  // 0xC3 is at 7.
  const std::vector<Case> cases = {
      {"plain G-code", {"(title)", "G21 G90 G94", "M4 S0", "G0X1Y2", "M5", "G0 X0 Y0"}, false, 0, 0, 0},
      // UTF-8 "Ú" is C3 9A: C3 is thrown away, 9A raises the power.
      {"a comment in UTF-8", {"G21", "M4 S0", "(power \xC3\x9A \xC3\x9A \xC3\x9A!)", "M5"}, true, 2, 7, 0xC3},
      {"a comment in Latin-1", {"G21", "(power \xDA!)", "M5"}, true, 1, 7, 0xDA},
      {"a feed hold in a comment", {"G21", "M4 S0", "G0X1", "(stop here!)", "M5"}, true, 3, 10, '!'},
      {"a question", {"(what?)"}, true, 0, 5, '?'},
      {"a tilde", {"G21", "G0X1 (~)"}, true, 1, 6, '~'},
      {"Ctrl-X", {"G21", "M5", "G0 X0\x18"}, true, 2, 5, 0x18},
      {"the first of two lines", {"G21", "G1X1 (a!)", "(b?)"}, true, 1, 7, '!'},
      {"an empty job", {}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto found = FindGrblRealTimeByte(FromLines(c.lines));
    // ASSERT returns from the whole test, so a wrong found flag leaves the later cases unchecked.
    ASSERT_EQ(found.has_value(), c.found) << c.name;
    if (!found) continue;
    EXPECT_EQ(found->line, c.line) << c.name;
    EXPECT_EQ(found->column, c.column) << c.name;
    EXPECT_EQ(found->byte, c.byte) << c.name;
    // The finding carries the same action that the byte lookup gives for its byte, so "the first
    // of two lines" reports FeedHold for '!' and not StatusReport for the later '?'.
    EXPECT_EQ(found->action, GrblRealTimeActionOf(c.byte)) << c.name;
  }
}
