#pragma once

// Picture files of the kinds Qt's writers do not make as a test needs them,
// built byte by byte: GIF frames, TIFF strips and tiles, PNG and WebP with
// an Exif block, and the Exif block itself.

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/Picture.h"
#include "tests/workspace/FileFixtures.h"

namespace velmar::testing {

inline std::string QtWritten(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) throw std::runtime_error(std::string("Qt could not write the fixture as ") + format);
  return bytes.toStdString();
}

inline void PutBe(std::string& s, std::uint32_t v, int bytes = 4) {
  for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void Put(std::string& s, std::uint32_t v, int bytes, bool bigEndian) {
  if (bigEndian) {
    PutBe(s, v, bytes);
  } else {
    PutLe(s, v, bytes);
  }
}

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// ---- GIF (Qt reads GIF but does not write it)

// LZW codes of minimum size 2 (3 bits): a clear code before every pixel
// keeps the code size from growing. `codes` replaces the pixels' codes when
// given, for streams that break the rules.
inline std::string GifData(const std::vector<int>& codes) {
  std::string data;
  unsigned bits = 0, count = 0;
  for (int c : codes) {
    bits |= static_cast<unsigned>(c) << count;
    count += 3;
    while (count >= 8) {
      data.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data.push_back(static_cast<char>(bits & 0xFF));
  std::string out(1, '\x02');  // minimum code size
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::string block = data.substr(at, 255);
    out.push_back(static_cast<char>(block.size()));
    out += block;
  }
  out.push_back('\0');
  return out;
}

inline std::vector<int> GifCodes(const std::vector<int>& indices) {
  std::vector<int> codes;
  for (int i : indices) {
    codes.push_back(4);  // clear
    codes.push_back(i);
  }
  codes.push_back(5);  // end of information
  return codes;
}

// Frames of w x h with a four-colour global palette (0 red, 1 dark green,
// 2 blue, 3 (0x10, 0x20, 0x30)); the first frame says palette entry
// `transparent` is see-through (-1: none).
inline std::string MakeGifFrames(int w, int h, const std::vector<std::vector<int>>& frameCodes, int transparent) {
  std::string g = "GIF89a";
  PutLe(g, static_cast<std::uint32_t>(w), 2);
  PutLe(g, static_cast<std::uint32_t>(h), 2);
  g += std::string("\xF1\x00\x00", 3);  // global table of 4 entries
  g += std::string("\xFF\x00\x00" "\x00\x80\x00" "\x00\x00\xFF" "\x10\x20\x30", 12);
  bool first = true;
  for (const std::vector<int>& codes : frameCodes) {
    const int see = first ? transparent : -1;
    first = false;
    g += std::string("\x21\xF9\x04", 3);
    g.push_back(static_cast<char>(see >= 0 ? 1 : 0));
    g += std::string("\x0A\x00", 2);
    g.push_back(static_cast<char>(see >= 0 ? see : 0));
    g.push_back('\0');
    g.push_back(',');
    PutLe(g, 0, 2);
    PutLe(g, 0, 2);
    PutLe(g, static_cast<std::uint32_t>(w), 2);
    PutLe(g, static_cast<std::uint32_t>(h), 2);
    g.push_back('\0');
    g += GifData(codes);
  }
  g.push_back(';');
  return g;
}

inline std::string MakeGif(int w, int h, const std::vector<int>& first, const std::vector<int>& second, int transparent) {
  return MakeGifFrames(w, h, {GifCodes(first), GifCodes(second)}, transparent);
}

// ---- Exif

// The TIFF structure of an Exif block holding one orientation entry.
inline std::string ExifTiff(int orientation, bool bigEndian) {
  std::string tiff = bigEndian ? std::string("MM\x00\x2A", 4) : std::string("II\x2A\x00", 4);
  Put(tiff, 8, 4, bigEndian);
  Put(tiff, 1, 2, bigEndian);       // one entry
  Put(tiff, 0x0112, 2, bigEndian);  // orientation
  Put(tiff, 3, 2, bigEndian);       // SHORT
  Put(tiff, 1, 4, bigEndian);       // count 1
  Put(tiff, static_cast<std::uint32_t>(orientation), 2, bigEndian);
  Put(tiff, 0, 2, bigEndian);
  Put(tiff, 0, 4, bigEndian);  // no next directory
  return tiff;
}

// The JPEG with an Exif block holding one orientation entry, right after
// the start marker.
inline std::string WithOrientation(const std::string& jpeg, int orientation, bool bigEndian) {
  const std::string payload = std::string("Exif\0\0", 6) + ExifTiff(orientation, bigEndian);
  std::string app1 = "\xFF\xE1";
  PutBe(app1, static_cast<std::uint32_t>(payload.size() + 2), 2);
  return jpeg.substr(0, 2) + app1 + payload + jpeg.substr(2);
}

// A PNG with an eXIf chunk right after its header chunk.
inline std::string PngWithOrientation(const std::string& png, int orientation) {
  const std::string chunk = "eXIf" + ExifTiff(orientation, true);
  std::string inserted;
  PutBe(inserted, static_cast<std::uint32_t>(chunk.size() - 4));
  inserted += chunk;
  PutBe(inserted, Crc32(chunk));
  const std::size_t afterHeader = 8 + 4 + 4 + 13 + 4;
  return png.substr(0, afterHeader) + inserted + png.substr(afterHeader);
}

// A WebP in the extended form (VP8X) with an EXIF chunk after the image
// data of a simple WebP.
inline std::string WebpWithOrientation(const std::string& webp, int width, int height, int orientation) {
  std::string body = "WEBP";
  body += "VP8X";
  PutLe(body, 10, 4);
  body.push_back('\x08');  // an Exif block follows
  body += std::string(3, '\0');
  PutLe(body, static_cast<std::uint32_t>(width - 1), 3);
  PutLe(body, static_cast<std::uint32_t>(height - 1), 3);
  body += webp.substr(12);  // the image chunk as it was
  std::string exif = ExifTiff(orientation, false);
  body += "EXIF";
  PutLe(body, static_cast<std::uint32_t>(exif.size()), 4);
  if (exif.size() % 2 != 0) exif.push_back('\0');
  body += exif;
  std::string out = "RIFF";
  PutLe(out, static_cast<std::uint32_t>(body.size()), 4);
  return out + body;
}

// ---- TIFF

struct TiffLayout {
  int tile = 0;          // tile side; 0: strips of `rowsPerStrip` rows
  int rowsPerStrip = 1;
  int orientation = 0;   // 0: no orientation tag
  bool bigEndian = false;
};

// An uncompressed 8-bit RGB TIFF of the picture: the header, the directory
// and its arrays first, the pixels last, so that cutting the file short
// cuts the pixels.
inline std::string MakeTiff(const Picture& p, const TiffLayout& l) {
  const bool be = l.bigEndian;
  const int w = p.width(), h = p.height();
  std::string data;
  std::vector<std::uint32_t> offsets, counts;  // offsets within `data` for now
  auto pixel = [&](int x, int y) {
    if (x >= w || y >= h) {
      data += std::string(3, '\0');
      return;
    }
    const std::uint8_t* px = p.row(y) + 3 * x;
    data.push_back(static_cast<char>(px[2]));
    data.push_back(static_cast<char>(px[1]));
    data.push_back(static_cast<char>(px[0]));
  };
  if (l.tile > 0) {
    for (int ty = 0; ty < h; ty += l.tile)
      for (int tx = 0; tx < w; tx += l.tile) {
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        for (int y = ty; y < ty + l.tile; ++y)
          for (int x = tx; x < tx + l.tile; ++x) pixel(x, y);
        counts.push_back(static_cast<std::uint32_t>(3 * l.tile * l.tile));
      }
  } else {
    for (int y0 = 0; y0 < h; y0 += l.rowsPerStrip) {
      offsets.push_back(static_cast<std::uint32_t>(data.size()));
      const int rows = std::min(l.rowsPerStrip, h - y0);
      for (int y = y0; y < y0 + rows; ++y)
        for (int x = 0; x < w; ++x) pixel(x, y);
      counts.push_back(static_cast<std::uint32_t>(3 * w * rows));
    }
  }
  const auto n = static_cast<std::uint32_t>(offsets.size());
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  std::vector<Entry> entries = {{256, 4, 1, static_cast<std::uint32_t>(w)},
                                {257, 4, 1, static_cast<std::uint32_t>(h)},
                                {258, 3, 3, 0},
                                {259, 3, 1, 1},
                                {262, 3, 1, 2}};
  if (l.tile == 0) entries.push_back({273, 4, n, 0});
  if (l.orientation != 0) entries.push_back({274, 3, 1, static_cast<std::uint32_t>(l.orientation)});
  entries.push_back({277, 3, 1, 3});
  if (l.tile == 0) {
    entries.push_back({278, 4, 1, static_cast<std::uint32_t>(l.rowsPerStrip)});
    entries.push_back({279, 4, n, 0});
  }
  entries.push_back({284, 3, 1, 1});
  if (l.tile > 0) {
    entries.push_back({322, 3, 1, static_cast<std::uint32_t>(l.tile)});
    entries.push_back({323, 3, 1, static_cast<std::uint32_t>(l.tile)});
    entries.push_back({324, 4, n, 0});
    entries.push_back({325, 4, n, 0});
  }
  // Header, directory, bits per sample, offsets, counts, pixels.
  const std::uint32_t directory = 8;
  const std::uint32_t bitsAt = directory + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  const std::uint32_t offsetsAt = bitsAt + 6;
  const std::uint32_t countsAt = offsetsAt + (n > 1 ? 4 * n : 0);
  const std::uint32_t dataAt = countsAt + (n > 1 ? 4 * n : 0);
  for (Entry& e : entries) {
    if (e.tag == 258) e.value = bitsAt;
    if (e.tag == 273 || e.tag == 324) e.value = n > 1 ? offsetsAt : dataAt + offsets[0];
    if (e.tag == 279 || e.tag == 325) e.value = n > 1 ? countsAt : counts[0];
  }
  std::string file = be ? std::string("MM\x00\x2A", 4) : std::string("II\x2A\x00", 4);
  Put(file, directory, 4, be);
  Put(file, static_cast<std::uint32_t>(entries.size()), 2, be);
  for (const Entry& e : entries) {
    Put(file, e.tag, 2, be);
    Put(file, e.type, 2, be);
    Put(file, e.count, 4, be);
    if (e.type == 3 && e.count == 1) {
      Put(file, e.value, 2, be);
      Put(file, 0, 2, be);
    } else {
      Put(file, e.value, 4, be);
    }
  }
  Put(file, 0, 4, be);
  for (int i = 0; i < 3; ++i) Put(file, 8, 2, be);
  if (n > 1) {
    for (std::uint32_t o : offsets) Put(file, dataAt + o, 4, be);
    for (std::uint32_t c : counts) Put(file, c, 4, be);
  }
  return file + data;
}

// The picture as the camera held it, given the stored one: the plain
// definition of the eight orientations, pixel by pixel.
inline Picture Oriented(const Picture& stored, int orientation) {
  const int w = stored.width(), h = stored.height();
  const bool swaps = orientation >= 5;
  Picture out(swaps ? h : w, swaps ? w : h);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(out.row(y) + 3 * x, stored.row(sy) + 3 * sx, 3);
    }
  return out;
}

}  // namespace velmar::testing
