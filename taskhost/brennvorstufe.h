#pragma once
// The burn component: a hidden form that prepares audio discs (conversion, grabbing, crossfades into a
// working folder) and data discs (the files staged in a folder tree), or copies a disc, hands the work to
// the burning engine and watches the engine until every copy is written.
// Its timers run on the worker's event loop; long steps let events run in between, so a cancel can
// arrive in the middle of them.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "outside/bwdll/binding.h"
#include "outside/bwdll/bwdll.h"
#include "outside/qmxmp3cdlib/binding.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/library.h"
#include "outside/qmx_kom/binding.h"

namespace taskhost {

using Channel = qmxkom::Channel;

struct BurnState {
  std::string tempFolder;  // the working folder, without a trailing "\"
  int16_t burnMode = 0;    // kCopy, kAudio, kIso, kPreparing
  bool readingSource = false;
  int16_t passIndex = 0;
  std::string burnListPath;
  int16_t engineResult = 0;
  int16_t diskState = 0;
  bool abortRequested = false;
  int16_t stepShare = 0;
  std::vector<std::string> dirList;
};

enum BurnMode : int16_t { kModeCopy = 1, kModeAudio = 2, kModeIso = 3, kModePreparing = 4 };

// The codes the component leaves in `status`.
enum BurnStatus : int32_t {
  kBurnRunning = 0,
  kBurnDone = 1,
  kBurnFailed = 2,
  kBurnWaitingForDisc = 4,
  kBurnNoSpace = 5,
};

class brennvorstufe {
 public:
  struct Hooks {
    std::function<void()> SendStatus;             // the worker's status report
    std::function<void(int32_t)> progressChanged;  // `promille` after every write to it or to `status`
    std::function<void()> ReportStatus;            // the status report without a look for a new order
  };
  brennvorstufe(Channel& channel, Hooks hooks);
  ~brennvorstufe();
  brennvorstufe(const brennvorstufe&) = delete;
  brennvorstufe& operator=(const brennvorstufe&) = delete;

  // Input fields, as typed into the form's text fields.
  std::string lstfile = "test.lst";
  std::string speed = "255";
  std::string kopien = "1";
  bool test = false;
  bool onfly = false;
  bool cdtext = false;
  std::string cdtitel = "CDtitel";
  // What the job needs on the disc, seconds of audio or kilobytes of data; 0 or less: no check.
  std::string Platz = "0";

  // Output fields.
  const std::string& status() const { return status_; }
  const std::string& promille() const { return promille_; }
  // What the worker reports as the job's error code: 0 while it runs and after success, else 200 + status.
  int32_t errorCode() const;
  // Whether a job of this component is under way: armed, preparing, or watching the engine.
  bool running() const;

  void audio_Click();
  void ISObrennen_Click();
  void kopieren_Click();
  void cancel_Click();
  void brevoti_Timer();
  void isotimer_Timer();
  void progresstimer_Timer();

  std::string GetTempName(int16_t index);
  int32_t GetFree(const std::string& path);
  bool isSuitable(const std::string& file);
  void KonvertiereMP3WAV(const std::string& source, const std::string& target);
  void GrabTrack(const std::string& track, const std::string& target);
  void prepare(const std::string& listFile, std::vector<std::string>& files, std::vector<std::string>& titles);
  void cleanup();
  void kill_path(const std::string& folder);
  void DirScan(const std::string& folder);
  void createFolder(const std::string& path);
  static std::string FileNamePart(const std::string& path);
  // What the monitor shows for the engine's progress p of pass k of c: a copy spreads its read pass and
  // c write passes over the bar; audio and data discs share 150 to 1000 among their c passes.
  static int32_t monitorProgress(int16_t mode, double p, double c, double k);

  BurnState& state() { return state_; }
  platform::Timer& brevoti() { return brevoti_; }
  platform::Timer& progresstimer() { return progresstimer_; }
  platform::Timer& isotimer() { return isotimer_; }

 private:
  void setStatus(int32_t code);
  void setPromille(int32_t value);
  int32_t promilleNumber() const;
  int32_t copies() const;
  int16_t speedValue() const;
  // The preparation stops when a cancel asked it to, or when another job of this component began
  // inside one of its steps.
  bool aborted(uint64_t job) const { return state_.abortRequested || job != jobNumber_; }
  // A new job of the component: true when the writer is ready and the job's preparation may be armed.
  bool startJob();
  bool discReady();
  void startNextPass();
  void finishJob();
  void failJob(bool removeWorkingFolder);
  bool writeBurnList(const std::vector<std::string>& files, const std::vector<std::string>& titles);
  // Puts the listed files into the staging folder, recording each staged file as it was then; false when
  // the job was cancelled meanwhile.
  bool stage(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
             std::map<std::string, platform::FileIdentity>& staged);
  void makeWorkingFolder();
  bool followGrab(uint64_t job, int32_t base);

  Channel& channel_;
  Hooks hooks_;
  bwdll::BurnEngine engine_;
  qmxmp3cdlib::CdAudioLibrary cdLibrary_;
  platform::BoundLibrary wavfind_{"sv_wavfind.dll"};
  platform::BoundLibrary fad_{"sv_fad.dll"};
  BurnState state_;
  std::string status_ = "0";
  std::string promille_ = "0";
  uint64_t jobNumber_ = 0;
  platform::Timer brevoti_;
  platform::Timer progresstimer_;
  platform::Timer isotimer_;
  platform::Signal passEnded_;
  bool staging_ = false;
};

}  // namespace taskhost
