#include "sv_image1/image_control.h"

#include <algorithm>

#include "common/path_text.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/preview.h"

namespace image {
namespace {

constexpr uint32_t kBackground = 0xFFF0F0F0;  // the control's face, where no picture covers it

bool isPictureName(const std::string& name) {
  for (const char* ending : {".gif", ".jpg", ".bmp"})
    if (common::endsWithNoCase(name, ending)) return true;
  return false;
}

// Collection arguments cross the host boundary as text, one name a line.
std::string joinLines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\r\n";
  return text;
}

}  // namespace

std::vector<std::string> fileScan(const std::string& pfad) {
  return platform::listDirectory(pfad, platform::kAttrNormal | platform::kAttrReadOnly | platform::kAttrHidden |
                                           platform::kAttrSystem);
}

ImageControl::ImageControl() {
  engine_.load("wavedesk");
  addVariantMethod("onSetPicture", [this](std::string& value) { setPicture(value); });
  addVariantMethod("onVisible", [this](std::string& value) {
    if (common::equalsNoCase(value, "true")) fitToControl();
  });
  addMethod("onResize", [](std::string&) {});
  addMethod("FileScan", Method([](std::vector<std::string>& arguments) {
              if (arguments.size() < 2) arguments.resize(2);
              arguments[1] += joinLines(fileScan(arguments[0]));
              return std::optional<std::string>();
            }));
}

void ImageControl::resize(int widthPixels, int heightPixels) {
  width_ = widthPixels;
  height_ = heightPixels;
}

// The first picture file in listing order is the one shown; one that cannot be loaded leaves the
// previous picture on screen.
void ImageControl::setPicture(const std::string& value) {
  std::string folder = value;
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  folder = common::cleanPath(folder);
  for (const std::string& name : fileScan(folder)) {
    if (!isPictureName(name)) continue;
    if (auto loaded = platform::loadPicture(folder + name)) picture_ = std::move(loaded);
    return;
  }
}

void ImageControl::fitToControl() {
  imageWidth_ = width_;
  imageHeight_ = height_;
}

bool ImageControl::savePreview(const std::string& pngPath) {
  if (!picture_) return false;
  const int imageWidth = imageWidth_ > 0 ? imageWidth_ : picture_->width();
  const int imageHeight = imageHeight_ > 0 ? imageHeight_ : picture_->height();
  platform::Bitmap face;
  face.width = std::min(width_, platform::kMaxPreviewSide);
  face.height = std::min(height_, platform::kMaxPreviewSide);
  face.pixels.assign(static_cast<size_t>(face.width) * static_cast<size_t>(face.height), kBackground);
  // Only the part of the image element that lies on the control is drawn.
  platform::Bitmap shown = picture_->scaled(imageWidth, imageHeight);
  const int rows = std::min(face.height, shown.height), columns = std::min(face.width, shown.width);
  for (int y = 0; y < rows; ++y)
    std::copy_n(shown.pixels.begin() + static_cast<ptrdiff_t>(y) * shown.width, columns,
                face.pixels.begin() + static_cast<ptrdiff_t>(y) * face.width);
  return platform::savePng(face, pngPath);
}

}  // namespace image
