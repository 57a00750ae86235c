#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "job/JobText.h"
#include "job/LineProtocol.h"

namespace velmar {

// The lines a print sends, in order, and the block of bytes sent since the
// last answer. A print from line `from` sends the header line (line 0) and
// then lines from..end; from 0 or 1 is the whole job (the coordinates of the
// run lines are absolute, so the machine needs nothing else). The print run
// sends through one cursor and counts what lies ahead on a copy of it, so
// both follow one rule.
class LineCursor {
 public:
  LineCursor() = default;
  LineCursor(const JobText& job, std::size_t from);

  bool atEnd() const { return !job_ || next_ >= job_->lineCount(); }
  // The job line that take() hands next.
  std::size_t nextLine() const { return next_; }
  // The next line; the cursor moves past it and adds it to the block.
  std::string_view take();
  // What take() returned last.
  std::size_t lastLine() const { return last_; }

  std::int64_t blockBytes() const { return block_; }
  // The machine answered the block: the next one starts empty.
  void closeBlock() { block_ = 0; }

  // The answers the rest of the print needs under `blockLimit`, from the
  // current block on, and the bytes it still sends.
  std::int64_t answersAhead(const LineProtocol& protocol, std::int64_t blockLimit) const;
  std::uint64_t bytesAhead() const;

 private:
  const JobText* job_ = nullptr;
  std::size_t from_ = 1;
  std::size_t next_ = 0;
  std::size_t last_ = 0;
  std::int64_t block_ = 0;
};

}  // namespace velmar
