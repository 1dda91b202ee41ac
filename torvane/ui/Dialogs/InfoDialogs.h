// The small modal information dialogs: the help dialog (shown at every start
// and by Help > Torvane Help...), the tutorial notice, the acceptable-cams
// dialog of the output view and the about box. Each closes with OK (Enter)
// or Escape.
#pragma once

#include <QDialog>

class CDocument;
class QLabel;
class QString;

// A label showing bitmap nBitmap centred, and a word-wrapped text.
QLabel* PictureLabel(int nBitmap, QWidget* parent);
QLabel* ParagraphLabel(const QString& text, QWidget* parent);

// Near-white background, navy text on white controls.
class CLightDialog : public QDialog {
 public:
  explicit CLightDialog(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CHelpDlg : public CLightDialog {
 public:
  static constexpr int kHeadingLine1 = 1197;
  static constexpr int kHeadingLine2 = 1198;

  explicit CHelpDlg(QWidget* parent = nullptr);
  // The two heading lines, which the dialog paints itself in bold 9-point
  // Arial over their hidden placeholders.
  QLabel* GetHeading(int nId) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* m_pHeading1;
  QLabel* m_pHeading2;
};

class CTutWarnDlg : public CLightDialog {
 public:
  explicit CTutWarnDlg(QWidget* parent = nullptr);
};

class CNoMatchDlg : public QDialog {
 public:
  // The document is kept for the dialog's callers; the dialog shows no value.
  explicit CNoMatchDlg(CDocument* pDoc, QWidget* parent = nullptr);

 private:
  CDocument* m_pDoc;
};

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
