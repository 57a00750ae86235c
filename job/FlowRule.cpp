/*
 * Both figures come from a LineCursor started at line `from`: handshakes under the DM/PL protocol,
 * or bytes ahead.
 */
#include "job/FlowRule.h"

#include "job/LineCursor.h"

namespace velmar {

std::int64_t HandshakeCount(const JobText& job, std::size_t from, std::int64_t flowLimit) {
  return LineCursor(job, from).answersAhead(DmplLineProtocol(), flowLimit);
}

std::uint64_t ResumedBytes(const JobText& job, std::size_t from) { return LineCursor(job, from).bytesAhead(); }

}  // namespace velmar
