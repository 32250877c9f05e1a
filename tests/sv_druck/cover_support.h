#pragma once
// What the cover designer's tests share: a prefix with or without a PDF printer, the control hosted as the
// host does, host-wide variables, and the pictures it makes read back pixel by pixel.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "tests/support/control_host.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/tool_output.h"

namespace coversupport {

inline constexpr char kPdfPrinterIni[] = "[printers]\nCover PDF = pdf, c:\\prints\\\n";

// The engine's host-wide variables ("Szene", "S_Main") and others of foreign keys.
inline void setHostVar(const char* type, const char* name, const char* variable, const std::string& value) {
  platform::BoundLibrary eclient("eclient.dll");
  eclient.call<int32_t(const char*, const char*, const char*, const char*)>("eclientHostSetVar", type, name, variable,
                                                                           value.c_str());
}

// "Variable=value" of each write, in order.
inline std::vector<std::string> writesOf(testsupport::ControlHost& host) {
  std::vector<std::string> out;
  for (const testsupport::EngineWrite& write : host.takeWrites()) out.push_back(write.variable + "=" + write.value);
  return out;
}

// A picture file read back (PNG, or PPM as pdftoppm writes it).
inline platform::Bitmap readPicture(const std::filesystem::path& file) {
  std::shared_ptr<const platform::Picture> picture = platform::loadPicture(file.string());
  if (!picture) return {};
  return picture->scaled(picture->width(), picture->height());
}

// The first page of a PDF at 254 dots per inch: 100 pixels to the centimetre.
inline platform::Bitmap rasterisePdf(const std::filesystem::path& pdf) {
  std::filesystem::path out = pdf.parent_path() / "page";
  if (!testsupport::toolOutput("pdftoppm -r 254 -png -singlefile " + testsupport::shellQuoted(pdf.string()) + " " +
                               testsupport::shellQuoted(out.string())))
    return {};
  return readPicture(out.string() + ".png");
}

inline int channelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    most = std::max(most, d < 0 ? -d : d);
  }
  return most;
}

// True when a pixel within `reach` of (x, y) has about the colour (0xRRGGBB).
inline bool colourNear(const platform::Bitmap& bitmap, int x, int y, uint32_t rgb, int reach = 1, int tolerance = 40) {
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx)
      if (channelDistance(bitmap.rgb(x + dx, y + dy), rgb) <= tolerance) return true;
  return false;
}

}  // namespace coversupport
