// Timed program for the picture files and the edit history on a
// 12-megapixel picture. JPEG load and save are measured side by side with
// libjpeg-turbo's own djpeg and cjpeg on the same files, interleaved, and the
// medians compared. Then whole velmar-cli runs (convert, process, compile)
// against djpeg -bmp, with each process's time and peak resident memory.
//   velmar_files_bench [DIR [CLI]]   (DIR: where the scratch files go, default
//                                     /tmp; CLI: velmar-cli, default the one
//                                     built beside this program)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QString>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "workspace/History.h"
#include "workspace/PictureFiles.h"

using namespace velmar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// Odd, so the median in median() is one real run: index 3 of 7.
constexpr int kRuns = 7;

double millisecondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts a copy and takes the element at size/2, which is the upper middle when the count is even.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Something like a photo: smooth light, edges and some grain.
Picture photo() {
  Picture p(kWidth, kHeight);
  // Fixed seed, so every run of the program times the same picture.
  std::mt19937 random(7);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = p.row(y);
    for (int x = 0; x < kWidth; ++x) {
      // Grain is in -8..8. edge is 0 or 60 on a checkerboard of 200 × 150 tiles. For example, x =
      // 2000, y = 0 gives tile 10 + 0, which is even, so edge = 0 and channel 0 is 2000·200/4000 =
      // 100 plus grain.
      const int grain = static_cast<int>(random() % 17) - 8;
      const int edge = ((x / 200 + y / 150) % 2) * 60;
      row[3 * x] = static_cast<std::uint8_t>(std::clamp(x * 200 / kWidth + edge / 2 + grain, 0, 255));
      row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(y * 220 / kHeight + grain, 0, 255));
      row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(120 + edge + grain, 0, 255));
    }
  }
  return p;
}

Picture grey(const Picture& from, bool twoLevels) {
  Picture p(from.width(), from.height());
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      const std::uint8_t* in = from.row(y) + 3 * x;
      // The mean of the three bytes. For two levels, anything above 127 becomes 255, the rest 0.
      int v = (in[0] + in[1] + in[2]) / 3;
      if (twoLevels) v = v > 127 ? 255 : 0;
      std::uint8_t* out = p.row(y) + 3 * x;
      out[0] = out[1] = out[2] = static_cast<std::uint8_t>(v);
    }
  return p;
}

