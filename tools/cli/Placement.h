#pragma once

#include <string>

#include "cli/Args.h"
#include "job/JobOrigin.h"

namespace velmar::cli {

// --origin Y,X: where the job starts on the machine (0,0 when not given).
JobOrigin OriginOption(const Args& args);

// --limit Y,X: the machine's travel; 0 on an axis leaves it open. Neither
// axis limited when not given.
MachineLimit LimitOption(const Args& args);

// Refuses (a failure, exit 1) a picture whose job would pass the limit,
// naming the axis, the reach and the limit. Called before compiling; walks
// the picture only when a limit is set.
void RefusePastLimit(const Picture& picture, int pixelSize, int passes, JobOrigin origin, const MachineLimit& limit);

// The words of a breach, for the messages of the verbs.
std::string DescribeBreach(const LimitBreach& breach);

}  // namespace velmar::cli
