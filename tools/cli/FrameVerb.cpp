// velmar-cli frame: the head travels the job's outline with the pen up (the
// laser off), so that the operator sees where the burn will land.

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/Args.h"
#include "cli/GcodeOptions.h"
#include "cli/Input.h"
#include "cli/Placement.h"
#include "cli/Verbs.h"
#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/Frame.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"
#include "job/RunLines.h"
#include "link/DirectCommands.h"
#include "link/SerialLink.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

// Two shapes of frame. A DM/PL job is framed by one direct command, either sent over the serial
// link or written out. A G-code job is framed by a small job of its own, either streamed as send
// streams or written line by line.
const char kFrameUsage[] =
    "frame JOBFILE|PICTURE --port NAME|-o FILE [--pixel P --passes N] [--origin Y,X] [--limit Y,X]\n"
    "      traces the box around the job's burns with the pen up: the header line, pen-up moves to\n"
    "      the four corners and back to the first, then \"U0,0 \" and the trailer. The box comes from\n"
    "      the job's own run lines (a job file is read as send reads it; a picture is compiled\n"
    "      with P and N first, its runs moved by --origin). Nothing in it lowers the pen.\n"
    "      A box that would pass --limit is refused and nothing is sent.\n"
    "      -o FILE writes the trace to FILE (- for standard output) instead of sending it.\n"
    "      velmar-cli frame GCODEFILE --port NAME|-o FILE [--limit Y,X]\n"
    "      velmar-cli frame PICTURE --machine grbl --step MM --pixel P [G-code options] --port NAME|-o FILE\n"
    "      for a G-code job (or a picture compiled as compile does): millimetres and absolute\n"
    "      coordinates, the laser off (M5), G0 to the corners of the burned box and back to the\n"
    "      first, then G0 X0 Y0; a line end after every line. --limit Y,X in mm. --port streams\n"
    "      it to a GRBL controller as send does (Ctrl-C stops it).";

namespace {

// The box of the job's burns, as `read` gives it (nothing when the job burns
// nothing): a job that does not read back whole, or burns nothing, has no
// frame, and `nothing` says what was left undone.
template <class Read>
auto FrameBox(const std::string& input, const char* nothing, Read&& read) {
  // The box is declared before the try so that it outlives it. Its type is whatever read returns,
  // and it is tested and dereferenced below, so read must return something optional-like.
  decltype(read()) box;
  try {
    box = read();
  } catch (const JobLineError& e) {
    // Only JobLineError is turned into a failure naming the input; every other exception passes
    // through unchanged.
    throw std::runtime_error(input + ": " + e.what() + "; not a whole job, " + nothing);
  }
  if (!box) throw std::runtime_error(input + ": the job burns nothing, so it has no frame; " + nothing);
  return *box;
}

// jobFile true means the input already holds G-code lines; false means a picture, compiled with
// the same G-code options that compile takes. Exactly one of --port and --output must be given,
// and both checks run before anything is read.
int GcodeFrame(const Args& args, const std::string& input, bool jobFile) {
  const std::optional<std::string> port = args.option("--port");
  const std::optional<std::string> output = args.option("--output");
  if (output && port) throw UsageError("either --port or -o: the frame is sent or written");
  if (!output && !port) throw UsageError("missing option --port or -o");
  JobText job;
  if (jobFile) {
    // --limit is the machine's, for a job file too.
    RefusePictureOptionsForGcodeJob(args, {"--limit"});
    job = JobFromTextLines(ReadJobFileBytes(input));
  } else {
    // The check runs before the picture is loaded, so a refused output name stops the verb before
    // any reading.
    if (output) RefuseOutputOverInput(input, *output);
    const Picture picture = LoadInput(input);
    job = CompileGcode(picture, GcodeSettingsOptions(args, picture));
  }
  const char* nothing = output ? "nothing was written" : "nothing was sent";
  GcodeBoxes boxes;
  // The lambda keeps the whole result of GcodeBoxesOf in boxes. FrameBox takes only the burn box
  // out of it, so the travel box is still at hand for the limit check below.
  const GcodeBox box = FrameBox(input, nothing, [&] {
    boxes = GcodeBoxesOf(job);
    return boxes.burn;
  });
  // The frame job is built before the limit check, but nothing leaves the program until that check
  // has passed.
  auto frame = std::make_shared<const JobText>(GcodeFrameJob(box));
  // The job's travel against the machine's.
  RefuseGcodePastLimit(boxes.travel, args, nothing);
  // With -o - the trace itself goes to standard output, so the summary goes to stderr to keep it
  // out of the trace.
  std::fprintf(output && *output == "-" ? stderr : stdout, "frame: X %s..%s, Y %s..%s mm\n",
               TicksText(box.xMin, box.decimals).c_str(), TicksText(box.xMax, box.decimals).c_str(),
               TicksText(box.yMin, box.decimals).c_str(), TicksText(box.yMax, box.decimals).c_str());
  if (port) {
    // The summary is flushed so that it appears before anything the streaming prints.
    std::fflush(stdout);
    // As send streams a job: the controller's words, Stop, faults.
    return StreamToMachine(*port, std::move(frame), MachineTaking(JobFamily::Gcode), true, 0, 0);
  }
  // The frame is written through the same line writer that writes whole jobs, so -o output matches
  // a compiled G-code file in form.
  WriteOutput(*output, [&frame](FileSink& out) { WriteJobLines(out, *frame); });
  return 0;
}

}  // namespace

