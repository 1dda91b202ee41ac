// A static text drawn straight onto whatever lies beneath it (the title of
// a message dialog on its title bitmap). Its static styles choose how the
// text is drawn, as a static's text-drawing flags.
#pragma once

#include <QWidget>

#include <cstdint>

// Static styles (the low five bits are the static's type).
namespace StaticStyle {
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_RIGHT = 0x0002;
constexpr uint32_t SS_SIMPLE = 0x000B;
constexpr uint32_t SS_LEFTNOWORDWRAP = 0x000C;
constexpr uint32_t SS_TYPEMASK = 0x001F;
constexpr uint32_t SS_NOPREFIX = 0x0080;
constexpr uint32_t SS_CENTERIMAGE = 0x0200;
constexpr uint32_t SS_ENDELLIPSIS = 0x4000;
constexpr uint32_t SS_PATHELLIPSIS = 0x8000;
constexpr uint32_t SS_WORDELLIPSIS = 0xC000;
constexpr uint32_t SS_ELLIPSISMASK = 0xC000;
}  // namespace StaticStyle

// Text-drawing flags.
namespace DrawTextFlag {
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_NOPREFIX = 0x0800;
constexpr uint32_t DT_PATH_ELLIPSIS = 0x4000;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
constexpr uint32_t DT_WORD_ELLIPSIS = 0x40000;
}  // namespace DrawTextFlag

uint32_t GetTransparentStaticDrawFlags(uint32_t style);

class CTransparentStatic : public QWidget {
 public:
  explicit CTransparentStatic(QWidget* parent = nullptr, uint32_t style = 0);

  void SetText(const QString& text);
  QString GetText() const { return m_text; }
  void SetStyle(uint32_t style);
  uint32_t GetStyle() const { return m_style; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
  uint32_t m_style;
};
