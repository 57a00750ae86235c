// PNG, GIF, TIFF, WebP and SVG in, PNG out, transparency, the JPEG
// orientation tag and damaged pictures. Every fixture is built here.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jerror.h>

#include "fileio/FileError.h"
#include "tests/TestPictures.h"
#include "tests/workspace/FileFixtures.h"
#include "tests/workspace/FormatFixtures.h"
#include "tests/workspace/HostileSvg.h"
#include "tests/workspace/PicturePrint.h"
#include "workspace/PictureFiles.h"
#include "workspace/PictureImage.h"

using namespace velmar;
using namespace velmar::testing;
using Kind = PictureDamage::Kind;

namespace {

std::string Show(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

PictureRead Read(const std::string& bytes, double lineMm = 0) {
  ReadOptions options;
  options.lineMm = lineMm;
  return ReadPictureBytes(bytes.data(), bytes.size(), options);
}

// A 4 x 3 image with an opaque, a half and a fully transparent column and
// one of alpha 200; colours differ everywhere.
QImage Translucent() {
  QImage image(4, 3, QImage::Format_ARGB32);
  const int alphas[4] = {255, 128, 0, 200};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, qRgba(40 + 50 * x, 200 - 60 * y, 10 + 30 * x + 20 * y, alphas[x]));
  return image;
}

// What laying it on white must give, worked out pixel by pixel.
Picture OnWhite(const QImage& image) {
  Picture p(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      const int a = qAlpha(c);
      auto mix = [a](int v) { return static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255); };
      std::uint8_t* px = p.row(y) + 3 * x;
      px[0] = mix(qBlue(c));
      px[1] = mix(qGreen(c));
      px[2] = mix(qRed(c));
    }
  return p;
}

// A PNG that is only a signature and an IHDR chunk claiming w x h.
std::string PngHeaderOnly(std::uint32_t w, std::uint32_t h) {
  std::string chunk = "IHDR";
  PutBe(chunk, w);
  PutBe(chunk, h);
  chunk += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1A\n";
  PutBe(png, 13);
  png += chunk;
  PutBe(png, Crc32(chunk));
  // Some pixel data (never reached) and the end, so that the header reads
  // as complete.
  for (const std::string& next : {std::string("IDATxx"), std::string("IEND")}) {
    PutBe(png, static_cast<std::uint32_t>(next.size() - 4));
    png += next;
    PutBe(png, Crc32(next));
  }
  return png;
}

std::string SmallJpeg() { return EncodeJpeg({16, 8, 3, JCS_RGB, false, 95, RgbSamples(Pattern(16, 8))}); }

// The bytes of the JPEG without its DHT segments.
std::string WithoutHuffmanTables(const std::string& jpeg) {
  std::string out = jpeg.substr(0, 2);
  std::size_t i = 2;
  while (i + 4 <= jpeg.size()) {
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (marker == 0xDA) break;
    const std::size_t length = (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
    if (marker != 0xC4) out += jpeg.substr(i, 2 + length);
    i += 2 + length;
  }
  return out + jpeg.substr(i);
}

// A 32-bit BMP with a 124-byte header whose masks include alpha.
std::string BmpWithAlpha(const std::vector<std::uint32_t>& argbTopFirst, int w, int h) {
  std::string pixels;
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) PutLe(pixels, argbTopFirst[static_cast<std::size_t>(y * w + x)], 4);
  std::string info;
  PutLe(info, 124, 4);
  PutLe(info, static_cast<std::uint32_t>(w), 4);
  PutLe(info, static_cast<std::uint32_t>(h), 4);
  PutLe(info, 1, 2);
  PutLe(info, 32, 2);
  PutLe(info, 3, 4);  // bit fields
  PutLe(info, static_cast<std::uint32_t>(pixels.size()), 4);
  PutLe(info, 2835, 4);
  PutLe(info, 2835, 4);
  PutLe(info, 0, 4);
  PutLe(info, 0, 4);
  for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutLe(info, m, 4);
  PutLe(info, 0x73524742, 4);  // sRGB
  info.resize(124, '\0');
  std::string file = "BM";
  PutLe(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()), 4);
  PutLe(file, 0, 4);
  PutLe(file, static_cast<std::uint32_t>(14 + info.size()), 4);
  return file + info + pixels;
}

