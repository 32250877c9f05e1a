/*
 * Writes a Bitmap's pixels to a PNG file through cairo and reads single pixels back without their
 * alpha. savePng writes to a process-specific side file and renames it onto the target, removing
 * the side file whenever writing or renaming fails.
 */
#include "platform/graphics/bitmap.h"

#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/paths.h"

namespace platform {

uint32_t Bitmap::rgb(int x, int y) const {
  // Any coordinate outside the bitmap gives black (0) rather than reading outside the pixel
  // vector.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFF;
}

bool savePng(const Bitmap& bitmap, const std::string& path) {
  if (bitmap.empty()) return false;
  const std::filesystem::path target = hostPath(path);
  if (target.empty() || !target.has_filename()) return false;
  // Cairo reads the pixels in place; its stride for this width is 4 * width.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.pixels.data())), CAIRO_FORMAT_RGB24,
      bitmap.width, bitmap.height, bitmap.width * 4);
  // For "shot.png" in process 4711 the side file is "shot.png.part4711", so two processes saving
  // the same path never write into one file.
  std::filesystem::path partial = target;
  partial += ".part" + std::to_string(getpid());
  const bool written = cairo_surface_write_to_png(surface, partial.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  std::error_code error;
  if (written) std::filesystem::rename(partial, target, error);
  if (!written || error) {
    std::filesystem::remove(partial, error);
    return false;
  }
  return true;
}

}  // namespace platform
