#pragma once
// The burn component in a prefix of its own, its timers on the virtual clock, with the real engine and
// libraries from the program folder (the engine writes in its own thread in real time): the status
// reports it asks for and the progress it shows are recorded, and a job runs until it has ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/paths.h"
#include "taskhost/brennvorstufe.h"
#include "tests/support/temp_prefix.h"

namespace testsupport {

class BurnComponentTest : public ::testing::Test {
 protected:
  explicit BurnComponentTest(const std::string& ini) : prefix_(ini) {
    platform::useVirtualClock();
    component_ = std::make_unique<taskhost::brennvorstufe>(
        channel_,
        taskhost::brennvorstufe::Hooks{[this] { onStatus(); }, [this](int32_t v) { shown_.push_back(v); },
                                       [this] { onReport(); }});
  }
  ~BurnComponentTest() override {
    component_.reset();
    platform::useRealClock();
  }

  std::filesystem::path writer() const { return prefix_.driveC() / "writer"; }
  std::filesystem::path working() const { return platform::hostPath(component_->state().tempFolder); }

  // Runs the loop until the job has ended (1000) or a minute of real time has passed.
  bool runJob() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    return platform::runUntil(
               [&] {
                 if (whenWaiting_ && component_->status() == "4") whenWaiting_();
                 return component_->promille() == "1000" || std::chrono::steady_clock::now() > deadline;
               },
               INT64_MAX / 4) &&
           component_->promille() == "1000";
  }

  // Whenever the job waits for a blank, the user puts one in; `waited` tells that it happened.
  void putInABlankWhenWaiting(bool& waited) {
    waited = false;
    whenWaiting_ = [this, &waited] {
      waited = true;
      TempPrefix::touch(writer() / "blanks", "1");
    };
  }

  // The discs in the writer, by name.
  std::vector<std::string> discs() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(writer())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(writer()))
      if (entry.path().filename() != "blanks") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void onStatus() {
    ++statusCalls_;
    if (onStatus_) onStatus_();
  }
  // What a report without a look for orders showed: promille, status, and whether the working folder was there.
  void onReport() {
    reports_.push_back(component_->promille() + " " + component_->status() +
                       (std::filesystem::exists(working()) ? " working folder there" : " working folder gone"));
  }

  TempPrefix prefix_;
  taskhost::Channel channel_;
  std::unique_ptr<taskhost::brennvorstufe> component_;
  std::vector<int32_t> shown_;
  int statusCalls_ = 0;
  std::vector<std::string> reports_;
  std::function<void()> onStatus_;
  std::function<void()> whenWaiting_;
};

}  // namespace testsupport