const char kSvgHalfBlack[] =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"10mm\" "
    "viewBox=\"0 0 20 10\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#000\"/></svg>\n";

}  // namespace

TEST(PictureKinds, ContentDecidesTheKind) {
  const Picture opaque = Pattern(6, 5);
  struct Case {
    const char* name;
    std::string bytes;
    PictureKind kind;
  };
  const Case cases[] = {
      {"PNG", QtWritten(ImageFromPicture(opaque), "png"), PictureKind::png},
      {"TIFF", QtWritten(ImageFromPicture(opaque), "tiff"), PictureKind::tiff},
      {"WebP, lossless", QtWritten(ImageFromPicture(opaque), "webp", 100), PictureKind::webp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureRead read = Read(c.bytes);
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.picture, opaque);
    EXPECT_TRUE(read.damage.empty());
    EXPECT_FALSE(read.alphaFlattened);
  }
  EXPECT_EQ(PictureKindOf("GIF87a", 6), PictureKind::gif);
  EXPECT_EQ(PictureKindOf("\xEF\xBB\xBF  <svg/>", 11), PictureKind::svg);
  EXPECT_EQ(PictureKindOf("<?xml version=\"1.0\"?><html/>", 27), PictureKind::bmp);
  EXPECT_EQ(PictureKindOf("RIFF\0\0\0\0WAVE", 12), PictureKind::bmp);
}

TEST(PictureKinds, TransparencyIsLaidOnWhite) {
  const QImage translucent = Translucent();
  const Picture expected = OnWhite(translucent);
  for (const char* format : {"png", "tiff", "webp"}) {
    SCOPED_TRACE(format);
    const PictureRead read = Read(QtWritten(translucent, format, 100));
    EXPECT_TRUE(read.alphaFlattened);
    EXPECT_EQ(read.picture, expected);
  }
  // The transparent column is white, whatever colour it held.
  EXPECT_EQ(Show(PixelAt(expected, 2, 1)), Show(Rgb{255, 255, 255}));
}

TEST(PictureKinds, GifGivesItsFirstFrameWithTransparencyOnWhite) {
  // Palette: 0 red, 1 dark green, 2 blue, 3 (0x10, 0x20, 0x30); entry 2 is
  // see-through in the first frame. The second frame is all red.
  const std::string gif = MakeGif(3, 2, {0, 1, 2, 3, 2, 1}, {0, 0, 0, 0, 0, 0}, 2);
  const PictureRead read = Read(gif);
  EXPECT_EQ(read.kind, PictureKind::gif);
  EXPECT_EQ(read.picture, MakePicture({{{255, 0, 0}, {0, 128, 0}, {255, 255, 255}},
                                       {{0x10, 0x20, 0x30}, {255, 255, 255}, {0, 128, 0}}}));
}

TEST(PictureKinds, BmpAlphaCountsOnlyWhenItVaries) {
  // A declared alpha mask with varying alpha: laid on white.
  const std::vector<std::uint32_t> varying = {0xFF102030, 0x80FF0000, 0x0000FF00, 0xC8405060};
  const PictureRead laid = Read(BmpWithAlpha(varying, 2, 2));
  EXPECT_TRUE(laid.alphaFlattened);
  QImage asImage(2, 2, QImage::Format_ARGB32);
  for (int i = 0; i < 4; ++i) asImage.setPixel(i % 2, i / 2, varying[static_cast<std::size_t>(i)]);
  EXPECT_EQ(laid.picture, OnWhite(asImage));

  // The same mask with the alpha byte 0 everywhere (what many writers
  // leave): the colours as they are.
  const std::vector<std::uint32_t> unused = {0x00102030, 0x00FF0000, 0x0000FF00, 0x00405060};
  const PictureRead plain = Read(BmpWithAlpha(unused, 2, 2));
  EXPECT_FALSE(plain.alphaFlattened);
  EXPECT_EQ(plain.picture, MakePicture({{{0x10, 0x20, 0x30}, {0xFF, 0, 0}}, {{0, 0xFF, 0}, {0x40, 0x50, 0x60}}}));

  // A 32-bit BMP without masks: the fourth byte is filler, whatever it holds.
  BmpLayout layout{2, 1, 32, 0, false, {}, {}, {std::string("\x30\x20\x10\x00\x00\x00\xFF\x7F", 8)}};
  const PictureRead filler = Read(MakeBmp(layout));
  EXPECT_FALSE(filler.alphaFlattened);
  EXPECT_EQ(filler.picture, MakePicture({{{0x10, 0x20, 0x30}, {0xFF, 0, 0}}}));
}

