// velmar-cli preview: what a job burns, decoded from its text, saved as a
// picture.

#include <cstdio>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "cli/Input.h"
#include "cli/Args.h"
#include "cli/GcodeOptions.h"
#include "cli/Placement.h"
#include "cli/Verbs.h"
#include "job/BurnPreview.h"
#include "job/DmplJob.h"
#include "job/DmplJobFile.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"
#include "job/RunLines.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

// The help text for preview: a picture or a DM/PL job file, then a G-code file, or a picture
// compiled as G-code.
const char kPreviewUsage[] =
    "preview PICTURE --pixel P --passes N [--origin Y,X] [--limit Y,X] -o OUT\n"
    "      velmar-cli preview JOBFILE --pixel P --passes N --size WxH [--origin Y,X] [--lines] -o OUT\n"
    "      what the job burns, decoded from its lines, as a picture (BMP, or JPEG for .jpg/.jpeg):\n"
    "      the more of the N passes burn a pixel, the darker it is; white for none, black for all.\n"
    "      For a job file, P and N are the ones it was compiled with and WxH its picture's size.\n"
    "      A file that begins with \";:\" is a job file, read as send reads it (its line breaks\n"
    "      told by its content: --lines changes nothing); anything else a picture.\n"
    "      A picture is compiled with its runs moved by --origin (and refused past --limit); for a\n"
    "      job file --origin is the one it was compiled with. Either way the preview shows the\n"
    "      picture's own place: the origin is taken off every run.\n"
    "      velmar-cli preview GCODEFILE -o OUT\n"
    "      velmar-cli preview PICTURE --machine grbl --step MM --pixel P [G-code options] -o OUT\n"
    "      a G-code job (its header gives the picture's size and how it burns; a picture is\n"
    "      compiled with the options of compile) decoded into the picture it burns: for gray,\n"
    "      every pixel the grey its power stands for; for on/off, darker with every pass.";

namespace {

// "WxH", each side from 1 to the loader's limits.
std::pair<int, int> ParseSize(const std::string& text) {
  // The first 'x' or 'X' splits the text, so "800x600" and "800X600" both give width 800 and
  // height 600.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) throw UsageError("--size must be WxH, not '" + text + "'");
  const long w = Args::parseInteger(text.substr(0, x), "the width of --size", 1, kMaxPictureSide);
  const long h = Args::parseInteger(text.substr(x + 1), "the height of --size", 1, kMaxPictureSide);
  // Each side may pass on its own while their product does not; the product is taken in 64 bits so
  // that two large sides cannot overflow before the comparison.
  if (static_cast<std::int64_t>(w) * h > kMaxPicturePixels) {
    throw UsageError("--size " + text + " is larger than a picture may be (" + std::to_string(kMaxPicturePixels) +
                     " pixels)");
  }
  return {static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

int PreviewVerb(const std::vector<std::string>& words) {
  Args args(words, Joined({"--lines"}, kGcodeFlags));
  args.rejectUnknown(Joined(
      {"--pixel", "--passes", "--size", "--output", "--lines", "--origin", "--limit", "--machine"}, kGcodeJobOptions));
  const std::string input = args.positional(0, "PICTURE or JOBFILE");
  if (args.positionals().size() > 1) throw UsageError("only one file at a time");
  // For a picture, --machine decides which job is built; a job file's own content names its family
  // instead.
  const JobFamily machineTakes = MachineOption(args).protocol->jobFamily();
  const std::optional<JobFamily> family = FileJobFamily(input);
  // No family means the input is a picture; it takes the G-code path only when the machine takes
  // G-code, and everything after this block handles DM/PL files and pictures.
  if (family == JobFamily::Gcode || (!family && machineTakes == JobFamily::Gcode)) {
    // The preview must not replace what it is made from.
    const std::string output = PictureOutputName(input, args.required("--output"));
    if (args.flag("--lines")) throw UsageError("--lines is for DM/PL job files: G-code is read line by line");
    if (args.option("--size")) throw UsageError("--size is for DM/PL job files: a G-code job's header gives its size");
    JobText job;
    // A G-code file carries its own settings, so picture options are refused for it. A picture is
    // compiled with the G-code options, and its compiled job is checked against the limit.
    if (family) {
      RefusePictureOptionsForGcodeJob(args);
      job = JobFromTextLines(ReadJobFileBytes(input));
    } else {
      const Picture picture = LoadInput(input);
      job = CompileGcode(picture, GcodeSettingsOptions(args, picture));
      RefuseGcodePastLimit(job, args, "nothing was written");
    }
    Picture preview;
    // A line the decoder cannot read becomes a failure naming the input, not a usage error.
    try {
      preview = GcodeBurnPreview(job);
    } catch (const JobLineError& e) {
      throw std::runtime_error(input + ": " + e.what());
    }
    const std::string written = SavePictureFile(preview, output);
    std::printf("%s: %d x %d\n", written.c_str(), preview.width(), preview.height());
    return 0;
  }
  // From here on the job is DM/PL, so any G-code option is refused.
  RefuseGcodeOptions(args, "is for --machine grbl");
  // A DM/PL file is refused only when --machine was actually given and takes another family;
  // without --machine the file's content decides.
  if (family && args.option("--machine") && machineTakes != JobFamily::Dmpl) {
    throw UsageError("the file is a DM/PL job, not one for --machine grbl");
  }

  const int pixel = static_cast<int>(args.integer("--pixel", 1, 100));
  const int passes = static_cast<int>(args.integer("--passes", 1, 255));
  const std::string chosen = args.required("--output");
  // The preview must not replace what it is made from.
  const std::string output = PictureOutputName(input, chosen);

  const bool jobFile = family.has_value();
  // Width and height start at 0 and are filled in below, from --size for a job file or from the
  // picture itself.
  BurnGeometry geometry{pixel, passes, 0, 0, OriginOption(args)};
  JobText job;
  if (jobFile) {
    // A job file's coordinates are already fixed, so a limit has nothing left to refuse.
    if (args.option("--limit")) throw UsageError("--limit is for pictures: a job file is already compiled");
    std::tie(geometry.width, geometry.height) = ParseSize(args.required("--size"));
    const std::string bytes = ReadJobFileBytes(input);
    // The bytes are split into lines by their content; --lines is accepted for a job file but
    // never read here.
    job = JobLinesOfFile(bytes);
  } else {
    if (args.option("--size")) throw UsageError("--size is for job files: a picture has its own");
    // The limit is parsed before the picture is loaded, so a malformed --limit fails without
    // reading the file.
    const MachineLimit limit = LimitOption(args);
    if (args.flag("--lines")) throw UsageError("--lines is for job files");
    const Picture picture = LoadInput(input);
    geometry.width = picture.width();
    geometry.height = picture.height();
    // The same geometry.origin is used both to compile and to decode the preview.
    RefusePastLimit(picture, pixel, passes, geometry.origin, limit);
    job = CompileDmpl(picture, pixel, passes, geometry.origin);
  }

  Picture preview;
  try {
    preview = BurnPreview(job, geometry);
  } catch (const JobLineError& e) {
    throw std::runtime_error(input + ": " + e.what());
  }
  // SavePictureFile returns the name actually written, which is printed with the preview's size.
  const std::string written = SavePictureFile(preview, output);
  std::printf("%s: %d x %d\n", written.c_str(), preview.width(), preview.height());
  return 0;
}

}  // namespace velmar::cli
