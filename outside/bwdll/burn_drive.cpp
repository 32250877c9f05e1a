/*
 * Drives a real writer through libburn. libburn is set up once per process, and the drive, named
 * by its address, is grabbed at the first query and held until an eject or destruction releases
 * it. While a pass runs, queries answer without touching the drive. Passes with a target run as in
 * ImageWriter; a disc pass without one comes to writeToDrive, which feeds the pass's bytes through
 * a pipe that libburn reads track by track.
 */
#include "outside/bwdll/burn_drive.h"

#include <fcntl.h>
#include <libburn/libburn.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/paths.h"

namespace bwdll {
using namespace burn;

namespace {

constexpr int kCdTextTitle = 0x80;
constexpr int kCdTextPerformer = 0x81;
// libburn's speed unit is 1000 bytes a second; audio speed "1x" is 176.4 of them.
constexpr double kKilobytesPerSpeed = 176.4;

// Every BurnDrive constructor calls this; call_once keeps the library setup and message settings
// to the first of them.
void initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    burn_initialize();
    // Problems reach the caller as results, not as text on the worker's console.
    burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>(""));
  });
}

// The title is copied because libburn takes non-const bytes; the length counts the terminating
// zero byte.
void setCdText(burn_track* track, const std::string& title) {
  std::string text = title;
  burn_track_set_cdtext(track, 0, kCdTextTitle, const_cast<char*>(""),
                        reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size() + 1), 0);
}

// Frees whatever writeToDrive created, in reverse order, on each of its return paths, the early
// one included.
struct DiscParts {
  burn_disc* disc = nullptr;
  burn_session* session = nullptr;
  burn_write_opts* opts = nullptr;
  ~DiscParts() {
    if (opts != nullptr) burn_write_opts_free(opts);
    if (session != nullptr) burn_session_free(session);
    if (disc != nullptr) burn_disc_free(disc);
  }
};

}  // namespace

BurnDrive::BurnDrive(std::string address) : address_(std::move(address)) { initialise(); }

// The pass is stopped and joined before the drive is let go; the tray stays closed.
BurnDrive::~BurnDrive() {
  stop();
  release(false);
}

// The address is copied because libburn takes a non-const char*. On failure infos_ is reset so
// release never frees a list that was not handed out.
bool BurnDrive::grab() {
  if (drive_ != nullptr) return true;
  std::string address = address_;
  if (burn_drive_scan_and_grab(&infos_, address.data(), 1) <= 0 || infos_ == nullptr) {
    infos_ = nullptr;
    return false;
  }
  drive_ = infos_[0].drive;
  return drive_ != nullptr;
}

void BurnDrive::release(bool ejectTray) {
  if (drive_ != nullptr) burn_drive_release(drive_, ejectTray ? 1 : 0);
  if (infos_ != nullptr) burn_drive_info_free(infos_);
  drive_ = nullptr;
  infos_ = nullptr;
}

// A running pass holds the drive, so it counts as ready without being grabbed again.
bool BurnDrive::writerReady() { return !running_ ? grab() : true; }

int32_t BurnDrive::diskStatus() {
  // While a pass runs, the disc is in use and counts as not writable.
  if (running_ || !grab()) return kNoDisc;
  return burn_disc_get_status(drive_) == BURN_DISC_BLANK ? kDiscWritable : kNoDisc;
}

int64_t BurnDrive::freeBytes() {
  if (diskStatus() != kDiscWritable) return 0;
  return static_cast<int64_t>(burn_disc_available_space(drive_, nullptr));
}

// A CD holds as many audio frames as data sectors.
int32_t BurnDrive::freeFrames() {
  // Whole data sectors only, clamped so the int32 result cannot overflow.
  return static_cast<int32_t>(std::min<int64_t>(freeBytes() / kDataSectorBytes, INT32_MAX));
}

int BurnDrive::deviceCount() {
  std::optional<WriterConfig> writer = config();
  return writer ? writer->drives : 0;
}

// The drive is released with its tray ejected only when no pass is using it.
void BurnDrive::eject(int) {
  ImageWriter::eject(0);
  if (!running_) release(true);
}

// No disc number is reserved and no blank taken: the disc in the drive is the blank.
bool BurnDrive::startDiscPass(Pass pass, const std::string&, const std::function<std::string(const std::string&)>&) {
  if (running_ || diskStatus() != kDiscWritable) return false;
  // Clearing target and partial is what makes run take the drive path below.
  pass.partial.clear();  // the bytes go to the drive
  pass.target.clear();
  pass.sheetFile.clear();
  launch(std::move(pass));
  return true;
}