TEST(PictureKinds, JpegOrientationTagIsApplied) {
  const std::string jpeg = SmallJpeg();
  const Picture stored = Read(jpeg).picture;
  ASSERT_EQ(stored.width(), 16);
  for (bool bigEndian : {false, true})
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::to_string(orientation) + (bigEndian ? " big-endian" : " little-endian"));
      const PictureRead read = Read(WithOrientation(jpeg, orientation, bigEndian));
      EXPECT_EQ(read.orientation, orientation);
      EXPECT_EQ(read.picture, Oriented(stored, orientation));
      EXPECT_TRUE(read.damage.empty());
    }
}

TEST(PictureKinds, DamagedJpegsLoadWithTheirDamageNamed) {
  const std::string jpeg = SmallJpeg();
  std::string extraneous = jpeg;
  const std::size_t dqt = extraneous.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  extraneous.insert(dqt, "\x01\x02\x03", 3);  // bytes where a marker must be
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    int code;
  };
  const Case cases[] = {
      {"cut short", jpeg.substr(0, jpeg.find("\xFF\xDA") + 20), Kind::jpegData, JWRN_JPEG_EOF},
      {"extraneous bytes", extraneous, Kind::jpegData, JWRN_EXTRANEOUS_DATA},
      {"no Huffman table", WithoutHuffmanTables(jpeg), Kind::jpegNoHuffmanTable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureRead read = Read(c.bytes);
    EXPECT_EQ(read.picture.width(), 16);
    EXPECT_EQ(read.picture.height(), 8);
    ASSERT_FALSE(read.damage.empty());
    bool named = false;
    for (const PictureDamage& d : read.damage) named = named || (d.kind == c.kind && d.value == c.code);
    EXPECT_TRUE(named) << DescribeDamage(read.damage[0]);
    // The loader that refuses damage says what it is.
    try {
      LoadPictureBytes(c.bytes.data(), c.bytes.size());
      ADD_FAILURE() << "a damaged JPEG loaded as sound";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), DescribeDamage(read.damage[0]));
    }
  }
  EXPECT_TRUE(Read(jpeg).damage.empty());
}

TEST(PictureKinds, SelfContradictingBmpHeadersNeverLoadSilently) {
  const std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF};
  BmpLayout eight{4, 2, 8, 0, false, palette, {}, {std::string("\0\1\0\1", 4), std::string("\1\0\1\0", 4)}};
  const std::string sound = MakeBmp(eight);
  ASSERT_TRUE(Read(sound).damage.empty());

  std::string oddHeader = sound;
  PutLeAt(oddHeader, 14, 44);  // no BMP version has a 44-byte header
  std::string rleBits = sound;
  rleBits[30] = 1;  // RLE8 compression on...
  rleBits[28] = 24;  // ...24 bits a pixel
  std::string bigPalette = sound;
  PutLeAt(bigPalette, 46, 300);  // 300 colours for 8 bits
  // Palettes larger than the bits can address, written out in full: Qt's
  // reader takes them and uses the first entries.
  std::vector<std::uint32_t> twenty;
  for (std::uint32_t i = 0; i < 20; ++i) twenty.push_back(i * 0x0C0C0C);
  const std::string fourBitTwenty = MakeBmp({2, 1, 4, 0, false, twenty, {}, {std::string("\x1F", 1)}});
  const std::string oneBitThree = MakeBmp({4, 1, 1, 0, false, {0x000000, 0xFFFFFF, 0x808080}, {}, {std::string("\x50", 1)}});

  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
  };
  const Case cases[] = {
      {"44-byte header", oddHeader, Kind::bmpHeaderSize},
      {"RLE8 with 24 bits", rleBits, Kind::bmpBitsCompression},
      {"300 colours for 8 bits", bigPalette, Kind::bmpPaletteSize},
      {"20 colours for 4 bits", fourBitTwenty, Kind::bmpPaletteSize},
      {"3 colours for 1 bit", oneBitThree, Kind::bmpPaletteSize},
  };
  int loaded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const PictureRead read = Read(c.bytes);
      ++loaded;
      ASSERT_FALSE(read.damage.empty()) << "loaded without a word";
      EXPECT_EQ(read.damage[0].kind, c.kind);
      EXPECT_THROW(LoadPictureBytes(c.bytes.data(), c.bytes.size()), FileError);
    } catch (const FileError& e) {
      EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
  }
  EXPECT_GT(loaded, 0);  // Qt's reader takes some of them
}

