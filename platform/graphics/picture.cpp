/*
 * Loads picture files into decoded cairo surfaces and keeps them in a cache shared by the whole
 * process. loadPicture stats the file and returns the cached picture when device, inode, size and
 * modification time all match. Otherwise it decodes through gdk-pixbuf, converts to premultiplied
 * ARGB, and puts the result at the front of a least-recently-used list bounded by bytes of pixels.
 * JPEG files decoded at full size keep their raw bytes attached to the surface so PDF output can
 * embed them. Picture::Impl owns the surface and builds halved copies lazily under its own mutex;
 * the cache has a separate one.
 */
#include "platform/graphics/picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <string>

#include "platform/graphics/picture_impl.h"
#include "platform/paths.h"

namespace platform {
namespace {

// Decoded pictures kept for redrawing, at most this many bytes of pixels (the pictures of a few covers).
constexpr size_t kCacheBytes = size_t{256} << 20;

// Identifies one version of a file. Device and inode catch a file replaced by another under the
// same name, and size and modification time catch a rewrite in place.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

struct CacheEntry {
  std::string file;
  FileStamp stamp;
  std::shared_ptr<const Picture> picture;
  // Pixel bytes of the decoded surface, width × height × 4. Halved copies made later are not
  // counted.
  size_t bytes = 0;
};

// Guards cache, cacheBytes and decodes. Every public function that touches them takes it first.
std::mutex cacheMutex;
std::list<CacheEntry> cache;  // most recently used first
size_t cacheBytes = 0;
// Counts every full decode attempt, including those that fail.
size_t decodes = 0;

bool isAcceptedFormat(GdkPixbufFormat* format) {
  if (format == nullptr) return false;
  gchar* name = gdk_pixbuf_format_get_name(format);
  // A format without a name becomes an empty string, which matches no accepted kind. Formats
  // gdk-pixbuf reads beyond the four listed are refused.
  const std::string kind = name != nullptr ? name : "";
  g_free(name);
  return kind == "png" || kind == "jpeg" || kind == "gif" || kind == "bmp";
}

// Premultiplied ARGB as cairo paints it.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // Only 8-bit samples with at least RGB (RGBA when there is alpha) are converted; anything else
  // gives null and the decode fails.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Cairo must be flushed before its pixels are written directly and marked dirty afterwards.
  cairo_surface_flush(surface);
  unsigned char* target = cairo_image_surface_get_data(surface);
  const int targetStride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const guchar* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(rowstride);
    // Each row is addressed through its own stride, because both gdk-pixbuf and cairo may pad rows
    // beyond width × bytes per pixel.
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * static_cast<size_t>(targetStride));
    for (int x = 0; x < width; ++x, in += channels) {
      const uint32_t a = alpha ? in[3] : 255;
      // Rounds to nearest: a channel of 255 under alpha 128 gives (32640 + 127) / 255 = 128.
      auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
      // Cairo's ARGB32 is a native-endian word with alpha in the top byte. Pixbuf bytes come in R,
      // G, B order, so red goes to bits 16 to 23.
      out[x] = a << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// The colour components of a JPEG file's frame (1 grey, 3 colour, 4 CMYK), 0 when no frame header is
// found among the first markers.
int jpegComponents(const std::string& bytes) {
  // Starts after the two-byte start-of-image marker.
  size_t at = 2;
  // At most 64 segments are scanned. Each segment is 0xFF, a marker byte and a big-endian length
  // that counts itself but not the marker.
  for (int markers = 0; markers < 64 && at + 4 <= bytes.size(); ++markers) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return 0;
    const unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
    const size_t length = static_cast<unsigned char>(bytes[at + 2]) << 8 | static_cast<unsigned char>(bytes[at + 3]);
    // Start-of-frame markers are 0xC0 to 0xCF, except 0xC4, 0xC8 and 0xCC, which are other segment
    // kinds.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // In a frame header the component count sits 9 bytes after the 0xFF: 2 marker bytes, 2 length,
    // 1 precision, 2 height, 2 width.
    if (frame) return at + 9 < bytes.size() ? static_cast<unsigned char>(bytes[at + 9]) : 0;
    // A segment length counts its own two bytes, so a smaller value cannot be a real segment and
    // scanning stops.
    if (length < 2) return 0;
    at += 2 + length;
  }
  return 0;
}

// A JPEG decoded at its own size goes into PDF files as the file's own data: no second compression, no
// loss, and a large photo prints in a fraction of the time. Grey and colour files only: four-component
// files are stored inverted by some writers, which the decoder knows and a PDF reader may not.
void keepJpegData(cairo_surface_t* surface, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // The bytes live on the heap because cairo keeps the pointer, not a copy. The destroy callback
  // frees them when the surface drops the data or is destroyed. An unreadable file gives an empty
  // string, 0 components and nothing attached.
  auto* bytes = new std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int components = jpegComponents(*bytes);
  if (components != 1 && components != 3) {
    delete bytes;
    return;
  }
  cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(bytes->data()),
                              bytes->size(), [](void* data) { delete static_cast<std::string*>(data); }, bytes);
}

