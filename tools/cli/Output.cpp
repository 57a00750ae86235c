#include "cli/Output.h"

#include "cli/Args.h"
#include "console/Console.h"
#include "fileio/SameFile.h"

namespace velmar::cli {

namespace {
bool toStandardOutput(const std::string& fileName) { return fileName.empty() || fileName == "-"; }
}  // namespace

void WriteOutput(const std::string& fileName, const FileProducer& produce) {
  if (toStandardOutput(fileName)) {
    WriteToDescriptor(kStandardOutput, "standard output", produce);
    return;
  }
  WriteFileAtomically(fileName, produce);
}

void WriteOutput(const std::string& fileName, std::string_view bytes) {
  WriteOutput(fileName, [bytes](FileSink& out) { out.write(bytes); });
}

void RefuseOutputOverInput(const std::string& input, const std::string& output) {
  if (toStandardOutput(output)) return;
  if (IsSameFile(input, output)) {
    throw UsageError("the output " + output + " is the input file; choose another name");
  }
}

}  // namespace velmar::cli