TEST(PictureKinds, SvgIsRenderedAtTheLinePitchOrItsOwnSize) {
  const std::string svg = kSvgHalfBlack;
  // 20 x 10 mm at 0.5 mm a line: 40 x 20 pixels, the left half black, the
  // right half transparent and so white.
  const PictureRead atPitch = Read(svg, 0.5);
  EXPECT_EQ(atPitch.kind, PictureKind::svg);
  ASSERT_EQ(atPitch.picture.width(), 40);
  ASSERT_EQ(atPitch.picture.height(), 20);
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(Show(PixelAt(atPitch.picture, 5, y)), Show(Rgb{0, 0, 0}));
    EXPECT_EQ(Show(PixelAt(atPitch.picture, 30, y)), Show(Rgb{255, 255, 255}));
  }
  // Lengths in mm, cm, inches, points, px and no unit (96 to the inch).
  const struct {
    const char* width;
    const char* height;
    double lineMm;
    int w, h;
  } sizes[] = {
      {"2cm", "1cm", 0.25, 80, 40},
      {"1in", "0.5in", 0.254, 100, 50},
      {"72pt", "36pt", 0.254, 100, 50},
      {"96px", "48", 0.127, 200, 100},
      {"30", "15", 0.254, 31, 16},  // 7.9375 mm: 31.25 and 15.625 lines, rounded
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.width);
    const std::string text = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + s.width +
                             "\" height=\"" + s.height + "\" viewBox=\"0 0 20 10\"/>";
    const SvgSize size = SvgRenderSize(text.data(), text.size(), s.lineMm);
    EXPECT_EQ(size.width, s.w);
    EXPECT_EQ(size.height, s.h);
  }
  // Without a pitch: the size Qt gives it.
  const PictureRead own = Read(svg);
  EXPECT_EQ(own.picture.width(), SvgRenderSize(svg.data(), svg.size(), 0).width);
  EXPECT_GT(own.picture.width(), 0);
  EXPECT_EQ(Show(PixelAt(own.picture, 1, 1)), Show(Rgb{0, 0, 0}));
  EXPECT_EQ(Show(PixelAt(own.picture, own.picture.width() - 2, 1)), Show(Rgb{255, 255, 255}));
}

TEST(PictureKinds, SizeIsCheckedBeforeAnythingIsAllocated) {
  const std::string huge = PngHeaderOnly(100000, 100000);
  try {
    Read(huge);
    ADD_FAILURE() << "a 100000 x 100000 PNG was not refused";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("too large to load: 100000 x 100000 pixels"), std::string::npos) << e.what();
  }
  const std::string svg = kSvgHalfBlack;
  try {
    Read(svg, 0.0001);  // 200000 x 100000 lines
    ADD_FAILURE() << "an SVG far beyond the limits was rendered";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("too large to load"), std::string::npos) << e.what();
  }
  for (const std::string& broken : {std::string("\x89PNG\r\n\x1A\nnothing", 15), std::string("GIF89a"), std::string("<svg")}) {
    EXPECT_THROW(Read(broken), FileError);
  }
}

TEST(PictureKinds, PngIsSavedByItsExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const Picture p = Pattern(9, 7);
  for (const char* name : {"out.png", "OUT.PNG"}) {
    SCOPED_TRACE(name);
    const QString file = dir.filePath(QString::fromLatin1(name));
    EXPECT_EQ(SavePictureFile(p, file), file);
    const std::string bytes = ReadFile(file.toStdString());
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_EQ(LoadPictureFile(file), p);
  }
}

