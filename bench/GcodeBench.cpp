// G-code jobs of the 12-megapixel photo of the benchmarks: the compile's
// speed, the job's size against its plain form (one "G1 X.. Y.. S.. F.."
// line for every change of power), and the reading of the job back (figures
// with the time estimate, burn preview).
#include <benchmark/benchmark.h>

#include <map>

#include "bench/BenchPictures.h"
#include "imaging/Dither.h"
#include "job/GcodeFigures.h"
#include "job/GcodeJob.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// Gray: the photo itself (its darkness sets the power). On/off: the photo
// dithered with Floyd-Steinberg, as an operator prepares one.
const velmar::Picture& Picture(velmar::GcodeBurnMode mode) {
  static std::map<velmar::GcodeBurnMode, velmar::Picture> pictures;
  auto it = pictures.find(mode);
  if (it == pictures.end()) {
    velmar::Picture p = velmar::bench::PhotoLike(kW, kH);
    if (mode == velmar::GcodeBurnMode::OnOff) velmar::DitherFloydSteinberg(p);
    it = pictures.emplace(mode, std::move(p)).first;
  }
  return it->second;
}

// 0.1 mm pixels (four steps of 0.025 mm), 3000 mm/min, 500 mm/s^2: a 400 x
// 300 mm engraving with 2.5 mm run-ups.
velmar::GcodeSettings Settings(velmar::GcodeBurnMode mode) {
  velmar::GcodeSettings s;
  s.stepMm = 0.025;
  s.pixelSize = 4;
  s.mode = mode;
  s.feed = 3000;
  return s;
}

velmar::GcodeBurnMode Mode(const benchmark::State& state) {
  return state.range(0) == 0 ? velmar::GcodeBurnMode::Gray : velmar::GcodeBurnMode::OnOff;
}

void BM_CompileGcode(benchmark::State& state) {
  const velmar::GcodeBurnMode mode = Mode(state);
  const velmar::Picture& picture = Picture(mode);
  std::uint64_t bytes = 0, lines = 0, memory = 0;
  for (auto _ : state) {
    velmar::JobText job = velmar::CompileGcode(picture, Settings(mode));
    bytes = job.textBytes() + job.lineCount();
    lines = job.lineCount();
    memory = job.memoryBytes();
    benchmark::DoNotOptimize(job.lineCount());
  }
  const velmar::GcodeSizeMeasure m = velmar::MeasureGcodeSize(picture, Settings(mode));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.counters["job_MB"] = double(bytes) / 1e6;
  state.counters["lines"] = double(lines);
  state.counters["memory_per_text"] = double(memory) / double(bytes);
  state.counters["burned_Mpx"] = double(m.burnedPixels) / 1e6;
  state.counters["bytes_per_burned_px"] = double(m.jobBytes) / double(m.burnedPixels);
  state.counters["plain_MB"] = double(m.plainBytes) / 1e6;
  state.counters["plain_bytes_per_burned_px"] = double(m.plainBytes) / double(m.burnedPixels);
  state.counters["job_per_plain"] = double(m.jobBytes) / double(m.plainBytes);
  state.SetLabel(mode == velmar::GcodeBurnMode::Gray ? "gray photo" : "dithered photo, on/off");
}
BENCHMARK(BM_CompileGcode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const velmar::JobText& Job(velmar::GcodeBurnMode mode) {
  static std::map<velmar::GcodeBurnMode, velmar::JobText> jobs;
  auto it = jobs.find(mode);
  if (it == jobs.end()) it = jobs.emplace(mode, velmar::CompileGcode(Picture(mode), Settings(mode))).first;
  return it->second;
}

void BM_GcodeFigures(benchmark::State& state) {
  const velmar::JobText& job = Job(Mode(state));
  double seconds = 0;
  for (auto _ : state) {
    const velmar::GcodeFigures f = velmar::FiguresOfGcodeJob(job, velmar::GrblMachine{});
    seconds = f.motionSeconds;
    benchmark::DoNotOptimize(f.bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>((job.textBytes() + job.lineCount()) * state.iterations()));
  state.counters["motion_hours"] = seconds / 3600;
}
BENCHMARK(BM_GcodeFigures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GcodePreview(benchmark::State& state) {
  const velmar::JobText& job = Job(Mode(state));
  for (auto _ : state) {
    velmar::Picture preview = velmar::GcodeBurnPreview(job);
    benchmark::DoNotOptimize(preview.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>((job.textBytes() + job.lineCount()) * state.iterations()));
}
BENCHMARK(BM_GcodePreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
