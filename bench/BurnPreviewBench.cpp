// The burn preview and the job's figures, decoded from the job of a
// 12-megapixel dithered photo: the speed is given as job text per second.
#include <benchmark/benchmark.h>

#include <map>

#include "bench/BenchPictures.h"
#include "imaging/Dither.h"
#include "job/BurnPreview.h"
#include "job/DmplJob.h"
#include "job/JobFigures.h"

namespace {

constexpr int kW = 4000, kH = 3000, kPixel = 1;

// A dithered photo gives the most and shortest runs, so the densest job text.
const velmar::JobText& Job(int passes) {
  static std::map<int, velmar::JobText> jobs;
  auto it = jobs.find(passes);
  if (it == jobs.end()) {
    velmar::Picture photo = velmar::bench::PhotoLike(kW, kH);
    velmar::DitherFloydSteinberg(photo);
    it = jobs.emplace(passes, velmar::CompileDmpl(photo, kPixel, passes)).first;
  }
  return it->second;
}

void Report(benchmark::State& state, const velmar::JobText& job) {
  state.SetBytesProcessed(static_cast<std::int64_t>(job.textBytes() * state.iterations()));
  state.counters["job_MB"] = double(job.textBytes()) / 1e6;
  state.counters["lines"] = double(job.lineCount());
}

// As the window does it: the preview's storage is reused from the last time.
void BM_BurnPreview(benchmark::State& state) {
  const int passes = static_cast<int>(state.range(0));
  const velmar::JobText& job = Job(passes);
  velmar::Picture preview;
  for (auto _ : state) {
    velmar::BurnPreview(job, {kPixel, passes, kW, kH}, preview);
    benchmark::DoNotOptimize(preview.data());
  }
  Report(state, job);
}
BENCHMARK(BM_BurnPreview)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// As velmar-cli preview does it: a fresh picture every time.
void BM_BurnPreviewFresh(benchmark::State& state) {
  const int passes = static_cast<int>(state.range(0));
  const velmar::JobText& job = Job(passes);
  for (auto _ : state) {
    velmar::Picture preview = velmar::BurnPreview(job, {kPixel, passes, kW, kH});
    benchmark::DoNotOptimize(preview.data());
  }
  Report(state, job);
}
BENCHMARK(BM_BurnPreviewFresh)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JobFigures(benchmark::State& state) {
  const int passes = static_cast<int>(state.range(0));
  const velmar::JobText& job = Job(passes);
  for (auto _ : state) {
    const velmar::JobFigures f = velmar::FiguresOfJob(job);
    benchmark::DoNotOptimize(f.burnLength);
  }
  Report(state, job);
}
BENCHMARK(BM_JobFigures)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
