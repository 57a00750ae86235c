#pragma once

#include <string>
#include <string_view>

#include "fileio/AtomicFile.h"
#include "job/JobText.h"

namespace velmar::cli {

// Where every verb's output goes. A named file is replaced only once it has
// been written completely (a failed run leaves the old file and no partial
// one); "-" or no name means standard output. produce() is handed the
// bytes' destination and writes them in order, so a large job goes out
// piece by piece without a second copy of it.
void WriteOutput(const std::string& fileName, const FileProducer& produce);
void WriteOutput(const std::string& fileName, std::string_view bytes);

// Writes every line of the job followed by a line feed (LF), for a producer
// of WriteOutput.
void WriteJobLines(FileSink& out, const JobText& job);

// Refuses (a usage error) an output name that is the input file itself, by
// any path or link: the run would replace the picture it reads. Names that
// do not exist yet, and standard output, pass.
void RefuseOutputOverInput(const std::string& input, const std::string& output);

// The name a picture (PictureFileName: ".bmp" added to a name without an
// extension) or a plot file (".plt" added) is written under, checked before
// any work: a usage error when the chosen name is a folder or the result is
// the input file. Names are bytes as given.
std::string PictureOutputName(const std::string& input, const std::string& chosen);
std::string PlotOutputName(const std::string& input, const std::string& chosen);

}  // namespace velmar::cli
