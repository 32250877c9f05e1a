// The cover designer end to end as a person drives it through ctlhost: a cover designed, saved, printed
// to PDF and previewed; and without a printer, the one delayed message.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_prefix.h"
#include "tests/support/tool_output.h"

namespace {

namespace fs = std::filesystem;

// Writes the script under the prefix root, runs ctlhost from the build directory with the prefix
// and options, discards stderr and returns stdout, which holds one reply line for each command.
std::string runCtlhost(const testsupport::TempPrefix& prefix, const std::string& options, const std::string& script) {
  fs::path file = prefix.root() / "script.txt";
  std::ofstream(file, std::ios::binary) << script;
  std::string command = WAVEDESK_BIN_DIR "/ctlhost --prefix " + prefix.root().string() + " " + options + " " +
                        file.string() + " 2>/dev/null";
  return testsupport::runCommand(command).output;
}

TEST(CoverThroughCtlhost, DesignSavePrintAndPreview) {
  // One printer of type pdf writing into c:\prints\, which is why that folder is created next.
  testsupport::TempPrefix prefix{"[printers]\nCover PDF = pdf, c:\\prints\\\n"};
  fs::create_directories(prefix.driveC() / "prints");
  fs::create_directories(prefix.driveC() / "covers");
  // Mouse coordinates are twips: 240, 2625 is pixel 16, 175 at 15 twips per pixel, a point on the
  // inlay's spine area. ctlhost turns the \xE9 escape into one byte, echoes it in UTF-8, and the
  // cover file stores the single byte.
  std::string output = runCtlhost(prefix, "",
                                  "create c sv_druck DruckCtrl\n"
                                  "set c Typ Druck\n"
                                  "set c Name Cover\n"
                                  "var set Druck Cover Width 460\n"
                                  "var set Druck Cover Height 360\n"
                                  "resize c 460 360\n"
                                  "call c onEngine new\n"
                                  "call c onSetzeSzene inlay\n"
                                  "call c onSetBackgroundColor 0x80C0FF\n"
                                  "mouse c move 240 2625\n"
                                  "pointer c\n"
                                  "mouse c down 240 2625\n"
                                  "mouse c up 240 2625\n"
                                  "call c onInsertText \"Artist - Album\"\n"
                                  "call c \"TextEinf\xC3\xBCgen\" \"{\\\\rtf1 x}\" \"Second \\xE9dition\"\n"
                                  "mouse c move 30 30\n"
                                  "pointer c\n"
                                  "answer save c:\\covers\\demo\n"
                                  "call c onSaveCover true\n"
                                  "var set Druck Cover XOffset 1.5\n"
                                  "var set Druck Cover YOffset 1.5\n"
                                  "call c onPrint x\n"
                                  "preview c " + (prefix.root() / "preview.png").string() + "\n"
                                  "call c NoSuchMethod\n"
                                  "quit\n");
  // Each command answers "ok", calls echo their arguments in quotes, pointer adds the shape, and
  // an unknown method is reported as an error line.
  EXPECT_EQ(output,
            "ok\nok\nok\nok\nok\nok\nok \"new\"\nok \"inlay\"\nok \"0x80C0FF\"\nok\n"
            "ok hand\n"
            "ok\nok\nok \"Artist - Album\"\n"
            "ok \"{\\\\rtf1 x}\" \"Second \xC3\xA9" "dition\"\n"  // shown in UTF-8
            "ok\n"
            "ok arrow\n"
            "ok\nok \"true\"\n"
            "ok\nok\nok \"x\"\nok\n"
            "error no method \"NoSuchMethod\"\n"
            "ok\n");
  std::ifstream cover(prefix.driveC() / "covers" / "demo.svc", std::ios::binary);
  std::string lines[23];
  for (std::string& line : lines) std::getline(cover, line);
  // Index 10 is the inlay's colour text, after three picture lines and four booklet colour lines;
  // 0x80C0FF holds blue 0x80, green 0xC0 and red 0xFF, so the numbers read 255, 192 and 128.
  EXPECT_EQ(lines[10], "0x80C0FF\r");
  EXPECT_EQ(lines[7], " 255\r");   // inlay red
  EXPECT_EQ(lines[8], " 192\r");
  EXPECT_EQ(lines[9], " 128\r");
  // Both spine lines hold the second argument of the last text insert, which replaced the earlier
  // "Artist - Album".
  EXPECT_EQ(lines[17], "Second \xE9" "dition\r");
  EXPECT_EQ(lines[18], "Second \xE9" "dition\r");
  // The print became the printer's first PDF job, and pdfinfo must report an A4 page.
  EXPECT_TRUE(fs::exists(prefix.driveC() / "prints" / "job0001.pdf"));
  EXPECT_GT(fs::file_size(prefix.root() / "preview.png"), 1000u);
  ASSERT_TRUE(testsupport::toolInstalled("pdfinfo")) << "pdfinfo is missing: make deps installs poppler-utils";
  std::optional<std::string> info =
      testsupport::toolOutput("pdfinfo " + (prefix.driveC() / "prints" / "job0001.pdf").string());
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("595.276 x 841.89 pts (A4)"), std::string::npos) << *info;
}

// With no printer ini and a virtual clock advanced only by pump, the message appears during the
// 200 ms pump, which takes time past two seconds after onEngine returned. The control then takes
// no mouse input, which ctlhost reports as an error.
TEST(CoverThroughCtlhost, NoPrinterMessageAfterOnEngineReturned) {
  testsupport::TempPrefix prefix;
  std::string output = runCtlhost(prefix, "--virtual-clock",
                                  "create c sv_druck DruckCtrl\n"
                                  "var set T C NoPrinter \"Kein Drucker installiert.\"\n"
                                  "set c Typ T\n"
                                  "set c Name C\n"
                                  "call c onEngine New\n"
                                  "pump 1900\n"
                                  "pump 200\n"
                                  "mouse c down 3000 3000\n"
                                  "pump 10000\n");
  EXPECT_EQ(output,
            "ok\nok\nok\nok\nok \"New\"\nok\n"
            "message \"\" \"Kein Drucker installiert.\" \"ok\" \"ok\"\n"
            "ok\n"
            "error no mouse input in \"c\"\n"
            "ok\n");
}

}  // namespace
