/*
 * Hands a print's job lines in send order, header first and then the resumed range, while summing
 * the bytes sent since the last answer. The answer and byte counts ahead run on a copy of the
 * cursor, so they follow the same order as take().
 */
#include "job/LineCursor.h"

#include "job/Commands.h"
#include "job/FlowRule.h"

namespace velmar {

namespace {

class DmplProtocol final : public LineProtocol {
 public:
  std::int64_t startBlockLimit() const override { return kStartFlowLimit; }
  bool blockNeedsAnswer(std::int64_t blockBytes, std::int64_t blockLimit) const override {
    return blockBytes > blockLimit;
  }
  int answerBytes() const override { return 1; }
  std::string_view stopBytes() const override { return kStop; }

 private:
  static constexpr std::string_view kStop = "U0,0 UF @    ";
  // Checks at compile time that the stop bytes are exactly the return line followed by the trailer
  // line.
  static_assert(kStop.substr(0, DmplStopReturn.size()) == DmplStopReturn &&
                kStop.substr(DmplStopReturn.size()) == DmplTrailerLine);
};

}  // namespace

const LineProtocol& DmplLineProtocol() {
  static const DmplProtocol protocol;
  return protocol;
}

LineCursor::LineCursor(const JobText& job, std::size_t from) : job_(&job), from_(ResumeStart(from)) {}

std::string_view LineCursor::take() {
  last_ = next_;
  const std::string_view line = job_->line(next_);
  next_ = next_ == 0 ? from_ : next_ + 1;
  block_ += static_cast<std::int64_t>(line.size());
  return line;
}

std::int64_t LineCursor::answersAhead(const LineProtocol& protocol, std::int64_t blockLimit) const {
  // The copy leaves this cursor untouched, and the current block's bytes carry into the first
  // count.
  LineCursor ahead = *this;
  std::int64_t answers = 0;
  while (!ahead.atEnd()) {
    ahead.take();
    if (protocol.blockNeedsAnswer(ahead.block_, blockLimit)) {
      ++answers;
      ahead.closeBlock();
    }
  }
  return answers;
}

std::uint64_t LineCursor::bytesAhead() const {
  if (!job_) return 0;
  // A whole-job print from the start sends every line once, so the job's total size answers
  // without a walk.
  if (next_ == 0 && from_ == 1) return job_->textBytes();
  LineCursor ahead = *this;
  std::uint64_t bytes = 0;
  while (!ahead.atEnd()) bytes += ahead.take().size();
  return bytes;
}

}  // namespace velmar