void BurnDrive::run(Pass pass) {
  // A pass with no track shape, or one that still has a target, is a file pass.
  if (pass.shape.empty() || !pass.target.empty()) {
    ImageWriter::run(std::move(pass));  // a pass into the working folder
    return;
  }
  const bool written = writeToDrive(pass);
  // The source is let go before the pass reports its end.
  pass.produce = nullptr;
  bool stopped;
  {
    std::lock_guard lock(mutex_);
    stopped = stopRequested_;
  }
  finishPass(written && !stopped, stopped);
}

// The pass's bytes flow through a pipe into the drive, one track after the other, while libburn writes
// them at the drive's pace; the drive paces the pass, so the pass itself runs at full speed.
bool BurnDrive::writeToDrive(Pass& pass) {
  int pipeFds[2];
  // One pipe for all tracks: every track's source reads the same read end, limited to its shape's
  // byte count, so the tracks take consecutive ranges of the stream in order.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  DiscParts parts;
  parts.disc = burn_disc_create();
  parts.session = burn_session_create();
  burn_disc_add_session(parts.disc, parts.session, BURN_POS_END);
  for (const TrackShape& shape : pass.shape) {
    burn_track* track = burn_track_create();
    burn_track_define_data(track, 0, 0, 1, shape.audio ? BURN_AUDIO : BURN_MODE1);
    burn::burn_source* source = burn_fd_source_new(pipeFds[0], -1, static_cast<off_t>(shape.bytes));
    burn_track_set_source(track, source);
    // The track keeps its own reference to the source; this drops the local one.
    burn_source_free(source);
    if (pass.cdText && shape.audio) setCdText(track, shape.title);
    burn_session_add_track(parts.session, track, BURN_POS_END);
    burn_track_free(track);
  }
  if (pass.cdText) {
    std::string title = pass.discTitle;
    burn_session_set_cdtext(parts.session, 0, kCdTextTitle, const_cast<char*>(""),
                            reinterpret_cast<unsigned char*>(title.data()), static_cast<int>(title.size() + 1), 0);
    (void)kCdTextPerformer;
  }
  parts.opts = burn_write_opts_new(drive_);
  burn_write_opts_set_perform_opc(parts.opts, 0);
  burn_write_opts_set_simulate(parts.opts, pass.simulation ? 1 : 0);
  burn_write_opts_set_underrun_proof(parts.opts, 1);
  char reasons[BURN_REASONS_LEN];
  // No write type fits this disc and drive: nothing was started, so both pipe ends are closed
  // here.
  if (burn_write_opts_auto_write_type(parts.opts, parts.disc, reasons, 0) == BURN_WRITE_NONE) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  // 0 asks libburn for the drive's maximum; speeds below 1 or at kFullSpeed map to it. For example
  // a speed of 4 gives 4 × 176.4 = 705.6, kept as 705.
  const int speed = pass.speed < 1 || pass.speed >= kFullSpeed ? 0 : static_cast<int>(pass.speed * kKilobytesPerSpeed);
  burn_drive_set_speed(drive_, 0, speed);
  // The write runs in libburn's own thread; this thread goes on to feed the pipe.
  burn_disc_write(parts.opts, parts.disc);

  Pass feed = pass;
  // The feed is not paced: the drive drains the pipe at the speed set above.
  feed.speed = kFullSpeed;
  const bool fed = writeAll(feed, pipeFds[1]);
  ::close(pipeFds[1]);
  // Closing the write end ends the last track's input; a failed feed also cancels the write, and
  // the loop waits for the drive to go idle before the read end is closed.
  if (!fed) burn_drive_cancel(drive_);
  while (burn_drive_get_status(drive_, nullptr) != BURN_DRIVE_IDLE)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::close(pipeFds[0]);
  return fed && burn_drive_wrote_well(drive_) != 0;
}

// A device in the [writer] section selects the real drive; otherwise discs go as images into the
// folder.
std::unique_ptr<Engine> makeEngine() {
  auto machine = platform::machine();
  std::optional<WriterConfig> writer = readWriterConfig(machine->ini(), machine->prefix());
  if (writer && !writer->device.empty()) return std::make_unique<BurnDrive>(writer->device);
  return std::make_unique<ImageWriter>();
}

}  // namespace bwdll
