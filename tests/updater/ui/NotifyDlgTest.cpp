// The notifier window offscreen: its fade and hold tick by tick, the mouse
// holding it, the close area, the placement, the skin and its colour key,
// and the values it takes from the settings.
#include "ui/NotifyDlg.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include "support/TempFolder.h"
#include "ui/HtmlStatic.h"

namespace {

// A 200 x 100 skin, magenta in its top-left corner.
QString WriteSkin(TempFolder& folder) {
  // The skin's size becomes the window's size (200 x 100 below), and its 10 x 10 magenta corner is
  // the colour that the window mask cuts out, so point (5, 5) falls outside the mask and (50, 50)
  // inside.
  QImage skin(200, 100, QImage::Format_RGB32);
  skin.fill(QColor(30, 60, 120));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) skin.setPixelColor(x, y, QColor(255, 0, 255));
  const QString path = QString::fromStdString(folder / "skin.bmp");
  // EXPECT rather than ASSERT because the helper returns a value; a failed save still returns the
  // path, and the dialog then behaves as with a missing skin.
  EXPECT_TRUE(skin.save(path, "BMP"));
  return path;
}

// Each test gets a fresh dialog over a work area whose left edge is at 100 and top edge at 50,
// 1000 wide and 700 high, with a close area in the skin's top-right 20 x 20 corner.
class NotifyDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dialog = std::make_unique<CNotifyDlg>(WriteSkin(m_folder), QRect(100, 50, 1000, 700));
    // A transparency of 200 is the opacity the fade-in climbs to in steps of 10, so it is reached
    // on tick 20.
    m_dialog->SetTransparency(200);
    m_dialog->SetCloseRect(QRect(180, 0, 20, 20));
    m_dialog->SetDescriptionRect(QRect(10, 40, 180, 50));
  }
  // Drives the fade and hold handlers directly rather than through real timers, so each step can
  // be counted and checked.
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) m_dialog->OnFadeTimer();
  }
  void Holds(int count) {
    for (int i = 0; i < count; ++i) m_dialog->OnHoldTimer();
  }
  // Twenty ticks raise the opacity to 200, and the twenty-first ends the fade-in and starts the
  // hold.
  void FadeInFully() {
    m_dialog->Show();
    Ticks(21);
  }

  TempFolder m_folder;
  std::unique_ptr<CNotifyDlg> m_dialog;
};

TEST_F(NotifyDlg, FadesInToItsOpacityHoldsAndFadesOut) {
  m_dialog->Show();
  EXPECT_TRUE(m_dialog->IsFading());
  for (int tick = 1; tick <= 20; ++tick) {
    m_dialog->OnFadeTimer();
    // ASSERT stops at the first wrong tick, and the streamed tick number says which one it was.
    ASSERT_EQ(m_dialog->GetOpacity(), 10 * tick) << "tick " << tick;
    ASSERT_TRUE(m_dialog->IsFading()) << "tick " << tick;
  }
  EXPECT_TRUE(m_dialog->isVisible());
  m_dialog->OnFadeTimer();
  EXPECT_EQ(m_dialog->GetOpacity(), 200) << "the 21st tick ends the fade-in";
  EXPECT_FALSE(m_dialog->IsFading());
  EXPECT_TRUE(m_dialog->IsHolding());
  // windowOpacity runs from 0 to 1, so 200 maps to 200 / 255, about 0.784.
  EXPECT_NEAR(m_dialog->windowOpacity(), 200 / 255.0, 0.01);

  // The default show time of 30 holds for 31 ticks of 100 ms.
  Holds(30);
  EXPECT_TRUE(m_dialog->IsHolding());
  // The counter counts down from the show time of 30, so after 30 holds it is 0 but still holding,
  // and the 31st hold ends the hold.
  EXPECT_EQ(m_dialog->GetHoldCounter(), 0);
  Holds(1);
  EXPECT_FALSE(m_dialog->IsHolding());
  EXPECT_TRUE(m_dialog->IsFadingOut());

  // The fade-out steps down by 10 from 200, reaching 0 after 20 ticks while the window is still
  // shown.
  Ticks(20);
  EXPECT_EQ(m_dialog->GetOpacity(), 0);
  EXPECT_TRUE(m_dialog->isVisible());
  Ticks(1);
  EXPECT_FALSE(m_dialog->isVisible()) << "the fade-out hides the window on its 21st tick";
  EXPECT_FALSE(m_dialog->IsFading());
  EXPECT_FALSE(m_dialog->IsShowing());
}

TEST_F(NotifyDlg, ANewNoticeFadesInFromWhereTheOldOneIs) {
  FadeInFully();
  Holds(31);
  Ticks(10);
  // After 31 holds the fade-out has begun, and 10 ticks take it from 200 to 100.
  ASSERT_EQ(m_dialog->GetOpacity(), 100);
  m_dialog->Show();
  Ticks(1);
  EXPECT_EQ(m_dialog->GetOpacity(), 110);
  EXPECT_FALSE(m_dialog->IsFadingOut());
}

