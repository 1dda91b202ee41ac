// A window on one document inside the main frame: maximised, split side by
// side into the input view (left, 450 pixels wide whatever the window's
// size) and the output view. Every window on a document shares the
// document's host, which owns the document: the document goes with its last
// window. Its system menu has no Size item.
#pragma once

#include <QMdiSubWindow>

#include <cstdint>
#include <functional>
#include <memory>

#include "ShellDocumentHost.h"
#include "ShellFrame.h"

class CDocument;
class CInputForm;
class COutputForm;
class QSplitter;

class CChildFrame : public QMdiSubWindow, public IDocumentWindow {
  Q_OBJECT

 public:
  static constexpr int kInputPaneWidth = 450;

  // The document is open (or new) in its host before its window is made.
  CChildFrame(std::shared_ptr<CShellDocumentHost> pHost, IShellFrame& frame);
  ~CChildFrame() override;

  CDocument& GetDocument() const { return m_pHost->GetDocument(); }
  CShellDocumentHost& GetHost() const { return *m_pHost; }
  const std::shared_ptr<CShellDocumentHost>& GetSharedHost() const { return m_pHost; }
  QSplitter* GetSplitter() const { return m_pSplitter; }
  // 0: the input view's pane, 1: the output view's.
  QWidget* GetPane(int nPane) const;
  // The input view of an engine document; null for other documents.
  CInputForm* GetInputView() const override { return m_pInputView; }
  // The output view of an engine document (null for other documents).
  COutputForm* GetOutputView() const override { return m_pOutputView; }

  void SetTitle(const std::string& title) override;
  // Redraws the views.
  void UpdateViews() override;
  // A message the document posted to the input view; the view installs
  // the handler when it is made.
  std::function<void(unsigned, uintptr_t, intptr_t)> m_onInputViewMessage;
  void DeliverInputViewMessage(unsigned nMessage, uintptr_t wParam, intptr_t lParam) override {
    if (m_onInputViewMessage) m_onInputViewMessage(nMessage, wParam, lParam);
  }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  IShellFrame& m_frame;
  std::shared_ptr<CShellDocumentHost> m_pHost;  // the document lives as long as this
  QSplitter* m_pSplitter;
  CInputForm* m_pInputView = nullptr;
  COutputForm* m_pOutputView = nullptr;
  bool m_bRemaximise = false;
};
