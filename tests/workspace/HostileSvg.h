#pragma once

// SVG documents made for the tests of what an SVG may draw: a square of
// 10 x 10 holding one picture, and pictures embedded as data: addresses
// whose bytes hide an SVG from a look at their first bytes.

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <string>

namespace velmar::testing {

inline const char kSvgOpen[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" "
    "height=\"10\">";

// An SVG whose one picture, 10 x 10, comes from `href`.
inline std::string SvgWithImage(const std::string& href) {
  return std::string(kSvgOpen) + "<image width=\"10\" height=\"10\" xlink:href=\"" + href + "\"/></svg>";
}

// The bytes as a data: address that claims to hold a PNG, whatever they are.
inline std::string DataPng(const std::string& bytes) {
  return "data:image/png;base64," + QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// The bytes in a gzip stream of stored (uncompressed) deflate blocks, which
// every gzip reader takes.
inline std::string Gzipped(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, 65535);
    const bool last = at + n == bytes.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xFF);
    out += static_cast<char>((~n >> 8) & 0xFF);
    out.append(bytes, at, n);
    at += n;
  } while (at < bytes.size());
  const auto le32 = [&out](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  le32(crc);
  le32(static_cast<std::uint32_t>(bytes.size()));
  return out;
}

// A reference as the warning names it: a long one cut short.
inline std::string NameAsWarned(const std::string& reference) {
  return reference.size() > 80 ? reference.substr(0, 77) + "..." : reference;
}

// An SVG made so that a look at its first kilobyte finds no <svg>: a long
// comment, or an XML declaration and a long run of blanks, before it.
inline std::string AfterLongComment(const std::string& svg) {
  return "<!--" + std::string(2000, 'x') + "-->\n" + svg;
}
inline std::string AfterDeclaration(const std::string& svg) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + std::string(2000, '\n') + svg;
}

}  // namespace velmar::testing
