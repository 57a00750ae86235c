/*
 * Turns job file bytes back into JobText lines and checks them. Text with line breaks splits per
 * line, raw DM/PL splits where one pen-up move meets the next, and an HP-GL plot file is regrouped
 * into the export's items. ReadWholeJob picks G-code, plot or DM/PL by content and lets the
 * matching reader throw JobLineError at the first line that does not fit. RegularFile refuses
 * anything but a regular file before any read.
 */
#include "job/DmplJobFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "fileio/InputFile.h"
#include "job/Commands.h"
#include "job/GcodeJobFile.h"
#include "job/RunLines.h"

namespace velmar {

JobText JobFromTextLines(std::string_view text) {
  JobText job;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    // A last line with no "\n" runs to the end of the text; a final "\n" just ends the loop, so
    // "a\nb\n" gives a and b and no third empty line.
    const bool lastWithoutEnd = end == std::string_view::npos;
    if (lastWithoutEnd) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    job.addLine(line);
    begin = end + 1;
  }
  job.finish();
  return job;
}

JobText JobFromRawDmpl(std::string_view bytes) {
  JobText job;
  std::size_t lineBegin = 0;
  // Our own header is taken by its exact length, and the split below starts right after it.
  if (bytes.starts_with(DmplHeaderLine)) {
    lineBegin = DmplHeaderLine.size();
    job.addLine(DmplHeaderLine);
  } else if (LooksLikeJobFile(bytes)) {
    // Another program's header: it ends where ours does, at its first two
    // blanks in a row.
    const std::size_t blanks = bytes.find("  ");
    // Without two blanks in a row the whole input becomes the header line.
    lineBegin = blanks == std::string_view::npos ? bytes.size() : blanks + 2;
    job.addLine(bytes.substr(0, lineBegin));
  }
  std::size_t moveBegin = lineBegin;
  for (std::size_t i = lineBegin; i < bytes.size(); ++i) {
    if (bytes[i] != ' ') continue;
    // moveBegin is the first byte of the move this blank closes. For "Ua Db Dc Ud Ue " the blank
    // after Ud is followed by U, giving "Ua Db Dc Ud " and "Ue ".
    const bool closesPenUp = i > moveBegin && bytes[moveBegin] == 'U';
    if (closesPenUp && i + 1 < bytes.size() && bytes[i + 1] == 'U') {
      job.addLine(bytes.substr(lineBegin, i + 1 - lineBegin));
      lineBegin = i + 1;
    }
    moveBegin = i + 1;
  }
  // Bytes after the last split form the last line, with or without a closing blank.
  if (lineBegin < bytes.size()) job.addLine(bytes.substr(lineBegin));
  job.finish();
  return job;
}

JobText JobLinesOfFile(std::string_view bytes) {
  return bytes.find('\n') != std::string_view::npos ? JobFromTextLines(bytes) : JobFromRawDmpl(bytes);
}

namespace {

// "PU" or "PD", Y, " ", X, ";" and nothing else, as the export writes it.
bool ReadPlotCommand(std::string_view line, std::string_view pen, std::int64_t& y, std::int64_t& x) {
  using runlines_detail::ReadNumber;
  if (!line.starts_with(pen)) return false;
  const char* p = line.data() + pen.size();
  const char* const end = line.data() + line.size();
  // A null from ReadNumber means no number; the line must also have one blank between Y and X and
  // end with a lone ";".
  p = ReadNumber(p, end, y);
  if (!p || p == end || *p != ' ') return false;
  p = ReadNumber(p + 1, end, x);
  return p && p + 1 == end && *p == ';';
}

// The four commands of one run, at file lines i..i+3: pen up to the run's
// start, pen down on the spot, pen down along the row, pen up on the spot.
bool IsPlotRun(const JobText& lines, std::size_t i) {
  if (i + 4 > lines.lineCount()) return false;
  std::int64_t y[4], x[4];
  const std::string_view pens[4] = {HpglPenUp, HpglPenDown, HpglPenDown, HpglPenUp};
  for (std::size_t k = 0; k < 4; ++k) {
    if (!ReadPlotCommand(lines.line(i + k), pens[k], y[k], x[k])) return false;
  }
  // All four share one Y; the pen goes down where it came up and lifts where the burn ended.
  return y[0] == y[1] && y[1] == y[2] && y[2] == y[3] && x[0] == x[1] && x[2] == x[3];
}

JobText PlotItems(std::string_view bytes) {
  const JobText lines = JobFromTextLines(bytes);
  const std::size_t n = lines.lineCount();
  JobText items;
  // The set-up block, command by command.
  std::size_t i = 0;
  // Each CR LF-separated command of HpglHeader must equal the file line with the same index, so
  // afterwards i is the first line past the set-up block.
  for (std::size_t begin = 0; begin <= HpglHeader.size(); ++i) {
    std::size_t end = HpglHeader.find("\r\n", begin);
    if (end == std::string_view::npos) end = HpglHeader.size();
    const std::string_view command = HpglHeader.substr(begin, end - begin);
    if (i >= n || lines.line(i) != command) {
      throw JobLineError(i, "line " + std::to_string(i) + ": not the plot file's set-up command \"" +
                                std::string(command) + "\"");
    }
    begin = end + 2;
  }
  items.addLine(HpglHeader);
  // Runs are taken four lines at a time while they match, each rejoined with CR LF into one item.
  for (; IsPlotRun(lines, i); i += 4) {
    std::string item;
    for (std::size_t k = 0; k < 4; ++k) {
      if (k > 0) item += "\r\n";
      item += lines.line(i + k);
    }
    items.addLine(item);
  }
  // Both closing lines must follow in this order; the error names the line where one is missing or
  // wrong.
  for (std::string_view closing : {HpglLineType, HpglPenOff}) {
    if (i >= n) {
      throw JobLineError(i, "the plot file ends after line " + std::to_string(n - 1) + " without its closing lines");
    }
    if (lines.line(i) != closing) {
      throw JobLineError(i, "line " + std::to_string(i) + ": neither a run's four commands nor \"" +
                                std::string(closing) + "\"");
    }
    items.addLine(closing);
    ++i;
  }
  if (i < n) throw JobLineError(i, "line " + std::to_string(i) + ": a line after the plot file's end");
  items.finish();
  return items;
}

}  // namespace

