/*
 * Checks the web-radio control: which pages it navigates to and what it would hand to a desktop
 * opener. The page comes from the host-wide ProgramPath, set through a second control in another
 * scene, joined with the control's own Url. Display variables are removed in the fixture, so no
 * desktop is present and nothing is actually opened. The radio page is created under the program
 * folder because desktopAddress accepts local paths only for files that exist.
 */
#include "sv_radio/radio_control.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/control_host.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace testsupport;
using Addresses = std::vector<std::string>;

// No desktop in tests: nothing is ever handed to the desktop's opener.
class WebRadio : public ::testing::Test {
 protected:
  WebRadio() {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // desktopAddress turns this file into a file URL; a missing file gets no address.
    TempPrefix::touch(prefix_.driveC() / "Program Files" / "Wave Desk" / "radio" / "index.html", "<html></html>");
  }
  Addresses navigations() { return host_.control()->navigations(); }

  TempPrefix prefix_;
  ControlHost host_{"sv_radio.dll", "sv_radio", "Radio", "R_Main"};
  ControlHost main_{"sv_radio.dll", "sv_radio", "Szene", "S_Main"};  // for the host-wide ProgramPath
};

TEST_F(WebRadio, VisibleOpensTheRadioPageBelowTheProgramFolder) {
  ASSERT_NE(host_.control(), nullptr);
  main_.set("ProgramPath", "c:\\Program Files\\Wave Desk\\");
  host_.set("Url", "radio\\index.html");
  // None of these values is true, so none of them navigates.
  for (const char* value : {"false", "", "1"}) host_.call("onVisible", value);
  EXPECT_TRUE(navigations().empty());
  EXPECT_EQ(host_.call("onVisible", "TRUE").value, "");
  main_.set("ProgramPath", "c:\\Program Files\\Wave Desk");
  host_.call("onVisible", "true");
  const std::string page = "c:\\Program Files\\Wave Desk\\radio\\index.html";
  // A ProgramPath with or without a trailing backslash gives the same page, so exactly one
  // separator lies between folder and Url.
  EXPECT_EQ(navigations(), (Addresses{page, page}));  // the doubled separator collapsed
  EXPECT_TRUE(host_.takeWrites().empty());
}

TEST_F(WebRadio, EveryNavigationIsKeptInOrderAsGiven) {
  // Addresses from gehezu are recorded exactly as given, including doubled backslashes, spaces and
  // the empty text, and the argument is left unchanged.
  const Addresses addresses = {"http://radio.example/live?station=3&q=a b", "c:\\\\not\\\\cleaned.html", "www.example.org",
                               ""};
  for (const std::string& address : addresses) {
    std::vector<std::string> arguments{address};
    host_.call("gehezu", arguments);
    EXPECT_EQ(arguments[0], address);
  }
  EXPECT_EQ(navigations(), addresses);
}

TEST_F(WebRadio, WhatTheDesktopOpenerWouldBeGiven) {
  const std::string folder = (prefix_.driveC() / "Program Files" / "Wave Desk" / "radio").string();
  struct Case {
    std::string address;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"http://radio.example/live?x=1", "http://radio.example/live?x=1"},
      {"HTTPS://radio.example", "HTTPS://radio.example"},
      {"www.example.org/radio", "www.example.org/radio"},
      {"c:\\program files\\WAVE DESK\\radio\\INDEX.HTML", "file://" + folder.substr(0, folder.find("Program Files")) +
                                                              "Program%20Files/Wave%20Desk/radio/index.html"},
      {"c:\\Program Files\\Wave Desk\\radio\\missing.html", std::nullopt},
      {"q:\\unmapped\\page.html", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"c://not-a-scheme", std::nullopt},
      {"-x://y", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(radio::desktopAddress(c.address), c.opened) << c.address;
}

TEST_F(WebRadio, ADesktopIsThereOnlyWithADisplaySet) {
  EXPECT_FALSE(platform::desktopPresent());
  EXPECT_FALSE(platform::openOnDesktop("http://radio.example"));
  ::setenv("WAYLAND_DISPLAY", "", 1);
  EXPECT_FALSE(platform::desktopPresent());
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  EXPECT_TRUE(platform::desktopPresent());
  ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
