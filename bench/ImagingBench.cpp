// Speed of the pixel routines on a 4000 x 3000 photo-like picture, each
// beside one plain copy of the same picture. After the usual Google
// Benchmark table it prints every routine as a multiple of the copy.
//
//   velmar_imaging_bench [--write-ppm=FILE] [benchmark flags]
//
// --write-ppm writes the picture as a binary PPM and exits (for
// imagemagick_compare.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imaging/Dither.h"
#include "imaging/Effects.h"
#include "imaging/Geometry.h"
#include "imaging/PhotoDither.h"
#include "imaging/Picture.h"
#include "imaging/Resample.h"
#include "imaging/Tone.h"

namespace {

using velmar::Picture;

// Builds one synthetic photo-like picture once and times a memcpy of it beside every routine
// listed in two tables: routines that change a picture in place, and routines that write a second
// picture. All benchmarks are registered under their table names and run through Google Benchmark
// with a reporter that keeps the lowest real and processor time of each, in milliseconds. After
// the run it prints each time as a ratio to the copy, or to another routine, against a limit
// chosen by the entry's kind. The summaries look results up by those same names and print nothing
// when "Copy" did not run.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth light falling across the frame, a few objects with hard edges,
// texture and sensor-like noise: enough structure that the error diffusion
// and the blurs see varied values, as in a photo.
Picture MakePhoto() {
  Picture p(kWidth, kHeight);
  // A fixed seed makes the picture, and so every routine's input, identical from run to run.
  std::uint32_t state = 12345;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = p.row(y);
    for (int x = 0; x < kWidth; ++x) {
      const double u = static_cast<double>(x) / kWidth;
      const double v = static_cast<double>(y) / kHeight;
      double base = 70 + 110 * u * (1 - 0.5 * v) + 30 * std::sin(9 * u + 4 * v);
      const double dx = u - 0.35, dy = v - 0.55;
      // The ball has radius sqrt(0.04) = 0.2 in frame units and brightens toward its centre: 200
      // there, 80 at the rim, 140 where the squared distance is 0.02.
      if (dx * dx + dy * dy < 0.04) base = 200 - 120 * (dx * dx + dy * dy) / 0.04;  // a lit ball
      if (u > 0.7 && u < 0.9 && v > 0.2 && v < 0.8) base = 40 + 25 * std::sin(60 * v);  // a dark, ribbed box
      const double texture = 12 * std::sin(0.9 * x + 0.3 * y) * std::sin(0.05 * x);
      // Unsigned arithmetic wraps modulo 2^32; the top five bits (state >> 27) give 0..31, so the
      // noise spans -16..15.
      state = state * 1664525u + 1013904223u;
      const double noise = static_cast<double>(state >> 27) - 16.0;
      // Bytes are stored B, G, R per pixel, which is why WritePpm reverses them; at the bottom
      // edge (v = 1) blue drops by 25 and red gets no lift, at the top red gains 20.
      const double tint[3] = {-25 * v, 5 * u, 20 - 20 * v};  // B, G, R
      for (int c = 0; c < 3; ++c) {
        const double value = base + texture + noise + tint[c];
        // The clamp must come before the cast, because converting a double outside 0..255 to
        // uint8_t is undefined behaviour; values inside are truncated.
        row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
      }
    }
  }
  return p;
}

const Picture& Photo() {
  // Function-local static: built on the first call, and the initialisation is thread-safe. The
  // benchmarks call it before their timed loops, so building it is never timed.
  static const Picture photo = MakePhoto();
  return photo;
}

void WritePpm(const Picture& p, const char* name) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) {
    std::perror(name);
    std::exit(1);
  }
  // Binary PPM wants R, G, B order, so each row is reordered from the stored B, G, R into a
  // reusable row buffer and written top to bottom.
  std::fprintf(f, "P6\n%d %d\n255\n", p.width(), p.height());
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(p.width()));
  for (int y = 0; y < p.height(); ++y) {
    const std::uint8_t* row = p.row(y);
    for (int x = 0; x < p.width(); ++x) {
      rgb[3 * x] = row[3 * x + 2];
      rgb[3 * x + 1] = row[3 * x + 1];
      rgb[3 * x + 2] = row[3 * x];
    }
    std::fwrite(rgb.data(), 1, rgb.size(), f);
  }
  // Buffered writes can fail only when flushed, so the result of fclose is checked as well.
  if (std::fclose(f) != 0) {
    std::perror(name);
    std::exit(1);
  }
}

