#pragma once

#include <cstdint>
#include <string_view>

namespace velmar {

// The rules a machine's line protocol sets for a print: when a block of sent
// bytes must be answered before more goes out, what the answer is, and what
// a stopped print sends to leave the machine safe. The print run drives
// them; it knows nothing of the machine's language itself.
class LineProtocol {
 public:
  virtual ~LineProtocol() = default;
  // The block size a print starts with.
  virtual std::int64_t startBlockLimit() const = 0;
  // Whether `blockBytes` sent since the last answer must now be answered.
  virtual bool blockNeedsAnswer(std::int64_t blockBytes, std::int64_t blockLimit) const = 0;
  // How many bytes from the machine answer one block (their values are not
  // looked at).
  virtual int answerBytes() const = 0;
  // What a stopped print sends after its last whole line: the pen home and
  // the job closed.
  virtual std::string_view stopBytes() const = 0;
};

// DM/PL over the engraver's serial line: one byte answers every block of
// more than the block limit (equal is not enough); a stop sends the pen-up
// return to the origin and the trailer line.
const LineProtocol& DmplLineProtocol();

}  // namespace velmar
