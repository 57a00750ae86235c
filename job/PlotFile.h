#pragma once

#include <string>

#include "job/JobText.h"

namespace velmar {

// Writes every item followed by CR LF, creating or replacing the file as a
// whole (a failed write leaves the old file as it was). Throws FileError
// naming the file and the system's reason. The name a chosen plot name is
// written under is PlotFileName (workspace/FileNames.h).
void WritePlotFile(const JobText& items, const std::string& fileName);

}  // namespace velmar
