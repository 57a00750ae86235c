#include <QString>

#include "cli/Input.h"
#include "cli/Args.h"
#include "cli/Placement.h"
#include "cli/Verbs.h"
#include "job/DmplJob.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

int CompileVerb(const std::vector<std::string>& words) {
  Args args(words, {"--lines"});
  args.rejectUnknown({"--pixel", "--passes", "--output", "--lines", "--origin", "--limit"});
  const std::string input = args.positional(0, "PICTURE");
  if (args.positionals().size() > 1) throw UsageError("only one picture can be compiled at a time");
  const int pixel = static_cast<int>(args.integer("--pixel", 1, 100));
  const int passes = static_cast<int>(args.integer("--passes", 1, 255));

  const std::string output = args.option("--output").value_or("-");
  RefuseOutputOverInput(input, output);
  const bool lines = args.flag("--lines");
  const JobOrigin origin = OriginOption(args);
  const MachineLimit limit = LimitOption(args);

  const Picture picture = LoadInput(input);
  RefusePastLimit(picture, pixel, passes, origin, limit);
  const JobText job = CompileDmpl(picture, pixel, passes, origin);
  WriteOutput(output, [&job, lines](FileSink& out) {
    if (lines) {
      job.forEachLine([&out](std::string_view line) {
        out.write(line);
        out.write("\n", 1);
      });
    } else {
      job.forEachPiece([&out](std::string_view text) { out.write(text); });
    }
  });
  return 0;
}

}  // namespace velmar::cli
