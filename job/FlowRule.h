#pragma once

#include <cstddef>
#include <cstdint>

#include "job/JobText.h"

namespace velmar {

// The print run's flow rule. The serial line has no flow control of its
// own: once a block of more than the flow limit has gone out since the last
// handshake (equal is not enough), the run reads one byte from the machine
// before it sends on. Every run starts with this limit.
inline constexpr std::int64_t kStartFlowLimit = 64000;

// A print resumed from line `from` sends the header line (line 0) and then
// lines from..end; from 0 or 1 is the whole job. The coordinates in the run
// lines are absolute, so the machine needs nothing else.
inline std::size_t ResumeStart(std::size_t from) { return from <= 1 ? 1 : from; }

// How many handshakes a run from line `from` waits for (LineCursor and the
// DM/PL line protocol) when the flow limit
// stays at `flowLimit` (no Pause), blocks counted from the run's start.
std::int64_t HandshakeCount(const JobText& job, std::size_t from = 0, std::int64_t flowLimit = kStartFlowLimit);

// Bytes a run from line `from` sends.
std::uint64_t ResumedBytes(const JobText& job, std::size_t from);

}  // namespace velmar
