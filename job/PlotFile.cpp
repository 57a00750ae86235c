/*
 * Writes a job's lines to a file, each ending in CR LF, through an atomic replace.
 */
#include "job/PlotFile.h"

#include "fileio/AtomicFile.h"

namespace velmar {

void WritePlotFile(const JobText& items, const std::string& fileName) {
  WriteFileAtomically(fileName, [&items](FileSink& out) {
    items.forEachLine([&out](std::string_view item) {
      out.write(item);
      out.write("\r\n", 2);
    });
  });
}

}  // namespace velmar
