#include "outside/bwdll/iso_image.h"

// This file does not use libburn, so libisofs declares the stream type it shares with it.
#define LIBISOFS_WITHOUT_LIBBURN
#include <libisofs/libisofs.h>

#include <cstdlib>
#include <mutex>

namespace bwdll {
namespace {

constexpr size_t kMaxVolumeId = 32;
constexpr size_t kBlock = 2048;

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
    std::optional<common::FileIdentity> identity = common::FileIdentity::of(it->path());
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
  if (iso_tree_add_dir_rec(parts.image, iso_image_get_root(parts.image), tree.c_str()) < 0 || problemsReported())
    return nullptr;
  if (iso_write_opts_new(&parts.opts, 0) < 0 || !configure(parts.opts)) return nullptr;
  std::unique_ptr<IsoImageStream> stream(new IsoImageStream());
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
  if (source_ == nullptr) return;
  if (!finished_) source_->cancel(source_);
  source_->free_data(source_);
  std::free(source_);
}

bool IsoImageStream::madeWell() { return !problemsReported() && snapshotOf(tree_) == snapshot_; }

ssize_t IsoImageStream::read(uint8_t* buffer, size_t bytes) {
  if (delivered_ >= size_) {
    if (!finished_) {
      finished_ = true;
      if (!madeWell()) return -1;
    }
    return 0;
  }
  bytes -= bytes % kBlock;
  bytes = static_cast<size_t>(std::min<uint64_t>(bytes, size_ - delivered_));
  size_t got = 0;
  while (got < bytes) {
    const int n = source_->read_xt(source_, buffer + got, static_cast<int>(bytes - got));
    if (n <= 0) return -1;
    got += static_cast<size_t>(n);
  }
  delivered_ += got;
  if (delivered_ >= size_) {
    finished_ = true;
    if (!madeWell()) return -1;
  }
  return static_cast<ssize_t>(got);
}

}  // namespace bwdll
