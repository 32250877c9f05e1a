#pragma once
// ISO 9660 images of a folder tree, with Joliet and Rock Ridge names, made by libisofs. The image is
// produced as a stream that the caller pulls in blocks, so it can go to a file, a disc or a drive at
// the pace the caller sets, and stop at any block.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_identity.h"

struct burn_source;

namespace bwdll {

// A volume id ISO 9660 accepts: at most 32 characters of A-Z, 0-9 and "_"; lower case is raised and
// every other character becomes "_". An empty title gives "CDROM".
std::string isoVolumeId(std::string_view title);

// The regular files of a tree by path, as they are now; empty when the tree cannot be walked.
using TreeSnapshot = std::map<std::string, common::FileIdentity>;
std::optional<TreeSnapshot> snapshotOf(const std::filesystem::path& tree);

class IsoImageStream {
 public:
  // The image of everything below `tree`; empty when the folder cannot be read, or when its files are
  // no longer those of `expected` (a snapshot taken for an earlier image of the same tree).
  static std::unique_ptr<IsoImageStream> open(const std::filesystem::path& tree, std::string_view title,
                                              const TreeSnapshot* expected = nullptr);
  ~IsoImageStream();
  IsoImageStream(const IsoImageStream&) = delete;
  IsoImageStream& operator=(const IsoImageStream&) = delete;

  // The image's size in bytes, known before the first byte is read.
  uint64_t size() const { return size_; }
  // Reads the next bytes of the image (a multiple of 2048); 0 at its end, -1 when it cannot be made,
  // for example because a file of the tree could not be read or was changed after the image was begun.
  ssize_t read(uint8_t* buffer, size_t bytes);

  // The tree's files as they were when the image was begun.
  const TreeSnapshot& snapshot() const { return snapshot_; }

 private:
  IsoImageStream() = default;
  // True when the image was made whole from the files as they were at its start.
  bool madeWell();

  std::filesystem::path tree_;
  TreeSnapshot snapshot_;
  burn_source* source_ = nullptr;
  uint64_t size_ = 0;
  uint64_t delivered_ = 0;
  bool finished_ = false;
};

}  // namespace bwdll
