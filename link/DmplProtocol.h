#pragma once

#include <cstdint>
#include <string_view>

#include "job/Commands.h"
#include "link/MachineProtocol.h"

namespace velmar {

// DM/PL over the engraver's serial line, 9600 baud. The line has no flow
// control of its own: once a block of more than the block limit has gone
// out since the last answer (equal is not enough), the machine answers with
// one byte, whatever its value, before anything more is sent. A byte counts
// as that answer only when it is read with the whole block handed to the
// system and the system's output queue empty (the machine cannot answer a
// block it has not received); every other byte is stray. Every run starts
// with blocks of 64000 bytes; a Pause can make them smaller, never larger.
//
// A print from line K sends the header line (line 0) and then lines K..end
// (K of 0 or 1: the whole job); the run lines carry absolute coordinates,
// so the machine needs nothing else. A stop, at a line boundary, first
// awaits an answer that is due (a second Stop skips that), then sends the
// pen-up return to the origin and the trailer line.
class DmplProtocol final : public MachineProtocol {
 public:
  static constexpr std::int32_t kBaud = 9600;
  static constexpr std::int64_t kStartBlockLimit = 64000;
  static constexpr std::string_view kStopBytes = "U0,0 UF @    ";
  static_assert(kStopBytes.substr(0, DmplStopReturn.size()) == DmplStopReturn &&
                kStopBytes.substr(DmplStopReturn.size()) == DmplTrailerLine);

  JobFamily jobFamily() const override { return JobFamily::Dmpl; }
  MachineAbilities abilities() const override {
    MachineAbilities a;
    a.directCommands = true;
    a.operatorWaits = true;
    a.goOnAsAnswered = true;
    return a;
  }
  std::int32_t baud() const override { return kBaud; }
  PauseStyle pauseStyle() const override { return PauseStyle::WaitAtLineEnd; }
  bool answersOpenWaits() const override { return true; }
  std::int64_t startBlockLimit() const override { return kStartBlockLimit; }
  std::string_view stopBytes() const override { return kStopBytes; }

  std::unique_ptr<ProtocolSession> session(const JobText& job, std::size_t fromLine) const override;
  std::uint64_t bytesFor(const JobText& job, std::size_t fromLine = 0) const override;
  std::int64_t answersFor(const JobText& job, std::size_t fromLine = 0) const override;
  std::int64_t mostUnanswered(std::int64_t longestLine) const override {
    return kStartBlockLimit + longestLine + static_cast<std::int64_t>(kStopBytes.size());
  }

  // The line a resumed run sends after the header: from 0 or 1 is the whole job.
  static std::size_t ResumeStart(std::size_t from) { return from <= 1 ? 1 : from; }
  // The answers of a run from `fromLine` with blocks of `blockLimit`.
  static std::int64_t AnswersAt(const JobText& job, std::size_t fromLine, std::int64_t blockLimit);
};

// The one DM/PL protocol.
const DmplProtocol& Dmpl();

}  // namespace velmar
