#pragma once

#include <string>
#include <vector>

namespace velmar::cli {

// Standard output's descriptor: the same number on every system.
constexpr int kStandardOutput = 1;

// Readies the console for a command-line program and returns its arguments
// in UTF-8, the program's name first. Standard output then passes bytes as
// they are (a job written to "-" is the same job as one written to a file),
// and the console shows UTF-8 text.
std::vector<std::string> PrepareConsole(int argc, char** argv);

}  // namespace velmar::cli
