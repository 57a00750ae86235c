// velmar-cli: the engraving tool's core without the window.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Input.h"
#include "cli/Verbs.h"
#include "console/Console.h"
#include "workspace/PictureFiles.h"

namespace velmar::cli {

namespace {
// These strings are built during static initialization, before kVerbs stores their c_str()
// pointers. They must stay defined above kVerbs in this file so that they are constructed first.
const std::string kProcessUsage = ProcessUsage();
const std::string kSendUsage = SendUsage();
const std::string kInfoUsage = InfoUsage();

// The dispatch table. main compares the verb word against each name exactly and in this order, and
// printUsage lists the usages in the same order.
const Verb kVerbs[] = {
    {"compile", "compile PICTURE --pixel P --passes N [--origin Y,X] [--limit Y,X] [-o FILE] [--lines]\n"
     "      --origin moves every run by Y,X machine units (the closing lines stay); --limit refuses\n"
     "      a picture whose moved job would reach past Y or X (0 leaves that axis open)\n"
     "      velmar-cli compile PICTURE --machine grbl --step MM --pixel P [--mode onoff|gray] [--passes N]\n"
     "             [--feed MM_PER_MIN] [--power S] [--min-power S] [--max-power S] [--overscan MM]\n"
     "             [--accel MM_S2] [--one-way] [--origin Y,X] [--limit Y,X] [-o FILE]\n"
     "      G-code for a GRBL 1.1 laser ($32=1): millimetres, absolute, M4 dynamic power, each\n"
     "      burn a G1 along a row, everything with the laser off a G0, M5 and G0 X0 Y0 at the end.\n"
     "      A pixel is P x MM mm (--step: the machine unit, 0.025 or 0,025). --mode gray burns each\n"
     "      row once, a run of equal grey at one power from --min-power (default 0) for the\n"
     "      lightest grey to --max-power (default --power) for black, white never; onoff burns\n"
     "      the runs of the DM/PL walk (N passes, default 1) at --max-power. Default: gray for a\n"
     "      grayscale picture without --passes, onoff otherwise. --feed (default 1000 mm/min);\n"
     "      --power is the controller's $30 (default 1000). Each row starts and ends --overscan mm\n"
     "      beyond its burns with the laser off (default feed^2/2a, a = --accel, the controller's\n"
     "      $120, default 500 mm/s^2). Rows go both ways unless --one-way. --origin Y,X in mm puts\n"
     "      the picture's lower left corner there; --limit Y,X in mm refuses a job whose head\n"
     "      would go past Y or X, run-ups included. A line end after every line.", CompileVerb},
    {"plt", "plt PICTURE --pixel P --passes N [--origin Y,X] [--limit Y,X] -o FILE.plt", PltVerb},
    {"convert", "convert PICTURE -o OUT", ConvertVerb},
    {"send", kSendUsage.c_str(), SendVerb},
    {"process", kProcessUsage.c_str(), ProcessVerb},
    {"info", kInfoUsage.c_str(), InfoVerb},
    {"preview", kPreviewUsage, PreviewVerb},
    {"frame", kFrameUsage, FrameVerb},
};

// Goes to stderr after a usage error and to stdout for --help. The picture formats are listed
// once, after every verb's usage.
void printUsage(std::FILE* to) {
  std::fprintf(to, "usage: velmar-cli VERB ARGS...\n");
  for (const Verb& v : kVerbs) std::fprintf(to, "  velmar-cli %s\n", v.usage);
  std::fprintf(to,
               "Pictures: %s (a GIF's first frame), told apart by their content.\n"
               "A damaged picture is refused (exit 1); --accept-damaged, with any verb, loads it with a warning.\n",
               velmar::PictureFormatNames().c_str());
}
}  // namespace

}  // namespace velmar::cli

int main(int argc, char** argv) {
  using namespace velmar::cli;
  const std::vector<std::string> arguments = PrepareConsole(argc, argv);
  // With no verb, usage goes to stderr with exit 2. An explicit --help or -h prints it to stdout
  // with exit 0.
  if (arguments.size() < 2 || arguments[1] == "--help" || arguments[1] == "-h") {
    printUsage(arguments.size() < 2 ? stderr : stdout);
    return arguments.size() < 2 ? 2 : 0;
  }
  const std::string name = arguments[1];
  std::vector<std::string> words;
  // Every verb that reads a picture takes it, so it is taken here.
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    // The flag may stand anywhere after the verb. It sets the global before the verb runs and
    // never reaches the verb's words.
    if (arguments[i] == "--accept-damaged") {
      gAcceptDamaged = true;
    } else {
      words.push_back(arguments[i]);
    }
  }
  for (const Verb& verb : kVerbs) {
    if (name != verb.name) continue;
    // "VERB --help" explains the verb (process lists its routines itself).
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h") && name != "process") {
      std::printf("usage: velmar-cli %s\n", verb.usage);
      return 0;
    }
    // Exit codes are the verb's own value on success, 2 with the usage line for a UsageError, and
    // 1 for any other std::exception. The UsageError handler comes first so it is tried before the
    // general one.
    try {
      return verb.run(words);
    } catch (const UsageError& e) {
      std::fprintf(stderr, "velmar-cli %s: %s\nusage: velmar-cli %s\n", verb.name, e.what(), verb.usage);
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velmar-cli %s: %s\n", verb.name, e.what());
      return 1;
    }
  }
  // Reached when no name matched. The match is case-sensitive, so "Compile" ends here with exit 2
  // and the full usage on stderr.
  std::fprintf(stderr, "velmar-cli: unknown verb '%s'\n", name.c_str());
  printUsage(stderr);
  return 2;
}
