#pragma once
// ISO 9660 images of a folder tree, with Joliet and Rock Ridge names, made by libisofs. The image is
// produced as a stream that the caller pulls in blocks, so it can go to a file, a disc or a drive at
// the pace the caller sets, and stop at any block.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct burn_source;

namespace bwdll {

// A volume id ISO 9660 accepts: at most 32 characters of A-Z, 0-9 and "_"; lower case is raised and
// every other character becomes "_". An empty title gives "CDROM".
std::string isoVolumeId(std::string_view title);

class IsoImageStream {
 public:
  // The image of everything below `tree`; empty when the folder cannot be read.
  static std::unique_ptr<IsoImageStream> open(const std::filesystem::path& tree, std::string_view title);
  ~IsoImageStream();
  IsoImageStream(const IsoImageStream&) = delete;
  IsoImageStream& operator=(const IsoImageStream&) = delete;

  // The image's size in bytes, known before the first byte is read.
  uint64_t size() const { return size_; }
  // Reads the next bytes of the image (a multiple of 2048); 0 at its end, -1 when it cannot be made,
  // for example because a file of the tree could not be read.
  ssize_t read(uint8_t* buffer, size_t bytes);

  // The stream as libburn takes it; owned by this object, valid while it lives.
  burn_source* source() const { return source_; }

 private:
  IsoImageStream() = default;
  burn_source* source_ = nullptr;
  uint64_t size_ = 0;
  uint64_t delivered_ = 0;
  bool finished_ = false;
};

}  // namespace bwdll
