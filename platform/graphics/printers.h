#pragma once
// The system's printers, as the prefix's wavedesk.ini names them:
//
//   [printers]
//   ; name = kind, target [, paper]     the first one is the default printer
//   Cover PDF = pdf, c:\prints\         ; each job a new PDF file in that folder (job0001.pdf, ...)
//   Office = cups, officejet, letter    ; a CUPS queue: the same PDF handed to lp
//
// Paper is A4 unless named (a4, letter). Every page prints at true size, the page's top-left corner at
// the paper's top-left corner. No [printers] section means no printers at all.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/drawing.h"

namespace platform {

enum class PrinterKind { Pdf, Cups };

struct Printer {
  std::string name;
  PrinterKind kind = PrinterKind::Pdf;
  std::string target;  // pdf: the folder (a path of the suite); cups: the queue
  PaperSize paper;
};

struct PrinterList {
  std::vector<Printer> printers;  // in the order written; the first is the default
  std::vector<std::string> problems;  // lines that could not be read, one readable text each
};

// The printers of this process's prefix, read anew at each call.
PrinterList readPrinters();
std::optional<Printer> defaultPrinter();

struct PrintResult {
  bool printed = false;
  std::string error;              // why not, for a person
  std::filesystem::path pdfFile;  // pdf printers: the file written
};

// Writes the drawing as a PDF file at a host path, every page on the given paper at true size. The file
// appears complete or not at all. False with a reason when it could not be written.
bool writePdf(const Drawing& drawing, const PaperSize& paper, const std::filesystem::path& file,
              std::string* error = nullptr);

// Prints a drawing on a printer, on the printer's paper. A pdf printer writes the next free jobNNNN.pdf
// in its folder; a cups printer hands the same PDF to lp. A drawing without pages prints nothing and
// counts as printed.
PrintResult printDrawing(const Printer& printer, const Drawing& drawing, const std::string& title = "Wavedesk");

}  // namespace platform
