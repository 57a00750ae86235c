// velmar-cli info: the figures of a job, from a picture compiled on the spot
// or from a job file.

#include <QFile>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "cli/Input.h"
#include "cli/Args.h"
#include "cli/GcodeOptions.h"
#include "cli/Placement.h"
#include "cli/Verbs.h"
#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"
#include "job/GcodeJobFile.h"
#include "job/JobFigures.h"
#include "job/RunLines.h"
#include "link/DmplProtocol.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

// The text is built at run time because it embeds DmplProtocol's block limit and baud as numbers.
std::string InfoUsage() {
  return "info PICTURE --pixel P --passes N [--origin Y,X] [--limit Y,X]\n"
         "      velmar-cli info JOBFILE [--lines]\n"
         "      velmar-cli info PICTURE --machine grbl --step MM --pixel P [G-code options] [--rapid MM_PER_MIN]\n"
         "             [--junction MM] [--planner-blocks N]\n"
         "      velmar-cli info GCODEFILE [--accel MM_S2] [--rapid MM_PER_MIN] [--junction MM] [--planner-blocks N]\n"
         "      the job's figures, one 'key: value' a line: lines, bytes, handshakes (blocks of more\n"
         "      than " +
         std::to_string(DmplProtocol::kStartBlockLimit) +
         " bytes), runs, burn_length (machine units), wire_seconds (at " + std::to_string(DmplProtocol::kBaud) +
         " baud 8N1,\n"
         "      rounded up), and for a picture width_units and height_units. A file that begins with\n"
         "      \";:\" (a job's header) is a job file, read as send reads it (its line breaks told by\n"
         "      its content: --lines changes nothing); anything else a picture.\n"
         "      --origin moves every run of the compiled job by Y,X machine units; --limit refuses a\n"
         "      picture whose moved job would reach past Y or X (0 leaves that axis open).\n"
         "      A G-code job (a file that begins with \"(\" or a G-code word, or a picture with\n"
         "      --machine grbl, options as for compile) gives mode, lines, bytes (line ends included),\n"
         "      burns (G1 moves), burn_length_mm, burn_x_mm and burn_y_mm (the burned box, MIN..MAX),\n"
         "      travel_x_mm and travel_y_mm (where the head goes: run-ups and the work zero included),\n"
         "      motion_seconds (the controller's planner: every move speeds up and slows down at\n"
         "      --accel ($120, default 500 mm/s^2), G0 at --rapid ($110, default 6000 mm/min), corners\n"
         "      by --junction ($11, default 0.01 mm), --planner-blocks moves seen ahead (default 15)),\n"
         "      wire_seconds (at 115200 baud, rounded up), width_mm and height_mm (the picture's).";
}

namespace {

// Prints the key: value lines, then one sentence for people to read. Every tick value, burn length
// and burn box included, is printed with the travel box's decimals.
void PrintGcodeFigures(const GcodeFigures& f, const GcodeSettings& settings, const GrblMachine& machine,
                       const std::pair<std::string, std::string>& size) {
  const int d = f.travelBox.decimals;
  std::printf("mode: %s\nlines: %llu\nbytes: %llu\nburns: %llu\nburn_length_mm: %s\n",
              settings.mode == GcodeBurnMode::Gray ? "gray" : "on-off", static_cast<unsigned long long>(f.lines),
              static_cast<unsigned long long>(f.bytes), static_cast<unsigned long long>(f.burns),
              TicksText(f.burnLengthTicks, d).c_str());
  // A job with no G1 burns has no burn box, and "none" is printed for both axes.
  if (f.burnBox) {
    std::printf("burn_x_mm: %s..%s\nburn_y_mm: %s..%s\n", TicksText(f.burnBox->xMin, d).c_str(),
                TicksText(f.burnBox->xMax, d).c_str(), TicksText(f.burnBox->yMin, d).c_str(),
                TicksText(f.burnBox->yMax, d).c_str());
  } else {
    std::printf("burn_x_mm: none\nburn_y_mm: none\n");
  }
  // Wire time is rounded up, so 12.1 s prints 13. motion_seconds keeps two decimals in its key
  // line and is rounded up only for the sentence.
  const unsigned long long wire = static_cast<unsigned long long>(std::ceil(f.wireSeconds));
  std::printf("travel_x_mm: %s..%s\ntravel_y_mm: %s..%s\nmotion_seconds: %.2f\nwire_seconds: %llu\n",
              TicksText(f.travelBox.xMin, d).c_str(), TicksText(f.travelBox.xMax, d).c_str(),
              TicksText(f.travelBox.yMin, d).c_str(), TicksText(f.travelBox.yMax, d).c_str(), f.motionSeconds, wire);
  std::printf("width_mm: %s\nheight_mm: %s\n", size.first.c_str(), size.second.c_str());
  const unsigned long long motion = static_cast<unsigned long long>(std::ceil(f.motionSeconds));
  std::printf("about %s of motion at %d mm/min (acceleration %g mm/s^2, G0 at %g mm/min, junction deviation %g mm, "
              "%d planner blocks); %s on the wire at 115200 baud\n",
              FormatDuration(motion).c_str(), settings.feed, machine.accelX, machine.maxRateX,
              machine.junctionDeviation, machine.plannerBlocks, FormatDuration(wire).c_str());
}

int GcodeInfo(const Args& args, const std::string& input, bool jobFile) {
  // Machine options are read first, for job files and pictures alike, so a bad --rapid is refused
  // before any file is read.
  const GrblMachine machine = GrblMachineOptions(args);
  JobText job;
  std::pair<std::string, std::string> size;
  if (jobFile) {
    // --accel is the controller's acceleration for the time estimate too.
    RefusePictureOptionsForGcodeJob(args, {"--accel"});
    // --machine is allowed with a G-code job file only when it names a G-code machine.
    if (args.option("--machine") && MachineOption(args).protocol->jobFamily() != JobFamily::Gcode) {
      throw UsageError("the file is a G-code job, not one for --machine dmpl");
    }
    job = JobFromTextLines(ReadJobFileBytes(input));
  } else {
    const Picture picture = LoadInput(input);
    const GcodeSettings settings = GcodeSettingsOptions(args, picture);
    job = CompileGcode(picture, settings);
  }
  // The try covers both the figures and the header read, so a job that does not read back becomes
  // a failure naming the input.
  try {
    const GcodeFigures figures = FiguresOfGcodeJob(job, machine);
    // --limit is for pictures (refused above for a job file); their compiled
    // job always reads back, so the limit is still the first refusal.
    RefuseGcodePastLimit(figures.travelBox, args, "nothing was counted");
    // The picture's size on the machine, from the job's own header.
    const GcodeJobReader header(job);
    const GcodeGrid& grid = header.grid();
    // The width is the span from the first column to the last. The height is the Y of walk 0
    // measured from originY. Both are in the grid's ticks.
    size = std::pair{TicksText(grid.columns.back() - grid.columns.front(), grid.decimals),
                     TicksText(grid.yOfWalk(0) - grid.originY, grid.decimals)};
    // The header's settings are printed rather than the command line's, so a job file reports the
    // mode it was made with.
    PrintGcodeFigures(figures, header.settings(), machine, size);
  } catch (const JobLineError& e) {
    throw std::runtime_error(input + ": " + e.what());
  }
  return 0;
}

}  // namespace

