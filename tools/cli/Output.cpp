/*
 * Sends a verb's bytes either to standard output or to a file that is replaced only once it has
 * been written whole. It also settles output names before any work is done: a folder, or a name
 * that resolves to the input file, is refused as a usage error.
 */
#include "cli/Output.h"

#include "cli/Args.h"
#include "console/Console.h"
#include "fileio/SameFile.h"
#include "workspace/FileNames.h"

namespace velmar::cli {

namespace {
// An empty name counts as no name, the same as "-".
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

void WriteJobLines(FileSink& out, const JobText& job) {
  job.forEachLine([&out](std::string_view line) {
    out.write(line);
    out.write("\n", 1);
  });
}

void RefuseOutputOverInput(const std::string& input, const std::string& output) {
  // Standard output can never overwrite the input, so it skips the same-file test.
  if (toStandardOutput(output)) return;
  if (IsSameFile(input, output)) {
    throw UsageError("the output " + output + " is the input file; choose another name");
  }
}

namespace {
// The folder test looks at the name as typed, but the same-file test looks at the name actually
// written. For example, a chosen name without an extension is compared with the input only after
// PictureFileName or PlotFileName has extended it.
std::string checkedOutput(const std::string& input, const std::string& chosen, const std::string& written) {
  if (IsFolder(chosen)) throw UsageError("the output " + chosen + " is a folder; give a file name");
  RefuseOutputOverInput(input, written);
  return written;
}
}  // namespace

std::string PictureOutputName(const std::string& input, const std::string& chosen) {
  return checkedOutput(input, chosen, PictureFileName(chosen));
}

std::string PlotOutputName(const std::string& input, const std::string& chosen) {
  return checkedOutput(input, chosen, PlotFileName(chosen));
}

}  // namespace velmar::cli
