#pragma once
// A plain file opened by path, read and written at explicit offsets. Offsets instead of a shared
// position keep readers of one file (a chunk walker, a block copy) from disturbing each other.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Sets aside disk space for a file about to grow to length bytes, without changing its length: writing
// into space set aside costs the system much less than growing a file block by block. Only a hint: false
// when the file system cannot, or has not the room, and the writes then find out for themselves.
bool reserveSpace(int fd, uint64_t length);

class BinaryFile {
 public:
  enum class Mode {
    Read,       // an existing file, read only
    ReadWrite,  // an existing file, read and write
    Create,     // created or emptied, read and write
  };

  // Folders are refused in every mode: a folder given as a file is not a file. Reading and writing an
  // existing file take plain files only, so a pipe or a device never makes the caller wait. A file without
  // its owner's write permission (the read-only attribute) is refused for writing.
  static std::optional<BinaryFile> openHost(const std::filesystem::path& host, Mode mode);
  // The same for a path of the suite; empty when it names no host file.
  static std::optional<BinaryFile> open(std::string_view path, Mode mode);
  // A new file of a unique name in folder, starting with stem; its path is given back in made.
  static std::optional<BinaryFile> createUnique(const std::filesystem::path& folder, const std::string& stem,
                                                std::filesystem::path& made);

  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;
  ~BinaryFile();

  uint64_t size() const;
  // The permission bits (0644 and the like); empty when they cannot be read.
  std::optional<uint32_t> permissions() const;
  bool setPermissions(uint32_t permissions);
  // Reads up to count bytes at offset; fewer at the end of the file or on an error.
  size_t readAt(uint64_t offset, void* buffer, size_t count) const;
  // Writes all count bytes at offset or reports failure.
  bool writeAt(uint64_t offset, const void* buffer, size_t count);
  // Writes like writeAt; a write that fails leaves the file as long as it was before, so bytes appended to
  // a user's file are never left half written at its end.
  bool writeAtOrKeepLength(uint64_t offset, const void* buffer, size_t count);
  // Copies up to count bytes from another file inside the kernel where it can; fewer at the end of the
  // source or on an error.
  size_t copyFrom(const BinaryFile& source, uint64_t sourceOffset, uint64_t offset, size_t count);
  // See reserveSpace.
  bool reserve(uint64_t length) { return reserveSpace(fd_, length); }
  // Gives back space set aside beyond the file's end, once the file is complete.
  bool releaseReserve();
  // Makes what was written durable before the file replaces another.
  bool flush();
  // False when the system reports a failed write only now.
  bool close();
  int descriptor() const { return fd_; }

 private:
  explicit BinaryFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Copies count bytes between two files at the given offsets inside the kernel, page cache to page cache.
// The bytes copied from the start: fewer when the source ended first or the kernel cannot copy between
// these files (another file system), and the caller then copies the rest itself.
size_t kernelCopy(int from, uint64_t fromOffset, int to, uint64_t toOffset, size_t count);

}  // namespace platform