void BM_Copy(benchmark::State& state) {
  const Picture& source = Photo();
  Picture work(kWidth, kHeight);
  for (auto _ : state) {
    std::memcpy(work.data(), source.data(), source.byteSize());
    benchmark::DoNotOptimize(work.data());
    // Without DoNotOptimize and ClobberMemory the compiler could drop a copy whose result is never
    // read.
    benchmark::ClobberMemory();
  }
  // Gives the table a bytes-per-second column for the copy; the other benchmarks set none.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(source.byteSize()));
}

// Each iteration starts from the photo again; the refill is not timed.
void RunRoutine(benchmark::State& state, const std::function<void(Picture&)>& routine) {
  const Picture& source = Photo();
  Picture work;
  work.assign(source);
  for (auto _ : state) {
    // Only the refill is excluded from timing; the routine then changes work in place. Pausing and
    // resuming cost a little per iteration, which still lands in the measured time.
    state.PauseTiming();
    work.assign(source);
    state.ResumeTiming();
    routine(work);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
}

// Routines that write a second picture: the target is kept from one
// iteration to the next, as the copy's is, so neither touches fresh memory.
void RunInto(benchmark::State& state, const std::function<void(const Picture&, Picture&)>& routine) {
  const Picture& source = Photo();
  Picture target;
  // One untimed call first gives the target its size, so the timed calls only write into it.
  routine(source, target);
  for (auto _ : state) {
    routine(source, target);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

struct IntoEntry {
  const char* name;
  // Used only for the copy-ratio check in PrintSummary; entries with 0 print their time and ratio
  // without a verdict.
  double limit;  // x copy; 0 for none
  std::function<void(const Picture&, Picture&)> routine;
};

const std::vector<IntoEntry>& IntoEntries() {
  using namespace velmar;
  static const std::vector<IntoEntry> entries = {
      {"RotateClockwise", 3.0, [](const Picture& s, Picture& t) { RotateClockwise(s, t); }},
      {"RotateCounterClockwise", 3.0, [](const Picture& s, Picture& t) { RotateCounterClockwise(s, t); }},
      {"Resample/Lanczos3 to 1500x1125", 0.0,
       [](const Picture& s, Picture& t) { Resample(s, t, 1500, 1125, ResampleFilter::Lanczos3); }},
      {"Resample/Nearest to 1500x1125", 0.0,
       [](const Picture& s, Picture& t) { Resample(s, t, 1500, 1125, ResampleFilter::Nearest); }},
  };
  return entries;
}

// Picks the yardstick in PrintSummary: Point at most 3 copies, Diffusion 10 copies, Gauss 10
// EffectBlurs, Photo 1.5 DitherFloydSteinbergs.
enum class Kind { Point, Diffusion, Gauss, Photo };

struct Entry {
  const char* name;
  Kind kind;
  std::function<void(Picture&)> routine;
};

const std::vector<Entry>& Entries() {
  using namespace velmar;
  static const std::vector<Entry> entries = {
      {"AdjustBrightness/40", Kind::Point, [](Picture& p) { AdjustBrightness(p, 40); }},
      {"AdjustContrast/-25", Kind::Point, [](Picture& p) { AdjustContrast(p, -25); }},
      {"AdjustContrast/7", Kind::Point, [](Picture& p) { AdjustContrast(p, 7); }},
      {"BrightnessContrast/40,-25", Kind::Point, [](Picture& p) {
         AdjustBrightness(p, 40);
         AdjustContrast(p, -25);
       }},
      {"AdjustRGB/20,-10,5", Kind::Point, [](Picture& p) { AdjustRGB(p, 20, -10, 5); }},
      {"MakeGrayScale", Kind::Point, MakeGrayScale},
      {"EffectSepia/20", Kind::Point, [](Picture& p) { EffectSepia(p, 20); }},
      {"MakeBinary/127,0", Kind::Point, [](Picture& p) { MakeBinary(p, 127, 0); }},
      {"DitherMatrix2x2", Kind::Point, DitherMatrix2x2},
      {"DitherMatrix3x3", Kind::Point, DitherMatrix3x3},
      {"DitherMatrix4x4", Kind::Point, DitherMatrix4x4},
      {"EffectColorDepth/97", Kind::Point, [](Picture& p) { EffectColorDepth(p, 97); }},
      {"EffectPixelize", Kind::Point, EffectPixelize},
      {"Rotate180", Kind::Point, Rotate180},
      {"MirrorLeftRight", Kind::Point, MirrorLeftRight},
      {"MirrorTopBottom", Kind::Point, MirrorTopBottom},
      {"MakeNegative", Kind::Point, MakeNegative},
      {"DitherFloydSteinberg", Kind::Diffusion, DitherFloydSteinberg},
      {"DitherFSMatrix4x4", Kind::Diffusion, DitherFSMatrix4x4},
      {"DitherAtkinson", Kind::Photo, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::Atkinson); }},
      {"DitherJarvisJudiceNinke", Kind::Photo, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::JarvisJudiceNinke); }},
      {"DitherStucki", Kind::Photo, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::Stucki); }},
      {"DitherBurkes", Kind::Photo, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::Burkes); }},
      {"DitherSierra", Kind::Photo, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::Sierra); }},
      {"DitherSierraTwoRow", Kind::Photo, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::SierraTwoRow); }},
      {"DitherSierraLite", Kind::Photo, [](Picture& p) { DitherDiffusion(p, DiffusionKernel::SierraLite); }},
      {"DitherJarvis/serpentine", Kind::Photo,
       [](Picture& p) { DitherDiffusion(p, DiffusionKernel::JarvisJudiceNinke, true); }},
      {"DitherBayer8x8", Kind::Point, DitherBayer8x8},
      {"DitherLevels/0,255,255", Kind::Diffusion, [](Picture& p) { DitherLevels(p, 0, 255, 255); }},
      {"EffectBlur", Kind::Diffusion, EffectBlur},
      {"EffectNoiseBlur", Kind::Diffusion, EffectNoiseBlur},
      {"EffectFog", Kind::Diffusion, EffectFog},
      {"EffectGaussBlur/10", Kind::Gauss, [](Picture& p) { EffectGaussBlur(p, 10); }},
  };
  return entries;
}

