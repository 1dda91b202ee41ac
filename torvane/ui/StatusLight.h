// The small light beside each group of the input view: green when the
// group's inputs are complete, red when not; in the grey scheme the light of
// the group under the mouse is the brighter one.
#pragma once

#include <QWidget>

class CStatusLight : public QWidget {
 public:
  explicit CStatusLight(QWidget* parent = nullptr);

  // Each repaints the light only when its flag changes.
  void SetOk();
  void ClearOk();
  void SetHighlight();
  void ClearHighlight();

  bool IsOk() const { return m_bOk; }
  bool IsHighlighted() const { return m_bHighlight; }
  // The application colour number the light is drawn in now.
  int GetColorNumber() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Change(bool& bFlag, bool bValue);

  bool m_bOk = false;
  bool m_bHighlight = false;
};
