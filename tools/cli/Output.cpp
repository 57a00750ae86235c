#include "cli/Output.h"

#include <sys/stat.h>
#include <unistd.h>

#include "cli/Args.h"

namespace velmar::cli {

namespace {
bool toStandardOutput(const std::string& fileName) { return fileName.empty() || fileName == "-"; }
}  // namespace

void WriteOutput(const std::string& fileName, const FileProducer& produce) {
  if (toStandardOutput(fileName)) {
    WriteToDescriptor(STDOUT_FILENO, "standard output", produce);
    return;
  }
  WriteFileAtomically(fileName, produce);
}

void WriteOutput(const std::string& fileName, std::string_view bytes) {
  WriteOutput(fileName, [bytes](FileSink& out) { out.write(bytes); });
}

void RefuseOutputOverInput(const std::string& input, const std::string& output) {
  if (toStandardOutput(output)) return;
  struct stat in {}, out {};
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    throw UsageError("the output " + output + " is the input file; choose another name");
  }
}

}  // namespace velmar::cli
