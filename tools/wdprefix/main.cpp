// wdprefix: shows how a prefix maps the suite's drives and paths onto this machine, and shows a
// top-level window for as long as it runs (as a host program would). The terminal speaks UTF-8, the
// suite Windows-1252: what is typed is converted on the way in, the suite's texts on the way out.
#include <csignal>
#include <optional>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/windows.h"

namespace {

const char* typeName(platform::DriveType type) {
  switch (type) {
    case platform::DriveType::Fixed: return "fixed";
    case platform::DriveType::CdRom: return "cdrom";
    case platform::DriveType::Removable: return "removable";
    case platform::DriveType::Remote: return "remote";
    case platform::DriveType::RamDisk: return "ramdisk";
    case platform::DriveType::NoRoot: return "no root";
    default: return "unknown";
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: wdprefix [--prefix DIR] show\n"
               "       wdprefix [--prefix DIR] resolve PATH...\n"
               "       wdprefix [--prefix DIR] list PATTERN\n"
               "       wdprefix [--prefix DIR] window CLASS TITLE   (until interrupted)\n");
  return 2;
}

std::string shown(std::string_view suiteText) { return common::ansiToUtf8(suiteText); }

std::optional<std::string> typed(const char* text) {
  std::optional<std::string> path = platform::pathFromTerminal(text);
  if (!path) std::fprintf(stderr, "wdprefix: %s: a character Windows-1252 does not have\n", text);
  return path;
}

int show() {
  auto config = platform::machine();
  std::printf("prefix   %s\n", config->prefix().c_str());
  for (const platform::Drive& drive : config->drives()) {
    std::string letter{static_cast<char>(drive.letter - 'a' + 'A'), ':'};
    auto free = platform::freeBytes(letter + "\\");
    std::printf("drive %s %-9s %s", letter.c_str(), typeName(platform::driveType(letter + "\\")), drive.folder.c_str());
    if (free) std::printf("  (%llu MB free)", static_cast<unsigned long long>(*free >> 20));
    std::printf("\n");
  }
  std::printf("windows  %s\nsystem   %s\ntemp     %s\nprogram  %s\n", shown(platform::windowsFolder()).c_str(),
              shown(platform::systemFolder()).c_str(), shown(platform::tempFolder()).c_str(),
              shown(platform::programFolder()).c_str());
  for (const std::string& problem : config->problems()) std::printf("warning: %s\n", problem.c_str());
  return 0;
}

volatile std::sig_atomic_t interrupted = 0;

int window(const char* className, const char* title) {
  platform::TopLevelWindow hostWindow(common::utf8ToAnsi(className), common::utf8ToAnsi(title));
  if (!hostWindow.shown()) {
    std::fprintf(stderr, "wdprefix: cannot show the window in %s\n", platform::machine()->prefix().c_str());
    return 1;
  }
  std::signal(SIGINT, [](int) { interrupted = 1; });
  std::signal(SIGTERM, [](int) { interrupted = 1; });
  std::printf("window \"%s\" \"%s\" shown; interrupt to close it\n", className, title);
  std::fflush(stdout);
  while (interrupted == 0) platform::sleepMs(100);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> args(argv + 1, argv + argc);
  if (args.size() >= 2 && std::strcmp(args[0], "--prefix") == 0) {
    platform::usePrefix(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return usage();
  std::string command = args[0];
  if (command == "show" && args.size() == 1) return show();
  if (command == "resolve" && args.size() >= 2) {
    int status = 0;
    for (size_t i = 1; i < args.size(); ++i) {
      std::optional<std::string> path = typed(args[i]);
      if (path) std::printf("%s -> %s\n", args[i], platform::hostPath(*path).c_str());
      status = path ? status : 1;
    }
    return status;
  }
  if (command == "list" && args.size() == 2) {
    std::optional<std::string> pattern = typed(args[1]);
    if (!pattern) return 1;
    for (const std::string& name : platform::listDirectory(*pattern, platform::kAttrDirectory))
      std::printf("%s\n", shown(name).c_str());
    return 0;
  }
  if (command == "window" && args.size() == 3) return window(args[1], args[2]);
  return usage();
}
