// The restore tool: brings back the version before the last update from the
// restore information that update left. It explains what will happen,
// replays the backups on Restore with the progress shown, asks before it
// closes a running application, and cannot be closed while busy. A restore
// that fails ends with the error dialog and writes nothing back.
#pragma once

#include <QDialog>

#include <memory>

#include "engine/Restore.h"
#include "engine/Thread.h"

class CMailbox;
class IUpdaterPresenter;
class QLabel;
class QProgressBar;
class QPushButton;
struct SMessage;

class CRestoreDlg : public QDialog {
 public:
  static constexpr int kExplanationId = 1001;
  static constexpr int kRestoreId = 1067;
  static constexpr int kProgressLabelId = 1068;
  static constexpr int kProgressId = 1070;
  static constexpr int kCloseId = 1072;

  // The presenter asks the close question and shows a failure.
  explicit CRestoreDlg(IUpdaterPresenter& presenter, QWidget* parent = nullptr);
  ~CRestoreDlg() override;

  // IDOK (Close) or IDCANCEL (Escape, close box); IDCANCEL at once, without
  // showing, when the previous version left no restore information.
  int DoModal();
  void reject() override;
  void OnRestore();

  bool IsBusy() const { return m_busy; }
  const CRestoreTool& GetTool() const { return m_tool; }
  QWidget* GetControl(int id) const;

 private:
  void Drain();
  void OnMessage(const SMessage& message);
  // The worker's one report: done, or an error with its detail.
  // reason, when given, is the refusal's own text, shown as it stands.
  void OnRestoreEnd(bool succeeded, int error, const std::string& detail,
                    const std::string& reason = {});

  IUpdaterPresenter& m_presenter;
  CRestoreTool m_tool;
  std::shared_ptr<CMailbox> m_mailbox;
  CThreadRef m_ref;
  bool m_busy = false;
  QPushButton* m_restore = nullptr;
  QPushButton* m_close = nullptr;
  QProgressBar* m_progress = nullptr;
};
