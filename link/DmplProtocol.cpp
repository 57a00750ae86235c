/*
 * The DM/PL session a print run drives. It hands job lines in send order, header first and then
 * the resumed range, and marks a block due once its bytes exceed the limit. It then hands nothing
 * more until read() takes one byte as the answer. pause() shrinks the limit and recounts the
 * answers ahead, and the whole-run estimates reuse a throwaway session or a direct sum, so they
 * follow the run's rules.
 */
#include "link/DmplProtocol.h"

#include <algorithm>

namespace velmar {

namespace {

class DmplSession final : public ProtocolSession {
 public:
  DmplSession(const JobText& job, std::size_t fromLine, std::int64_t blockLimit)
      : job_(job), from_(DmplProtocol::ResumeStart(fromLine)), limit_(blockLimit) {
    // ahead_ starts as the full count for the run; each answer then lowers it by one instead of
    // recounting.
    ahead_ = countAhead();
  }

  bool atEnd() const override { return next_ >= job_.lineCount(); }
  RunLine next() const override { return {job_.line(next_), next_, {}}; }
  bool mayHand() const override { return !due_; }

  void handed() override {
    const auto length = static_cast<std::int64_t>(job_.line(next_).size());
    lastHanded_ = next_;
    next_ = next_ == 0 ? from_ : next_ + 1;
    block_ += length;
    handedBytes_ += length;
    // Strictly over the limit: with the limit at 64000, a block of exactly 64000 bytes is not yet
    // due.
    if (block_ > limit_) due_ = true;
  }

  bool answerDue() const override { return due_; }

  ReadVerdict read(std::string_view bytes, bool outputEmpty) override {
    ReadVerdict verdict;
    std::size_t taken = 0;
    // The first byte after the whole block has left answers it; anything
    // that came with it answers nothing.
    if (due_ && outputEmpty && !bytes.empty()) {
      taken = 1;
      due_ = false;
      block_ = 0;
      ++answers_;
      // Clamped at 0, so an answer the count did not foresee cannot make the figure negative.
      ahead_ = std::max<std::int64_t>(0, ahead_ - 1);
      // Every byte handed so far is now confirmed, and these two marks record that point.
      answeredBytes_ = handedBytes_;
      lastAnswered_ = lastHanded_;
      verdict.answers = 1;
      verdict.answerBytes = 1;
    }
    // Whatever was not taken as the answer is stray, including every byte read while no block is
    // due.
    verdict.strayBytes = static_cast<std::int64_t>(bytes.size() - taken);
    return verdict;
  }

  std::int64_t answers() const override { return answers_; }
  std::int64_t answersAhead() const override { return ahead_; }
  std::optional<std::size_t> lastAnsweredLine() const override { return lastAnswered_; }
  std::int64_t answeredBytes() const override { return answeredBytes_; }
  std::int64_t blockLimit() const override { return limit_; }

  void pause(std::int64_t shownCount) override {
    // Smaller blocks, never larger ones: the machine has not asked for more.
    limit_ = std::min(shownCount + 100, DmplProtocol::kStartBlockLimit);
    ahead_ = countAhead();
  }

  std::vector<ProtocolStep> steps(StepSequence sequence) const override {
    if (sequence != StepSequence::Stop) return {};
    // Step 0 carries no bytes, and stepMet counts it met once no block is due; step 1 carries the
    // stop bytes.
    return {
        // A block that is due is answered before the stop strings follow it.
        {{}, true, true, 0, false, true},
        {std::string(DmplProtocol::kStopBytes), false, true, 0, false},
    };
  }
  bool stepMet(StepSequence, std::size_t step) const override { return step != 0 || !due_; }

  // The stray byte is the answer after all: one stray byte fewer, one answer.
  bool takeStrayAsAnswer() override {
    if (!due_) return false;
    // Goes through the same path as a real answer, so the counts, ahead_ and the answered marks
    // all update; the byte's value is never looked at.
    read(std::string_view("\0", 1), true);
    return true;
  }

 private:
  // The answers still to come: the one due, and those of the lines ahead
  // from the current block on.
  std::int64_t countAhead() const {
    // A due block counts as one answer and the count restarts from an empty block; otherwise the
    // current block's bytes carry into the count.
    std::int64_t answers = due_ ? 1 : 0;
    std::int64_t block = due_ ? 0 : block_;
    for (std::size_t i = next_; i < job_.lineCount(); i = i == 0 ? from_ : i + 1) {
      block += static_cast<std::int64_t>(job_.line(i).size());
      if (block > limit_) {
        ++answers;
        block = 0;
      }
    }
    return answers;
  }

  const JobText& job_;
  std::size_t from_;
  std::int64_t limit_;
  std::size_t next_ = 0;
  std::optional<std::size_t> lastHanded_;
  std::optional<std::size_t> lastAnswered_;
  std::int64_t block_ = 0;
  bool due_ = false;
  std::int64_t handedBytes_ = 0;
  std::int64_t answeredBytes_ = 0;
  std::int64_t answers_ = 0;
  std::int64_t ahead_ = 0;
};

}  // namespace

std::unique_ptr<ProtocolSession> DmplProtocol::session(const JobText& job, std::size_t fromLine) const {
  return std::make_unique<DmplSession>(job, fromLine, kStartBlockLimit);
}

std::uint64_t DmplProtocol::bytesFor(const JobText& job, std::size_t fromLine) const {
  const std::size_t from = ResumeStart(fromLine);
  if (job.empty()) return 0;
  if (from == 1) return job.textBytes();
  std::uint64_t bytes = job.line(0).size();
  for (std::size_t i = from; i < job.lineCount(); ++i) bytes += job.line(i).size();
  return bytes;
}

std::int64_t DmplProtocol::AnswersAt(const JobText& job, std::size_t fromLine, std::int64_t blockLimit) {
  // A fresh session's initial count is the answer total for the whole run.
  return DmplSession(job, fromLine, blockLimit).answersAhead();
}

std::int64_t DmplProtocol::answersFor(const JobText& job, std::size_t fromLine) const {
  return AnswersAt(job, fromLine, kStartBlockLimit);
}

// One shared instance, built on first use.
const DmplProtocol& Dmpl() {
  static const DmplProtocol protocol;
  return protocol;
}

}  // namespace velmar
