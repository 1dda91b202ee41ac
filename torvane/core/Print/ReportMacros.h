// The report of one engine document: the macro text filter with the report
// vocabulary (873 macros) and the generation in two passes, template to work
// file and work file to report, in the report folder (GetFoliosetFolder).
//
// Every print or preview command makes one generator on the stack for its
// document and the document's report settings, generates, prints or views,
// and drops it. Generation changes nothing of the document but its report
// settings (filled when they are not set yet): when the engine runs with
// nitrous it simulates the engine once more without nitrous for the
// report's "on gasoline" curves and then puts the fuel choice, the nitrous
// value, the results and the modified flag back as they were.
//
// Expansions are HTML: every value is escaped (markup shows as text, line
// breaks become <br>, "_" becomes "&#95;" so the second pass cannot take a
// user's word for a macro). Only the three included files (page bottom,
// table of contents, glossary) are HTML by design and go in unescaped; the
// macros they hold are expanded by the second pass.
#pragma once

#include "Print/MacroProcessor.h"
#include "Print/ReportGenerator.h"
#include "Sim/SimResults.h"

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CReportSpecs;
class CTorvaneDoc;

class CReportMacros : public CMacroProcessor, public IReportGenerator {
 public:
  using Clock = std::function<std::time_t()>;

  // Neither pointer may be null (assertion failure); neither is owned.
  CReportMacros(CTorvaneDoc* pDoc, CReportSpecs* pSpecs);

  // Settings, the no-nitrous run, pass 1 and pass 2, then the chart picture
  // (written whatever the passes did). False when a pass failed (after its
  // message); a settings-file or included-file error does not count.
  bool GenerateReport() override;
  // Hand the report to the document host's printing, after a successful
  // GenerateReport only. Message 130 when the report cannot be read,
  // printed or shown.
  void PrintReport() override;
  void ViewReport() override;

  // The source of "now" for _DATE and _TIME (the system clock by default).
  void SetClock(Clock clock) { m_clock = std::move(clock); }

  // The report vocabulary: true when token is a macro, with its expansion.
  bool ExpandMacro(const std::string& token, std::string& expansion) override;

  // Every macro name, in table order.
  static std::vector<std::string> GetMacroNames();

  bool IsNitrous() const { return m_bNitrous; }

 private:
  void ShowReport(bool bPreview);
  void RunWithoutNitrous();

  CTorvaneDoc* m_pDoc;
  CReportSpecs* m_pSpecs;
  bool m_bNitrous = false;
  bool m_bGenerated = false;
  std::array<float, CSimResults::kMaxPoints> m_fNoNitrousHp{};
  std::array<float, CSimResults::kMaxPoints> m_fNoNitrousTorque{};
  Clock m_clock;

  friend struct ReportContext;
};