// Dispatch follows frame's. G-code is chosen by the file's content, or for a picture by a G-code
// --machine. Everything else is DM/PL: a job file is read as lines, and a picture is compiled with
// --pixel and --passes.
int InfoVerb(const std::vector<std::string>& words) {
  // --lines is declared for every path but accepted only for a DM/PL job file: the G-code path and
  // the picture path both refuse it.
  Args args(words, Joined({"--lines"}, kGcodeFlags));
  args.rejectUnknown(Joined(Joined({"--pixel", "--passes", "--lines", "--origin", "--limit", "--machine"},
                                   kGcodeJobOptions),
                            kGrblMachineOptions));
  const std::string input = args.positional(0, "PICTURE or JOBFILE");
  if (args.positionals().size() > 1) throw UsageError("only one file at a time");

  const std::optional<JobFamily> family = FileJobFamily(input);
  if (family == JobFamily::Gcode || (!family && MachineOption(args).protocol->jobFamily() == JobFamily::Gcode)) {
    if (args.flag("--lines")) throw UsageError("--lines is for DM/PL job files: G-code is read line by line");
    return GcodeInfo(args, input, family.has_value());
  }
  // Past this point every G-code and GRBL option is a usage error.
  RefuseGcodeOptions(args, "is for --machine grbl");
  const bool jobFile = family.has_value();
  // --machine grbl with a DM/PL job file is refused; an absent --machine, or dmpl, passes.
  if (jobFile && args.option("--machine") && MachineOption(args).protocol->jobFamily() != JobFamily::Dmpl) {
    throw UsageError("the file is a DM/PL job, not one for --machine grbl");
  }
  JobFigures figures;
  // Handshakes are counted with Dmpl().answersFor for job files and pictures alike.
  std::int64_t handshakes = 0;
  // extent stays empty for a job file, because only a compiled picture reports width_units and
  // height_units.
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
    // Only a job file's figures are read under a catch; a compiled picture's figures are taken
    // without one.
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
    // The limit is checked on the picture before compiling, as frame does.
    RefusePastLimit(picture, pixel, passes, origin, limit);
    const JobText job = CompileDmpl(picture, pixel, passes, origin);
    figures = FiguresOfJob(job);
    handshakes = Dmpl().answersFor(job);
    // The extent depends only on the picture's size and the pixel, not on the origin or the
    // passes.
    extent = ExtentOf(picture.width(), picture.height(), pixel);
  }

  // Wire time comes from the byte count alone, rounded up to whole seconds.
  const unsigned long long wire = WireSecondsRoundedUp(figures.bytes);
  std::printf("lines: %llu\nbytes: %llu\nhandshakes: %lld\nruns: %llu\nburn_length: %llu\nwire_seconds: %llu\n",
              static_cast<unsigned long long>(figures.lines), static_cast<unsigned long long>(figures.bytes),
              static_cast<long long>(handshakes), static_cast<unsigned long long>(figures.runs),
              static_cast<unsigned long long>(figures.burnLength), wire);
  if (extent) {
    std::printf("width_units: %lld\nheight_units: %lld\n", static_cast<long long>(extent->widthUnits),
                static_cast<long long>(extent->heightUnits));
  }
  // The sentence presents the wire time as a lower bound, with the machine's pace and the waits
  // added on top.
  std::printf("at least %s on the wire at %llu baud; the machine's pace and the waits come on top\n",
              FormatDuration(wire).c_str(), static_cast<unsigned long long>(kWireBaud));
  return 0;
}

}  // namespace velmar::cli
