// The base of the program's documents: a title, the path of the file it was
// read from or saved to, the modified flag, and the host that reaches its
// views (DocumentHost.h). It knows nothing of the engine.
#pragma once

#include <string>

class IDocumentHost;

class CDocument {
 public:
  CDocument() = default;
  virtual ~CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  // A new, empty document: no path and not modified. Derived documents put
  // their contents into the new-document state first. False refuses it.
  virtual bool OnNewDocument();
  // Fills the document from the file at path; false (after its message)
  // when it cannot, and the document is then dropped. The base only checks
  // that the file can be opened (message 43 otherwise).
  virtual bool OnOpenDocument(const std::string& path);
  // Writes the document to path; false (after its message) when nothing or
  // not all was saved. The base saves nothing.
  virtual bool OnSaveDocument(const std::string& path);

  const std::string& GetTitle() const { return m_strTitle; }
  void SetTitle(std::string title) { m_strTitle = std::move(title); }
  // Empty until the document is read from or saved to a file.
  const std::string& GetPathName() const { return m_strPathName; }
  void SetPathName(std::string path) { m_strPathName = std::move(path); }

  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }

  // The host is not owned and must outlive the document (or be reset to
  // null first).
  void SetHost(IDocumentHost* pHost) { m_pHost = pHost; }
  IDocumentHost* GetHost() const { return m_pHost; }

  // Redraws every view through the host; nothing without one.
  void UpdateAllViews();

 private:
  std::string m_strTitle;
  std::string m_strPathName;
  bool m_bModified = false;
  IDocumentHost* m_pHost = nullptr;
};
