/*
 * Holds the fixed tables of the three cover parts and hands them out by scene. Each scene has text
 * elements, with the pixel area a click selects and the frame on the preview page, plus two frame
 * sets: where the preview draws picture, background and texts, and where printing draws them
 * before offsets. The frame tables are indexed by the scene's enum value, so their order must stay
 * label, booklet, inlay.
 */
#include "sv_druck/cover_layout.h"

#include <array>

#include "common/text.h"

namespace druck {
namespace {

// Each entry: name, scene, slot, pixel area left, top, right, bottom, then the cover frame in
// centimetres in the same order.
const std::array<CoverElement, 1> kBookletElements = {{
    {"booklet1", Scene::Booklet, 8, {50, 6, 390, 344}, {1.70, 0.10, 13.80, 12.10}},
}};
// label5 has slot 0 and an all-zero pixel area; its cover frame is the label's preview background.
const std::array<CoverElement, 5> kLabelElements = {{
    {"label1", Scene::Label, 1, {64, 15, 374, 110}, {2.20, 0.40, 13.30, 3.90}},
    {"label2", Scene::Label, 2, {64, 128, 157, 224}, {2.20, 4.40, 5.60, 7.90}},
    {"label3", Scene::Label, 3, {280, 128, 374, 224}, {9.90, 4.40, 13.30, 7.90}},
    {"label4", Scene::Label, 4, {64, 238, 374, 334}, {2.20, 8.30, 13.30, 11.80}},
    {"label5", Scene::Label, 0, {0, 0, 0, 0}, {1.70, 0.10, 13.85, 12.15}},
}};
// The inlay areas touch: inlay2 ends at pixel 25 where inlay1 begins, and inlay1 ends at 415 where
// inlay3 begins, as the frames meet at 0.85 and 14.65 cm.
const std::array<CoverElement, 3> kInlayElements = {{
    {"inlay1", Scene::Inlay, 5, {25, 8, 415, 343}, {0.85, 0.25, 14.65, 12.05}},
    {"inlay2", Scene::Inlay, 6, {7, 8, 25, 343}, {0.20, 0.25, 0.85, 12.05}},
    {"inlay3", Scene::Inlay, 7, {415, 8, 429, 343}, {14.65, 0.25, 15.30, 12.05}},
}};

// Text boxes are left, top, width, height, so label1's {2.20, 0.40, 11.10, 3.50} reaches 13.30 and
// 3.90, the edges of its element's cover frame.
const std::array<SceneFrames, 3> kPreviewFrames = {{
    // label
    {{1.65, 0.05, 12.25, 12.10},
     kLabelElements[4].cover,
     {{"label1", {2.20, 0.40, 11.10, 3.50}, "center", Direction::None},
      {"label2", {2.20, 4.40, 3.40, 3.50}, "right", Direction::None},
      {"label3", {9.85, 4.40, 3.40, 3.50}, "left", Direction::None},
      {"label4", {2.20, 8.30, 11.10, 3.50}, "center", Direction::None}}},
    // booklet
    {{1.70, 0.10, 12.10, 12.00},
     kBookletElements[0].cover,
     {{"booklet1", {2.00, 0.40, 11.50, 11.50}, "center", Direction::None}}},
    // inlay
    {{0.85, 0.25, 13.80, 11.80},
     {0.20, 0.25, 15.30, 12.05},
     {{"inlay1", {1.15, 0.55, 13.30, 11.20}, "left", Direction::None},
      {"inlay2", {0.30, 12.00, 11.70, 0.50}, "center", Direction::Up},
      {"inlay3", {15.20, 0.35, 11.70, 0.50}, "center", Direction::Down}}},
}};

// Spine boxes are 11.70 by 0.50 while a spine is 0.65 cm wide and 11.80 tall, so their width runs
// along the text; here they have no alignment, unlike on the preview.
const std::array<SceneFrames, 3> kPrintFrames = {{
    // label
    {{-0.20, -0.20, 12.30, 12.30},
     {-0.20, -0.20, 12.10, 12.10},
     {{"label1", {0.45, 0.15, 11.10, 3.50}, "center", Direction::None},
      {"label2", {0.25, 4.15, 3.40, 3.50}, "right", Direction::None},
      {"label3", {8.40, 4.15, 3.40, 3.50}, "left", Direction::None},
      {"label4", {0.45, 7.90, 11.10, 3.50}, "center", Direction::None}}},
    // booklet
    {{0.00, 0.00, 12.10, 12.10},
     {0.00, 0.00, 12.10, 12.10},
     {{"booklet1", {0.30, 0.30, 11.50, 11.50}, "center", Direction::None}}},
    // inlay
    {{0.65, 0.00, 13.80, 11.80},
     {0.00, 0.00, 15.10, 11.80},
     {{"inlay1", {0.95, 0.30, 13.30, 11.20}, "left", Direction::None},
      {"inlay2", {0.10, 11.70, 11.70, 0.50}, "", Direction::Up},
      {"inlay3", {15.00, 0.10, 11.70, 0.50}, "", Direction::Down}}},
}};

// Strokes 0.50 cm long and 0.50 cm clear of the inlay: vertical at x 0, 0.65, 14.45 and 15.10,
// horizontal at y 0 and 11.80.
const std::array<CmRect, 12> kInlayMarks = {{
    {0.00, -1.00, 0.00, -0.50},   {0.00, 12.30, 0.00, 12.80},   {0.65, -1.00, 0.65, -0.50},
    {0.65, 12.30, 0.65, 12.80},   {14.45, -1.00, 14.45, -0.50}, {14.45, 12.30, 14.45, 12.80},
    {15.10, -1.00, 15.10, -0.50}, {15.10, 12.30, 15.10, 12.80}, {-1.00, 0.00, -0.50, 0.00},
    {15.60, 0.00, 16.10, 0.00},   {-1.00, 11.80, -0.50, 11.80}, {15.60, 11.80, 16.10, 11.80},
}};
// Two strokes at each corner of the 12.10 cm square booklet, 0.50 cm long and 0.50 cm off its
// edges.
const std::array<CmRect, 8> kBookletMarks = {{
    {-1.00, 0.00, -0.50, 0.00},
    {-1.00, 12.10, -0.50, 12.10},
    {12.60, 0.00, 13.10, 0.00},
    {12.60, 12.10, 13.10, 12.10},
    {0.00, -1.00, 0.00, -0.50},
    {0.00, 12.60, 0.00, 13.10},
    {12.10, -1.00, 12.10, -0.50},
    {12.10, 12.60, 12.10, 13.10},
}};

// Rectangle 8 ends at 2.45 on the right, unlike its partners 5, 6 and 11; printed labels have always had it.
const std::array<CmRect, 36> kLabelMask = {{
    {-0.30, -0.30, 1.75, 1.75},  {-0.30, 10.25, 1.75, 12.20}, {10.25, -0.30, 12.20, 1.75},
    {10.25, 10.25, 12.20, 12.20}, {-0.30, 1.45, 0.80, 2.55},  {1.45, -0.30, 2.55, 0.80},
    {-0.30, 9.25, 0.80, 10.35},  {1.45, 11.10, 2.45, 12.20},  {9.25, 11.10, 10.35, 12.20},
    {11.10, 9.25, 12.20, 10.35}, {11.10, 1.45, 12.20, 2.55},  {9.25, -0.30, 10.35, 0.80},
    {2.45, -0.30, 3.15, 0.40},   {-0.30, 2.45, 0.40, 3.15},   {-0.30, 8.65, 0.40, 9.35},
    {2.45, 11.50, 3.15, 12.20},  {8.65, 11.50, 9.35, 12.20},  {11.50, 8.65, 12.20, 9.35},
    {11.50, 2.45, 12.20, 3.15},  {8.65, -0.30, 9.35, 0.40},   {3.05, -0.30, 3.85, 0.20},
    {-0.30, 3.05, 0.20, 3.85},   {-0.30, 7.95, 0.20, 8.75},   {3.05, 11.70, 3.85, 12.20},
    {7.95, 11.70, 8.75, 12.20},  {11.70, 7.95, 12.20, 8.75},  {11.70, 3.05, 12.20, 3.85},
    {7.95, -0.30, 8.75, 0.20},   {1.65, 0.70, 2.25, 1.30},    {0.70, 1.65, 1.30, 2.25},
    {0.70, 9.75, 1.30, 10.35},   {1.65, 10.70, 2.25, 11.30},  {9.75, 10.70, 10.35, 11.30},
    {10.70, 9.75, 11.30, 10.35}, {10.70, 1.65, 11.30, 2.25},  {9.75, 0.70, 10.35, 1.30},
}};

}  // namespace

std::span<const CoverElement> sceneElements(Scene scene) {
  switch (scene) {
    case Scene::Label: return kLabelElements;
    case Scene::Booklet: return kBookletElements;
    case Scene::Inlay: return kInlayElements;
  }
  return {};
}

// Searches label, booklet and inlay in turn; the pointer refers to a static table and stays valid.
const CoverElement* elementNamed(std::string_view name) {
  for (Scene scene : kScenes)
    for (const CoverElement& element : sceneElements(scene))
      if (common::equalsNoCase(name, element.name)) return &element;
  return nullptr;
}

const SceneFrames& previewFrames(Scene scene) { return kPreviewFrames[static_cast<size_t>(scene)]; }
const SceneFrames& printFrames(Scene scene) { return kPrintFrames[static_cast<size_t>(scene)]; }

std::span<const CmRect> cutMarks(Scene scene) {
  switch (scene) {
    case Scene::Inlay: return kInlayMarks;
    case Scene::Booklet: return kBookletMarks;
    // The label has no cut marks; on paper it gets the rectangles of labelMask.
    case Scene::Label: return {};
  }
  return {};
}

// The mask spans -0.30 to 12.20 cm, 0.10 past the printed label background's -0.20 to 12.10 on
// each side.
std::span<const CmRect> labelMask() { return kLabelMask; }

}  // namespace druck
