#pragma once
// The cover designer control: the user designs the disc label, booklet and inlay of a CD on a true-size
// preview and prints them with cut marks. The host drives it through its methods and the engine's
// variables; clicks on the preview select the text areas.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/eclient/engine.h"
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/graphics/drawing.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/rich_text.h"
#include "sv_druck/cover_document.h"
#include "sv_druck/cover_layout.h"

namespace druck {

// The preview zoom for a screen: 74 percent at 15 twips per pixel, in proportion on other screens.
int previewZoom(int twipsPerPixel);

class CoverControl : public platform::ControlBase {
 public:
  CoverControl();

  // The cover file.
  void newCover();
  void openCover();
  void saveCover();
  // The whole text box as RTF, left-aligned, on one line; an empty text stays empty. Replaces the text.
  std::string normalizeRtf(std::string& text);

  // Start-up and the preview.
  void engineStart(const std::string& value);
  void setScene(const std::string& scene);
  void drawScene(const std::string& scene);
  void placePreview(int x, int y, int widthPixels, int heightPixels);
  void fitPreview();

  // Printing.
  void print();
  void addOffsetAndPrint(const std::string& xOffset, const std::string& yOffset);
  void printPreviewDocument();

  // Editing.
  void setBackgroundColour(const std::string& hexColour);
  void insertPicture();
  void deletePicture();
  void insertText(const std::string& rtf);
  void setPicture(const std::string& path);
  void insertTextInto(const std::string& richText, const std::string& text);
  void changeBackground(const std::string& path);

  // The surface.
  void resize(int widthPixels, int heightPixels) override;
  bool mouse(platform::MouseAction action, int xTwips, int yTwips) override;
  std::string pointerShape() const override { return handPointer_ ? "hand" : "arrow"; }
  bool savePreview(const std::string& pngPath) override;

  const CoverDocument& document() const { return document_; }
  const platform::DrawingDevice& previewDevice() const { return preview_; }

 private:
  void registerMethods();
  void setVar(const std::string& variable, const std::string& value);
  std::string getVar(const std::string& variable);
  std::string programPath();
  // The title a variable holds, or the fallback when it holds no value.
  std::string titleOr(const std::string& variable, const std::string& fallback);

  std::optional<Scene> currentScene() const { return sceneNamed(scene_); }
  bool isSelected(const CoverElement& element) const;
  std::string* slotOf(const std::string& elementName);
  void publishSelectedText();
  void resetDocument();
  void layoutText(platform::DrawingDevice& device, const TextFrame& frame, double left, double top);
  void paintScene(Scene scene);
  void paintPrint(platform::DrawingDevice& device, Scene scene, const std::string& xOffset, const std::string& yOffset);
  void hitTest(int xTwips, int yTwips, bool toggle);

  eclient::Engine engine_;
  CoverDocument document_;
  std::array<std::string, 3> templates_;  // by scene
  std::string scene_;
  std::string selected_;
  std::string textBuffer_;
  bool printer_ = false;
  std::string noPrinterMessage_;
  std::unique_ptr<platform::Timer> noPrinterTimer_;
  std::string sentX_, sentY_;  // kept for the host; printing takes its offsets elsewhere

  int twipsPerPixel_;
  int zoom_;
  std::vector<std::pair<const CoverElement*, PixelRect>> hitAreas_;  // in twips

  platform::DrawingDevice preview_;
  platform::RichTextDocument layoutBox_, insertBox_, plainBox_, normalizeBox_;

  // What the surface shows: the picture area with its picture and, on it, the preview window.
  int widthPixels_ = 320, heightPixels_ = 240;
  bool areaEnabled_ = true;
  std::shared_ptr<const platform::Picture> areaPicture_;
  bool previewVisible_ = true;
  std::optional<std::array<int, 4>> previewPlace_;  // left, top, width, height in twips; the whole area until placed
  bool handPointer_ = false;
};

}  // namespace druck