TEST(PictureKinds, OrientationTagCountsInEveryFormatThatCarriesIt) {
  const Picture stored = NoisePicture(6, 4, 11);
  const QImage image = ImageFromPicture(stored);
  const std::string png = QtWritten(image, "png");
  const std::string webp = QtWritten(image, "webp", 100);
  struct Case {
    const char* name;
    std::function<std::string(int)> bytes;
  };
  const Case cases[] = {
      {"PNG with eXIf", [&](int o) { return PngWithOrientation(png, o); }},
      {"TIFF in strips", [&](int o) { return MakeTiff(stored, {.tile = 0, .rowsPerStrip = 1, .orientation = o}); }},
      {"TIFF in tiles, big-endian",
       [&](int o) { return MakeTiff(stored, {.tile = 16, .orientation = o, .bigEndian = true}); }},
      {"WebP with EXIF", [&](int o) { return WebpWithOrientation(webp, 6, 4, o); }},
  };
  for (const Case& c : cases)
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation));
      const PictureRead read = Read(c.bytes(orientation));
      EXPECT_EQ(read.picture, Oriented(stored, orientation));
      EXPECT_EQ(read.orientation, orientation);
      EXPECT_TRUE(read.damage.empty());
    }
}

TEST(PictureKinds, UncompressedTiffsInStripsAndTilesAreRead) {
  const Picture p = NoisePicture(40, 20, 7);
  const TiffLayout layouts[] = {
      {.tile = 16},
      {.tile = 16, .bigEndian = true},
      {.tile = 48},  // one tile larger than the picture both ways
      {.tile = 0, .rowsPerStrip = 1},
      {.tile = 0, .rowsPerStrip = 7, .bigEndian = true},
  };
  for (const TiffLayout& l : layouts) {
    SCOPED_TRACE("tile " + std::to_string(l.tile) + ", rows per strip " + std::to_string(l.rowsPerStrip) +
                 (l.bigEndian ? ", big-endian" : ""));
    const PictureRead read = Read(MakeTiff(p, l));
    EXPECT_EQ(read.kind, PictureKind::tiff);
    EXPECT_EQ(read.picture, p);
    EXPECT_TRUE(read.damage.empty());
  }
}

