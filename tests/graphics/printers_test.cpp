/*
 * Tests the printer layer: printers read from the [printers] section of a temporary prefix's
 * configuration, and PDF printers that write numbered job files into a drive folder. It also tests
 * the failures on folders that cannot be written, and CUPS printers that hand the PDF to lp. Each
 * test builds its own TempPrefix with the configuration it needs, and onePage supplies a one-line
 * drawing to print.
 */
#include "platform/graphics/printers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "picture_files.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/without_file_rights.h"

namespace {

using platform::PrinterKind;
using testsupport::TempPrefix;

// The document is taken only after endDocument, since the drawing calls between start and end make
// the page.
platform::Drawing onePage() {
  platform::DrawingDevice device;
  device.startDocument();
  device.drawLine(1, 1, 5, 5);
  device.endDocument();
  return device.document();
}

TEST(Printers, ComeFromThePrefixConfiguration) {
  TempPrefix prefix(
      "[printers]\n"
      "Cover PDF = pdf, c:\\prints\\\n"
      "Office = cups, officejet, letter\n"
      "Broken = fax, 123\n"
      "NoFolder = pdf\n"
      "Odd = pdf, c:\\x\\, a5\n");
  platform::PrinterList list = platform::readPrinters();
  // Only two of the five lines become printers, and three problems are expected, one for each line
  // left out.
  ASSERT_EQ(list.printers.size(), 2u);
  EXPECT_EQ(list.printers[0].name, "Cover PDF");
  EXPECT_EQ(list.printers[0].kind, PrinterKind::Pdf);
  EXPECT_EQ(list.printers[0].target, "c:\\prints\\");
  // A4 is 21 cm wide; the Office line names letter, whose 11-inch height gives 27.94 cm.
  EXPECT_EQ(list.printers[0].paper.widthCm, 21.0);  // A4 unless named
  EXPECT_EQ(list.printers[1].kind, PrinterKind::Cups);
  EXPECT_EQ(list.printers[1].target, "officejet");
  EXPECT_NEAR(list.printers[1].paper.heightCm, 27.94, 1e-9);
  EXPECT_EQ(list.problems.size(), 3u);
  // The default is the first printer listed.
  EXPECT_EQ(platform::defaultPrinter()->name, "Cover PDF");
}

TEST(Printers, NoneWithoutConfiguration) {
  // The configuration has no [printers] section, so the list is empty and there is no default.
  TempPrefix prefix("[drives]\nd = /tmp\n");
  EXPECT_TRUE(platform::readPrinters().printers.empty());
  EXPECT_FALSE(platform::defaultPrinter().has_value());
}

TEST(Printers, PdfPrinterWritesNumberedJobsAndNeverReplacesOne) {
  TempPrefix prefix("[printers]\nCover PDF = pdf, c:\\prints\\\n");
  const auto folder = prefix.driveC() / "prints";
  std::filesystem::create_directories(folder);
  // A job file that already exists under the second number must be skipped rather than
  // overwritten.
  testsupport::writeBytes(folder / "job0002.pdf", "someone else's job");
  const platform::Printer printer = *platform::defaultPrinter();

  std::vector<std::string> written;
  for (int i = 0; i < 3; ++i) {
    platform::PrintResult result = platform::printDrawing(printer, onePage());
    ASSERT_TRUE(result.printed) << result.error;
    written.push_back(result.pdfFile.filename().string());
    EXPECT_TRUE(testsupport::fileBytes(result.pdfFile).starts_with("%PDF"));
  }
  // Numbering starts at 1 and passes over the taken 0002, so three jobs get 0001, 0003 and 0004.
  EXPECT_EQ(written, (std::vector<std::string>{"job0001.pdf", "job0003.pdf", "job0004.pdf"}));
  EXPECT_EQ(testsupport::fileBytes(folder / "job0002.pdf"), "someone else's job");
  // Nothing half-written stays behind.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  // Three new jobs plus the existing file make 4, so any temporary file left in the folder would
  // raise the count.
  EXPECT_EQ(files, 4u);
}

TEST(Printers, AFolderThatCannotBeWrittenIsAClearFailure) {
  TempPrefix prefix;
  testsupport::writeBytes(prefix.driveC() / "file", "x");
  // The target's path runs through a regular file, so the prints folder can never be created, and
  // the error must name it.
  platform::Printer underFile{"Blocked", PrinterKind::Pdf, "c:\\file\\prints\\", platform::PaperSize::a4()};
  platform::PrintResult result = platform::printDrawing(underFile, onePage());
  EXPECT_FALSE(result.printed);
  EXPECT_NE(result.error.find("prints"), std::string::npos) << result.error;

  // A folder the user may not write into, printed to by a process without root's rights over files.
  const auto locked = prefix.driveC() / "locked";
  std::filesystem::create_directories(locked);
  // Read and search rights only, so creating a file in the folder fails for a process bound by
  // file permissions.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  platform::Printer readOnly{"Locked", PrinterKind::Pdf, "c:\\locked\\", platform::PaperSize::a4()};
  // Inside the lambda, locked is the print result and shadows the folder path of the same name.
  const std::string answer = testsupport::withoutFileAccessRights([&] {
    platform::PrintResult locked = platform::printDrawing(readOnly, onePage());
    return locked.printed ? std::string("printed") : "refused: " + locked.error;
  });
  // "refused: " is 9 characters, so a longer answer means the error text is not empty.
  EXPECT_TRUE(answer.starts_with("refused: ") && answer.size() > 9) << answer;
  // Rights are restored before the emptiness check, which shows that the refused job left no file
  // behind.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

// The queue gets the same PDF through lp; a stand-in lp on the PATH records what it was handed.
TEST(Printers, CupsPrinterHandsThePdfToLp) {
  TempPrefix prefix;
  const auto bin = prefix.root() / "bin";
  std::filesystem::create_directories(bin);
  const auto record = prefix.root() / "lp.args";
  const auto copy = prefix.root() / "lp.pdf";
  // The script saves its arguments, uses the loop to leave the last argument in $last and copies
  // that file. It then exits with the status of the test on $2, the word after -d, so any queue
  // other than officejet fails.
  testsupport::writeBytes(bin / "lp",
                          "#!/bin/sh\n"
                          "echo \"$@\" > '" + record.string() + "'\n"
                          "for last; do :; done\n"
                          "cp \"$last\" '" + copy.string() + "'\n"
                          "[ \"$2\" = officejet ]\n");
  // Owner rights include execute, which the shell needs to run the script as lp.
  std::filesystem::permissions(bin / "lp", std::filesystem::perms::owner_all);
  // The script's folder goes first on PATH so that it is found before any lp installed on the
  // system; the old value is put back at the end.
  const std::string oldPath = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  platform::Printer office{"Office", PrinterKind::Cups, "officejet", platform::PaperSize::letter()};
  platform::PrintResult result = platform::printDrawing(office, onePage(), "Cover");
  EXPECT_TRUE(result.printed) << result.error;
  const std::string args = testsupport::fileBytes(record);
  // The expected arguments are the queue, the job title given as the third argument, the paper as
  // a media option, then the PDF, written under /tmp.
  EXPECT_TRUE(args.starts_with("-d officejet -t Cover -o media=Letter -- /tmp/")) << args;
  EXPECT_TRUE(testsupport::fileBytes(copy).starts_with("%PDF"));

  platform::Printer unknown{"Gone", PrinterKind::Cups, "nosuchqueue", platform::PaperSize::a4()};
  // The script exits non-zero for this queue, and the failure must name the queue in its error.
  result = platform::printDrawing(unknown, onePage());
  EXPECT_FALSE(result.printed);
  EXPECT_NE(result.error.find("nosuchqueue"), std::string::npos);
  ::setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
