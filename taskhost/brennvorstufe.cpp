#include "taskhost/brennvorstufe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "common/basic.h"
#include "common/little_endian.h"
#include "common/text.h"
#include "common/wav.h"
#include "platform/binary_file.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "taskhost/audio_list.h"
#include "taskhost/iso_list.h"

namespace taskhost {
namespace {

constexpr uint64_t kSmallestBurnedFile = 710000;  // files of this size or less are left off the disc
constexpr int kFadeOutputRate = 44100;
constexpr int64_t kDiscWaitMs = 2000;
constexpr int64_t kGrabPollMs = 10;
constexpr size_t kWavHeadBytes = 1 << 16;

std::string field(const char* record, int slot) {
  return std::string(common::cutAtNul(std::string_view(record + slot * 500, 500)));
}

// The sample width the file's format chunk declares; 0 when it cannot be read.
int bitsPerSample(const std::string& file) {
  auto opened = platform::BinaryFile::open(file, platform::BinaryFile::Mode::Read);
  if (!opened) return 0;
  std::vector<uint8_t> head(kWavHeadBytes);
  head.resize(opened->readAt(0, head.data(), head.size()));
  // The data chunk may lie beyond the head; only the format chunk before it is needed.
  for (size_t at = 12; at + 24 <= head.size();) {
    const uint32_t size = common::readLe32(head.data() + at + 4);
    if (std::memcmp(head.data() + at, "fmt ", 4) == 0) return size >= 16 ? common::readLe16(head.data() + at + 22) : 0;
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
  return 0;
}

// A path in the list that cannot name a file: control characters would cut it short on the way down.
bool plausiblePath(const std::string& path) {
  return !path.empty() && std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

int16_t flag(bool on) { return on ? -1 : 0; }

}  // namespace

brennvorstufe::brennvorstufe(Channel& channel, Hooks hooks)
    : channel_(channel),
      hooks_(std::move(hooks)),
      brevoti_(10, [this] { brevoti_Timer(); }, false),
      progresstimer_(100, [this] { progresstimer_Timer(); }, false),
      isotimer_(100, [this] { isotimer_Timer(); }, false),
      passEnded_(bwdll::kPassEndedSignal, [this] {
        // The engine says its pass ended: the monitor looks now rather than at its next tick.
        if (progresstimer_.enabled()) progresstimer_Timer();
      }) {
  state_.tempFolder = GetTempName(1);
  makeWorkingFolder();
}

brennvorstufe::~brennvorstufe() {
  if (running()) {
    engine_.vb_Stop();
    cleanup();
  }
}

bool brennvorstufe::running() const {
  return brevoti_.enabled() || isotimer_.enabled() || progresstimer_.enabled() || staging_ ||
         state_.burnMode == kModePreparing;
}

// ---- fields

void brennvorstufe::setStatus(int32_t code) {
  status_ = std::to_string(code);
  if (hooks_.progressChanged) hooks_.progressChanged(promilleNumber());
}

void brennvorstufe::setPromille(int32_t value) {
  promille_ = std::to_string(value);
  if (hooks_.progressChanged) hooks_.progressChanged(value);
}

int32_t brennvorstufe::errorCode() const {
  const int32_t code = common::leadingInt32(status_);
  return code == kBurnRunning || code == kBurnDone ? 0 : 200 + code;
}

int32_t brennvorstufe::promilleNumber() const { return common::leadingInt32(promille_); }

int32_t brennvorstufe::copies() const { return std::max(common::leadingInt32(kopien), 1); }

int16_t brennvorstufe::speedValue() const { return common::roundToInt16(common::leadingNumber(speed)).value_or(255); }

// ---- working folder

int32_t brennvorstufe::GetFree(const std::string& path) {
  const std::string root = path.substr(0, 3);
  if (platform::driveType(root) != platform::DriveType::Fixed) return 0;
  const double bytes = static_cast<double>(platform::freeBytes(root).value_or(0));
  const double kb = std::round(bytes / 1024 * 10000) / 10000;
  const double mb = std::round(kb / 1024 * 10000) / 10000;
  return mb > 0 ? common::roundToInt32(mb).value_or(INT32_MAX) : 0;
}

std::string brennvorstufe::GetTempName(int16_t index) {
  std::string temp(common::cutAtNul(platform::tempFolder()));
  if (temp.size() < 2 || temp[1] != ':') temp = "c:\\";
  if (temp.back() != '\\') temp += '\\';
  const std::string folder = temp.substr(0, temp.size() - 1);
  if (!platform::folderExists(folder)) platform::createFolder(folder);

  std::string base = temp;
  if (GetFree(temp) <= 140) {
    if (GetFree("c:\\") > 140)
      base = "c:\\";
    else if (GetFree("d:\\") >= 180)
      base = "d:\\";
    else if (GetFree("e:\\") >= 210)
      base = "e:\\";
  }
  std::string name = base + "qmx_mp" + common::twoDigits(index);
  if (platform::fileExists(name)) platform::deleteFile(name);
  for (int k = 2; platform::fileExists(name); ++k) name = base + "qmx_mpa" + common::twoDigits(index + k);
  return name;
}

void brennvorstufe::makeWorkingFolder() {
  if (!platform::folderExists(state_.tempFolder)) platform::createFolder(state_.tempFolder);
}

void brennvorstufe::createFolder(const std::string& path) {
  std::string folder = path;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const size_t k = folder.find_last_of('\\');
  if (k == std::string::npos || platform::folderExists(folder.substr(0, k + 1))) {
    platform::createFolder(folder);
    return;
  }
  createFolder(folder.substr(0, k + 1));
  platform::createFolder(folder);
}

std::string brennvorstufe::FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void brennvorstufe::cleanup() {
  fad_.call<void()>("closeAll");
  if (!state_.tempFolder.empty() && platform::folderExists(state_.tempFolder)) kill_path(state_.tempFolder + "\\");
}

void brennvorstufe::kill_path(const std::string& folder) {
  // The working folder itself may have been replaced by a link: then nothing in it is ours.
  const auto self = platform::fileIdentity(folder.substr(0, folder.size() - 1), platform::Links::NotFollowed);
  if (!self || self->kind != platform::FileKind::Folder) return;
  DirScan(folder);
  for (auto it = state_.dirList.rbegin(); it != state_.dirList.rend(); ++it) platform::removeFolder(*it);
  platform::removeFolder(folder.substr(0, folder.size() - 1));
}

// Links inside are removed as links and never followed, so nothing outside the working folder is
// touched. No events run during the walk: a job that began in between would find its new working folder
// emptied under it.
void brennvorstufe::DirScan(const std::string& folder) {
  for (std::string& found : platform::removeFilesBelow(folder)) state_.dirList.push_back(std::move(found));
}

// ---- sources

bool brennvorstufe::isSuitable(const std::string& file) {
  std::vector<char> record(5500, '\0');
  wavfind_.call<bool(const char*, char*)>("wavInfoLoad", file.c_str(), record.data());
  if (!common::equalsNoCase(field(record.data(), 0), "PCM AUDIO")) return false;
  if (!common::equalsNoCase(field(record.data(), 1), "Stereo")) return false;
  if (!common::equalsNoCase(field(record.data(), 2), "44100")) return false;
  // The engine takes 16-bit samples only; any other width is converted like any other source.
  return bitsPerSample(file) == 16;
}

void brennvorstufe::KonvertiereMP3WAV(const std::string& source, const std::string& target) {
  const uint64_t job = jobNumber_;
  const int32_t base = promilleNumber();
  const int32_t r0 = channel_.SoundPlay(source, target);
  if (r0 == 2000 || r0 == 0) return;
  while (true) {
    int32_t r = 0;
    for (int i = 0; i < 9; ++i) r = channel_.SoundSchritt(0);
    setPromille(base + common::roundToInt32(state_.stepShare * r / 1000.0).value_or(0));
    platform::doEvents();
    if (aborted(job)) {
      channel_.SoundSchritt(1000);
      return;
    }
    if (hooks_.SendStatus) hooks_.SendStatus();
    // A cancel may arrive with the status report; the conversion then stops before it shows more.
    if (aborted(job)) {
      channel_.SoundSchritt(1000);
      return;
    }
    // A step that answers outside 0..999 has nothing more to do.
    if (r >= 1000 || r < 0) {
      channel_.SoundSchritt(1000);
      platform::sleepMs(4);
      break;
    }
  }
  setPromille(base + state_.stepShare);
}

void brennvorstufe::GrabTrack(const std::string& track, const std::string& target) {
  const uint64_t job = jobNumber_;
  const int32_t base = promilleNumber();
  cdLibrary_.mp3cdLoadLibrary();
  const std::string tail = track.size() > 6 ? track.substr(track.size() - 6) : track;
  const int32_t number = common::leadingInt32(tail);
  // A read that did not start has no progress to wait for.
  if (cdLibrary_.mp3cdSaveTrackAsWave(target, track, number) != 0 && !followGrab(job, base)) return;
  cdLibrary_.mp3cdStop();
  cdLibrary_.mp3cdFinish();
  setPromille(base + state_.stepShare);
}

// False when the job was aborted during the read (the read is then stopped).
bool brennvorstufe::followGrab(uint64_t job, int32_t base) {
  while (true) {
    const int32_t p = cdLibrary_.mp3cdGetProgress();
    setPromille(base + common::roundToInt32(p / 1000.0 * state_.stepShare).value_or(0));
    platform::doEvents();
    if (hooks_.SendStatus) hooks_.SendStatus();
    if (aborted(job)) {
      cdLibrary_.mp3cdStop();
      cdLibrary_.mp3cdFinish();
      return false;
    }
    if (p < 0 || p >= 1000) return true;
    platform::sleepMs(kGrabPollMs);
  }
}

void brennvorstufe::prepare(const std::string& listFile, std::vector<std::string>& files,
                            std::vector<std::string>& titles) {
  const uint64_t job = jobNumber_;
  setPromille(0);
  std::vector<AudioListEntry> entries;
  std::vector<std::string> sources;
  std::vector<std::string> results;
  int convertCount = 0;
  int fadeCount = 0;
  bool inFadeRun = false;

  if (!platform::fileExists(listFile)) return;
  std::istringstream in(platform::readFile(listFile).value_or(""));

  // Space check: the job needs `Platz` seconds; a disc with less room fails it.
  const double needed = common::leadingNumber(Platz);
  if (needed > 0 && engine_.vb_GetFreeSpaceFrames() / 75.0 < needed) {
    setStatus(kBurnNoSpace);
    setPromille(1000);
    state_.abortRequested = true;
    return;
  }
  for (AudioListEntry& entry : readAudioList(in)) {
    if (common::startsWithNoCase(entry.path, "HTTP://")) continue;
    if (!plausiblePath(entry.path) || !platform::fileExists(entry.path)) continue;
    entries.push_back(std::move(entry));
  }
  if (aborted(job)) return;

  state_.tempFolder = GetTempName(1);
  makeWorkingFolder();

  std::vector<bool> suitable;
  for (const AudioListEntry& entry : entries) {
    suitable.push_back(isSuitable(entry.path));
    if (!suitable.back()) ++convertCount;
    if (entry.fadeLength > 0) {
      ++fadeCount;
      inFadeRun = true;
    } else if (inFadeRun) {
      ++fadeCount;
      inFadeRun = false;
    }
    if (aborted(job)) return;
  }
  inFadeRun = false;
  state_.stepShare = convertCount + fadeCount == 0
                         ? 100
                         : common::roundToInt16(150.0 / (convertCount + fadeCount)).value_or(0);

  for (size_t i = 0; i < entries.size(); ++i) {
    if (suitable[i]) {
      sources.push_back(entries[i].path);
    } else {
      const std::string target = state_.tempFolder + "\\tempcon" + std::to_string(i + 1) + ".wav";
      if (common::endsWithNoCase(entries[i].path, ".CDA"))
        GrabTrack(entries[i].path, target);
      else
        KonvertiereMP3WAV(entries[i].path, target);
      sources.push_back(target);
    }
    if (aborted(job)) return;
  }

  const size_t n = sources.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string fade = state_.tempFolder + "\\temp" + std::to_string(i + 1) + ".wav";
    const AudioListEntry& entry = entries[i];
    if (entry.fadeLength > 0 && i + 1 < n) {
      fad_.call<void*(const char*, const char*, int32_t, int32_t, uint32_t)>(
          "addFile", sources[i].c_str(), fade.c_str(), entry.fadeLength, entry.fadeOverlap,
          static_cast<uint32_t>(entry.fadeKind));
      results.push_back(fade);
      inFadeRun = true;
    } else if (inFadeRun) {
      inFadeRun = false;
      fad_.call<void*(const char*, const char*, int32_t, int32_t, uint32_t)>("addFile", sources[i].c_str(),
                                                                             fade.c_str(), 0, 0, 0u);
      results.push_back(fade);
      fad_.call<int32_t()>("crossFader");
      // Each call writes one transition; a chain never has more of them than it has sources.
      for (size_t steps = 0; steps <= n; ++steps) {
        const int32_t r = fad_.callOr<int32_t()>(1000, "stepFade");
        setPromille(promilleNumber() + state_.stepShare);
        if (r >= 500) break;
        platform::doEvents();
        if (hooks_.SendStatus) hooks_.SendStatus();
        if (aborted(job)) return;
      }
    } else {
      results.push_back(sources[i]);
    }
    if (aborted(job)) return;
  }

  for (size_t i = 0; i < results.size(); ++i) {
    files.push_back(results[i]);
    titles.push_back(entries[i].title);
  }
  setPromille(150);
}

// ---- the audio flow

void brennvorstufe::audio_Click() {
  if (startJob()) brevoti_.setEnabled(true);
}

bool brennvorstufe::startJob() {
  ++jobNumber_;
  state_.abortRequested = false;
  if (engine_.vb_CDWriterReady() == 0) {
    setPromille(1000);
    setStatus(kBurnFailed);
    return false;
  }
  // The previous job's end must not show as this one's first status.
  setPromille(0);
  setStatus(kBurnRunning);
  return true;
}

bool brennvorstufe::writeBurnList(const std::vector<std::string>& files, const std::vector<std::string>& titles) {
  std::string text;
  for (size_t i = 0; i < files.size(); ++i) {
    // A name whose file is missing (a conversion that could not start) stays off the disc.
    const std::optional<uint64_t> length = platform::fileLength(files[i]);
    if (!length || *length <= kSmallestBurnedFile) continue;
    text += files[i] + "\r\n";
    if (cdtext) text += titles[i] + "\r\n";
  }
  if (text.empty()) return false;
  state_.burnListPath = state_.tempFolder + "\\tr+cd.lst";
  return platform::writeFile(state_.burnListPath, text);
}

void brennvorstufe::brevoti_Timer() {
  brevoti_.setEnabled(false);
  const uint64_t job = jobNumber_;
  state_.burnMode = kModePreparing;
  if (state_.abortRequested) {
    state_.abortRequested = false;
    return;
  }
  std::vector<std::string> files;
  std::vector<std::string> titles;
  prepare(lstfile, files, titles);
  if (job != jobNumber_) return;  // a newer job of this component has taken over
  if (state_.abortRequested) {
    state_.abortRequested = false;
    if (state_.burnMode == kModePreparing) state_.burnMode = 0;
    if (status_ == std::to_string(kBurnNoSpace)) cleanup();
    return;
  }
  // Nothing left to burn, or no list the engine can read: the job fails here, not in the engine.
  if (!writeBurnList(files, titles)) {
    state_.burnMode = 0;
    failJob(true);
    return;
  }
  state_.burnMode = kModeAudio;
  state_.passIndex = 1;
  state_.engineResult =
      engine_.vb_RecordAudio(state_.burnListPath, flag(test), speedValue(), flag(cdtext), cdtitel);
  if (state_.engineResult != 0) {
    progresstimer_.setEnabled(true);
  } else {
    failJob(false);
  }
}

// ---- the data disc flow

void brennvorstufe::ISObrennen_Click() {
  if (startJob()) isotimer_.setEnabled(true);
}

void brennvorstufe::isotimer_Timer() {
  isotimer_.setEnabled(false);
  const uint64_t job = jobNumber_;
  state_.tempFolder = GetTempName(1);
  makeWorkingFolder();
  state_.burnMode = kModeIso;
  // Without on the fly the engine's first pass makes the image and writes no disc: one pass more.
  if (!onfly) kopien = std::to_string(common::leadingInt32(kopien) + 1);
  state_.passIndex = 1;
  setStatus(kBurnRunning);
  setPromille(0);
  const std::string staging = state_.tempFolder + "\\isoimg";
  if (platform::folderExists(staging)) kill_path(staging + "\\");
  platform::createFolder(staging);

  // No list, or nothing on it that exists: nothing to burn, and the job says so.
  if (!platform::fileExists(lstfile)) {
    failJob(true);
    return;
  }
  std::istringstream in(platform::readFile(lstfile).value_or(""));
  // Space check: the job needs `Platz` kilobytes; a disc with less room fails it.
  const double needed = common::leadingNumber(Platz);
  if (needed > 0 && engine_.vb_GetFreeSpaceBytes() / 1024.0 < needed) {
    setStatus(kBurnNoSpace);
    setPromille(1000);
    state_.abortRequested = true;
    cleanup();
    return;
  }
  std::vector<std::string> sources;
  std::vector<std::string> targets;
  for (const IsoListEntry& entry : readIsoList(in)) {
    // A folder that would leave the disc's root is never written to.
    const std::optional<std::string> folder = discFolder(entry.targetFolder);
    if (!folder || !plausiblePath(entry.source) || !platform::fileExists(entry.source)) continue;
    sources.push_back(entry.source);
    targets.push_back(staging + *folder);
  }
  if (sources.empty()) {
    failJob(true);
    return;
  }
  std::map<std::string, platform::FileIdentity> staged;
  if (!stage(sources, targets, staged) || job != jobNumber_) return;
  // A staged file shares its bytes with the user's file: one written to since it was staged would put
  // other bytes on the disc than the job took. (Its change time moves when the same file is staged
  // again under another name.)
  for (const auto& [file, identity] : staged) {
    const std::optional<platform::FileIdentity> now = platform::fileIdentity(file);
    if (!now || !now->sameBytesAs(identity)) {
      failJob(true);
      return;
    }
  }
  state_.engineResult = engine_.vb_RecordISO_First(state_.tempFolder, staging, flag(onfly), flag(test), speedValue(),
                                                   cdtitel);
  if (state_.engineResult != 0) {
    progresstimer_.setEnabled(true);
  } else {
    setPromille(1000);
    setStatus(kBurnFailed);
  }
}

bool brennvorstufe::stage(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                          std::map<std::string, platform::FileIdentity>& staged) {
  const uint64_t job = jobNumber_;
  const double step = 150.0 / static_cast<double>(sources.size());
  double sum = 0;
  staging_ = true;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!platform::folderExists(targets[i])) createFolder(targets[i]);
    const std::string target = targets[i] + "\\" + FileNamePart(sources[i]);
    // A second name of the source where the file system allows: the disc is made from it without
    // copying its bytes first. Nothing ever writes to a staged file, and removing the staging tree only
    // takes the second name away.
    if (platform::linkOrCopyFile(sources[i], target)) {
      if (std::optional<platform::FileIdentity> identity = platform::fileIdentity(target)) staged[target] = *identity;
    }
    sum += step;
    setPromille(common::roundToInt16(sum).value_or(150));
    platform::doEvents();
    // A cancel removed the working folder: nothing more is copied into it.
    if (aborted(job)) break;
    if ((i + 1) % 4 == 0 && hooks_.SendStatus) hooks_.SendStatus();
    if (aborted(job)) break;
  }
  staging_ = false;
  if (!aborted(job)) return true;
  if (job == jobNumber_) state_.abortRequested = false;
  return false;
}

