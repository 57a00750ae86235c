// velmar-cli frame: the head travels the job's outline with the pen up, so
// that the operator sees where the burn will land.

#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/Args.h"
#include "cli/Input.h"
#include "cli/Placement.h"
#include "cli/Verbs.h"
#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/Frame.h"
#include "job/RunLines.h"
#include "link/DirectCommands.h"
#include "link/SerialLink.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

const char kFrameUsage[] =
    "frame JOBFILE|PICTURE --port NAME [--pixel P --passes N] [--origin Y,X] [--limit Y,X]\n"
    "      traces the box around the job's burns with the pen up: the header line, pen-up moves to\n"
    "      the four corners and back to the first, then \"U0,0 \" and the trailer. The box comes from\n"
    "      the job's own run lines (a job file is read as send reads it; a picture is compiled\n"
    "      with P and N first, its runs moved by --origin). Nothing in it lowers the pen.\n"
    "      A box that would pass --limit is refused and nothing is sent.";

int FrameVerb(const std::vector<std::string>& words) {
  Args args(words, {"--lines"});
  args.rejectUnknown({"--port", "--pixel", "--passes", "--lines", "--origin", "--limit"});
  const std::string input = args.positional(0, "JOBFILE or PICTURE");
  if (args.positionals().size() > 1) throw UsageError("only one file at a time");
  const std::string portName = args.required("--port");
  const MachineLimit limit = LimitOption(args);

  JobText job;
  if (FileLooksLikeJob(input)) {
    if (args.option("--pixel") || args.option("--passes")) {
      throw UsageError("a job file needs no --pixel or --passes: its lines say it all");
    }
    if (args.option("--origin")) throw UsageError("a job file carries its origin in its lines: --origin is for pictures");
    job = JobLinesOfFile(ReadJobFileBytes(input));
  } else {
    const int pixel = static_cast<int>(args.integer("--pixel", 1, 100));
    const int passes = static_cast<int>(args.integer("--passes", 1, 255));
    const JobOrigin origin = OriginOption(args);
    const Picture picture = LoadInput(input);
    RefusePastLimit(picture, pixel, passes, origin, limit);
    job = CompileDmpl(picture, pixel, passes, origin);
  }
  std::optional<JobBounds> bounds;
  try {
    bounds = BoundsOfRuns(job);
  } catch (const JobLineError& e) {
    throw std::runtime_error(input + ": " + e.what() + "; not a whole job, nothing was sent");
  }
  if (!bounds) throw std::runtime_error(input + ": the job burns nothing, so it has no frame; nothing was sent");
  // A job file's own box against the machine's travel.
  if (const std::optional<LimitBreach> breach = CheckLimit(JobReach{bounds->yMax, bounds->xMax}, limit)) {
    throw std::runtime_error(input + ": " + DescribeBreach(*breach) + "; nothing was sent");
  }

  // The serial port needs an application object for its notifiers; an SVG
  // picture has made one already.
  static int argc = 1;
  static char name[] = "velmar-cli";
  static char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) app.emplace(argc, argv);
  SerialLink link;
  try {
    SendDirectCommand(link, QString::fromLocal8Bit(portName.c_str()), FrameCommand(*bounds));
  } catch (const EComPort& e) {
    // A missing port's words name it already.
    throw std::runtime_error(e.failure() == PortFailure::NoSuchPort ? std::string(e.what())
                                                                     : portName + ": " + e.what());
  }
  std::printf("frame: Y %lld..%lld, X %lld..%lld\n", static_cast<long long>(bounds->yMin),
              static_cast<long long>(bounds->yMax), static_cast<long long>(bounds->xMin),
              static_cast<long long>(bounds->xMax));
  return 0;
}

}  // namespace velmar::cli
