// libFuzzer target for the picture loader: any bytes go through the same
// entry point that a file's bytes take. A clear error is a pass; a crash, a
// sanitizer report, a leak or a hang is a finding. A plain BMP (the kind
// the direct path takes) that Qt's reader can read alike is read a second
// time by Qt's reader: when both give a picture, the pictures must be equal.
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "workspace/BmpFile.h"
#include "workspace/PictureFiles.h"

namespace {
// Small enough that a header declaring the largest allowed picture still
// decodes in well under a second; the code paths are the same.
const velmar::PictureLimits kFuzzLimits{2'000'000, 4096};

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

std::optional<velmar::Picture> load(const std::uint8_t* data, std::size_t size, bool throughQt) {
  velmar::detail::gBmpThroughQt = throughQt;
  try {
    velmar::Picture picture = velmar::LoadPictureBytes(data, size, kFuzzLimits);
    // Touch every byte so that a short buffer shows up under the sanitizer.
    unsigned sum = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width() * 3; ++x) sum += picture.row(y)[x];
    volatile unsigned sink = sum;
    (void)sink;
    return picture;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = (qInstallMessageHandler(quiet), true);
  (void)installed;
  const auto direct = load(data, size, false);
  if (!velmar::detail::QtReadsAlike(data, size)) return 0;
  const auto viaQt = load(data, size, true);
  if (direct && viaQt && !(*direct == *viaQt)) {
    std::fprintf(stderr, "the direct path and Qt's reader disagree\n");
    __builtin_trap();
  }
  return 0;
}