TEST_F(NotifyDlg, TheMouseOnTheNoticeHoldsItAndLeavingLetsTheRestRunOut) {
  FadeInFully();
  // Ten holds leave the countdown at 20, the value the leave must resume from.
  Holds(10);
  // sendEvent delivers synchronously, so the hold state can be checked on the next line.
  QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
  QApplication::sendEvent(m_dialog.get(), &enter);
  EXPECT_FALSE(m_dialog->IsHolding());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(m_dialog.get(), &leave);
  EXPECT_TRUE(m_dialog->IsHolding());
  EXPECT_EQ(m_dialog->GetHoldCounter(), 20) << "the hold goes on where it stopped";

  // A hover over the description holds it too.
  emit m_dialog->GetDescriptionControl()->mouseHovered(QPoint(5, 5));
  EXPECT_FALSE(m_dialog->IsHolding());
  QApplication::sendEvent(m_dialog.get(), &leave);
  EXPECT_TRUE(m_dialog->IsHolding());

  // A mouse that rests on it while it fades in holds it from the start.
  m_dialog->Show();
  QApplication::sendEvent(m_dialog.get(), &enter);
  Ticks(1);
  EXPECT_FALSE(m_dialog->IsFading());
  EXPECT_FALSE(m_dialog->IsHolding());
}

TEST_F(NotifyDlg, OnlyAClickInTheCloseAreaFadesItOutAndOnlyThereIsTheHand) {
  FadeInFully();
  const auto moveTo = [this](QPoint point) {
    QMouseEvent move(QEvent::MouseMove, point, m_dialog->mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_dialog.get(), &move);
  };
  // (190, 10) lies inside the close area, which spans x 180 to 199 and y 0 to 19; (100, 20) lies
  // outside it.
  moveTo(QPoint(190, 10));
  EXPECT_EQ(m_dialog->cursor().shape(), Qt::PointingHandCursor);
  moveTo(QPoint(100, 20));
  EXPECT_EQ(m_dialog->cursor().shape(), Qt::ArrowCursor);

  QTest::mouseClick(m_dialog.get(), Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_FALSE(m_dialog->IsFadingOut()) << "a click outside the close area does nothing";
  QTest::mouseClick(m_dialog.get(), Qt::RightButton, {}, QPoint(190, 10));
  EXPECT_FALSE(m_dialog->IsFadingOut()) << "nor does another button";
  QTest::mouseClick(m_dialog.get(), Qt::LeftButton, {}, QPoint(190, 10));
  EXPECT_TRUE(m_dialog->IsFadingOut());
  EXPECT_TRUE(m_dialog->IsFading());
  EXPECT_FALSE(m_dialog->IsHolding());
}

TEST_F(NotifyDlg, SitsAtTheLowerRightOfTheWorkAreaWithItsColourKeyCutOut) {
  EXPECT_EQ(m_dialog->size(), QSize(200, 100));
  // From the area's right and bottom edges, not from its width and height.
  EXPECT_EQ(m_dialog->pos(), QPoint(100 + 1000 - 200 - 10, 50 + 700 - 100 - 10));
  EXPECT_FALSE(m_dialog->mask().contains(QPoint(5, 5)));
  EXPECT_TRUE(m_dialog->mask().contains(QPoint(50, 50)));
  const Qt::WindowFlags flags = m_dialog->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  // WindowType_Mask keeps only the window-type bits, so the hint flags checked above do not
  // disturb the comparison with Qt::Tool.
  EXPECT_TRUE((flags & Qt::WindowType_Mask) == Qt::Tool) << "no taskbar entry";

  // A skin that does not load leaves an invisible notice.
  CNotifyDlg broken(QString::fromStdString(m_folder / "missing.bmp"), QRect(0, 0, 800, 600));
  EXPECT_EQ(broken.size(), QSize(0, 0));
  broken.Show();
  // Thirty ticks are more than the 21 a full fade-in needs, yet the zero-sized window never
  // becomes visible.
  for (int i = 0; i < 30; ++i) broken.OnFadeTimer();
  EXPECT_FALSE(broken.isVisible());
}

TEST_F(NotifyDlg, TakesTransparencyAndTitleFontAsTheSettingsWriteThem) {
  // Values above 255 and negative values both give 255, while 0 stays 0 and values in range pass
  // through.
  const std::pair<int, int> transparencies[] = {
      {300, 255}, {-5, 255}, {0, 0}, {255, 255}, {200, 200}};
  for (const auto& [value, opacity] : transparencies) {
    m_dialog->SetTransparency(value);
    EXPECT_EQ(m_dialog->GetMaxOpacity(), opacity) << value;
  }
  // The style text is matched regardless of case and word order, joined by a space, a comma or
  // nothing, and an empty style sets no attribute.
  struct SStyle {
    const char* style;
    bool bold, italic, underline, strikeOut;
  } styles[] = {
      {"", false, false, false, false},
      {"Bold Italic", true, true, false, false},
      {"ITALICBOLD", true, true, false, false},
      {"underline,StrikeOut", false, false, true, true},
  };
  for (const SStyle& s : styles) {
    m_dialog->SetTitleFont("Verdana", 12, s.style);
    const QFont& font = m_dialog->GetTitleFont();
    EXPECT_EQ(font.bold(), s.bold) << s.style;
    EXPECT_EQ(font.italic(), s.italic) << s.style;
    EXPECT_EQ(font.underline(), s.underline) << s.style;
    EXPECT_EQ(font.strikeOut(), s.strikeOut) << s.style;
    // The point size is kept whatever the style string holds.
    EXPECT_EQ(font.pointSize(), 12) << s.style;
  }
}

}  // namespace
