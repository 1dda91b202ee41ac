// Printing and previewing the HTML report through Qt's print support: the
// report file, read as UTF-8, is laid out by a QTextDocument whose base URL is
// the report's folder, so its pictures are found beside it, and whose lines
// break only between words.
#pragma once

#include <memory>
#include <string>

class QPrinter;
class QTextDocument;
class QWidget;

// The laid-out report; null when the file does not exist or cannot be read.
std::unique_ptr<QTextDocument> LoadReportDocument(const std::string& path);

// Prints the report on the printer as it is set up (a PDF file in tests).
// False when the report cannot be read or the printer refuses it.
bool RenderReport(const std::string& path, QPrinter& printer);

// The print dialog, then printing on the chosen printer. A cancelled dialog
// is no failure. False when the report cannot be read or printed.
bool PrintReportWithDialog(const std::string& path, QWidget* pParent);

// The print preview of the report. False when the report cannot be read.
bool PreviewReport(const std::string& path, QWidget* pParent);