// Keeps the best time of every benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Aggregate rows (mean, median and so on from repetitions) and failed runs are skipped, so each
  // map holds the minimum over plain iteration runs only.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // GetAdjustedRealTime is per iteration in run.time_unit; Scale brings it to milliseconds,
      // e.g. 2,500,000 ns × 1e-6 = 2.5 ms.
      const double ms = run.GetAdjustedRealTime() * Scale(run.time_unit);
      // emplace inserts on the first run of a name; for any later run it leaves the entry, which
      // is then lowered to the minimum.
      auto [it, fresh] = best_.emplace(run.run_name.function_name, ms);
      if (!fresh) it->second = std::min(it->second, ms);
      const double cpu = run.GetAdjustedCPUTime() * Scale(run.time_unit);
      auto [c, freshCpu] = bestCpu_.emplace(run.run_name.function_name, cpu);
      if (!freshCpu) c->second = std::min(c->second, cpu);
    }
    // The usual console table is still printed for every run.
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintSummary() const {
    const auto copy = best_.find("Copy");
    if (copy == best_.end()) return;
    const double floor = copy->second;
    const double* blur = nullptr;
    const double* floyd = nullptr;
    // The pointers stay valid because the map is not changed while this const method runs.
    if (auto it = best_.find("DitherFloydSteinberg"); it != best_.end()) floyd = &it->second;
    if (auto it = best_.find("EffectBlur"); it != best_.end()) blur = &it->second;
    std::printf("\n%d x %d picture, one copy (memcpy of %.1f MB): %.3f ms\n", kWidth, kHeight,
                3.0 * kWidth * kHeight / 1e6, floor);
    std::printf("%-28s %10s %10s %8s  %s\n", "routine", "ms", "x copy", "limit", "");
    for (const Entry& e : Entries()) {
      const auto it = best_.find(e.name);
      if (it == best_.end()) continue;
      // Point routines may take three copies, the others ten; the tenfold
      // Gauss blur is measured against one EffectBlur.
      double ratio = it->second / floor;
      const double limit = e.kind == Kind::Point ? 3.0 : 10.0;
      const bool againstBlur = e.kind == Kind::Gauss && blur != nullptr;
      // When EffectBlur did not run, Gauss falls back to the copy ratio with limit 10. Example:
      // Gauss 120 ms against blur 15 ms gives 8.00, ok.
      if (againstBlur) ratio = it->second / *blur;
      // The photo dithers are held to 1.5 Floyd-Steinbergs.
      const bool againstFloyd = e.kind == Kind::Photo && floyd != nullptr;
      if (againstFloyd) {
        // Example: Atkinson 30 ms against Floyd-Steinberg 24 ms gives 1.25, ok. Without
        // Floyd-Steinberg, Photo entries use the copy ratio with limit 10.
        ratio = it->second / *floyd;
        std::printf("%-28s %10.3f %10.2f %8.1f  %s (x DitherFloydSteinberg)\n", e.name, it->second, ratio, 1.5,
                    ratio <= 1.5 ? "ok" : "OVER");
        continue;
      }
      std::printf("%-28s %10.3f %10.2f %8.1f  %s%s\n", e.name, it->second, ratio, limit,
                  ratio <= limit ? "ok" : "OVER", againstBlur ? " (x EffectBlur)" : "");
    }
    for (const IntoEntry& e : IntoEntries()) {
      const auto it = best_.find(e.name);
      if (it == best_.end()) continue;
      const double ratio = it->second / floor;
      if (e.limit > 0) {
        std::printf("%-28s %10.3f %10.2f %8.1f  %s\n", e.name, it->second, ratio, e.limit,
                    ratio <= e.limit ? "ok" : "OVER");
      } else {
        std::printf("%-28s %10.3f %10.2f\n", e.name, it->second, ratio);
      }
    }
  }

 private:
  // Every enumerator returns from the switch; the trailing 1.0 only covers a unit value outside
  // it.
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-6;
      case benchmark::kMicrosecond: return 1e-3;
      case benchmark::kMillisecond: return 1.0;
      case benchmark::kSecond: return 1e3;
    }
    return 1.0;
  }

  std::map<std::string, double> best_;
  // Same keys as best_, filled in the same pass from processor time.
  std::map<std::string, double> bestCpu_;

 public:
  // On a machine shared with other work the wall times take in the waits
  // for a core; the same ratios from the processor time leave them out.
  void PrintCpuRatios() const {
    const auto copy = bestCpu_.find("Copy");
    const auto floyd = bestCpu_.find("DitherFloydSteinberg");
    if (copy == bestCpu_.end()) return;
    std::printf("\nprocessor time, best of the runs: copy %.3f ms\n", copy->second);
    std::printf("%-32s %10s %10s %14s\n", "routine", "cpu ms", "x copy", "x Floyd-St.");
    // The map iterates in name order, not table order, and lists every benchmark that ran,
    // including ones absent from both tables.
    for (const auto& [name, ms] : bestCpu_) {
      if (name == "Copy") continue;
      std::printf("%-32s %10.3f %10.2f", name.c_str(), ms, ms / copy->second);
      // The Floyd-Steinberg column is left out when that benchmark did not run.
      if (floyd != bestCpu_.end()) std::printf(" %14.2f", ms / floyd->second);
      std::printf("\n");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  // The PPM flag is checked on every argument, argv[0] included, and writes and exits before any
  // benchmark flag is parsed; the other arguments, argv[0] with them, are passed on to Initialize.
  for (int i = 0; i < argc; ++i) {
    const char* prefix = "--write-ppm=";
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
      WritePpm(Photo(), argv[i] + std::strlen(prefix));
      return 0;
    }
    args.push_back(argv[i]);
  }
  // Initialize lowers count as it removes the flags it recognises; anything left over is reported
  // and ends the program with 1.
  int count = static_cast<int>(args.size());
  benchmark::RegisterBenchmark("Copy", BM_Copy)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const Entry& e : Entries()) {
    // Capturing e by reference works because the entries vector is a function-local static that
    // lives until the program exits.
    benchmark::RegisterBenchmark(e.name, [&e](benchmark::State& state) { RunRoutine(state, e.routine); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const IntoEntry& e : IntoEntries()) {
    benchmark::RegisterBenchmark(e.name, [&e](benchmark::State& state) { RunInto(state, e.routine); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  // Every benchmark is registered before Initialize, so filters given on the command line apply to
  // all of them.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The summaries are printed after every benchmark has reported, so the maps are complete.
  reporter.PrintSummary();
  reporter.PrintCpuRatios();
  benchmark::Shutdown();
  return 0;
}
