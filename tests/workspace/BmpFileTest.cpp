// The direct path for plain BMPs against Qt's reader, and the direct writer
// against Qt's writer: the same pixels in, the same bytes out.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "fileio/FileError.h"
#include "tests/workspace/FileFixtures.h"
#include "workspace/BmpFile.h"
#include "workspace/PictureFiles.h"
#include "workspace/PictureImage.h"

using namespace velmar;
using namespace velmar::testing;

namespace {

// Rows of the picture as a BMP stores them: 3 or 4 bytes a pixel, the
// fourth byte `filler`.
std::vector<std::string> Rows(const Picture& p, int bits, char filler = 0) {
  std::vector<std::string> rows;
  for (int y = 0; y < p.height(); ++y) {
    std::string row;
    for (int x = 0; x < p.width(); ++x) {
      row.append(reinterpret_cast<const char*>(p.row(y) + 3 * x), 3);
      if (bits == 32) row.push_back(filler);
    }
    rows.push_back(row);
  }
  return rows;
}

// The same file with a BITMAPV5HEADER (124 bytes): the masks move into the
// header, colour-space fields follow as zeros.
std::string WithV5Header(const std::string& bmp40, std::vector<std::uint32_t> masks) {
  const std::uint32_t oldOffset = static_cast<unsigned char>(bmp40[10]) | (static_cast<unsigned char>(bmp40[11]) << 8);
  std::string info = bmp40.substr(14, 40);
  info[0] = 124;
  masks.resize(4, 0);
  for (std::uint32_t m : masks) PutLe(info, m, 4);
  info.append(124 - info.size(), '\0');
  const std::string pixels = bmp40.substr(oldOffset);
  std::string file = "BM";
  PutLe(file, static_cast<std::uint32_t>(14 + 124 + pixels.size()), 4);
  PutLe(file, 0, 4);
  PutLe(file, 14 + 124, 4);
  return file + info + pixels;
}

struct Variant {
  std::string name;
  std::string bytes;
  Picture expected;
  std::size_t padding;  // bytes after the last row's pixels
};

std::vector<Variant> PlainVariants() {
  std::vector<Variant> v;
  const Picture odd = Pattern(13, 5), even = Pattern(8, 3);
  auto layout = [](const Picture& p, int bits, std::uint32_t compression, bool topDown,
                   std::vector<std::uint32_t> masks, char filler) {
    BmpLayout b{p.width(), p.height(), bits, compression, topDown, {}, std::move(masks), Rows(p, bits, filler)};
    return MakeBmp(b);
  };
  v.push_back({"24-bit bottom-up, padded rows", layout(odd, 24, 0, false, {}, 0), odd, 1});
  v.push_back({"24-bit top-down, padded rows", layout(odd, 24, 0, true, {}, 0), odd, 1});
  v.push_back({"24-bit bottom-up, unpadded rows", layout(even, 24, 0, false, {}, 0), even, 0});
  v.push_back({"24-bit top-down, unpadded rows", layout(even, 24, 0, true, {}, 0), even, 0});
  v.push_back({"32-bit, filler bytes set", layout(odd, 32, 0, false, {}, 0x7F), odd, 0});
  v.push_back({"32-bit bit fields, top-down", layout(odd, 32, 3, true, {0xFF0000, 0xFF00, 0xFF}, 0), odd, 0});
  v.push_back({"32-bit bit fields, version 5 header",
               WithV5Header(layout(even, 32, 3, false, {0xFF0000, 0xFF00, 0xFF}, 0), {0xFF0000, 0xFF00, 0xFF, 0}), even, 0});
  v.push_back({"24-bit, version 5 header", WithV5Header(layout(odd, 24, 0, false, {}, 0), {}), odd, 1});
  {  // a table of colours before the pixels, which a 24-bit file does not use
    BmpLayout b{13, 5, 24, 0, false, {0x102030, 0x405060}, {}, Rows(odd, 24)};
    v.push_back({"24-bit with an unused colour table", MakeBmp(b), odd, 1});
  }
  const Picture wide = Pattern(600, 500);  // several bands of 32-bit rows
  v.push_back({"32-bit, many rows", layout(wide, 32, 0, false, {}, 0), wide, 0});
  return v;
}

Picture Load(const std::string& bytes, bool throughQt) {
  const bool before = detail::gBmpThroughQt;
  detail::gBmpThroughQt = throughQt;
  try {
    Picture p = LoadPictureBytes(bytes.data(), bytes.size());
    detail::gBmpThroughQt = before;
    return p;
  } catch (...) {
    detail::gBmpThroughQt = before;
    throw;
  }
}

std::string LoadError(const std::string& bytes, bool throughQt) {
  try {
    Load(bytes, throughQt);
  } catch (const FileError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(BmpDirectPath, GivesQtsPixelsForEveryPlainKind) {
  QTemporaryDir dir;
  for (const Variant& v : PlainVariants()) {
    SCOPED_TRACE(v.name);
    const Picture direct = Load(v.bytes, false);
    EXPECT_EQ(direct, v.expected);
    EXPECT_EQ(Load(v.bytes, true), direct);
    // From a file, read in place rather than from memory.
    const QString file = dir.filePath("v.bmp");
    WriteFile(file.toStdString(), v.bytes);
    EXPECT_EQ(LoadPictureFile(file), direct);
  }
}

TEST(BmpDirectPath, RefusesAFileThatEndsInsideTheLastRow) {
  for (const Variant& v : PlainVariants()) {
    SCOPED_TRACE(v.name);
    // Without its last row's padding the file is still whole.
    const std::string unpadded = v.bytes.substr(0, v.bytes.size() - v.padding);
    EXPECT_EQ(Load(unpadded, false), v.expected);
    const std::string cut = unpadded.substr(0, unpadded.size() - 1);
    EXPECT_EQ(LoadError(cut, false), "Bitmap image is not valid");
    EXPECT_EQ(LoadError(cut, true), "Bitmap image is not valid");
  }
}

TEST(BmpDirectPath, KindsItLeavesToQtStillLoad) {
  // An alpha mask, unusual masks: read by Qt's reader.
  const Picture p = Pattern(6, 4);
  BmpLayout alpha{6, 4, 32, 3, false, {}, {0xFF0000, 0xFF00, 0xFF}, Rows(p, 32, '\xFF')};
  const std::string withAlpha = WithV5Header(MakeBmp(alpha), {0xFF0000, 0xFF00, 0xFF, 0xFF000000u});
  EXPECT_EQ(Load(withAlpha, false), Load(withAlpha, true));
  EXPECT_EQ(Load(withAlpha, false), p);
  BmpLayout swapped{6, 4, 32, 3, false, {}, {0xFF, 0xFF00, 0xFF0000}, Rows(p, 32)};
  const std::string bgr = MakeBmp(swapped);
  EXPECT_EQ(Load(bgr, false), Load(bgr, true));
  // A colour table (which a 24-bit file does not use) that the pixel
  // offset points into: both read the pixels where the header says.
  BmpLayout table{6, 4, 24, 0, false, {0x102030, 0x405060, 0x708090, 0xA0B0C0}, {}, Rows(Pattern(6, 6), 24)};
  std::string overlapping = MakeBmp(table);
  PutLeAt(overlapping, 10, 54 + 8);
  EXPECT_EQ(Load(overlapping, false), Load(overlapping, true));
}

TEST(BmpDirectPath, ReadsThePixelsWhereTheHeaderSaysWhateverTheColourTable) {
  // Found by the fuzzer: a 24-bit file whose colour-table length runs past
  // the end of the file. Qt's reader gave pixels it never filled, different
  // on every run; the direct path reads them from the pixel offset.
  const Picture p = Pattern(3, 2);
  BmpLayout b{3, 2, 24, 0, false, {}, {}, Rows(p, 24)};
  std::string file = MakeBmp(b);
  PutLeAt(file, 46, 0xDC99FFFFu);
  EXPECT_EQ(Load(file, false), p);
  EXPECT_EQ(Load(file, false), Load(file, false));
}

TEST(BmpDirectPath, ReadsPicturesAboveQtsLimit) {
  // 16385 x 16385 is refused by Qt's reader. The header alone shows that the
  // direct path takes it: the size check passes and only the missing pixels
  // are refused.
  BmpLayout b{1, 1, 24, 0, false, {}, {}, {std::string(3, '\0')}};
  std::string big = MakeBmp(b);
  for (int at : {18, 22}) PutLeAt(big, at, 16385);
  EXPECT_EQ(LoadError(big, false), "Bitmap image is not valid");
  EXPECT_NE(LoadError(big, true).find("too large to load: 16385 x 16385"), std::string::npos);
}

TEST(BmpWriter, WritesTheBytesQtsWriterWrites) {
  QTemporaryDir dir;
  for (const Picture& p : {Pattern(13, 5), Pattern(8, 3), Pattern(1, 1), Pattern(2, 7)}) {
    SCOPED_TRACE(p.width());
    const QString file = dir.filePath("out.bmp");
    SaveBmpFile(p, file.toStdString());
    EXPECT_EQ(ReadFile(file.toStdString()), QtBmp(ImageFromPicture(p)));
  }
}
