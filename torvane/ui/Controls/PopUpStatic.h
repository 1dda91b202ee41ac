// A text field that takes the keyboard focus as soon as the mouse passes
// over it, with a short flash from its centre outwards and the click sound.
// Its colours are numbers of the application colour table (AppColors.h).
// Without the notify style the field takes no mouse input at all.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

class CPopUpStatic : public QWidget {
 public:
  // The colour numbers, in the order SetColorIndices takes them.
  enum ColorSlot : int {
    kNormalBk,
    kNormalText,
    kAlternateBk,
    kAlternateText,
    kDisabledText,
    kDisabledShadow,
    kAlternateDisabledText,
    kAlternateDisabledShadow,
    kFocusBk,
    kFocusText,
    kColorSlotCount
  };
  // The flash: four fills 20 ms apart.
  static constexpr int kFlashSteps = 4;
  static constexpr int kFlashIntervalMs = 20;
  // The wave sound played when the field takes the focus by hovering.
  static constexpr int kClickSound = 134;

  explicit CPopUpStatic(QWidget* parent, bool bNotify = true);

  void SetText(const QString& text);
  QString GetText() const { return m_strText; }
  // The text as it shows: cut short with an ellipsis when it runs past the
  // field, which then shows the whole text as its tip.
  QString GetShownText() const;
  void SetAlternate(bool bAlternate);
  void SetColorIndices(const std::array<uint8_t, kColorSlotCount>& colors);
  const std::array<uint8_t, kColorSlotCount>& GetColorIndices() const { return m_nColors; }
  bool Enable(bool bEnable);
  bool HasNotifyStyle() const { return m_bNotify; }

  // 0 when no flash runs, else the number of fills shown so far.
  int GetFlashStep() const { return m_nFlashStep; }
  // One step of the flash (its timer's work; tests step it by hand).
  void AdvanceFlash();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  QColor ColorOf(ColorSlot slot) const;
  // The parent's font, drawn without antialiasing.
  QFont TextFont() const;

 private:
  QString m_strText;
  bool m_bAlternate = false;
  bool m_bNotify = true;
  std::array<uint8_t, kColorSlotCount> m_nColors{};
  int m_nFlashStep = 0;
  QTimer m_flashTimer;
};
