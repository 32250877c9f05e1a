/*
 * Wraps one POSIX descriptor in a move-only file that reads and writes at explicit offsets with
 * pread and pwrite, so no file position is shared. Opening refuses read-only files to writers and
 * anything but plain files to readers, then clears the non-blocking flag used to open them.
 * copyFrom tries the kernel's copy_file_range first and finishes through a bounded buffer. reserve
 * and releaseReserve pair space set aside past the end with a trim once the file is complete.
 * Every member checks for the descriptor -1 left after close or a move.
 */
#include "platform/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace platform {

namespace {

bool isFolder(int fd) {
  struct stat info {};
  // A failed fstat counts as a folder, so Create refuses a descriptor it cannot inspect.
  return ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode);
}

bool blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  // Restores blocking reads after the non-blocking open; failing to do so refuses the file.
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool isPlainFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<BinaryFile> BinaryFile::open(std::string_view path, Mode mode) { return openHost(hostPath(path), mode); }

std::optional<BinaryFile> BinaryFile::openHost(const std::filesystem::path& host, Mode mode) {
  if (host.empty()) return std::nullopt;
  // A read-only file refuses writers, as on the suite's own system, whoever asks.
  struct stat info {};
  // Only an existing file is checked: when stat fails, Create goes on and makes the file.
  if (mode != Mode::Read && ::stat(host.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) return std::nullopt;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // An existing file is opened without waiting, so a pipe with no writer is refused instead of holding
  // the caller for ever: only plain files are read.
  if (mode != Mode::Create) flags |= O_NONBLOCK;
  int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0) return std::nullopt;
  // Create needs only a non-folder; Read and ReadWrite need a plain file switched back to
  // blocking.
  const bool refused = mode == Mode::Create ? isFolder(fd) : !isPlainFile(fd) || !blocking(fd);
  if (refused) {
    ::close(fd);
    return std::nullopt;
  }
  return BinaryFile(fd);
}

std::optional<BinaryFile> BinaryFile::createUnique(const std::filesystem::path& folder, const std::string& stem,
                                                   std::filesystem::path& made) {
  // mkostemp replaces the six X's in place, hence the writable, NUL-terminated copy.
  std::string pattern = (folder / (stem + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // made is set only on success.
  made = name.data();
  return BinaryFile(fd);
}

// The moved-from file keeps -1, so its destructor closes nothing.
BinaryFile::BinaryFile(BinaryFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

BinaryFile::~BinaryFile() { close(); }

bool BinaryFile::close() {
  // An already closed file counts as closed; fd_ becomes -1 even when close fails.
  const bool closed = fd_ < 0 || ::close(fd_) == 0;
  fd_ = -1;
  return closed;
}

uint64_t BinaryFile::size() const {
  struct stat info {};
  // A closed file or a failed fstat reads as 0, the same as an empty file.
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

std::optional<uint32_t> BinaryFile::permissions() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return std::nullopt;
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
  return static_cast<uint32_t>(info.st_mode & 07777);
}

bool BinaryFile::setPermissions(uint32_t permissions) {
  return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(permissions)) == 0;
}

size_t BinaryFile::readAt(uint64_t offset, void* buffer, size_t count) const {
  size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // 0 is the end of the file; an error other than EINTR ends the read short.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool BinaryFile::writeAt(uint64_t offset, const void* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd_, static_cast<const char*>(buffer) + done, count - done,
                           static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure so the loop cannot spin.
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool BinaryFile::writeAtOrKeepLength(uint64_t offset, const void* buffer, size_t count) {
  const uint64_t length = size();
  if (writeAt(offset, buffer, count)) return true;
  // Cuts back only growth from this write: 100 bytes, 50 appended at 100 failing after 20 written,
  // cut back to 100.
  if (size() > length) (void)!::ftruncate(fd_, static_cast<off_t>(length));
  return false;
}

size_t BinaryFile::copyFrom(const BinaryFile& source, uint64_t sourceOffset, uint64_t offset, size_t count) {
  // The kernel copies fastest between files whose offsets sit alike in their pages; otherwise it shifts
  // every page byte by byte, and a copy through one large buffer takes much less processor time.
  constexpr uint64_t kPage = 4096;
  // Offsets 8192 and 4096 share 0 within a page and go to the kernel; 10 and 4096 go straight to
  // the buffer.
  size_t done = sourceOffset % kPage == offset % kPage ? kernelCopy(source.fd_, sourceOffset, fd_, offset, count) : 0;
  if (done == count) return done;
  // At most 1 MiB, less when fewer bytes remain.
  std::vector<char> buffer(std::min<size_t>(count - done, size_t{1} << 20));
  while (done < count) {
    size_t want = std::min(buffer.size(), count - done);
    size_t got = source.readAt(sourceOffset + done, buffer.data(), want);
    if (got == 0 || !writeAt(offset + done, buffer.data(), got)) break;
    done += got;
    // A short read means the source ended.
    if (got < want) break;
  }
  return done;
}

bool BinaryFile::releaseReserve() {
  // Cutting a file to its own length frees the blocks set aside after it.
  return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size())) == 0;
}

bool reserveSpace(int fd, uint64_t length) {
  // A zero length returns false with no system call.
  if (fd < 0 || length == 0) return false;
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0;
}

size_t kernelCopy(int from, uint64_t fromOffset, int to, uint64_t toOffset, size_t count) {
  size_t done = 0;
  while (done < count) {
    loff_t in = static_cast<loff_t>(fromOffset + done);
    loff_t out = static_cast<loff_t>(toOffset + done);
    // copy_file_range advances only these local offsets, rebuilt from done on each pass, never the
    // descriptors' own positions.
    ssize_t moved = ::copy_file_range(from, &in, to, &out, count - done, 0);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    done += static_cast<size_t>(moved);
  }
  return done;
}

bool BinaryFile::flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

}  // namespace platform
