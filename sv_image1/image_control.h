#pragma once
// The picture control: shows the first GIF, JPEG or BMP file of a folder the host names, in an image
// element that onVisible sizes to the control.

#include <memory>
#include <string>
#include <vector>

#include "outside/eclient/engine.h"
#include "platform/controls.h"
#include "platform/graphics/picture.h"

namespace image {

// The names (without folder) of the files matching pfad, hidden and read-only ones too, no folders, in
// listing order.
std::vector<std::string> fileScan(const std::string& pfad);

class ImageControl : public platform::ControlBase {
 public:
  ImageControl();

  void resize(int widthPixels, int heightPixels) override;
  // The control as it shows: its background with the picture stretched into the image element.
  bool savePreview(const std::string& pngPath) override;

  const std::shared_ptr<const platform::Picture>& picture() const { return picture_; }

 private:
  void setPicture(const std::string& value);
  void fitToControl();

  eclient::Engine engine_;
  std::shared_ptr<const platform::Picture> picture_;
  int width_ = 320, height_ = 240;  // the control, pixels
  int imageWidth_ = 0, imageHeight_ = 0;  // the image element; 0: the picture's own size
};

}  // namespace image
