// The small light beside each group of the input view: green when the
// group's inputs are complete, red when not; in the grey scheme the light of
// the group under the mouse is the brighter one. A light that is out says
// why in its tool tip and its accessible description.
#pragma once

#include <QString>
#include <QWidget>

class CStatusLight : public QWidget {
 public:
  explicit CStatusLight(QWidget* parent = nullptr);

  // Each repaints the light only when its flag changes; `why` is the text
  // of the message that names what the group lacks, empty where none is known.
  void SetOk();
  void ClearOk(const QString& why = QString());
  void SetHighlight();
  void ClearHighlight();

  bool IsOk() const { return m_bOk; }
  bool IsHighlighted() const { return m_bHighlight; }
  QString GetWhy() const { return m_why; }
  // The application colour number the light is drawn in now.
  int GetColorNumber() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Change(bool& bFlag, bool bValue);
  void SetWhy(const QString& why);

  bool m_bOk = false;
  bool m_bHighlight = false;
  QString m_why;
};
