// Picture files of any content: a picture loads or does not, within the memory bound, and draws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/scratch_folder.h"
#include "platform/graphics/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& scratch = fuzzsupport::ScratchFolder::get();
  scratch.write("picture", data, size);
  // Each input is a new file to the cache, which must not hand out the previous input's picture.
  platform::clearPictureCache();
  auto picture = platform::loadPicture(scratch.path("picture"));
  if (picture == nullptr) return 0;
  if (static_cast<size_t>(picture->width()) * static_cast<size_t>(picture->height()) > platform::kMaxPicturePixels)
    std::abort();
  (void)picture->scaled(16, 16);
  return 0;
}