TEST(PictureKinds, AnUncompressedTiffCutShortKeepsItsWholeRowsAndLeavesTheRestWhite) {
  const Picture p = NoisePicture(40, 20, 5);
  struct Rect {
    int x, y, w, h;
  };
  struct Case {
    const char* name;
    TiffLayout layout;
    std::size_t pixelBytesKept;  // of the pixel data, which ends the file
    std::vector<Rect> white;
  };
  const Case cases[] = {
      // 120 bytes a row: rows 0 to 6 whole, row 7 begun.
      {"strips of 4 rows", {.tile = 0, .rowsPerStrip = 4}, 7 * 120 + 50, {{0, 7, 40, 13}}},
      {"strips of 1 row", {.tile = 0, .rowsPerStrip = 1}, 10 * 120, {{0, 10, 40, 10}}},
      // Tiles of 16 x 16 (768 bytes, 48 a row), three across: the first
      // tile of the second row keeps two rows, the two after it nothing.
      {"tiles", {.tile = 16}, 3 * 768 + 2 * 48 + 10, {{0, 18, 16, 2}, {16, 16, 24, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = MakeTiff(p, c.layout);
    const std::size_t pixelBytes = c.layout.tile > 0 ? 6u * 768u : 40u * 20u * 3u;
    const PictureRead read = Read(whole.substr(0, whole.size() - pixelBytes + c.pixelBytesKept));
    Picture expected = p;
    for (const Rect& r : c.white)
      for (int y = r.y; y < r.y + r.h; ++y) {
        std::memset(expected.row(y) + 3 * r.x, 0xFF, 3 * static_cast<std::size_t>(r.w));
      }
    EXPECT_EQ(read.picture, expected);
    ASSERT_EQ(read.damage.size(), 1u);
    EXPECT_EQ(read.damage[0].kind, PictureDamage::Kind::dataEndsEarly);
  }
}

TEST(PictureKinds, DataThatEndsEarlyOrBreaksItsRulesIsNeverLoadedAsSound) {
  const Picture p = NoisePicture(40, 20, 3);
  std::vector<int> indices;
  for (int i = 0; i < 40 * 20; ++i) indices.push_back(i % 4);
  const std::string gif = MakeGifFrames(40, 20, {GifCodes(indices)}, -1);
  // After a clear code only the four colours may follow; 7 is no code yet.
  const std::string gifBadCode = MakeGifFrames(40, 20, {{4, 0, 4, 7, 0, 5}}, -1);
  const std::string tiles = MakeTiff(p, {.tile = 16});
  const std::string strips = MakeTiff(p, {.tile = 0, .rowsPerStrip = 4});
  const std::string png = QtWritten(ImageFromPicture(p), "png");
  // A text chunk whose checksum does not match its bytes.
  std::string badChecksum = png;
  {
    std::string chunk;
    PutBe(chunk, 9);
    chunk += std::string("tEXtTitle\0abc", 13);
    PutBe(chunk, 0x12345678);
    badChecksum.insert(33, chunk);
  }
  const std::string svg = kSvgHalfBlack;
  const std::string jpeg = SmallJpeg();
  struct Case {
    const char* name;
    std::string bytes;
    bool mustLoad;  // the part that is there decodes: loaded with its damage named
  };
  const Case cases[] = {
      {"GIF cut in its pixels", gif.substr(0, gif.size() / 2), true},
      {"GIF cut before its trailer", gif.substr(0, gif.size() - 1), true},
      {"GIF with a code that is not in the table", gifBadCode, true},
      {"tiled TIFF cut in its last tile", tiles.substr(0, tiles.size() - 100), true},
      {"TIFF strips cut in the middle", strips.substr(0, strips.size() / 2), true},
      {"PNG without its end chunk", png.substr(0, png.size() - 12), false},
      {"PNG with a wrong checksum", badChecksum, true},
      {"PNG cut in its pixels", png.substr(0, png.size() / 2), false},
      {"WebP cut short", QtWritten(ImageFromPicture(p), "webp", 100).substr(0, 60), false},
      {"SVG cut in an element", svg.substr(0, svg.find("fill=")), false},
      {"JPEG cut short", jpeg.substr(0, jpeg.size() - 40), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const PictureRead read = Read(c.bytes);
      if (read.damage.empty()) {
        ADD_FAILURE() << "loaded as sound";
        continue;
      }
      EXPECT_THROW(LoadPictureBytes(c.bytes.data(), c.bytes.size()), FileError);
    } catch (const FileError& e) {
      EXPECT_FALSE(c.mustLoad) << "refused instead of loaded with its damage: " << e.what();
    }
  }
  // The whole files are sound.
  for (const std::string* whole : {&gif, &tiles, &strips, &png}) EXPECT_TRUE(Read(*whole).damage.empty());
}

TEST(PictureKinds, SvgDrawsOnlyWhatItHoldsItself) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("private")));
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("art")));
  QImage black(4, 4, QImage::Format_RGB32);
  black.fill(Qt::black);
  const QString secret = dir.filePath(QStringLiteral("private/secret.png"));
  ASSERT_TRUE(black.save(secret, "png"));
  const std::string embedded = "data:image/png;base64," + QByteArray::fromStdString(QtWritten(black, "png")).toBase64().toStdString();
  const QString svgName = dir.filePath(QStringLiteral("art/logo.svg"));
  // Squares of 10 x 10 side by side: an absolute path, a path beside the
  // SVG's folder, the SVG itself, an address on the net, and an embedded
  // picture, the only one that may be drawn.
  const std::string outside[] = {secret.toStdString(), "../private/secret.png", svgName.toStdString(),
                                 "http://example.invalid/x.png"};
  std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"50\" "
      "height=\"10\" viewBox=\"0 0 50 10\">";
  for (int i = 0; i < 4; ++i)
    text += "<image x=\"" + std::to_string(10 * i) + "\" y=\"0\" width=\"10\" height=\"10\" " +
            (i == 1 ? "href" : "xlink:href") + "=\"" + outside[i] + "\"/>";
  text += "<image x=\"40\" y=\"0\" width=\"10\" height=\"10\" xlink:href=\"" + embedded + "\"/></svg>";
  {
    QFile f(svgName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
  }
  const PictureRead read = ReadPictureFile(svgName);
  ASSERT_EQ(read.picture.width(), 50);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Show(PixelAt(read.picture, 10 * i + 5, 5)), Show(Rgb{255, 255, 255})) << outside[i];
  EXPECT_EQ(Show(PixelAt(read.picture, 45, 5)), Show(Rgb{0, 0, 0}));
  ASSERT_EQ(read.leftOut.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(read.leftOut[static_cast<std::size_t>(i)], outside[i]);
  EXPECT_TRUE(read.damage.empty());
}


