#pragma once
// Small picture files written by the tests themselves: one-colour BMP and GIF files of any size, and a
// one-colour JPEG (16 x 8, green).

#include <cstdint>
#include <string>

#include "tests/support/riff_bytes.h"

namespace testsupport {

// A 24-bit bottom-up BMP filled with one colour (0xRRGGBB).
inline std::string bmpFile(int width, int height, uint32_t rgb) {
  const uint32_t rowLength = (uint32_t(width) * 3 + 3) / 4 * 4, size = rowLength * uint32_t(height);
  std::string file = "BM" + le32(54 + size) + le32(0) + le32(54) + le32(40) + le32(uint32_t(width)) +
                     le32(uint32_t(height)) + le16(1) + le16(24) + le32(0) + le32(size) + le32(2835) +
                     le32(2835) + le32(0) + le32(0);
  std::string row;
  for (int x = 0; x < width; ++x) row += {char(rgb & 0xFF), char(rgb >> 8 & 0xFF), char(rgb >> 16 & 0xFF)};
  row.resize(rowLength, '\0');
  for (int y = 0; y < height; ++y) file += row;
  return file;
}

// A GIF of one colour (0xRRGGBB): 2-colour palette, every pixel colour 0. The LZW stream sends a clear
// code before every two pixels, so its codes stay 3 bits wide.
inline std::string gifFile(int width, int height, uint32_t rgb) {
  std::string file = "GIF89a" + le16(uint16_t(width)) + le16(uint16_t(height)) + std::string{char(0x80), 0, 0};
  file += {char(rgb >> 16 & 0xFF), char(rgb >> 8 & 0xFF), char(rgb & 0xFF), 0, 0, 0};
  file += ',' + le16(0) + le16(0) + le16(uint16_t(width)) + le16(uint16_t(height)) + std::string(1, '\0');
  file += char(2);  // minimum code size
  std::string data;
  uint32_t bits = 0, count = 0;
  auto put = [&](uint32_t code) {
    bits |= code << count;
    count += 3;
    while (count >= 8) {
      data += char(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  const int pixels = width * height;
  for (int i = 0; i < pixels; ++i) {
    if (i % 2 == 0) put(4);  // clear
    put(0);
  }
  put(5);  // end of information
  if (count > 0) data += char(bits & 0xFF);
  for (size_t at = 0; at < data.size(); at += 255) {
    std::string block = data.substr(at, 255);
    file += char(block.size());
    file += block;
  }
  file += std::string(1, '\0') + ";";
  return file;
}

// 16 x 8 pixels of green (0x00FF00, as near as JPEG gets).
inline std::string greenJpegFile() {
  return std::string(
    "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x02\x00\x00\x01\x00\x01\x00\x00\xFF\xFE\x00\x10\x4C\x61\x76\x63"
    "\x35\x39\x2E\x33\x37\x2E\x31\x30\x30\x00\xFF\xDB\x00\x43\x00\x08\x04\x04\x04\x04\x04\x05\x05\x05\x05\x05\x05\x06"
    "\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x07\x07\x07\x08\x08\x08\x07\x07\x07\x06\x06\x07\x07\x08\x08\x08"
    "\x08\x09\x09\x09\x08\x08\x08\x08\x09\x09\x0A\x0A\x0A\x0C\x0C\x0B\x0B\x0E\x0E\x0E\x11\x11\x14\xFF\xC4\x00\x4B\x00"
    "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x07\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x11\x01"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xC0\x00\x11\x08\x00\x08\x00\x10\x03\x01\x22"
    "\x00\x02\x11\x00\x03\x11\x00\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\xAC\x00\xAC\x28\xFF\xD9"
    , 223);
}

}  // namespace testsupport
