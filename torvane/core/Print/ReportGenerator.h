// The report generator as the document uses it: one generator per print or
// preview command, made through the document host and dropped right after.
// Generating reports its own failures by message number; printing and viewing
// follow whatever the generation did.
#pragma once

class IReportGenerator {
 public:
  virtual ~IReportGenerator() = default;
  // Builds the report output file of the document from the template.
  virtual void GenerateReport() = 0;
  // Hands the output file to the shell to print, or to show.
  virtual void PrintReport() = 0;
  virtual void ViewReport() = 0;
};