// A picture embedded as a data: address is read by what its bytes are, not
// by what the address says it is. One whose bytes are an SVG is cleaned as
// the outer file is: what it names outside itself (a picture on the disk,
// the outer file itself) is left out and named, however the SVG is hidden
// from a look at its first bytes.
TEST(PictureKinds, AnEmbeddedPictureIsReadByWhatItHolds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage black(4, 4, QImage::Format_RGB32);
  black.fill(Qt::black);
  const std::string secret = dir.filePath(QStringLiteral("secret.png")).toStdString();
  ASSERT_TRUE(black.save(QString::fromStdString(secret), "png"));
  const std::string outer = dir.filePath(QStringLiteral("outer.svg")).toStdString();
  const std::string stealsSecret = SvgWithImage(secret);
  const std::string loadsOuter = SvgWithImage(outer);
  const std::string noise = "neither a picture nor an SVG";
  struct Case {
    const char* name;
    std::string embedded;  // the bytes behind the data: address
    std::string leftOut;   // the one reference named in the warning
    Rgb centre;
  };
  const Case cases[] = {
      {"an SVG after a long comment", AfterLongComment(stealsSecret), secret, {255, 255, 255}},
      {"an SVG after a declaration and blanks", AfterDeclaration(stealsSecret), secret, {255, 255, 255}},
      {"an SVG that loads the outer file", AfterLongComment(loadsOuter), outer, {255, 255, 255}},
      {"bytes that are no picture", noise, DataPng(noise), {255, 255, 255}},
      {"a JPEG said to be a PNG", QtWritten(black, "jpeg"), "", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = SvgWithImage(DataPng(c.embedded));
    {
      QFile f(QString::fromStdString(outer));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(svg.data(), static_cast<qint64>(svg.size()));
    }
    const PictureRead read = ReadPictureFile(outer);
    ASSERT_EQ(read.picture.width(), 10);
    const Rgb centre = PixelAt(read.picture, 5, 5);
    EXPECT_LE(std::abs(centre.r - c.centre.r) + std::abs(centre.g - c.centre.g) + std::abs(centre.b - c.centre.b), 12)
        << Show(centre);
    if (c.leftOut.empty()) {
      EXPECT_TRUE(read.leftOut.empty());
    } else {
      EXPECT_EQ(read.leftOut, std::vector<std::string>{NameAsWarned(c.leftOut)});
    }
    EXPECT_TRUE(read.damage.empty());
  }
}

// An SVG compressed with gzip is no picture our readers take: it is left
// out, named by its address, and nothing it names is opened.
TEST(PictureKinds, AGzippedSvgInADataAddressIsLeftOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage black(4, 4, QImage::Format_RGB32);
  black.fill(Qt::black);
  const std::string secret = dir.filePath(QStringLiteral("secret.png")).toStdString();
  ASSERT_TRUE(black.save(QString::fromStdString(secret), "png"));
  const std::string address = DataPng(Gzipped(SvgWithImage(secret)));
  const std::string svg = SvgWithImage(address);
  const PictureRead read = ReadPictureBytes(svg.data(), svg.size());
  EXPECT_EQ(Show(PixelAt(read.picture, 5, 5)), Show(Rgb{255, 255, 255}));
  EXPECT_EQ(read.leftOut, std::vector<std::string>{NameAsWarned(address)});
}
