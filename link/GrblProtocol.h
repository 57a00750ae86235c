#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "job/GrblRealTime.h"
#include "link/MachineProtocol.h"

namespace velmar {

// G-code for a GRBL 1.1 controller in laser mode, at 115200 baud.
//
// Flow: the controller holds 128 bytes of received text; every line goes
// with a line end and takes its bytes until the controller answers it "ok"
// or "error:N". The sender keeps the bytes of the lines not yet answered
// within those 128 (character counting), so the controller's buffer never
// overflows and it never waits for a line.
//
// Opening: the controller greets ("Grbl 1.1x ['$' for help]") as it starts
// (opening the port resets most boards); without a greeting it is reset
// with Ctrl-X once. Its settings are read with "$$" (laser mode $32, full
// power $30) and its state with "?": a run does not start in an alarm, nor
// when the controller's full power is not the one the job was made for.
//
// Running: "?" a few times a second gives the state (Idle, Run, Hold, Alarm)
// and the position. An "error:N" or an "ALARM:N" ends the run: nothing more
// is sent and the controller is stopped as by Stop. Pause is a feed hold
// ("!"), Start resumes ("~"). A run ends when every line is answered and
// the controller is idle again (closing the port resets most boards, which
// would cut the last moves).
//
// Stop: a feed hold, and once the head has come to rest, a soft reset
// (Ctrl-X: the laser goes off and the planner is emptied, the position
// kept), then "M5" and the head to the work zero with the laser off, and
// the run waits until it is there. A second Stop does not wait for the hold:
// the reset and "M5" go at once, and the head is not sent anywhere (a reset
// in motion may have lost its position).
class GrblProtocol final : public MachineProtocol {
 public:
  static constexpr std::int32_t kBaud = 115200;
  static constexpr std::int64_t kReceiveBuffer = 128;
  static constexpr std::string_view kLineEnd = "\n";
  static constexpr std::string_view kStatusQuestion = "?";
  static constexpr std::string_view kFeedHold = "!";
  static constexpr std::string_view kResume = "~";
  static constexpr std::string_view kSoftReset = "\x18";

  JobFamily jobFamily() const override { return JobFamily::Gcode; }
  MachineAbilities abilities() const override {
    MachineAbilities a;
    a.controllerCommands = true;
    return a;
  }
  // "$X" (unlock after an alarm) and "$H" (home by the limit switches).
  std::string controllerLine(ControllerCommand command) const override {
    return command == ControllerCommand::Home ? "$H" : "$X";
  }
  std::int32_t baud() const override { return kBaud; }
  PauseStyle pauseStyle() const override { return PauseStyle::MachineHold; }
  bool answersOpenWaits() const override { return false; }
  bool answersEveryLine() const override { return true; }
  std::int64_t startBlockLimit() const override { return kReceiveBuffer; }
  std::string_view stopBytes() const override;

  std::unique_ptr<ProtocolSession> session(const JobText& job, std::size_t fromLine) const override;
  // A run of a few lines of the operator's own ("$X", "$H", a frame), which
  // may start in an alarm ($X and $H are the way out of one).
  std::unique_ptr<ProtocolSession> commandSession(const JobText& lines) const override;
  std::uint64_t bytesFor(const JobText& job, std::size_t fromLine = 0) const override;
  std::int64_t answersFor(const JobText& job, std::size_t fromLine = 0) const override;
  std::int64_t mostUnanswered(std::int64_t) const override { return kReceiveBuffer; }
};

const GrblProtocol& Grbl();

// A run refused before anything was sent: a line holds a byte that GRBL
// acts on the moment it arrives (FindGrblRealTimeByte).
class RealtimeByteRefused : public std::runtime_error {
 public:
  explicit RealtimeByteRefused(GrblRealTimeByte where);
  const GrblRealTimeByte& where() const { return where_; }

 private:
  GrblRealTimeByte where_;
};

// The English words for GRBL 1.1's error and alarm codes (the command line's
// and the log's; the window has its own).
std::string GrblErrorText(int code);
std::string GrblAlarmText(int code);

}  // namespace velmar
