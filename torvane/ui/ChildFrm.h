// The window of one document inside the main frame: always maximised, split
// side by side into the input view (left, 450 pixels wide whatever the
// window's size) and the output view. It owns its document and the
// document's host. Its system menu has no Size item.
#pragma once

#include <QMdiSubWindow>

#include <cstdint>
#include <functional>
#include <memory>

#include "ShellDocumentHost.h"

class CDocument;
class CInputForm;
class CMainFrame;
class COutputForm;
class QSplitter;

class CChildFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  static constexpr int kInputPaneWidth = 450;

  // The document is open (or new) before its window is made.
  CChildFrame(std::unique_ptr<CDocument> pDoc, CMainFrame& frame);
  ~CChildFrame() override;

  CDocument& GetDocument() const { return *m_pDoc; }
  CShellDocumentHost& GetHost() { return m_host; }
  QSplitter* GetSplitter() const { return m_pSplitter; }
  // 0: the input view's pane, 1: the output view's.
  QWidget* GetPane(int nPane) const;
  // The input view of an engine document; null for other documents.
  CInputForm* GetInputView() const { return m_pInputView; }
  // The output view of an engine document (null for other documents).
  COutputForm* GetOutputView() const { return m_pOutputView; }

  // The window title follows the document's.
  void SyncTitle();
  // Redraws the views.
  void UpdateViews();
  // A message the document posted to the input view; the view installs
  // the handler when it is made.
  std::function<void(unsigned, uintptr_t, intptr_t)> m_onInputViewMessage;
  void DeliverInputViewMessage(unsigned nMessage, uintptr_t wParam, intptr_t lParam) {
    if (m_onInputViewMessage) m_onInputViewMessage(nMessage, wParam, lParam);
  }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  CMainFrame& m_frame;
  CShellDocumentHost m_host;  // declared before the document, so it outlives it
  std::unique_ptr<CDocument> m_pDoc;
  QSplitter* m_pSplitter;
  CInputForm* m_pInputView = nullptr;
  COutputForm* m_pOutputView = nullptr;
  bool m_bRemaximise = false;
};
