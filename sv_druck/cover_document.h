#pragma once
// The cover document: one picture and one background colour for each of the three cover parts and the
// eight rich texts, and its 23-line cover file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace druck {

enum class Scene { Label = 0, Booklet = 1, Inlay = 2 };
inline constexpr std::array<Scene, 3> kScenes = {Scene::Label, Scene::Booklet, Scene::Inlay};

// "label", "booklet", "inlay" in any case.
std::optional<Scene> sceneNamed(std::string_view name);
const char* sceneName(Scene scene);

struct SceneColour {
  int red = 255, green = 255, blue = 255;
  std::string text = "0xFFFFFF";  // what the host sees: "0x" and blue, green, red in hex

  // White counts as no background.
  bool white() const { return red == 255 && green == 255 && blue == 255; }
  // 0xBBGGRR, each part held to 0 ... 255.
  uint32_t bgr() const;
};

inline constexpr int kSlotCount = 8;

struct CoverDocument {
  std::array<std::string, 3> pictures;  // by scene; "" for none
  std::array<SceneColour, 3> colours;   // by scene
  std::array<std::string, kSlotCount> slots;  // text slots 1 to 8

  std::string& picture(Scene scene) { return pictures[static_cast<size_t>(scene)]; }
  SceneColour& colour(Scene scene) { return colours[static_cast<size_t>(scene)]; }
  std::string& slot(int number) { return slots[static_cast<size_t>(number - 1)]; }
};

// The cover file's text: 23 lines, each ended by CR LF. Line breaks inside a text are left out so that
// every text stays on its line.
std::string coverFileText(CoverDocument document);
// Reads the lines a cover file's text holds into the document; lines it lacks, and number lines that
// hold no number, leave their fields as they were. Lines end at CR LF, CR or LF.
void readCoverFileText(std::string_view text, CoverDocument& document);

// The cover file at a path of the suite: read as far as it goes (false when it cannot be opened), and
// written whole or not at all (the file is replaced in one step; on a failure it stays as it was).
bool loadCoverFile(const std::string& path, CoverDocument& document);
bool saveCoverFile(const std::string& path, const CoverDocument& document);

// Most of a cover file read: texts may be long (pictures inside RTF), but memory stays bounded.
inline constexpr size_t kMaxCoverFileRead = 64u << 20;

}  // namespace druck