// ---- the disc copy flow

void brennvorstufe::kopieren_Click() {
  ++jobNumber_;
  state_.abortRequested = false;
  setPromille(0);
  setStatus(kBurnRunning);
  if (engine_.vb_CDWriterReady() == 0) {
    setPromille(1000);
    setStatus(kBurnFailed);
    return;
  }
  state_.tempFolder = GetTempName(1);
  makeWorkingFolder();
  state_.burnMode = kModeCopy;
  if (engine_.vb_Copy_First(state_.tempFolder, flag(test), speedValue()) > 0) {
    state_.passIndex = 0;
    state_.readingSource = true;
    progresstimer_.setEnabled(true);
  } else {
    setPromille(1000);
    setStatus(kBurnFailed);
  }
}

void brennvorstufe::failJob(bool removeWorkingFolder) {
  progresstimer_.setEnabled(false);
  setPromille(1000);
  setStatus(kBurnFailed);
  if (removeWorkingFolder) cleanup();
}

void brennvorstufe::finishJob() {
  if (state_.burnMode == kModeIso) {
    setStatus(kBurnDone);
    setPromille(1000);
  } else {
    setPromille(1000);
    setStatus(kBurnDone);
  }
  progresstimer_.setEnabled(false);
  // The host learns of the end before the working files go, which takes a while for a full disc of them.
  if (hooks_.ReportStatus) hooks_.ReportStatus();
  cleanup();
}

