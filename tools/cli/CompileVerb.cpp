/*
 * Compiles one picture into a job for the protocol family of the machine chosen by --machine, then
 * writes it to --output, which defaults to "-". The G-code and DMPL families take separate
 * branches. Each branch refuses an output that would overwrite the input before loading the
 * picture, and refuses a job past the machine's limit before anything is written.
 */
#include <QString>

#include "cli/Input.h"
#include "cli/Args.h"
#include "cli/GcodeOptions.h"
#include "cli/Placement.h"
#include "cli/Verbs.h"
#include "job/DmplJob.h"
#include "job/GcodeJob.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

int CompileVerb(const std::vector<std::string>& words) {
  Args args(words, Joined({"--lines"}, kGcodeFlags));
  args.rejectUnknown(Joined({"--pixel", "--passes", "--output", "--lines", "--origin", "--limit", "--machine"},
                            kGcodeJobOptions));
  const JobFamily machineTakes = MachineOption(args).protocol->jobFamily();
  const std::string input = args.positional(0, "PICTURE");
  if (args.positionals().size() > 1) throw UsageError("only one picture can be compiled at a time");
  const std::string output = args.option("--output").value_or("-");

  // The G-code limit is checked on the compiled job, so a refused job still writes nothing.
  if (machineTakes == JobFamily::Gcode) {
    RefuseOutputOverInput(input, output);
    const Picture picture = LoadInput(input);
    const GcodeSettings settings = GcodeSettingsOptions(args, picture);
    const JobText job = CompileGcode(picture, settings);
    RefuseGcodePastLimit(job, args, "nothing was written");
    // G-code is text: a line end after every line, --lines or not.
    WriteOutput(output, [&job](FileSink& out) { WriteJobLines(out, job); });
    return 0;
  }

  // From here the machine takes DMPL, so G-code-only options are refused rather than silently
  // ignored.
  RefuseGcodeOptions(args, "is for --machine grbl");
  const int pixel = static_cast<int>(args.integer("--pixel", 1, 100));
  const int passes = static_cast<int>(args.integer("--passes", 1, 255));
  RefuseOutputOverInput(input, output);
  const bool lines = args.flag("--lines");
  const JobOrigin origin = OriginOption(args);
  const MachineLimit limit = LimitOption(args);

  const Picture picture = LoadInput(input);
  // The DMPL limit is checked before compiling, from the picture, pixel size, passes and origin.
  RefusePastLimit(picture, pixel, passes, origin, limit);
  const JobText job = CompileDmpl(picture, pixel, passes, origin);
  WriteOutput(output, [&job, lines](FileSink& out) {
    // With --lines the job is written line by line; without it, its pieces are written back to
    // back as they stand.
    if (lines) {
      WriteJobLines(out, job);
    } else {
      job.forEachPiece([&out](std::string_view text) { out.write(text); });
    }
  });
  return 0;
}

}  // namespace velmar::cli