// Picks the family. A file whose content marks it as a job keeps that family; a picture follows
// --machine. For example, a picture with --machine grbl goes to GcodeFrame with jobFile false.
int FrameVerb(const std::vector<std::string>& words) {
  // --lines and the G-code flags are given to Args as flags, so they take no value.
  Args args(words, Joined({"--lines"}, kGcodeFlags));
  args.rejectUnknown(Joined(
      {"--port", "--pixel", "--passes", "--lines", "--origin", "--limit", "--output", "--machine"}, kGcodeJobOptions));
  const std::string input = args.positional(0, "JOBFILE or PICTURE");
  if (args.positionals().size() > 1) throw UsageError("only one file at a time");
  // MachineOption is read for every input, so a bad --machine value is refused even for a job
  // file.
  const JobFamily machineTakes = MachineOption(args).protocol->jobFamily();
  const std::optional<JobFamily> family = FileJobFamily(input);
  if (family == JobFamily::Gcode || (!family && machineTakes == JobFamily::Gcode)) {
    return GcodeFrame(args, input, family.has_value());
  }
  // From here on the path is DM/PL, and any G-code or GRBL option is a usage error.
  RefuseGcodeOptions(args, "is for --machine grbl");
  const std::optional<std::string> output = args.option("--output");
  if (output && args.option("--port")) throw UsageError("either --port or -o: the frame is sent or written");
  // The port is required only when nothing is written; with -o the empty name is never used.
  const std::string portName = output ? std::string() : args.required("--port");
  const MachineLimit limit = LimitOption(args);

  JobText job;
  if (family) {
    if (args.option("--pixel") || args.option("--passes")) {
      throw UsageError("a job file needs no --pixel or --passes: its lines say it all");
    }
    if (args.option("--origin")) throw UsageError("a job file carries its origin in its lines: --origin is for pictures");
    // A job file's origin and scale come from its own lines, so the picture options were refused
    // above.
    job = JobLinesOfFile(ReadJobFileBytes(input));
  } else {
    const int pixel = static_cast<int>(args.integer("--pixel", 1, 100));
    const int passes = static_cast<int>(args.integer("--passes", 1, 255));
    const JobOrigin origin = OriginOption(args);
    if (output) RefuseOutputOverInput(input, *output);
    const Picture picture = LoadInput(input);
    // The picture is checked against the limit before it is compiled, so a picture that is too
    // large is refused without building the job.
    RefusePastLimit(picture, pixel, passes, origin, limit);
    job = CompileDmpl(picture, pixel, passes, origin);
  }
  const char* nothing = output ? "nothing was written" : "nothing was sent";
  // FrameBox turns an empty result from BoundsOfRuns, a job with no runs, into a failure.
  const JobBounds bounds = FrameBox(input, nothing, [&job] { return BoundsOfRuns(job); });
  // A job file's own box against the machine's travel.
  if (const std::optional<LimitBreach> breach = CheckLimit(JobReach{bounds.yMax, bounds.xMax}, limit)) {
    // Only the box's maximum corner, yMax and xMax, is put to CheckLimit.
    throw std::runtime_error(input + ": " + DescribeBreach(*breach) + "; " + nothing);
  }

  if (output) {
    // The DM/PL frame is a single command text built from the bounds, and it is written out as it
    // is.
    const std::string command = FrameCommand(bounds);
    WriteOutput(*output, command);
  } else {
    // A core application is made only when none exists. app owns it until the end of this block,
    // which covers the sending.
    std::optional<QCoreApplication> app;
    MakeApplicationIfNone(app);
    SerialLink link;
    try {
      // The port name is handed to Qt in the local 8-bit encoding.
      SendDirectCommand(link, QString::fromLocal8Bit(portName.c_str()), FrameCommand(bounds));
    } catch (const EComPort& e) {
      // A missing port's words name it already.
      throw std::runtime_error(e.failure() == PortFailure::NoSuchPort ? std::string(e.what())
                                                                       : portName + ": " + e.what());
    }
  }
  // The summary is printed only after the send or the write has finished without throwing.
  std::fprintf(output && *output == "-" ? stderr : stdout, "frame: Y %lld..%lld, X %lld..%lld\n",
               static_cast<long long>(bounds.yMin), static_cast<long long>(bounds.yMax),
               static_cast<long long>(bounds.xMin), static_cast<long long>(bounds.xMax));
  return 0;
}

}  // namespace velmar::cli
