// What a document needs of the windows that show it. The core never calls a
// window directly: the ui gives each document a host (one host object may
// serve every document) and tests give it a scripted one. A document without
// a host behaves as one whose views do not exist yet.
//
// Later parts of the document workflow add their own calls here; every call
// has a default body that does what a document without windows would see, so
// a host implements only what it shows.
#pragma once

#include "Print/ReportGenerator.h"

#include <cstdint>
#include <memory>
#include <string>

class CDocument;
class CReportSpecs;
class IFileChooser;

// Messages the document posts to its input view (wParam, lParam as given).
constexpr unsigned WM_SHOW_INFO_MESSAGE = 0x479;   // wParam: information message number
constexpr unsigned WM_SHOW_ERROR_MESSAGE = 0x47A;  // wParam: error message number
constexpr unsigned WM_OPEN_PORTFLOW = 0x47B;       // open the airflow editor

class IDocumentHost {
 public:
  virtual ~IDocumentHost() = default;

  // Redraws every view of the document.
  virtual void UpdateAllViews(CDocument& doc) { (void)doc; }

  // Whether the document's input and output views exist: the views set
  // themselves up after the document is made, and the document only talks to
  // views that exist.
  virtual bool HasInputView(const CDocument& doc) const {
    (void)doc;
    return false;
  }
  virtual bool HasOutputView(const CDocument& doc) const {
    (void)doc;
    return false;
  }

  // The output view's no-match flag: set when the last search found no cam.
  virtual void SetNoMatch(CDocument& doc, bool bNoMatch) {
    (void)doc;
    (void)bNoMatch;
  }

  // Whether the main window is the program's main frame, and the document of
  // its active document window (null when there is none).
  virtual bool HasMainFrame() const { return false; }
  virtual CDocument* GetActiveDocument() const { return nullptr; }

  // Queues a message for the document's input view. The host delivers it
  // from its event loop, in posting order, once the edit or run that posted
  // it has finished (never from inside this call). Only called while the
  // input view exists.
  virtual void PostInputViewMessage(CDocument& doc, unsigned nMessage, uintptr_t wParam,
                                    intptr_t lParam) {
    (void)doc;
    (void)nMessage;
    (void)wParam;
    (void)lParam;
  }

  // The input view redraws its power and torque chart from the results.
  virtual void UpdateChart(CDocument& doc) { (void)doc; }
  // The keyboard focus goes to the output view's cam list.
  virtual void FocusCamList(CDocument& doc) { (void)doc; }
  // The output view shows the last search again (Refresh selects the cam the
  // document holds when it is among the results, else the first).
  virtual void RefreshOutputView(CDocument& doc) { (void)doc; }
  // Runs the search progress dialog modally for the document's last search.
  virtual void RunSearchProgress(CDocument& doc) { (void)doc; }

  // Modal dialogs on the document; true when closed with OK (they have then
  // stored their values in the document).
  virtual bool ShowCompressionCalculator(CDocument& doc) {
    (void)doc;
    return false;
  }
  virtual bool ShowAirflowEditor(CDocument& doc) {
    (void)doc;
    return false;
  }
  // The report setup dialog on the document's report settings.
  virtual bool ShowReportSetup(CDocument& doc, CReportSpecs& specs) {
    (void)doc;
    (void)specs;
    return false;
  }
  // A report generator for one print or preview of the document; null when
  // the program has none.
  virtual std::unique_ptr<IReportGenerator> CreateReportGenerator(CDocument& doc,
                                                                  CReportSpecs& specs);

  // The chooser the document's Save As asks for a path (null: none, the
  // command does nothing).
  virtual IFileChooser* GetFileChooser() { return nullptr; }
  // The main frame's document tabs are built again (titles may have changed).
  virtual void UpdateDocumentTabs() {}

  // The report's view of the windows. The first selected row of the output
  // view's cam list, -1 when no row is selected or there is no output view.
  virtual int GetSelectedCamRow(const CDocument& doc) const {
    (void)doc;
    return -1;
  }
  // The input view's power and torque chart written as a BMP picture to
  // path; false when there is no chart or it could not be written.
  virtual bool SaveChartPicture(CDocument& doc, const std::string& path) {
    (void)doc;
    (void)path;
    return false;
  }
  // Prints the HTML report file at path through the print dialog, or shows
  // it in a print preview; false when it could not be read, printed or shown.
  virtual bool PrintReportFile(CDocument& doc, const std::string& path, bool bPreview) {
    (void)doc;
    (void)path;
    (void)bPreview;
    return false;
  }
};