std::shared_ptr<Picture::Impl> decode(const std::string& file) {
  int fileWidth = 0, fileHeight = 0;
  // Reads only the header, for the format and the stated size.
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(file.c_str(), &fileWidth, &fileHeight);
  if (!isAcceptedFormat(format) || fileWidth <= 0 || fileHeight <= 0) return nullptr;
  const double pixels = static_cast<double>(fileWidth) * fileHeight;
  gchar* formatName = gdk_pixbuf_format_get_name(format);
  const bool jpeg = std::string(formatName != nullptr ? formatName : "") == "jpeg";
  g_free(formatName);
  // JPEG decodes straight to a reduced size; other kinds are read whole first, so they have a limit.
  if (!jpeg && pixels > static_cast<double>(kMaxFullDecodePixels)) return nullptr;
  int width = fileWidth, height = fileHeight;
  if (pixels > static_cast<double>(kMaxPicturePixels)) {
    // The square root scales both sides by one factor, keeping the shape. For 8000×6000 (48M
    // pixels) the factor is about 0.591, giving 4729×3547, just under 4096².
    const double factor = std::sqrt(static_cast<double>(kMaxPicturePixels) / pixels);
    width = std::max(1, static_cast<int>(fileWidth * factor));
    height = std::max(1, static_cast<int>(fileHeight * factor));
  }
  GError* error = nullptr;
  // Aspect preservation is off because width and height were already computed to keep the shape.
  GdkPixbuf* pixbuf = width == fileWidth && height == fileHeight
                          ? gdk_pixbuf_new_from_file(file.c_str(), &error)
                          : gdk_pixbuf_new_from_file_at_scale(file.c_str(), width, height, FALSE, &error);
  // Counted whether or not the load succeeds.
  ++decodes;
  if (error != nullptr) g_error_free(error);
  if (pixbuf == nullptr) return nullptr;
  cairo_surface_t* surface = surfaceFromPixbuf(pixbuf);
  g_object_unref(pixbuf);
  if (surface == nullptr) return nullptr;
  // Raw JPEG data is attached only when the surface has the file's exact size, so an embedded JPEG
  // always matches the pixels it stands for.
  const bool whole = cairo_image_surface_get_width(surface) == fileWidth && cairo_image_surface_get_height(surface) == fileHeight;
  if (jpeg && whole) keepJpegData(surface, file);
  // The Impl takes over the surface and destroys it.
  return std::make_shared<Picture::Impl>(surface, fileWidth, fileHeight);
}

// Called with cacheMutex held.
void remember(CacheEntry entry) {
  cacheBytes += entry.bytes;
  cache.push_front(std::move(entry));
  // Least recently used entries leave from the back until the total fits. The newest entry always
  // stays, even alone above the bound. Evicted pictures live on while callers still hold them.
  while (cacheBytes > kCacheBytes && cache.size() > 1) {
    cacheBytes -= cache.back().bytes;
    cache.pop_back();
  }
}

}  // namespace

Picture::Impl::Impl(cairo_surface_t* surface, int fileWidth, int fileHeight)
    : surface_(surface), fileWidth_(fileWidth), fileHeight_(fileHeight) {}

Picture::Impl::~Impl() {
  // Destroys the halved copies and the original.
  for (auto& level : levels_) cairo_surface_destroy(level.second);
  cairo_surface_destroy(surface_);
}

int Picture::Impl::width() const { return cairo_image_surface_get_width(surface_); }
int Picture::Impl::height() const { return cairo_image_surface_get_height(surface_); }

