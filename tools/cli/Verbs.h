#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "job/JobText.h"
#include "link/Machines.h"

#include "cli/Output.h"

namespace velmar::cli {

// One verb of velmar-cli. run() gets the words after the verb and returns
// the exit code; it throws UsageError for bad arguments and any
// std::exception for failures, which the dispatcher reports on stderr.
struct Verb {
  const char* name;
  const char* usage;
  int (*run)(const std::vector<std::string>& words);
};

int CompileVerb(const std::vector<std::string>& words);
int PltVerb(const std::vector<std::string>& words);
int ConvertVerb(const std::vector<std::string>& words);
int SendVerb(const std::vector<std::string>& words);
int ProcessVerb(const std::vector<std::string>& words);
int InfoVerb(const std::vector<std::string>& words);
int PreviewVerb(const std::vector<std::string>& words);
int FrameVerb(const std::vector<std::string>& words);
// Streams `job` to the machine on `portName` as send does, with its
// signals, its progress and its last words on stderr; returns send's exit
// code. `command`: a few lines of the operator's for a GRBL controller ($X,
// $H, a frame), which may go to a controller in an alarm.
int StreamToMachine(const std::string& portName, std::shared_ptr<const JobText> job, const Machine& machine, bool command,
                    std::size_t fromLine, int waitSeconds);
// The usage texts of info and preview, beside their verbs.
extern const char kPreviewUsage[];
extern const char kFrameUsage[];

// The process verb's usage with its list of operations; send's and info's
// with their machine's figures.
std::string ProcessUsage();
std::string SendUsage();
std::string InfoUsage();

}  // namespace velmar::cli
