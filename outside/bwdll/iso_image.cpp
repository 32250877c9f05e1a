#include "outside/bwdll/iso_image.h"

// This file does not use libburn, so libisofs declares the stream type it shares with it.
#define LIBISOFS_WITHOUT_LIBBURN
#include <libisofs/libisofs.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace bwdll {
namespace {

constexpr size_t kMaxVolumeId = 32;
constexpr size_t kBlock = 2048;
// What the stream takes from libisofs at a time.
constexpr size_t kFetchBytes = 512 * kBlock;
// The stand-in mark: 16 random bytes, the file's number and its size.
constexpr size_t kMarkBytes = 32;
// Our own streams' file system number, so libisofs never takes one of them for another kind of stream.
constexpr unsigned int kStandInFsId = 0x57445349;

void initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    iso_init();
    // Names on this system are UTF-8 whatever the locale of the process says.
    iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
    // Problems are collected, not printed: a file that cannot be read fails the image.
    iso_set_msgs_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>(""));
  });
}

// Drops what earlier images left in libisofs's message queue.
void clearMessages() { iso_obtain_msgs(const_cast<char*>("NEVER"), nullptr, nullptr, nullptr, nullptr); }

// True when libisofs reported a problem since the queue was last cleared.
bool problemsReported() {
  int code = 0;
  int image = 0;
  char text[ISO_MSGS_MESSAGE_LEN];
  char severity[80];
  return iso_obtain_msgs(const_cast<char*>("SORRY"), &code, &image, text, severity) > 0;
}

// The layout of libisofs's stream record, which its header keeps from C++ (one member is named "class").
struct StreamRecord {
  IsoStreamIface* methods;
  int refcount;
  void* data;
};

// The contents of a file as libisofs sees them: zeros of the file's size, the first block marked.
struct StandInData {
  std::array<uint8_t, kMarkBytes> mark{};
  uint64_t size = 0;
  uint64_t at = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

StandInData& dataOf(IsoStream* stream) { return *static_cast<StandInData*>(reinterpret_cast<StreamRecord*>(stream)->data); }

int standInOpen(IsoStream* stream) {
  dataOf(stream).at = 0;
  return 1;
}
int standInClose(IsoStream*) { return 1; }
off_t standInSize(IsoStream* stream) { return static_cast<off_t>(dataOf(stream).size); }
int standInRead(IsoStream* stream, void* buffer, size_t count) {
  StandInData& data = dataOf(stream);
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, data.size - data.at));
  auto* out = static_cast<uint8_t*>(buffer);
  std::memset(out, 0, n);
  if (data.at < kMarkBytes) std::memcpy(out, data.mark.data() + data.at, std::min<size_t>(n, kMarkBytes - data.at));
  data.at += n;
  return static_cast<int>(n);
}
int standInRepeatable(IsoStream*) { return 1; }
// The file's own device and inode: two names of one file share their bytes on the disc, as libisofs's
// own streams do.
void standInId(IsoStream* stream, unsigned int* fs, dev_t* device, ino_t* inode) {
  *fs = kStandInFsId;
  *device = dataOf(stream).device;
  *inode = dataOf(stream).inode;
}
void standInFree(IsoStream* stream) { delete static_cast<StandInData*>(reinterpret_cast<StreamRecord*>(stream)->data); }
int standInUpdateSize(IsoStream*) { return 1; }

IsoStreamIface standInMethods = {1,          {'u', 's', 'e', 'r'}, standInOpen, standInClose,      standInSize,
                                 standInRead, standInRepeatable,   standInId,   standInFree,       standInUpdateSize,
                                 nullptr,     nullptr,             nullptr};

// A new stream record for a stand-in, in memory that libisofs frees.
IsoStream* standInStream(std::unique_ptr<StandInData> data) {
  auto* record = static_cast<StreamRecord*>(std::calloc(1, sizeof(StreamRecord)));
  if (record == nullptr) return nullptr;
  record->methods = &standInMethods;
  record->refcount = 1;
  record->data = data.release();
  return reinterpret_cast<IsoStream*>(record);
}

void setAttributes(IsoNode* node, const struct stat& info) {
  iso_node_set_permissions(node, info.st_mode & 07777);
  iso_node_set_uid(node, info.st_uid);
  iso_node_set_gid(node, info.st_gid);
  iso_node_set_atime(node, info.st_atime);
  iso_node_set_mtime(node, info.st_mtime);
  iso_node_set_ctime(node, info.st_ctime);
}