// Painting a large picture into a small box makes cairo filter many source pixels per target pixel on
// every draw; halved copies, made once, keep each redraw's work near the size of the box.
cairo_surface_t* Picture::Impl::surfaceFor(double targetWidth, double targetHeight) const {
  // The copies are built lazily inside a const method that several threads may call, so levels_
  // needs its own lock.
  std::lock_guard lock(levelsMutex_);
  cairo_surface_t* best = surface_;
  int level = 0;
  while (true) {
    const int w = cairo_image_surface_get_width(best), h = cairo_image_surface_get_height(best);
    // Stops when the next halving would leave fewer than 1.5 source pixels per target pixel on
    // either axis, or the copy is under 4 pixels. For 4000×3000 into 600×450, halving gives
    // 2000×1500 and then 1000×750, and 500 < 900 stops there.
    if (w / 2 < targetWidth * 1.5 || h / 2 < targetHeight * 1.5 || w < 4 || h < 4) return best;
    ++level;
    auto found = levels_.find(level);
    if (found == levels_.end()) {
      // Each level is made from the one before it, so level n is the original halved n times.
      // Levels stay until the picture is destroyed.
      cairo_surface_t* half = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w / 2, h / 2);
      cairo_t* cr = cairo_create(half);
      cairo_scale(cr, 0.5, 0.5);
      cairo_set_source_surface(cr, best, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_destroy(cr);
      found = levels_.emplace(level, half).first;
    }
    best = found->second;
  }
}

cairo_surface_t* Picture::Impl::surfaceWithFileData() const {
  const unsigned char* data = nullptr;
  unsigned long length = 0;
  // Only keepJpegData attaches this data, so this is non-null just for grey or colour JPEGs
  // decoded at full size.
  cairo_surface_get_mime_data(surface_, CAIRO_MIME_TYPE_JPEG, &data, &length);
  return data != nullptr && length > 0 ? surface_ : nullptr;
}

Picture::Picture(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
int Picture::width() const { return impl_->width(); }
int Picture::height() const { return impl_->height(); }
int Picture::fileWidth() const { return impl_->fileWidth(); }
int Picture::fileHeight() const { return impl_->fileHeight(); }

Bitmap Picture::scaled(int width, int height) const {
  Bitmap bitmap;
  // Sizes above the pixel bound give an empty bitmap instead of a huge allocation.
  if (width <= 0 || height <= 0 || static_cast<double>(width) * height > static_cast<double>(kMaxPicturePixels))
    return bitmap;
  bitmap.width = width;
  bitmap.height = height;
  // Starting from white makes transparent parts of the picture show white.
  bitmap.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFFF);
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(bitmap.pixels.data()), CAIRO_FORMAT_RGB24, width, height, width * 4);
  cairo_t* cr = cairo_create(target);
  cairo_surface_t* source = impl_->surfaceFor(width, height);
  cairo_scale(cr, static_cast<double>(width) / cairo_image_surface_get_width(source),
              static_cast<double>(height) / cairo_image_surface_get_height(source));
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Padding repeats the edge pixels so the borders do not fade to the background.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  // RGB24 leaves the top byte undefined, so every pixel is set opaque afterwards.
  for (uint32_t& pixel : bitmap.pixels) pixel |= 0xFF000000;
  return bitmap;
}

std::shared_ptr<const Picture> loadPicture(std::string_view path) {
  if (path.empty()) return nullptr;
  // An empty host path means the name maps to no host file.
  const std::string file = hostPath(path).string();
  struct stat info {};
  // Only regular files are loaded; directories, devices and missing files give null.
  if (file.empty() || ::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const FileStamp stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};

  std::lock_guard lock(cacheMutex);
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->file != file) continue;
    if (it->stamp == stamp) {
      // Splice moves the hit to the front without copying it, marking it most recently used.
      cache.splice(cache.begin(), cache, it);
      return cache.front().picture;
    }
    // A changed file's entry is dropped before decoding again, so a failed decode leaves no stale
    // entry.
    cacheBytes -= it->bytes;
    cache.erase(it);
    break;
  }
  // The decode runs under the cache lock, so loads from other threads wait for it.
  std::shared_ptr<Picture::Impl> impl = decode(file);
  if (impl == nullptr) return nullptr;
  const size_t bytes = static_cast<size_t>(impl->width()) * static_cast<size_t>(impl->height()) * 4;
  auto picture = std::make_shared<const Picture>(std::move(impl));
  remember(CacheEntry{file, stamp, picture, bytes});
  return picture;
}

void clearPictureCache() {
  std::lock_guard lock(cacheMutex);
  // Pictures still held by callers stay valid. The decode count is not reset.
  cache.clear();
  cacheBytes = 0;
}

size_t pictureDecodeCount() {
  std::lock_guard lock(cacheMutex);
  return decodes;
}

}  // namespace platform
