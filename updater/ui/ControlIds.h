// Controls of Updater's dialogs are found by their numbers, kept as their
// object names, so that callers and tests name them as the dialogs do.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

namespace ControlIds {

inline QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

// Gives the widget its number and returns it.
template <typename T>
T* WithId(T* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// A direct child by its number, or null.
inline QWidget* Find(const QWidget& dialog, int id) {
  return dialog.findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

}  // namespace ControlIds
