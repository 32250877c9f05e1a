#pragma once
// A real CD writer driven through libburn: the [writer] section names it by its device node
// (device = /dev/sr0), or names a file that libburn treats as a disc (device = stdio:/path/disc.iso).
// Passes that only read or prepare (the copy's read pass, a data disc's image) run as in the image
// writer; every pass that writes a disc goes to the drive, which reports its own blank, capacity and
// progress.

#include <string>

#include "outside/bwdll/image_writer.h"

namespace burn {
struct burn_drive;
struct burn_drive_info;
}  // namespace burn

namespace bwdll {

class BurnDrive : public ImageWriter {
 public:
  explicit BurnDrive(std::string address);
  ~BurnDrive() override;

  bool writerReady() override;
  int32_t diskStatus() override;
  int32_t freeFrames() override;
  int64_t freeBytes() override;
  int deviceCount() override;
  void eject(int drive) override;

 protected:
  bool startDiscPass(Pass pass, const std::string& extension,
                     const std::function<std::string(const std::string&)>& sheetFor) override;
  void run(Pass pass) override;

 private:
  bool grab();
  void release(bool ejectTray);
  bool writeToDrive(Pass& pass);

  std::string address_;
  burn::burn_drive_info* infos_ = nullptr;
  burn::burn_drive* drive_ = nullptr;
};

}  // namespace bwdll
