// Printing and previewing the HTML report through Qt's print support: the
// report file, read as UTF-8, is laid out by a QTextDocument whose base URL is
// the report's folder, so its pictures are found beside it, and whose lines
// break between words. A word too wide for the page it is printed on (a long
// file name without spaces) breaks where it must, so every line stays on the
// page.
#pragma once

#include <memory>
#include <string>

class QPagedPaintDevice;
class QPrinter;
class QTextDocument;
class QWidget;

// The laid-out report; null when the file does not exist or cannot be read.
std::unique_ptr<QTextDocument> LoadReportDocument(const std::string& path);

// A copy of the laid-out report for printing on the printer as it is set
// up: the words whose text would run past the page's text area (2 cm inside
// the printer's margins, as printing places it) may break between any two
// characters, the widest first, until nothing runs past; every other word
// stays whole. Columns of fixed width and pictures wider than the page are
// left as they are.
std::unique_ptr<QTextDocument> FitReportToPage(const QTextDocument& report,
                                               QPagedPaintDevice& printer);

// Prints the report on the printer as it is set up (a PDF file in tests).
// False when the report cannot be read or the printer refuses it.
bool RenderReport(const std::string& path, QPrinter& printer);

// The print dialog, then printing on the chosen printer. A cancelled dialog
// is no failure. False when the report cannot be read or printed.
bool PrintReportWithDialog(const std::string& path, QWidget* pParent);

// The print preview of the report. False when the report cannot be read.
bool PreviewReport(const std::string& path, QWidget* pParent);