// Adds the folder's entries below `parent`: folders, links and small files as libisofs takes them
// from the disk, every other file as a stand-in. Special files are left out.
bool addFolder(IsoImage* image, IsoDir* parent, const std::filesystem::path& folder,
               const std::array<uint8_t, 16>& mark, std::vector<IsoImageStream::StandIn>& standIns) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path path = it->path();
    const std::string name = path.filename().string();
    // The record goes to libisofs as the node's owner, permissions and times.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    const platform::FileIdentity entry = platform::identityOf(info);
    IsoNode* node = nullptr;
    if (entry.kind == platform::FileKind::Regular && entry.size >= kBlock) {
      auto data = std::make_unique<StandInData>();
      const uint64_t number = standIns.size();
      const uint64_t size = entry.size;
      std::memcpy(data->mark.data(), mark.data(), mark.size());
      std::memcpy(data->mark.data() + 16, &number, 8);
      std::memcpy(data->mark.data() + 24, &size, 8);
      data->size = size;
      data->device = entry.device;
      data->inode = entry.inode;
      IsoStream* stream = standInStream(std::move(data));
      IsoFile* file = nullptr;
      if (stream == nullptr) return false;
      if (iso_tree_add_new_file(parent, name.c_str(), stream, &file) < 0) {
        iso_stream_unref(stream);
        return false;
      }
      setAttributes(reinterpret_cast<IsoNode*>(file), info);
      standIns.push_back({path.string(), entry});
    } else if (entry.kind == platform::FileKind::Regular || entry.kind == platform::FileKind::Folder ||
               entry.kind == platform::FileKind::Link) {
      if (iso_tree_add_new_node(image, parent, name.c_str(), path.c_str(), &node) < 0) return false;
      if (entry.kind == platform::FileKind::Folder && !addFolder(image, reinterpret_cast<IsoDir*>(node), path, mark, standIns))
        return false;
    }
  }
  return !ec;
}

struct ImageParts {
  IsoImage* image = nullptr;
  IsoWriteOpts* opts = nullptr;
  ~ImageParts() {
    if (opts != nullptr) iso_write_opts_free(opts);
    if (image != nullptr) iso_image_unref(image);
  }
};

bool configure(IsoWriteOpts* opts) {
  return iso_write_opts_set_iso_level(opts, 2) >= 0 && iso_write_opts_set_rockridge(opts, 1) >= 0 &&
         iso_write_opts_set_joliet(opts, 1) >= 0 && iso_write_opts_set_joliet_longer_paths(opts, 1) >= 0 &&
         iso_write_opts_set_joliet_long_names(opts, 1) >= 0 && iso_write_opts_set_allow_deep_paths(opts, 1) >= 0 &&
         iso_write_opts_set_output_charset(opts, "UTF-8") >= 0 &&
         // Every tree records the files' own modification times, not the time the image was made.
         iso_write_opts_set_dir_rec_mtime(opts, 1 | 2) >= 0;
}

}  // namespace

std::string isoVolumeId(std::string_view title) {
  std::string id;
  for (char c : title) {
    if (id.size() == kMaxVolumeId) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    id += allowed ? c : '_';
  }
  return id.empty() ? "CDROM" : id;
}

std::optional<TreeSnapshot> snapshotOf(const std::filesystem::path& tree) {
  TreeSnapshot files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::optional<platform::FileIdentity> identity = platform::hostFileIdentity(it->path());
    if (!identity) return std::nullopt;
    files[it->path().string()] = *identity;
  }
  if (ec) return std::nullopt;
  return files;
}

std::unique_ptr<IsoImageStream> IsoImageStream::open(const std::filesystem::path& tree, std::string_view title,
                                                     const TreeSnapshot* expected) {
  initialise();
  std::error_code ec;
  if (!std::filesystem::is_directory(tree, ec)) return nullptr;
  // Taken before libisofs looks at the files: any change after this shows at the end.
  std::optional<TreeSnapshot> snapshot = snapshotOf(tree);
  if (!snapshot || (expected != nullptr && *snapshot != *expected)) return nullptr;
  clearMessages();
  const std::string volumeId = isoVolumeId(title);
  ImageParts parts;
  if (iso_image_new(volumeId.c_str(), &parts.image) < 0) return nullptr;
  iso_tree_set_follow_symlinks(parts.image, 0);
  iso_tree_set_ignore_special(parts.image, 1);
  std::unique_ptr<IsoImageStream> stream(new IsoImageStream());
  if (::getrandom(stream->mark_.data(), stream->mark_.size(), 0) != static_cast<ssize_t>(stream->mark_.size()))
    return nullptr;
  if (!addFolder(parts.image, iso_image_get_root(parts.image), tree, stream->mark_, stream->standIns_) ||
      problemsReported())
    return nullptr;
  if (iso_write_opts_new(&parts.opts, 0) < 0 || !configure(parts.opts)) return nullptr;
  stream->tree_ = tree;
  stream->snapshot_ = std::move(*snapshot);
  if (iso_image_create_burn_source(parts.image, parts.opts, &stream->source_) < 0) {
    stream->source_ = nullptr;
    return nullptr;
  }
  stream->size_ = static_cast<uint64_t>(stream->source_->get_size(stream->source_));
  return stream;
}

