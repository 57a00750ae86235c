// Writes a small starting corpus for the loader fuzzer: one tiny file of each
// kind the loader knows.
#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <string>

#include "tests/workspace/FileFixtures.h"
#include "workspace/PictureImage.h"

using namespace velmar::testing;

int main(int argc, char** argv) {
  // Exactly one argument, the output folder, is expected; anything else prints the usage line and
  // returns 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // One 8 by 6 pattern feeds every seed: through Qt's BMP writer for the first three, and through
  // MakeBmp and EncodeJpeg for the rest.
  const velmar::Picture picture = Pattern(8, 6);
  const QImage colour = velmar::ImageFromPicture(picture);
  WriteFile(dir + "/rgb24.bmp", QtBmp(colour));
  WriteFile(dir + "/mono.bmp", QtBmp(colour.convertToFormat(QImage::Format_Mono)));
  WriteFile(dir + "/indexed.bmp", QtBmp(colour.convertToFormat(QImage::Format_Indexed8)));
  // In a BMP header, compression code 1 is 8-bit run-length and code 3, used below, is bit fields.
  BmpLayout rle{4, 2, 8, 1, false, {0xFF0000, 0x00FF00, 0x0000FF}, {}, {}};
  // The lengths are passed so that the zero bytes inside each row survive the string constructor.
  rle.rows = {std::string("\x04\x01\x00\x00", 4), std::string("\x00\x03\x00\x02\x01\x00\x01\x00\x00\x01", 10)};
  WriteFile(dir + "/rle8.bmp", MakeBmp(rle));
  BmpLayout fields{2, 2, 16, 3, true, {}, {0xF800, 0x07E0, 0x001F}, {std::string("\x00\xF8\xE0\x07", 4), std::string("\x1F\x00\xFF\xFF", 4)}};
  WriteFile(dir + "/rgb565-topdown.bmp", MakeBmp(fields));
  // The kinds the direct path reads: 24 bits top-down, 32 bits plain and
  // with bit fields.
  std::vector<std::string> rows24, rows32;
  for (int y = 0; y < picture.height(); ++y) {
    std::string row24, row32;
    for (int x = 0; x < picture.width(); ++x) {
      // Three bytes per pixel are copied straight from the picture's row, in the order the picture
      // stores them.
      const std::string px(reinterpret_cast<const char*>(picture.row(y) + 3 * x), 3);
      row24 += px;
      // The 32-bit rows add one fixed extra byte after each pixel.
      row32 += px + '\x7F';
    }
    rows24.push_back(row24);
    rows32.push_back(row32);
  }
  WriteFile(dir + "/rgb24-topdown.bmp", MakeBmp({8, 6, 24, 0, true, {}, {}, rows24}));
  WriteFile(dir + "/rgb32.bmp", MakeBmp({8, 6, 32, 0, false, {}, {}, rows32}));
  WriteFile(dir + "/rgb32-fields.bmp", MakeBmp({8, 6, 32, 3, false, {}, {0xFF0000, 0xFF00, 0xFF}, rows32}));

  WriteFile(dir + "/colour.jpg", EncodeJpeg({8, 6, 3, JCS_RGB, false, 75, RgbSamples(picture)}));
  WriteFile(dir + "/progressive.jpg", EncodeJpeg({8, 6, 3, JCS_RGB, true, 75, RgbSamples(picture)}));
  // 48 samples is 8 by 6 at one channel; the CMYK seed below needs 8 by 8 at four channels, which
  // is 256 samples.
  WriteFile(dir + "/grey.jpg", EncodeJpeg({8, 6, 1, JCS_GRAYSCALE, false, 75, std::vector<std::uint8_t>(48, 100)}));
  WriteFile(dir + "/cmyk.jpg", EncodeJpeg({8, 8, 4, JCS_CMYK, false, 75, std::vector<std::uint8_t>(256, 200)}));
  return 0;
}