bool brennvorstufe::discReady() {
  state_.diskState = static_cast<int16_t>(engine_.vb_DiskStatusCDWriter());
  if (state_.diskState == 2) return true;
  setStatus(kBurnWaitingForDisc);
  platform::sleepMs(kDiscWaitMs);
  return false;
}

void brennvorstufe::startNextPass() {
  state_.passIndex += 1;
  switch (state_.burnMode) {
    case kModeCopy:
      state_.engineResult = engine_.vb_Copy_Next();
      break;
    case kModeAudio:
      state_.engineResult =
          engine_.vb_RecordAudio(state_.burnListPath, flag(test), speedValue(), flag(cdtext), cdtitel);
      break;
    default:
      state_.engineResult = engine_.vb_RecordISO_Next();
      break;
  }
  if (state_.engineResult == 0) {
    failJob(false);
  } else {
    setStatus(kBurnRunning);
  }
}

int32_t brennvorstufe::monitorProgress(int16_t mode, double p, double c, double k) {
  const double v = mode == kModeCopy ? p / (c + 1) + k * 1000 / (c + 1) : (p / c + (k - 1) * 1000 / c) * 850 / 1000 + 150;
  return common::roundToInt16(v).value_or(999);
}

void brennvorstufe::progresstimer_Timer() {
  const int16_t mode = state_.burnMode;
  if (engine_.vb_GetMessage() == 0 && (engine_.bw_Callback_GetTracktype() == 1 || state_.readingSource) &&
      (mode == kModeCopy || mode == kModeAudio || mode == kModeIso)) {
    const int32_t shown = monitorProgress(mode, engine_.vb_GetProgress(), copies(), state_.passIndex);
    if (shown >= 1000) {
      setPromille(999);
    } else if (promilleNumber() < shown) {
      setPromille(shown);
    }
    setStatus(engine_.vb_GetMessage());
    return;
  }
  const uint8_t m = engine_.vb_GetMessage();
  if (m == 2) {
    failJob(true);
    return;
  }
  if (m != 1) return;
  if (mode == kModeCopy && state_.readingSource) {
    state_.readingSource = false;
    state_.diskState = engine_.bw_Device_GetCount();
    if (state_.diskState == 1) engine_.bw_Device_EjectDisk(engine_.bw_Device_GetDrive(0));
    if (!discReady()) return;
    state_.passIndex = 1;
    state_.engineResult = engine_.vb_Copy_Next();
    if (state_.engineResult == 0) {
      failJob(false);
    } else {
      setStatus(kBurnRunning);
    }
    return;
  }
  if (copies() > state_.passIndex) {
    if (discReady()) startNextPass();
    return;
  }
  finishJob();
}

void brennvorstufe::cancel_Click() {
  engine_.vb_Stop();
  progresstimer_.setEnabled(false);
  // A job cancelled before its preparation began must not begin it afterwards.
  brevoti_.setEnabled(false);
  isotimer_.setEnabled(false);
  if (state_.burnMode == kModePreparing || staging_) state_.abortRequested = true;
  setPromille(1000);
  setStatus(kBurnFailed);
  cleanup();
}

}  // namespace taskhost
