// What a document needs of the windows that show it. The core never calls a
// window directly: the ui gives each document a host (one host object may
// serve every document) and tests give it a scripted one. A document without
// a host behaves as one whose views do not exist yet.
//
// Later parts of the document workflow add their own calls here; every call
// has a default body that does what a document without windows would see, so
// a host implements only what it shows.
#pragma once

#include <string>

class CDocument;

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
