#pragma once
// The fixed geometry of the three cover parts: the text elements with their areas on the preview and
// on the page, the boxes of pictures, backgrounds and texts on the preview and on paper, the cut marks
// and the white mask around the printed disc. Lengths in centimetres from the page's top-left corner.

#include <span>
#include <string>
#include <vector>

#include "sv_druck/cover_document.h"

namespace druck {

struct Rgb {
  int red = 0, green = 0, blue = 0;
};
inline constexpr Rgb kNormalFrame{0, 0, 77};
inline constexpr Rgb kSelectedFrame{84, 140, 192};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

// Left, top, right, bottom.
struct CmRect {
  double left = 0, top = 0, right = 0, bottom = 0;
};
// Left, top, width, height.
struct CmBox {
  double left = 0, top = 0, width = 0, height = 0;
};
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A text element of a scene.
struct CoverElement {
  const char* name;
  Scene scene;
  int slot;            // its text slot, 0 for the label's background area
  PixelRect preview;   // its area on the preview, in pixels, where clicks select it
  CmRect cover;        // its frame on the preview page
};

// The elements of a scene in their order of drawing and of hit testing; the label's last one,
// "label5", is its background area and no text element.
std::span<const CoverElement> sceneElements(Scene scene);
// The element of a name (any case), or null.
const CoverElement* elementNamed(std::string_view name);

enum class Direction { None, Up, Down };

struct TextFrame {
  const char* element;
  CmBox box;
  const char* alignment;  // "left", "right", "center" or "" for none
  Direction direction;
};

struct SceneFrames {
  CmBox picture;
  CmRect background;
  std::vector<TextFrame> texts;
};

// Where the preview draws a scene, and where it is printed (before the offsets).
const SceneFrames& previewFrames(Scene scene);
const SceneFrames& printFrames(Scene scene);

// The template picture's box, under everything on the preview.
inline constexpr CmBox kTemplateBox{0.00, 0.00, 15.70, 12.40};
// The disc's edge and the hole's ring on the label's preview.
struct Circle {
  double x, y, radius;
};
inline constexpr Circle kDiscEdge{7.75, 6.10, 5.88};
inline constexpr Circle kHoleRing{7.75, 6.10, 2.05};

// Cut marks of a printed part (none for the label), x1, y1, x2, y2 in the order they are drawn.
std::span<const CmRect> cutMarks(Scene scene);
// The white rectangles drawn last on a printed label, covering the square's corners outside the disc.
std::span<const CmRect> labelMask();

}  // namespace druck
