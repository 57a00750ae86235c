#include "console/Console.h"

namespace velmar::cli {

// Nothing to change here: output is bytes, and arguments arrive as the shell
// passed them (UTF-8 in every usual locale).
std::vector<std::string> PrepareConsole(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace velmar::cli
