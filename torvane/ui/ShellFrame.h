// What the shell's layers know of each other. The main frame (MainFrm.h)
// makes the document windows (ChildFrm.h), and each document has one host
// (ShellDocumentHost.h) that serves all of its windows. The host and the
// windows reach the main frame only through IShellFrame, and the host
// reaches each window on its document only through IDocumentWindow.
#pragma once

#include <cstdint>
#include <string>

class CDocument;
class CInputForm;
class COutputForm;
class CShellDocumentHost;
class IFileChooser;
class QWidget;

// One window on a document, as the document's host sees it.
class IDocumentWindow {
 public:
  virtual ~IDocumentWindow() = default;
  virtual void SetTitle(const std::string& title) = 0;
  // Redraws the window's views.
  virtual void UpdateViews() = 0;
  // The views of an engine document (null for other documents, and before
  // the view is set up).
  virtual CInputForm* GetInputView() const = 0;
  virtual COutputForm* GetOutputView() const = 0;
  // A message the document posted to its input view.
  virtual void DeliverInputViewMessage(unsigned nMessage, uintptr_t wParam, intptr_t lParam) = 0;
};

// What the documents' hosts and windows need of the main frame.
class IShellFrame {
 public:
  virtual ~IShellFrame() = default;
  // The main window, over which the documents' dialogs open.
  virtual QWidget* GetFrameWidget() = 0;
  virtual IFileChooser& GetFileChooser() = 0;
  // The folder the document file dialogs start in.
  virtual std::string GetDocumentFolder() const = 0;
  // The active document window and its document (null: none).
  virtual IDocumentWindow* GetActiveWindow() const = 0;
  virtual CDocument* GetActiveDocument() const = 0;
  // The frame's title, tabs, menus and commands follow the windows.
  virtual void OnUpdateFrameTitle() = 0;
  // True when the host's document may close (it was saved or not modified,
  // or the user chose not to save it).
  virtual bool SaveModified(CShellDocumentHost& host) = 0;
  // Whether a restored or minimised document window is maximised again:
  // true except while the user has the windows cascaded or tiled.
  virtual bool KeepsWindowsMaximised() const = 0;
  // A document window was maximised (windows are kept maximised again from
  // then on) or left the maximised state.
  virtual void OnWindowStateChanged(bool bMaximised) = 0;
};
