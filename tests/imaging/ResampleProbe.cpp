// Resamples a binary PPM with the library's routine, for the comparison
// with Pillow in resample_pillow_test.py.
//   velmar_resample_probe IN.ppm OUT.ppm WIDTH HEIGHT lanczos|nearest
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/Picture.h"
#include "imaging/Resample.h"

namespace {

bool ReadPpm(const char* name, velmar::Picture& p) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  int w = 0, h = 0, max = 0;
  // fscanf skips whitespace between the fields and stops right after the max value. The fgetc then
  // consumes the single byte that separates the header from the pixel data. Only a max of 255 is
  // accepted.
  const bool header = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && max == 255 && std::fgetc(f) != EOF;
  bool ok = header && w > 0 && h > 0;
  if (ok) {
    // The picture is resized only after the header and both sizes have passed the checks.
    p.resize(w, h);
    std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(w));
    for (int y = 0; ok && y < h; ++y) {
      // A short read clears ok, which ends both loops, and the function returns false.
      ok = std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
      for (int x = 0; ok && x < w; ++x) {
        // PPM stores red, green, blue, while Picture stores blue first, so bytes 0 and 2 swap on
        // the way in (and again in WritePpm).
        p.row(y)[3 * x] = rgb[3 * x + 2];
        p.row(y)[3 * x + 1] = rgb[3 * x + 1];
        p.row(y)[3 * x + 2] = rgb[3 * x];
      }
    }
  }
  std::fclose(f);
  return ok;
}

bool WritePpm(const char* name, const velmar::Picture& p) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", p.width(), p.height());
  std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(p.width()));
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      rgb[3 * x] = p.row(y)[3 * x + 2];
      rgb[3 * x + 1] = p.row(y)[3 * x + 1];
      rgb[3 * x + 2] = p.row(y)[3 * x];
    }
    std::fwrite(rgb.data(), 1, rgb.size(), f);
  }
  // The result of fclose decides what this function reports.
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage; code 1 means a read, resample or write failure.
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s IN.ppm OUT.ppm WIDTH HEIGHT lanczos|nearest\n", argv[0]);
    return 2;
  }
  velmar::Picture in, out;
  if (!ReadPpm(argv[1], in)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  // Any filter word other than "nearest" selects Lanczos3.
  const auto filter = std::strcmp(argv[5], "nearest") == 0 ? velmar::ResampleFilter::Nearest
                                                            : velmar::ResampleFilter::Lanczos3;
  // Thanks to the short-circuit, WritePpm runs only when Resample succeeded. atoi turns a
  // non-number into 0, a size Resample refuses.
  if (!velmar::Resample(in, out, std::atoi(argv[3]), std::atoi(argv[4]), filter) || !WritePpm(argv[2], out)) {
    std::fprintf(stderr, "resample failed\n");
    return 1;
  }
  return 0;
}
