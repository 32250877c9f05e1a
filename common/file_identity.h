#pragma once
// What a file is and how it was last changed: the same file (device and inode) of the same size, not
// written to since (modification time) and not changed in any other way since (change time, which also
// moves when the file gains or loses a name). Work that reads a user's file later than it looked at it
// compares the two to know that it reads what it saw.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace common {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;   // nanoseconds

  static FileIdentity of(const struct stat& info) {
    auto nanos = [](const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {info.st_dev, info.st_ino, int64_t(info.st_size), nanos(info.st_mtim), nanos(info.st_ctim)};
  }
  // The file a path names, links followed; empty when there is none.
  static std::optional<FileIdentity> of(const std::filesystem::path& host) {
    struct stat info {};
    if (::stat(host.c_str(), &info) != 0) return std::nullopt;
    return of(info);
  }
  bool operator==(const FileIdentity&) const = default;
  // The same bytes: the same file, not written to since. Its change time may have moved, for a name
  // it gained or lost.
  bool sameBytesAs(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size && modified == other.modified;
  }
};

}  // namespace common
