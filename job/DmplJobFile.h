#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "job/JobFamily.h"
#include "job/JobText.h"

namespace velmar {

// Job files as velmar-cli compile writes them, turned back into the lines
// that Print sends. Line boundaries matter: the handshake comes after the
// line that takes the block past the flow limit.

// One job line per text line ("\n" after each; a "\r" before it is dropped,
// so a file saved with CR LF reads the same).
JobText JobFromTextLines(std::string_view text);

// Raw DM/PL bytes, lines back to back. A file that begins with our header
// line starts with that line; one that begins with another header (";:"
// and then up to its first two blanks in a row) starts with that header.
// After that a line ends at every blank that closes a pen-up move ("U...")
// and is followed directly by another pen-up move: each burn line of a job
// is "U.. D.. D.. U.. " and the closing lines are single pen-up moves, so a
// compiled job splits back into exactly its own lines. Whatever follows the
// last such blank is the last line. The bytes themselves are kept unchanged.
JobText JobFromRawDmpl(std::string_view bytes);

// The lines of a job file, told by its content: a DM/PL line never holds a
// line break, so a file with one holds a job line per text line (LF or CR LF,
// as compile --lines or a text editor saves it); a file without is raw DM/PL
// bytes (JobFromRawDmpl). Nothing is checked.
JobText JobLinesOfFile(std::string_view bytes);

// What a whole job file holds.
enum class JobFileKind { Dmpl, Plot, Gcode };
struct JobFile {
  JobText job;
  JobFileKind kind = JobFileKind::Dmpl;
};

// The job families a reader takes. A sender that drives DM/PL machines only
// must not be handed G-code, nor a GRBL sender DM/PL.
enum class JobFamilies { DmplAndPlot, All };

// A job file read strictly, before a byte of it goes anywhere: a DM/PL job
// as the compiler writes it (header, run lines, the three closing lines;
// raw or one line per text line), or an HP-GL plot file as the export writes
// it, regrouped into the items the export made (the set-up block, one item
// of four commands per run, "LT;", "SP0;"), which is what Print sends after
// an export; with JobFamilies::All also a G-code job as CompileGcode writes
// it (one line per text line, LF or CR LF, the line ends not kept; checked
// line by line by GcodeJobReader, job/GcodeJobFile.h). The family is told by
// the content. Anything else throws JobLineError (job/RunLines.h) naming the
// first line that does not fit: a picture, random bytes, a job cut off, and,
// with JobFamilies::DmplAndPlot, a G-code job ("line 0: a G-code job ...").
JobFile ReadWholeJob(std::string_view bytes, JobFamilies families = JobFamilies::DmplAndPlot);

// True when the bytes begin like a DM/PL job file (the ";:" of a header
// line), as opposed to a picture file.
bool LooksLikeJobFile(std::string_view firstBytes);

// The family a file's first bytes (two are enough) belong to: a DM/PL job
// (";:"), G-code (LooksLikeGcode), or nothing: a picture or anything else.
std::optional<JobFamily> JobFamilyOf(std::string_view firstBytes);

// The whole content of a job file. Only regular files are read: a FIFO or
// a device would block or never end. Throws std::runtime_error naming the
// file.
std::string ReadJobFileBytes(const std::string& path);

// Whether the named file begins like a job file (LooksLikeJobFile on its
// first bytes), for verbs that take a picture or a job. Throws like
// ReadJobFileBytes for a file that cannot be opened or is not a regular file.
bool FileLooksLikeJob(const std::string& path);

// JobFamilyOf on the named file's first bytes. Throws like ReadJobFileBytes
// for a file that cannot be opened or is not a regular file.
std::optional<JobFamily> FileJobFamily(const std::string& path);

}  // namespace velmar
