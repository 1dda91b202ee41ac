/*
 * Provides two QLineEdit subclasses. CTipEdit keeps two colour pairs and, on each focus change,
 * writes the matching pair into the Active and Inactive palette groups. When it is not editable,
 * its event override swallows typed characters, input-method input, the context menu, and middle
 * or right clicks before QLineEdit sees them; other keys and left clicks pass through.
 * CNumericEdit filters typed characters in keyPressEvent through TypedNumberChar. A validator
 * checks every other change to the whole text with ReadTypedNumberText and IsNumberFieldText.
 */
#include "Controls/TipEdit.h"

#include <QKeyEvent>
#include <QValidator>

#include <optional>
#include <string>

#include "Misc/NumParse.h"
#include "Sound.h"

namespace {

COLORREF FromColor(const QColor& color) {
  return ChartRGB(color.red(), color.green(), color.blue());
}

// A key that types one printable character (not a shortcut).
bool TypesText(const QKeyEvent& event) {
  const QString typed = event.text();
  // Requires exactly one printable character and neither Control nor Alt, so Ctrl+C or Alt+F count
  // as shortcuts. Shift is allowed, so capitals and shifted symbols count as typing.
  return typed.size() == 1 && typed[0].isPrint() &&
         !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Pastes and other programmatic insertions: the whole text must still read
// as a number text.
class CNumberTextValidator final : public QValidator {
 public:
  using QValidator::QValidator;

  // Ignores the cursor position. The input is replaced by the text ReadTypedNumberText returns, so
  // its normalisation reaches the edit. Returning Invalid makes QLineEdit reject the whole change.
  State validate(QString& input, int&) const override {
    const std::optional<std::string> read = ReadTypedNumberText(input.toStdString());
    if (!read || !IsNumberFieldText(*read)) return Invalid;
    input = QString::fromStdString(*read);
    return Acceptable;
  }
};

}  // namespace

CTipEdit::CTipEdit(QWidget* parent) : QLineEdit(parent) {
  const QPalette& p = palette();
  // Both pairs start from the current palette, so until a setter is called the edit looks the same
  // with or without the focus.
  m_focusTextColor = m_normalTextColor = FromColor(p.color(QPalette::Active, QPalette::Text));
  m_focusBkColor = m_normalBkColor = FromColor(p.color(QPalette::Active, QPalette::Base));
  ApplyColors();
}

void CTipEdit::ApplyColors() {
  QPalette p = palette();
  const QColor text = ToQColor(m_bFocused ? m_focusTextColor : m_normalTextColor);
  const QColor back = ToQColor(m_bFocused ? m_focusBkColor : m_normalBkColor);
  // Setting Inactive as well as Active keeps the colours while another window is active.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Base, back);
  }
  setPalette(p);
  update();
}

// Each colour setter stores its colour, repaints at once through ApplyColors, and always returns
// true.
bool CTipEdit::SetNormalBkColor(COLORREF color) {
  m_normalBkColor = color;
  ApplyColors();
  return true;
}

bool CTipEdit::SetFocusBkColor(COLORREF color) {
  m_focusBkColor = color;
  ApplyColors();
  return true;
}

bool CTipEdit::SetNormalTextColor(COLORREF color) {
  m_normalTextColor = color;
  ApplyColors();
  return true;
}

bool CTipEdit::SetFocusTextColor(COLORREF color) {
  m_focusTextColor = color;
  ApplyColors();
  return true;
}

bool CTipEdit::SetEditable(bool bEditable) {
  m_bEditable = bEditable;
  // Read-only, the edit itself still copies, selects and moves its caret,
  // and leaves the keys it has no use for to the window.
  setReadOnly(!bEditable);
  return true;
}

bool CTipEdit::SetTipText(const QString& text, bool bActivate) {
  m_tipText = text;
  // An empty tool tip shows nothing, but the text is still stored in m_tipText either way.
  setToolTip(bActivate ? text : QString());
  return true;
}

bool CTipEdit::SetTextFont(int nPoints, bool bBold, bool bItalic, const QString& face) {
  // The face name is cut to 31 characters, and underline and strike-out are always cleared.
  QFont font(face.left(31));
  font.setPointSize(nPoints);
  font.setBold(bBold);
  font.setItalic(bItalic);
  font.setUnderline(false);
  font.setStrikeOut(false);
  setFont(font);
  return true;
}

bool CTipEdit::event(QEvent* event) {
  // Filtering in event() runs before QLineEdit's own dispatch; editable edits skip it entirely.
  if (!m_bEditable) {
    switch (event->type()) {
      case QEvent::KeyPress: {
        // A typed character does nothing; Tab, Shift+Tab and every other key
        // take the normal way (the window's keys reach the window).
        const auto* pKey = static_cast<QKeyEvent*>(event);
        if (TypesText(*pKey)) {
          event->accept();
          return true;
        }
        break;
      }
      // Input-method text and the context menu, with its Paste entry, are swallowed whole.
      case QEvent::InputMethod:
      case QEvent::ContextMenu:
        event->accept();
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        // The right button does nothing; the middle one would paste the
        // selection here.
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::RightButton || button == Qt::MiddleButton) {
          event->accept();
          return true;
        }
        break;
      }
      // QLineEdit pastes the selection on the middle button's release, so that release is
      // swallowed as well.
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
          event->accept();
          return true;
        }
        break;
      default:
        break;
    }
  }
  return QLineEdit::event(event);
}

void CTipEdit::focusInEvent(QFocusEvent* event) {
  // The flag is set before ApplyColors so that it picks the focus pair.
  m_bFocused = true;
  ApplyColors();
  QLineEdit::focusInEvent(event);
}

void CTipEdit::focusOutEvent(QFocusEvent* event) {
  m_bFocused = false;
  ApplyColors();
  QLineEdit::focusOutEvent(event);
}

CNumericEdit::CNumericEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new CNumberTextValidator(this));
}

void CNumericEdit::keyPressEvent(QKeyEvent* event) {
  // Keys that type nothing go straight to QLineEdit; the validator still checks any text they
  // change.
  if (!TypesText(*event)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  QChar c = event->text()[0];
  // True only when the selection spans the whole text, in which case a typed point or minus
  // replaces the existing one.
  const bool bAllSelected = hasSelectedText() && selectionStart() == 0 &&
                            selectedText().size() == text().size();
  bool bConverted = false;
  // Only ASCII characters are mapped; bConverted records that the mapping changed the character,
  // which is then sent on as a point.
  if (c.unicode() < 128) {
    const QChar read = QLatin1Char(TypedNumberChar(static_cast<char>(c.unicode())));
    bConverted = read != c;
    c = read;
  }
  // Requires ASCII, because isDigit alone would also accept digits from other scripts.
  bool bPass = c.isDigit() && c.unicode() < 128;
  // A point or minus passes only if the text has none yet or is fully selected; e.g. with the text
  // "1.5", a second "." beeps.
  if (c == QLatin1Char('.') || c == QLatin1Char('-'))
    bPass = bAllSelected || !text().contains(c);
  if (!bPass) {
    GetSoundPlayer().Beep();
    // A rejected key is accepted after the beep so that it does not travel on to the parent.
    event->accept();
    return;
  }
  if (bConverted) {
    // The converted character is sent on as a new Period key event carrying ".", and the original
    // event takes over its accepted state.
    QKeyEvent point(event->type(), Qt::Key_Period, event->modifiers(), QStringLiteral("."),
                    event->isAutoRepeat(), event->count());
    QLineEdit::keyPressEvent(&point);
    event->setAccepted(point.isAccepted());
    return;
  }
  QLineEdit::keyPressEvent(event);
}
