// The report generator as the document uses it: one generator per print or
// preview command, made through the document host and dropped right after.
// Generating reports its own failures by message number and says whether a
// new report was written; printing and viewing refuse a report whose
// generation failed, so a stale one is never handed on.
#pragma once

class IReportGenerator {
 public:
  virtual ~IReportGenerator() = default;
  // Builds the report output file of the document from the template. False
  // when the template could not be turned into a report.
  virtual bool GenerateReport() = 0;
  // Print the generated report (print dialog), or show it in a print preview.
  virtual void PrintReport() = 0;
  virtual void ViewReport() = 0;
};
