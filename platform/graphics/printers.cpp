/*
 * Reads the configured printers and sends drawings to them. A printer is either a PDF folder or a
 * CUPS queue. For a folder, writePdf renders every page to a file, and claimJobName files it under
 * the next free job number. For a queue, the PDF goes to a scratch file that lp is given. writePdf
 * writes under a temporary name and renames only on success, so a failed write leaves nothing at
 * the target name. readPrinters reads comma-separated kind, target and optional paper, collecting
 * problems instead of failing.
 */
#include "platform/graphics/printers.h"

#include <cairo-pdf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "platform/graphics/painter.h"
#include "platform/paths.h"

extern char** environ;

namespace platform {
namespace {

constexpr double kPdfPointsPerCm = 72 / 2.54;
// Pictures without file data of their own go into the PDF at about the resolution of a photo printout
// (150 dpi and up to 1.5 times that), not at the size of their file.
constexpr double kPdfPictureDotsPerCm = 150 / 2.54;
// The thinnest printed line: one dot of a 150 dpi printer.
constexpr double kPdfMinLinePoints = 72.0 / 150;
constexpr int kMaxJobNumber = 9999;

// Always returns at least one field: an empty value gives one empty field, and "pdf,,a4" gives
// three with an empty middle.
std::vector<std::string> splitFields(std::string_view value) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    fields.emplace_back(common::trimBlanks(value.substr(start, comma == std::string_view::npos ? value.npos : comma - start)));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

std::string describeErrno(int error) { return std::strerror(error); }

// Runs lp without a shell; the exit status tells whether the queue took the job.
bool runLp(const std::string& queue, const std::string& title, const PaperSize& paper, const std::string& file,
           std::string* error) {
  // Paper wider than 21.2 cm is sent as Letter (21.59 cm wide), and anything narrower as A4 (21.0
  // cm).
  const std::string media = paper.widthCm > 21.2 ? "media=Letter" : "media=A4";
  // "--" ends the options, so a file name starting with a dash is not read as an option.
  std::vector<std::string> arguments = {"lp", "-d", queue, "-t", title, "-o", media, "--", file};
  std::vector<char*> argv;
  // argv needs non-const char pointers into strings that outlive the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawnp searches PATH and returns its error number instead of setting errno.
  const int spawned = posix_spawnp(&child, "lp", nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    *error = "lp could not be started: " + describeErrno(spawned);
    return false;
  }
  int status = 0;
  // The wait is retried when a signal interrupts it.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "lp refused the job for queue \"" + queue + "\"";
    return false;
  }
  return true;
}

// Places a finished file under the first free jobNNNN.pdf of the folder without ever replacing one.
std::optional<std::filesystem::path> claimJobName(const std::filesystem::path& folder, const std::filesystem::path& written,
                                                 std::string* error) {
  for (int number = 1; number <= kMaxJobNumber; ++number) {
    char name[16];
    // The number is zero-padded to four digits, so 1 becomes job0001.pdf.
    std::snprintf(name, sizeof name, "job%04d.pdf", number);
    const std::filesystem::path target = folder / name;
    // link fails with EEXIST when the name is taken, so an existing job is never overwritten and
    // two processes cannot claim the same number. The written file keeps its own name; the caller
    // removes it.
    if (::link(written.c_str(), target.c_str()) == 0) return target;
    if (errno == EPERM || errno == ENOTSUP || errno == EMLINK) {
      // A file system without hard links: the number is claimed by creating its file, which the
      // finished job then replaces in one step.
      const int claimed = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (claimed >= 0) {
        ::close(claimed);
        if (::rename(written.c_str(), target.c_str()) == 0) return target;
        // errno is saved across unlink so the message reports the rename's failure.
        const int renameError = errno;
        ::unlink(target.c_str());
        errno = renameError;
      }
      // Only "number already taken" moves on to the next number; any other failure stops the
      // search.
      if (claimed >= 0 || errno != EEXIST) {
        *error = "cannot write into " + folder.string() + ": " + describeErrno(errno);
        return std::nullopt;
      }
      continue;
    }
    if (errno != EEXIST) {
      *error = "cannot write into " + folder.string() + ": " + describeErrno(errno);
      return std::nullopt;
    }
  }
  *error = "the folder " + folder.string() + " holds all job numbers up to 9999";
  return std::nullopt;
}

}  // namespace

