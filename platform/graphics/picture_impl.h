#pragma once
// The inside of a picture, for the graphics library's own painting: the decoded pixels as a cairo
// surface, with halved copies made on demand for painting into small boxes.

#include <cairo.h>

#include <map>
#include <mutex>

#include "platform/graphics/picture.h"

namespace platform {

class Picture::Impl {
 public:
  // Takes the surface over.
  Impl(cairo_surface_t* surface, int fileWidth, int fileHeight);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  int width() const;
  int height() const;
  int fileWidth() const { return fileWidth_; }
  int fileHeight() const { return fileHeight_; }
  // The smallest copy that still has about 1.5 source pixels per target pixel (the picture itself when
  // the box is large). It belongs to the picture.
  cairo_surface_t* surfaceFor(double targetWidth, double targetHeight) const;
  // The picture at its own size, when it carries its file's data for PDF output (JPEG files).
  cairo_surface_t* surfaceWithFileData() const;

 private:
  cairo_surface_t* surface_;
  int fileWidth_, fileHeight_;
  mutable std::mutex levelsMutex_;
  mutable std::map<int, cairo_surface_t*> levels_;  // halvings of surface_, by count
};

}  // namespace platform