IsoImageStream::~IsoImageStream() {
  if (fd_ >= 0) ::close(fd_);
  if (source_ == nullptr) return;
  if (!finished_) source_->cancel(source_);
  source_->free_data(source_);
  std::free(source_);
}

bool IsoImageStream::madeWell() { return !problemsReported() && snapshotOf(tree_) == snapshot_; }

bool IsoImageStream::refill() {
  if (buffer_.empty()) buffer_.resize(kFetchBytes);
  at_ = 0;
  filled_ = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), size_ - fetched_));
  for (size_t got = 0; got < filled_;) {
    const int n = source_->read_xt(source_, buffer_.data() + got, static_cast<int>(filled_ - got));
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  fetched_ += filled_;
  return true;
}

const IsoImageStream::StandIn* IsoImageStream::standInAt(const uint8_t* block) const {
  if (std::memcmp(block, mark_.data(), mark_.size()) != 0) return nullptr;
  uint64_t number = 0;
  uint64_t size = 0;
  std::memcpy(&number, block + 16, 8);
  std::memcpy(&size, block + 24, 8);
  if (number >= standIns_.size() || standIns_[number].identity.size != size) return nullptr;
  return &standIns_[number];
}

// The file must still be the one laid out: the same file of the same size, unchanged.
bool IsoImageStream::beginFile(const StandIn& file) {
  fd_ = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (platform::descriptorIdentity(fd_) != file.identity) return false;
  const uint64_t size = file.identity.size;
  fileAt_ = 0;
  fileLeft_ = size;
  padding_ = static_cast<size_t>((kBlock - size % kBlock) % kBlock);
  skipBlocks_ = (size + kBlock - 1) / kBlock - 1;
  return true;
}

int64_t IsoImageStream::writeTo(Output& out, size_t bytes) {
  static const std::array<uint8_t, kBlock> zeros{};
  if (finished_) return 0;
  size_t put = 0;
  while (put < bytes && delivered_ + put < size_) {
    const size_t room = bytes - put;
    if (fileLeft_ > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(room, fileLeft_));
      if (!out.copyFrom(fd_, fileAt_, n)) return -1;
      fileAt_ += n;
      fileLeft_ -= n;
      put += n;
      continue;
    }
    if (padding_ > 0) {
      const size_t n = std::min(room, padding_);
      if (!out.put(zeros.data(), n)) return -1;
      padding_ -= n;
      put += n;
      continue;
    }
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    // libisofs's bytes and the bytes put out run even, so the image never ends inside this loop.
    if (at_ == filled_ && (!refill() || filled_ == 0)) return -1;
    if (at_ % kBlock == 0) {
      if (skipBlocks_ > 0) {
        --skipBlocks_;
        at_ += kBlock;
        continue;
      }
      if (const StandIn* file = standInAt(buffer_.data() + at_)) {
        if (!beginFile(*file)) return -1;
        at_ += kBlock;
        continue;
      }
    }
    // Bytes libisofs made, up to the next block that may stand in for a file.
    size_t end = at_ - at_ % kBlock + kBlock;
    while (end < filled_ && end - at_ < room && standInAt(buffer_.data() + end) == nullptr) end += kBlock;
    end = std::min(end, at_ + room);
    if (!out.put(buffer_.data() + at_, end - at_)) return -1;
    put += end - at_;
    at_ = end;
  }
  delivered_ += put;
  if (delivered_ == size_) {
    finished_ = true;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!madeWell()) return -1;
  }
  return static_cast<int64_t>(put);
}

namespace {

class MemoryOutput : public IsoImageStream::Output {
 public:
  explicit MemoryOutput(uint8_t* at) : at_(at) {}
  bool put(const uint8_t* data, size_t bytes) override {
    std::memcpy(at_, data, bytes);
    at_ += bytes;
    return true;
  }
  bool copyFrom(int fd, uint64_t offset, size_t bytes) override {
    for (size_t done = 0; done < bytes;) {
      const ssize_t n = ::pread(fd, at_, bytes - done, static_cast<off_t>(offset + done));
      if (n <= 0) return false;
      at_ += n;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  uint8_t* at_;
};

}  // namespace

ssize_t IsoImageStream::read(uint8_t* buffer, size_t bytes) {
  MemoryOutput out(buffer);
  return static_cast<ssize_t>(writeTo(out, bytes - bytes % kBlock));
}

}  // namespace bwdll
