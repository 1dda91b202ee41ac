// Text typed as a person types it on a US keyboard: a capital or a shifted
// sign comes with Shift held, its own press before the key and its release
// after, as the window system delivers them.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

inline bool TypedWithShift(QChar c) {
  return c.isUpper() || QStringLiteral("~!@#$%^&*()_+{}|:\"<>?").contains(c);
}

// Each key goes to pTarget, or where a keyboard sends it when that is null.
inline void TypeAsShown(QWidget* pTarget, const QString& text) {
  for (const QChar c : text) {
    const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Click, pTarget, key, QString(c),
                        TypedWithShift(c) ? Qt::ShiftModifier : Qt::NoModifier);
  }
}
