#pragma once
// Picture files for the graphics tests, written by the test itself: solid or two-coloured pictures in the
// four kinds the suite shows, and damaged ones.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// A picture whose left half is one colour and right half another (0xRRGGBB), saved as "png", "jpeg" or
// "bmp".
inline bool writeTwoColourPicture(const std::filesystem::path& file, const char* kind, int width, int height,
                                  uint32_t left, uint32_t right) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (pixbuf == nullptr) return false;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = x < width / 2 ? left : right;
      guchar* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 3;
      p[0] = static_cast<guchar>(c >> 16), p[1] = static_cast<guchar>(c >> 8), p[2] = static_cast<guchar>(c);
    }
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), kind, nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

// A 1 x 1 GIF of pure red.
inline void writeRedGif(const std::filesystem::path& file) {
  static const unsigned char kGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                                       ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

inline std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testsupport
