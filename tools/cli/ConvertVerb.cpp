/*
 * Converts one picture file into another. It takes exactly one positional PICTURE and a required
 * --output. PictureOutputName settles the final name from the input and the chosen output. The
 * picture is then loaded and saved, and the name written is printed with the picture's width and
 * height.
 */
#include <cstdio>

#include "cli/Input.h"
#include "cli/Args.h"
#include "cli/Verbs.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

int ConvertVerb(const std::vector<std::string>& words) {
  Args args(words, {});
  args.rejectUnknown({"--output"});
  const std::string input = args.positional(0, "PICTURE");
  if (args.positionals().size() > 1) throw UsageError("only one picture can be converted at a time");
  const std::string chosen = args.required("--output");
  const std::string output = PictureOutputName(input, chosen);

  const Picture picture = LoadInput(input);
  const std::string written = SavePictureFile(picture, output);
  std::printf("%s: %d x %d\n", written.c_str(), picture.width(), picture.height());
  return 0;
}

}  // namespace velmar::cli
