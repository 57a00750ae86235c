/*
 * Runs the plt verb. It checks every option and the output name, loads the one picture, refuses a
 * job past --limit, compiles it to HPGL with the pixel size, passes and origin, writes the plot
 * file, and prints the name written.
 */
#include <cstdio>

#include "cli/Input.h"
#include "cli/Args.h"
#include "cli/Placement.h"
#include "cli/Verbs.h"
#include "job/HpglJob.h"
#include "job/PlotFile.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

int PltVerb(const std::vector<std::string>& words) {
  Args args(words, {});
  args.rejectUnknown({"--pixel", "--passes", "--output", "--origin", "--limit"});
  const std::string input = args.positional(0, "PICTURE");
  if (args.positionals().size() > 1) throw UsageError("only one picture can be exported at a time");
  const int pixel = static_cast<int>(args.integer("--pixel", 1, 100));
  const int passes = static_cast<int>(args.integer("--passes", 1, 255));
  // The output name is settled and checked against the input before the picture is loaded, so a
  // bad name costs no reading.
  const std::string written = PlotOutputName(input, args.required("--output"));
  const JobOrigin origin = OriginOption(args);
  const MachineLimit limit = LimitOption(args);

  const Picture picture = LoadInput(input);
  RefusePastLimit(picture, pixel, passes, origin, limit);
  const JobText items = CompileHpgl(picture, pixel, passes, origin);
  WritePlotFile(items, written);
  // The name printed is the one written, which may carry an extension added by PlotOutputName.
  std::printf("%s\n", written.c_str());
  return 0;
}

}  // namespace velmar::cli
