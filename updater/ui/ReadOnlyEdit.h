// A multi-line edit whose read-only text is shown on white rather than on
// the window colour (the licence page, the log viewer).
#pragma once

#include <QPlainTextEdit>

class CReadOnlyEdit : public QPlainTextEdit {
 public:
  explicit CReadOnlyEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {
    setReadOnly(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    setPalette(colours);
  }
};
