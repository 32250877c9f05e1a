#pragma once
// Pictures from BMP, JPEG, GIF and PNG files (the first frame of an animation). A file that is missing,
// damaged or of another kind gives no picture, and drawing no picture draws nothing.
//
// Memory stays bounded: a picture larger than kMaxPicturePixels is decoded at a reduced size that keeps
// its shape (JPEG files are reduced while decoding; other files that large are refused when reading them
// whole would exceed the bound). Decoded pictures are kept while their file is unchanged (same file,
// size and modification time), so drawing a scene again does not decode its pictures again.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/bitmap.h"

namespace platform {

inline constexpr size_t kMaxPicturePixels = 4096 * 4096;
// The largest picture file of another kind than JPEG that is read whole.
inline constexpr size_t kMaxFullDecodePixels = 5000 * 5000;

class Picture {
 public:
  class Impl;
  explicit Picture(std::shared_ptr<Impl> impl);

  // Size as decoded (reduced for very large files).
  int width() const;
  int height() const;
  // Size as the file states it.
  int fileWidth() const;
  int fileHeight() const;
  // The picture stretched to fill a bitmap of the given size (what the picture control shows).
  Bitmap scaled(int width, int height) const;

  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// The picture of a file named as the suite names it (a drive path or a host path); null when there is
// none to draw.
std::shared_ptr<const Picture> loadPicture(std::string_view path);
// Forgets every decoded picture (tests, memory pressure).
void clearPictureCache();
// How many decodes the cache has done since the process started (tests of the cache).
size_t pictureDecodeCount();

}  // namespace platform
