#pragma once
// ISO 9660 images of a folder tree, with Joliet and Rock Ridge names, made by libisofs. The image is
// produced as a stream that the caller pulls in blocks, so it can go to a file, a disc or a drive at
// the pace the caller sets, and stop at any block. libisofs lays out the image and makes its tables;
// the files' bytes go from the files to the output directly, inside the kernel where it can.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

struct burn_source;

namespace bwdll {

// A volume id ISO 9660 accepts: at most 32 characters of A-Z, 0-9 and "_"; lower case is raised and
// every other character becomes "_". An empty title gives "CDROM".
std::string isoVolumeId(std::string_view title);

// The regular files of a tree by path, as they are now; empty when the tree cannot be walked.
using TreeSnapshot = std::map<std::string, platform::FileIdentity>;
std::optional<TreeSnapshot> snapshotOf(const std::filesystem::path& tree);

class IsoImageStream {
 public:
  // Where the image goes: bytes made here, and stretches of the tree's files, which an output may copy
  // inside the kernel instead of reading them itself.
  class Output {
   public:
    virtual ~Output() = default;
    virtual bool put(const uint8_t* data, size_t bytes) = 0;
    // `bytes` of the open file `fd` from `offset` on; false when it ends early or cannot be read.
    virtual bool copyFrom(int fd, uint64_t offset, size_t bytes) = 0;
  };

  // The image of everything below `tree`; empty when the folder cannot be read, or when its files are
  // no longer those of `expected` (a snapshot taken for an earlier image of the same tree).
  static std::unique_ptr<IsoImageStream> open(const std::filesystem::path& tree, std::string_view title,
                                              const TreeSnapshot* expected = nullptr);
  ~IsoImageStream();
  IsoImageStream(const IsoImageStream&) = delete;
  IsoImageStream& operator=(const IsoImageStream&) = delete;

  // The image's size in bytes, known before the first byte is read.
  uint64_t size() const { return size_; }
  // Puts the next bytes of the image into `out`, at most `bytes` (at least 2048 while any are left):
  // how many, 0 at its end, -1 when it cannot be made, for example because a file of the tree could
  // not be read or was changed after the image was begun.
  int64_t writeTo(Output& out, size_t bytes);
  // The same into memory (a multiple of 2048 bytes).
  ssize_t read(uint8_t* buffer, size_t bytes);

  // The tree's files as they were when the image was begun.
  const TreeSnapshot& snapshot() const { return snapshot_; }

  // A file whose bytes libisofs does not read: it lays out a stand-in block marked with the file's
  // number, and the stream puts the file's own bytes in its place.
  struct StandIn {
    std::string path;
    platform::FileIdentity identity;
  };

 private:
  IsoImageStream() = default;
  bool refill();
  // The file a block stands in for, or none.
  const StandIn* standInAt(const uint8_t* block) const;
  bool beginFile(const StandIn& file);
  // True when the image was made whole from the files as they were at its start.
  bool madeWell();

  std::filesystem::path tree_;
  TreeSnapshot snapshot_;
  std::vector<StandIn> standIns_;
  std::array<uint8_t, 16> mark_{};  // random for every image, so no file or table can look like a stand-in
  burn_source* source_ = nullptr;
  uint64_t size_ = 0;
  uint64_t fetched_ = 0;    // bytes taken from libisofs
  uint64_t delivered_ = 0;  // bytes put out
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
  size_t filled_ = 0;
  uint64_t skipBlocks_ = 0;  // stand-in blocks still to drop
  // The file being put in place of its stand-ins.
  int fd_ = -1;
  uint64_t fileAt_ = 0;
  uint64_t fileLeft_ = 0;
  size_t padding_ = 0;
  bool finished_ = false;
};

}  // namespace bwdll