bool have(const char* tool) {
  // command -v exits 0 only when the shell finds the tool.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void run(const std::string& command) {
  // Any failing command ends the whole program, so no timing is ever taken from a failed tool.
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

void writePpm(const Picture& p, const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  // Binary P6 header, then one reused row buffer per line.
  std::fprintf(f, "P6\n%d %d\n255\n", p.width(), p.height());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(p.width()) * 3);
  for (int y = 0; y < p.height(); ++y) {
    const std::uint8_t* in = p.row(y);
    for (int x = 0; x < p.width(); ++x) {
      // Each pixel's three bytes are written in reverse order, which PPM reads as red, green,
      // blue.
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

void compare(const char* what, const std::function<void()>& ours, const std::string& theirs, const char* tool) {
  std::vector<double> a, b;
  // One untimed warm-up of each. The timed runs then alternate, so both sides meet the same
  // machine state.
  ours();
  run(theirs);  // warm both up: page cache, libraries
  for (int i = 0; i < kRuns; ++i) {
    a.push_back(millisecondsOf(ours));
    // The tool is started through std::system, so its time includes starting the shell.
    b.push_back(millisecondsOf([&] { run(theirs); }));
  }
  // Ratio of medians, ours over theirs. At or below 1.2 prints ok.
  const double ratio = median(a) / median(b);
  std::printf("%-28s %8.1f ms   %-22s %8.1f ms   ratio %.2f (target <= 1.20) %s\n", what, median(a), tool,
              median(b), ratio, ratio <= 1.2 ? "ok" : "SLOW");
}

void timed(const char* what, const std::function<void()>& work, double limit) {
  std::vector<double> t;
  // One untimed warm-up, then the median of kRuns against a strict limit in ms.
  work();
  for (int i = 0; i < kRuns; ++i) t.push_back(millisecondsOf(work));
  const double m = median(t);
  std::printf("%-28s %8.1f ms   (target < %.0f ms) %s\n", what, m, limit, m < limit ? "ok" : "SLOW");
}

// ---------------------------------------------------------------- whole processes

struct ProcessRun {
  double milliseconds = 0;
  double peakMegabytes = 0;  // the largest resident set the process had
};

// Runs the program with its output thrown away. The peak resident memory
// comes from /usr/bin/time, a small process in between: a child of this
// program would inherit this program's own peak across exec.
ProcessRun runProcess(const std::vector<std::string>& words, const std::string& scratch) {
  const std::string report = scratch + "-time.txt";
  // With -f %M, /usr/bin/time writes the maximum resident set size in kilobytes to the report
  // file.
  std::vector<std::string> all = {"/usr/bin/time", "-f", "%M", "-o", report};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (const std::string& w : all) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to /dev/null. Standard error is kept.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The clock starts before the spawn, so the time includes starting /usr/bin/time itself.
  const auto start = Clock::now();
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must be the absolute /usr/bin/time. The
  // environment is passed on unchanged.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProcessRun run;
  run.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // The status seen is that of /usr/bin/time, which exits with the status of the program it ran.
  // Any failure or signal ends the benchmark.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s ...\n", words[0].c_str());
    std::exit(1);
  }
  std::FILE* f = std::fopen(report.c_str(), "r");
  long kilobytes = 0;
  // A missing or unreadable report ends the benchmark instead of recording a peak of 0.
  if (f == nullptr || std::fscanf(f, "%ld", &kilobytes) != 1) {
    std::fprintf(stderr, "no peak memory from /usr/bin/time\n");
    std::exit(1);
  }
  std::fclose(f);
  std::remove(report.c_str());
  // Kilobytes to MiB.
  run.peakMegabytes = static_cast<double>(kilobytes) / 1024.0;
  return run;
}

struct Medians {
  double milliseconds;
  double peakMegabytes;
};

Medians mediansOf(const std::vector<ProcessRun>& runs) {
  std::vector<double> t, m;
  for (const ProcessRun& r : runs) {
    t.push_back(r.milliseconds);
    m.push_back(r.peakMegabytes);
  }
  // Time and memory medians are taken separately, so they may come from different runs.
  return {median(t), median(m)};
}

// Ours and theirs in turns, so that both meet the same machine.
std::pair<Medians, Medians> sideBySide(const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
                                      const std::string& scratch) {
  // One untimed warm-up of each before the interleaved runs.
  runProcess(ours, scratch);
  runProcess(theirs, scratch);
  std::vector<ProcessRun> a, b;
  for (int i = 0; i < kRuns; ++i) {
    a.push_back(runProcess(ours, scratch));
    b.push_back(runProcess(theirs, scratch));
  }
  return {mediansOf(a), mediansOf(b)};
}

Medians alone(const std::vector<std::string>& words, const std::string& scratch) {
  // Untimed warm-up, then kRuns timed runs of the same command.
  runProcess(words, scratch);
  std::vector<ProcessRun> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(runProcess(words, scratch));
  return mediansOf(runs);
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

void processBenchmarks(const std::string& cli, const std::string& base, const Picture& picture,
                       const std::string& ppm) {
  // Used as the yardstick for every peak below. For 36,000,000 bytes, this is about 34.3 MiB.
  const double pictureMegabytes = static_cast<double>(picture.byteSize()) / (1024.0 * 1024.0);
  const std::string bmp = base + "-in.bmp", jpg90 = base + "-q90.jpg", out = base + "-out.bmp";
  const std::string theirs = base + "-djpeg.bmp", job = base + "-job.txt";
  // Inputs: a BMP from this program's saver, and a quality-90 JPEG that cjpeg makes from the PPM.
  SaveBmpFile(picture, bmp);
  run("cjpeg -quality 90 -outfile " + jpg90 + " " + ppm);
  std::printf("\nwhole processes, median of %d, side by side; the picture is %.1f MiB\n", kRuns, pictureMegabytes);

  // Converting BMP to BMP is held to 0.6 of djpeg's time for decoding the JPEG to BMP, and its
  // peak to 2.2 pictures. With 34.3 MiB, that limit is about 75.5 MiB.
  const auto [bmpToBmp, djpeg1] = sideBySide({cli, "convert", bmp, "-o", out}, {"djpeg", "-bmp", "-outfile", theirs, jpg90}, base);
  std::printf("%-30s %7.1f ms %7.1f MiB | djpeg -bmp (q90) %7.1f ms %6.1f MiB | time %.2f x (<= 0.60) %s, peak %.2f x picture (<= 2.20) %s\n",
              "convert BMP -> BMP", bmpToBmp.milliseconds, bmpToBmp.peakMegabytes, djpeg1.milliseconds,
              djpeg1.peakMegabytes, bmpToBmp.milliseconds / djpeg1.milliseconds,
              verdict(bmpToBmp.milliseconds <= 0.6 * djpeg1.milliseconds), bmpToBmp.peakMegabytes / pictureMegabytes,
              verdict(bmpToBmp.peakMegabytes <= 2.2 * pictureMegabytes));

  // The same djpeg run is the yardstick for a JPEG input, with a time target of 1.1.
  const auto [jpgToBmp, djpeg2] = sideBySide({cli, "convert", jpg90, "-o", out}, {"djpeg", "-bmp", "-outfile", theirs, jpg90}, base);
  std::printf("%-30s %7.1f ms %7.1f MiB | djpeg -bmp (q90) %7.1f ms %6.1f MiB | time %.2f x (<= 1.10) %s\n",
              "convert JPEG -> BMP", jpgToBmp.milliseconds, jpgToBmp.peakMegabytes, djpeg2.milliseconds,
              djpeg2.peakMegabytes, jpgToBmp.milliseconds / djpeg2.milliseconds,
              verdict(jpgToBmp.milliseconds <= 1.1 * djpeg2.milliseconds));

  // Each operation runs alone, with no external tool to compare against. Only its peak is judged,
  // against 2.2 pictures.
  for (const std::vector<std::string>& operation :
       {std::vector<std::string>{"--gray"}, {"--fs"}, {"--levels", "0,255,255"}, {"--gauss", "3"}, {"--blur"}}) {
    std::vector<std::string> words = {cli, "process", bmp, "-o", out};
    words.insert(words.end(), operation.begin(), operation.end());
    const Medians m = alone(words, base);
    std::printf("%-30s %7.1f ms %7.1f MiB | peak %.2f x picture (<= 2.20) %s\n", ("process " + operation[0]).c_str(),
                m.milliseconds, m.peakMegabytes, m.peakMegabytes / pictureMegabytes,
                verdict(m.peakMegabytes <= 2.2 * pictureMegabytes));
  }

  // The photo gives a modest job; its dithered form (a run per dark dot, as
  // a job for the engraver usually is) a large one.
  const std::string dithered = base + "-fs.bmp";
  // Made once and untimed, as the input for the dithered compile.
  runProcess({cli, "process", bmp, "-o", dithered, "--fs"}, base);
  for (const auto& [name, input] : {std::pair{"compile --passes 4 (photo)", bmp}, {"compile --passes 4 (dithered)", dithered}}) {
    const Medians compile = alone({cli, "compile", input, "--pixel", "1", "--passes", "4", "-o", job}, base);
    // Zero-initialised, so a failed stat counts the job as 0 bytes. The file read is the one the
    // last timed compile wrote.
    struct stat st {};
    ::stat(job.c_str(), &st);
    const double jobMegabytes = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    // The peak may be the picture plus 1.2 times the job text. For example, 34.3 + 1.2 × 10 = 46.3
    // MiB.
    const double allowed = pictureMegabytes + 1.2 * jobMegabytes;
    std::printf("%-30s %7.1f ms %7.1f MiB | job text %.1f MiB, allowed picture + 1.2 x job = %.1f MiB (%.2f of it) %s\n",
                name, compile.milliseconds, compile.peakMegabytes, jobMegabytes, allowed,
                compile.peakMegabytes / allowed, verdict(compile.peakMegabytes <= allowed));
  }
  std::remove(dithered.c_str());

  for (const std::string& f : {bmp, jpg90, out, theirs, job}) std::remove(f.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Optional first argument: where the scratch files go.
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  // The process id in every name keeps concurrent runs from overwriting each other's files.
  const std::string base = dir + "/velmar-bench-" + std::to_string(::getpid());
  const std::string jpg = base + ".jpg", bmp = base + ".bmp", ppm = base + ".ppm";
  const std::string theirJpg = base + "-cjpeg.jpg", ourCopy = base + "-copy.jpg";
  std::printf("picture %d x %d (%.1f megapixels), median of %d runs\n", kWidth, kHeight,
              kWidth * kHeight / 1e6, kRuns);

  const Picture picture = photo();
  SaveJpegFile(picture, jpg);
  writePpm(picture, ppm);

  if (have("djpeg") && have("cjpeg")) {
    Picture loaded;
    // djpeg writes to /dev/null, so its time includes no file output, while ours keeps the decoded
    // picture in memory.
    compare("JPEG load", [&] { loaded = LoadPictureFile(QString::fromStdString(jpg)); },
            "djpeg -ppm -outfile /dev/null " + jpg, "djpeg");
    compare("JPEG save q100", [&] { SaveJpegFile(picture, ourCopy); },
            "cjpeg -quality 100 -outfile " + theirJpg + " " + ppm, "cjpeg -quality 100");
  } else {
    std::printf("djpeg/cjpeg not found (Debian libjpeg-turbo-progs): JPEG comparison skipped\n");
  }

  timed("BMP save", [&] { SaveBmpFile(picture, bmp); }, 150);
  Picture fromBmp;
  timed("BMP load", [&] { fromBmp = LoadPictureFile(QString::fromStdString(bmp)); }, 150);
  // The round-trip check only prints a warning. It does not stop the program.
  if (!(fromBmp == picture)) std::printf("BMP round trip differs!\n");

  const Picture greyPicture = grey(picture, false);
  const Picture binary = grey(picture, true);
  // Three contents of the same size: colour, grey, and two levels, timed as commits.
  for (const auto& [name, p] : {std::pair{"history commit (colour)", &picture},
                                {"history commit (grey)", &greyPicture},
                                {"history commit (two-level)", &binary}}) {
    // A fresh history for each kind, reset to the colour picture. The warm-up and each of the
    // kRuns timed calls then add one commit.
    EditHistory history;
    history.reset(picture);
    Picture committed;
    timed(name, [&] { history.commit(*p, committed); }, 150);
    // Per-entry size: the memory beyond one plain picture, divided by the entries after the first.
    std::printf("%-28s %8.1f MB per entry (plain copy %.1f MB)\n", "", 
                (history.memoryBytes() / 1e6 - picture.byteSize() / 1e6) / (history.count() - 1),
                picture.byteSize() / 1e6);
    Picture back;
    // Reads the newest entry back.
    timed("  read back an entry", [&] { history.read(history.count() - 1, back); }, 150);
  }

  // The process runs need cjpeg for their JPEG input and djpeg as the yardstick, so they run only
  // when both exist.
  if (have("djpeg") && have("cjpeg")) {
    std::string cli = argc > 2 ? argv[2] : "";
    if (cli.empty()) {
      char self[4096] = {};
      // readlink does not add a terminating NUL, so the string is built from the returned length,
      // and a failure gives an empty path.
      const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
      std::string here(self, n > 0 ? static_cast<std::size_t>(n) : 0);
      // By default, velmar-cli is looked for in ../tools beside this program's directory.
      cli = here.substr(0, here.rfind('/')) + "/../tools/velmar-cli";
    }
    processBenchmarks(cli, base, picture, ppm);
  }

  // The files made in main are removed. processBenchmarks removes its own.
  for (const std::string& f : {jpg, bmp, ppm, theirJpg, ourCopy}) std::remove(f.c_str());
  return 0;
}