JobFile ReadWholeJob(std::string_view bytes, JobFamilies families) {
  JobFile file;
  if (LooksLikeGcode(bytes)) {
    if (families != JobFamilies::All) {
      throw JobLineError(0, "line 0: a G-code job, for a GRBL controller: neither a DM/PL job nor a plot file");
    }
    file.kind = JobFileKind::Gcode;
    file.job = JobFromTextLines(bytes);
    CheckGcodeJob(file.job);
    return file;
  }
  // The first plot command must be followed by a line break, so a longer first line is not taken
  // for it.
  const std::string_view firstPlotCommand = HpglHeader.substr(0, HpglHeader.find('\r'));
  if (bytes.starts_with(firstPlotCommand) && bytes.size() > firstPlotCommand.size() &&
      (bytes[firstPlotCommand.size()] == '\r' || bytes[firstPlotCommand.size()] == '\n')) {
    file.kind = JobFileKind::Plot;
    file.job = PlotItems(bytes);
    return file;
  }
  file.job = JobLinesOfFile(bytes);
  // The callback keeps nothing; walking every run only makes a DM/PL job that does not parse throw
  // here.
  ForEachRun(file.job, [](const RunMoves&) {});
  return file;
}

// Only the header's first two bytes are compared, so two bytes of a file are enough.
bool LooksLikeJobFile(std::string_view firstBytes) { return firstBytes.starts_with(DmplHeaderLine.substr(0, 2)); }

std::optional<JobFamily> JobFamilyOf(std::string_view firstBytes) {
  if (LooksLikeJobFile(firstBytes)) return JobFamily::Dmpl;
  if (LooksLikeGcode(firstBytes)) return JobFamily::Gcode;
  return std::nullopt;
}

namespace {

std::runtime_error FileError(const char* what, const std::string& path) {
  // errno is read when the error is built, so callers holding an error code set errno first.
  return std::runtime_error("cannot " + std::string(what) + " " + path + ": " + std::strerror(errno));
}

// An open regular file, closed when it goes.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path) {
    // Opened without blocking, so that a FIFO cannot hold us before the check.
    if (const int error = file_.open(path)) {
      errno = error;
      throw FileError("open", path);
    }
    FileKind kind{};
    std::uint64_t size = 0;
    if (const int error = file_.describe(kind, size)) {
      errno = error;
      throw FileError("read", path);
    }
    if (kind != FileKind::Regular) throw std::runtime_error(path + " is not a regular file");
    size_ = static_cast<std::size_t>(size);
  }

  std::size_t size() const { return size_; }

  // Reads up to `length` bytes, fewer only at the end of the file.
  std::size_t read(char* to, std::size_t length, const std::string& path) {
    std::size_t done = 0;
    while (done < length) {
      const std::int64_t n = file_.read(to + done, length - done);
      if (n < 0) throw FileError("read", path);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  InputFile file_;
  std::size_t size_ = 0;
};

}  // namespace

std::string ReadJobFileBytes(const std::string& path) {
  RegularFile file(path);
  std::string bytes(file.size(), '\0');
  std::size_t done = file.read(bytes.data(), bytes.size(), path);
  // A file that grew meanwhile is read to its end.
  while (done == bytes.size()) {
    // While each read fills the buffer there may be more, so it grows by 64 KiB and reads again. A
    // 100-byte file fills 100, grows to 65636, reads 0 and is cut back to 100.
    bytes.resize(bytes.size() + 65536);
    const std::size_t n = file.read(bytes.data() + done, bytes.size() - done, path);
    done += n;
    if (n == 0) break;
  }
  bytes.resize(done);
  return bytes;
}

std::optional<JobFamily> FileJobFamily(const std::string& path) {
  RegularFile file(path);
  char first[2];
  // A file shorter than two bytes gives n of 0 or 1, and JobFamilyOf sees only those.
  const std::size_t n = file.read(first, sizeof first, path);
  return JobFamilyOf(std::string_view(first, n));
}

bool FileLooksLikeJob(const std::string& path) { return FileJobFamily(path) == JobFamily::Dmpl; }

}  // namespace velmar
