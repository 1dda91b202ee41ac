/*
 * Keeps two flags, complete and highlighted, which pick one of four application colours for a
 * square with a one-pixel black border. The reason a group is incomplete is kept beside them and
 * shown in the tool tip and the accessible description.
 */
#include "StatusLight.h"

#include <QPainter>

#include "AppColors.h"

CStatusLight::CStatusLight(QWidget* parent) : QWidget(parent) {}

void CStatusLight::SetOk() {
  Change(m_bOk, true);
  SetWhy(QString());
}
void CStatusLight::ClearOk(const QString& why) {
  Change(m_bOk, false);
  SetWhy(why);
}
void CStatusLight::SetHighlight() {
  Change(m_bHighlight, true);
}
void CStatusLight::ClearHighlight() {
  Change(m_bHighlight, false);
}

void CStatusLight::Change(bool& bFlag, bool bValue) {
  if (bFlag == bValue) return;
  bFlag = bValue;
  update();
}

void CStatusLight::SetWhy(const QString& why) {
  // The reason is rewritten when it changes or when no description has been set yet, so the first
  // call on a new light sets one even with an empty reason.
  if (why == m_why && !accessibleDescription().isEmpty()) return;
  m_why = why;
  setToolTip(why);
  setAccessibleDescription(m_bOk           ? QStringLiteral("Complete")
                           : why.isEmpty() ? QStringLiteral("Incomplete")
                                           : why);
}

int CStatusLight::GetColorNumber() const {
  if (m_bOk) return m_bHighlight ? 25 : 26;
  return m_bHighlight ? 27 : 28;
}

void CStatusLight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  painter.fillRect(r, Qt::black);
  painter.fillRect(r.adjusted(1, 1, -1, -1), GetAppColor(static_cast<uint8_t>(GetColorNumber())));
}
