// velmar-cli info: the figures of a job, from a picture compiled on the spot
// or from a job file.

#include <QFile>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "cli/Input.h"
#include "cli/Args.h"
#include "cli/Placement.h"
#include "cli/Verbs.h"
#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/JobFigures.h"
#include "job/RunLines.h"
#include "link/DmplProtocol.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

std::string InfoUsage() {
  return "info PICTURE --pixel P --passes N [--origin Y,X] [--limit Y,X]\n"
         "      velmar-cli info JOBFILE [--lines]\n"
         "      the job's figures, one 'key: value' a line: lines, bytes, handshakes (blocks of more\n"
         "      than " +
         std::to_string(DmplProtocol::kStartBlockLimit) +
         " bytes), runs, burn_length (machine units), wire_seconds (at " + std::to_string(DmplProtocol::kBaud) +
         " baud 8N1,\n"
         "      rounded up), and for a picture width_units and height_units. A file that begins with\n"
         "      \";:\" (a job's header) is a job file, read as send reads it (its line breaks told by\n"
         "      its content: --lines changes nothing); anything else a picture.\n"
         "      --origin moves every run of the compiled job by Y,X machine units; --limit refuses a\n"
         "      picture whose moved job would reach past Y or X (0 leaves that axis open).";
}

int InfoVerb(const std::vector<std::string>& words) {
  Args args(words, {"--lines"});
  args.rejectUnknown({"--pixel", "--passes", "--lines", "--origin", "--limit"});
  const std::string input = args.positional(0, "PICTURE or JOBFILE");
  if (args.positionals().size() > 1) throw UsageError("only one file at a time");

  const bool jobFile = FileLooksLikeJob(input);
  JobFigures figures;
  std::int64_t handshakes = 0;
  std::optional<JobExtent> extent;
  if (jobFile) {
    if (args.option("--pixel") || args.option("--passes")) {
      throw UsageError("a job file needs no --pixel or --passes: its lines say it all");
    }
    if (args.option("--origin") || args.option("--limit")) {
      throw UsageError("a job file carries its origin in its lines: --origin and --limit are for pictures");
    }
    const std::string bytes = ReadJobFileBytes(input);
    const JobText job = JobLinesOfFile(bytes);
    try {
      figures = FiguresOfJob(job);
      handshakes = Dmpl().answersFor(job);
    } catch (const JobLineError& e) {
      throw std::runtime_error(input + ": " + e.what());
    }
  } else {
    if (args.flag("--lines")) throw UsageError("--lines is for job files");
    const int pixel = static_cast<int>(args.integer("--pixel", 1, 100));
    const int passes = static_cast<int>(args.integer("--passes", 1, 255));
    const JobOrigin origin = OriginOption(args);
    const MachineLimit limit = LimitOption(args);
    const Picture picture = LoadInput(input);
    RefusePastLimit(picture, pixel, passes, origin, limit);
    const JobText job = CompileDmpl(picture, pixel, passes, origin);
    figures = FiguresOfJob(job);
    handshakes = Dmpl().answersFor(job);
    extent = ExtentOf(picture.width(), picture.height(), pixel);
  }

  const unsigned long long wire = WireSecondsRoundedUp(figures.bytes);
  std::printf("lines: %llu\nbytes: %llu\nhandshakes: %lld\nruns: %llu\nburn_length: %llu\nwire_seconds: %llu\n",
              static_cast<unsigned long long>(figures.lines), static_cast<unsigned long long>(figures.bytes),
              static_cast<long long>(handshakes), static_cast<unsigned long long>(figures.runs),
              static_cast<unsigned long long>(figures.burnLength), wire);
  if (extent) {
    std::printf("width_units: %lld\nheight_units: %lld\n", static_cast<long long>(extent->widthUnits),
                static_cast<long long>(extent->heightUnits));
  }
  std::printf("at least %s on the wire at %llu baud; the machine's pace and the waits come on top\n",
              FormatDuration(wire).c_str(), static_cast<unsigned long long>(kWireBaud));
  return 0;
}

}  // namespace velmar::cli
