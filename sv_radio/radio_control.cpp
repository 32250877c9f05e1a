/*
 * Works out what address the desktop opener is given for a navigation, and answers the radio
 * control's host calls. onVisible with "true" navigates to the engine's "Url" below its
 * "ProgramPath" folder, gehezu navigates to any text it is given, and onResize takes the engine's
 * Width and Height. navigate records every address and hands the opener a result only when a
 * desktop is present.
 */
#include "sv_radio/radio_control.h"

#include <filesystem>

#include "common/basic.h"
#include "common/path_text.h"
#include "common/text.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace radio {
namespace {

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// "http://...", "https://...", "mms://...": a scheme of two letters or more (one letter is a drive).
bool isWebAddress(std::string_view address) {
  if (common::startsWithNoCase(address, "www.")) return true;
  size_t colon = address.find("://");
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!((address[0] >= 'a' && address[0] <= 'z') || (address[0] >= 'A' && address[0] <= 'Z'))) return false;
  for (char c : address.substr(0, colon))
    if (!isSchemeChar(c)) return false;
  return true;
}

// Bytes outside the unreserved set and "/" written as %XX.
std::string fileAddress(const std::string& hostPath) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string address = "file://";
  for (unsigned char c : hostPath) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      address += static_cast<char>(c);
    } else {
      ((address += '%') += kHex[c >> 4]) += kHex[c & 15];
    }
  }
  return address;
}

}  // namespace

std::optional<std::string> desktopAddress(std::string_view address) {
  // Trimming comes first, so blanks at either end neither hide a scheme nor spoil the file lookup;
  // a web address is returned in its trimmed form.
  address = common::trimBlanks(address);
  if (isWebAddress(address)) return std::string(address);
  if (address.empty()) return std::nullopt;
  std::filesystem::path host = platform::hostPath(address);
  std::error_code error;
  // The error_code overloads keep filesystem failures from throwing; a check that fails counts as
  // a missing file.
  if (host.empty() || !std::filesystem::exists(host, error)) return std::nullopt;
  host = std::filesystem::absolute(host, error).lexically_normal();
  if (error) return std::nullopt;
  return fileAddress(host.string());
}

RadioControl::RadioControl() {
  engine_.load("wavedesk");
  addVariantMethod("onVisible", [this](std::string& value) {
    if (common::equalsNoCase(value, "true")) showStartPage();
  });
  addMethod("gehezu", [this](std::string& wohin) { navigate(wohin); });
  addMethod("onResize", [this](std::string&) { takeEngineSize(); });
}

void RadioControl::resize(int widthPixels, int heightPixels) {
  width_ = widthPixels;
  height_ = heightPixels;
}

void RadioControl::showStartPage() {
  std::string folder = engine_.getVar("Szene", "S_Main", "ProgramPath") + "\\";
  navigate(common::cleanPath(folder + engine_.getVar(typ(), name(), "Url")));
}

void RadioControl::navigate(const std::string& address) {
  // Recorded before the desktop check, so the list also holds addresses that are never opened.
  navigations_.push_back(address);
  if (!platform::desktopPresent()) return;
  if (std::optional<std::string> opened = desktopAddress(address)) platform::openOnDesktop(*opened);
}

// A size that is not a number, or not a positive one, is not taken.
void RadioControl::takeEngineSize() {
  std::optional<int32_t> width = common::longValue(engine_.getVar(typ(), name(), "Width"));
  std::optional<int32_t> height = common::longValue(engine_.getVar(typ(), name(), "Height"));
  // Each dimension is taken on its own, so a good width with a bad height changes only the width.
  if (width && *width > 0) width_ = *width;
  if (height && *height > 0) height_ = *height;
}

}  // namespace radio