PrinterList readPrinters() {
  PrinterList list;
  const std::vector<common::IniEntry> entries = machine()->ini().section("printers");
  for (const common::IniEntry& entry : entries) {
    // splitFields always returns at least one field, so fields[0] exists even for an empty value.
    const std::vector<std::string> fields = splitFields(entry.value);
    auto problem = [&](const std::string& why) {
      list.problems.push_back("wavedesk.ini line " + std::to_string(entry.line) + ": printer \"" + entry.key + "\" " + why);
    };
    Printer printer;
    printer.name = entry.key;
    if (common::equalsNoCase(fields[0], "pdf")) {
      printer.kind = PrinterKind::Pdf;
    } else if (common::equalsNoCase(fields[0], "cups")) {
      printer.kind = PrinterKind::Cups;
    } else {
      problem("has no kind pdf or cups");
      continue;
    }
    if (fields.size() < 2 || fields[1].empty()) {
      problem(printer.kind == PrinterKind::Pdf ? "names no folder" : "names no queue");
      continue;
    }
    printer.target = fields[1];
    if (fields.size() >= 3 && !fields[2].empty()) {
      // Without a third field the printer keeps its default paper.
      std::optional<PaperSize> paper = PaperSize::named(fields[2]);
      if (!paper) {
        problem("has unknown paper \"" + fields[2] + "\" (a4 or letter)");
        continue;
      }
      printer.paper = *paper;
    }
    list.printers.push_back(std::move(printer));
  }
  return list;
}

std::optional<Printer> defaultPrinter() {
  PrinterList list = readPrinters();
  if (list.printers.empty()) return std::nullopt;
  // The first valid entry in the ini's order; invalid entries are skipped.
  return list.printers.front();
}

bool writePdf(const Drawing& drawing, const PaperSize& paper, const std::filesystem::path& file, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  std::filesystem::path partial = file;
  // The process id in the suffix keeps two processes writing the same file from sharing one
  // partial file.
  partial += ".part" + std::to_string(getpid());
  cairo_surface_t* surface =
      cairo_pdf_surface_create(partial.c_str(), paper.widthCm * kPdfPointsPerCm, paper.heightCm * kPdfPointsPerCm);
  const PaintTarget target{kPdfPointsPerCm, kPdfMinLinePoints, kPdfPictureDotsPerCm, true};
  cairo_t* cr = cairo_create(surface);
  for (const DrawnPage& page : drawing.pages) {
    paintPage(cr, page, target);
    // Each drawn page ends with show_page, so N drawn pages give N PDF pages.
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes out the file, so the status read next includes write errors.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  std::error_code ignoredError;
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = "cannot write " + file.string() + ": " + cairo_status_to_string(status);
    std::filesystem::remove(partial, ignoredError);
    return false;
  }
  std::error_code renameError;
  // The rename replaces any existing file in one step.
  std::filesystem::rename(partial, file, renameError);
  if (renameError) {
    *error = "cannot write " + file.string() + ": " + renameError.message();
    std::filesystem::remove(partial, ignoredError);
    return false;
  }
  return true;
}

PrintResult printDrawing(const Printer& printer, const Drawing& drawing, const std::string& title) {
  PrintResult result;
  // A drawing without pages counts as printed, and nothing is written or sent.
  if (drawing.pages.empty()) {
    result.printed = true;
    return result;
  }
  if (printer.kind == PrinterKind::Pdf) {
    const std::filesystem::path folder = hostPath(printer.target);
    std::error_code error;
    if (folder.empty()) {
      result.error = "the folder " + printer.target + " of printer \"" + printer.name + "\" is on no drive";
      return result;
    }
    // Errors from creating the folder are not checked here; the is_directory test decides.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
      result.error = "the folder " + folder.string() + " of printer \"" + printer.name + "\" cannot be made";
      return result;
    }
    // Written under a name no job uses, then given the next free job number in one step.
    const std::filesystem::path written = folder / (".printing" + std::to_string(getpid()) + ".pdf");
    if (!writePdf(drawing, printer.paper, written, &result.error)) return result;
    std::optional<std::filesystem::path> job = claimJobName(folder, written, &result.error);
    // After a link the written file is a second name and is removed here; after the rename
    // fallback it is already gone and the error is ignored.
    std::filesystem::remove(written, error);
    if (!job) return result;
    result.pdfFile = *job;
    result.printed = true;
    return result;
  }
  char scratch[] = "/tmp/wavedesk-print-XXXXXX";
  const int descriptor = ::mkstemp(scratch);
  if (descriptor < 0) {
    result.error = "no scratch file for printing: " + describeErrno(errno);
    return result;
  }
  ::close(descriptor);
  // The scratch file is renamed to end in .pdf before writing.
  const std::filesystem::path pdf = std::string(scratch) + ".pdf";
  std::filesystem::rename(scratch, pdf);
  if (writePdf(drawing, printer.paper, pdf, &result.error) &&
      runLp(printer.target, title, printer.paper, pdf.string(), &result.error)) {
    result.printed = true;
  }
  std::error_code error;
  std::filesystem::remove(pdf, error);
  // The scratch name is removed too, for the case where the rename to .pdf did not happen.
  std::filesystem::remove(scratch, error);
  return result;
}

}  // namespace platform
