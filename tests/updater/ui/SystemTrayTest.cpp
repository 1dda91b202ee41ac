// The tray icon over a recording notification area: the field sizes, the
// balloon, the animation, clicks, and a desktop without a notification area.
#include "ui/SystemTray.h"

#include <gtest/gtest.h>

#include "ui/UpdaterBitmaps.h"
#include "updater/ui/FakeTrayHost.h"

namespace {

// The record is shared with the fake host, so the test can read what the tray sent after the tray
// owns the host. record is declared first, so it is built before tray's initializer uses it.
struct STray {
  std::shared_ptr<STrayRecord> record = std::make_shared<STrayRecord>();
  CSystemTray tray{std::make_unique<CFakeTrayHost>(record)};
};

// The limits are 127 bytes for the tip, 255 for the balloon text and 63 for the title. A UTF-8
// character that crosses a limit is dropped whole. For example, 126 't' plus the two-byte é is 128
// bytes; cutting at 127 would split é, so 126 bytes remain.
TEST(SystemTray, TextsAreCutToTheirFieldsOnACharacterBoundary) {
  const std::string e = "\xC3\xA9";         // two bytes
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  struct SCase {
    const char* what;
    std::string tip, text, title;
    size_t tipBytes, textBytes, titleBytes;
  } cases[] = {
      {"a tooltip of 200 characters keeps 127", std::string(200, 't'), "x", "y", 127, 1, 1},
      {"a character across the tooltip's end goes whole", std::string(126, 't') + e, "x", "y", 126,
       1, 1},
      {"balloon text and title keep 255 and 63", "t", std::string(300, 'x'), std::string(70, 'y'),
       1, 255, 63},
      {"a three-byte character across the title's end goes whole", "t", std::string(254, 'x') + e,
       std::string(62, 'y') + euro, 1, 254, 62},
      {"texts inside their fields stay whole", std::string(127, 't'), std::string(253, 'x') + e,
       std::string(60, 'y') + euro, 127, 255, 63},
  };
  // In the fourth case the text is 254+2=256 bytes and é crosses 255, so 254 bytes remain. The
  // title is 62+3=65 bytes and € crosses 63, so 62 remain. In the fifth case 253+2=255 and 60+3=63
  // fit exactly.
  for (const SCase& c : cases) {
    STray t;
    ASSERT_TRUE(t.tray.Create({}, c.tip, QIcon(), 109));
    ASSERT_TRUE(t.tray.ShowBalloonText(c.text, c.title, NIIF_WARNING, 10));
    EXPECT_EQ(t.tray.GetTipText().size(), c.tipBytes) << c.what;
    // tips.back() is the last tip the tray sent to the host.
    EXPECT_EQ(t.record->tips.back(), c.tip.substr(0, c.tipBytes)) << c.what;
    ASSERT_EQ(t.record->balloons.size(), 1u) << c.what;
    EXPECT_EQ(t.record->balloons[0].text, c.text.substr(0, c.textBytes)) << c.what;
    EXPECT_EQ(t.record->balloons[0].title, c.title.substr(0, c.titleBytes)) << c.what;
  }
}

// The balloon arguments given to Create show a balloon at once, and its time of 4 arrives as 4000
// milliseconds.
TEST(SystemTray, ABalloonHasItsKindAndTimeAndNeedsAnIconInView) {
  STray t;
  ASSERT_TRUE(t.tray.Create({}, "tip", QIcon(), 109, false, "first", "title", NIIF_ERROR, 4));
  ASSERT_EQ(t.record->balloons.size(), 1u);
  EXPECT_EQ(t.record->balloons[0].kind, NIIF_ERROR);
  EXPECT_EQ(t.record->balloons[0].milliseconds, 4000);
  EXPECT_TRUE(t.record->visible);

  // A later tooltip does not repeat the balloon.
  EXPECT_TRUE(t.tray.SetTipText("next"));
  EXPECT_EQ(t.record->balloons.size(), 1u);

  // After DeleteTrayIcon the icon is hidden and counted as removed. A later balloon fails, and
  // nothing new reaches the host.
  t.tray.DeleteTrayIcon();
  EXPECT_FALSE(t.record->visible);
  EXPECT_TRUE(t.tray.IsRemoved());
  EXPECT_FALSE(t.tray.ShowBalloonText("gone", "title", NIIF_INFO, 10));
  EXPECT_EQ(t.record->balloons.size(), 1u);

  // Without balloon support there is none.
  STray plain;
  // A host that reports no balloon support makes ShowBalloonText fail without recording anything.
  plain.record->messages = false;
  ASSERT_TRUE(plain.tray.Create({}, "tip", QIcon(), 109));
  EXPECT_FALSE(plain.tray.ShowBalloonText("text", "title", NIIF_INFO, 10));
  EXPECT_TRUE(plain.record->balloons.empty());
}

TEST(SystemTray, TheAnimationCyclesItsRangeAndEndingItPutsTheIconBack) {
  STray t;
  ASSERT_TRUE(t.tray.Create({}, "tip", QIcon(), 109));
  ASSERT_TRUE(t.tray.SetIconFromResource(UpdaterBitmaps::kIconTrayReady));
  // A range whose first id is above its last is refused. So is a start with no icons loaded.
  EXPECT_FALSE(t.tray.LoadAnimationIcons(116, 112));
  EXPECT_FALSE(t.tray.StartAnimation(300)) << "no icons loaded yet";
  ASSERT_TRUE(t.tray.LoadAnimationIcons(112, 116));
  ASSERT_TRUE(t.tray.StartAnimation(300));
  EXPECT_TRUE(t.tray.IsAnimating());

  // The range 112..116 holds five icons, and the first is shown at start. Six ticks then show 113,
  // 114, 115 and 116, wrap back to 112, and show 113.
  std::vector<int> shown{t.tray.GetIconNumber()};
  for (int tick = 0; tick < 6; ++tick) {
    t.tray.OnAnimationTimer();
    shown.push_back(t.tray.GetIconNumber());
  }
  EXPECT_EQ(shown, (std::vector<int>{112, 113, 114, 115, 116, 112, 113}));

  // Ending the animation puts back the icon shown before it started.
  t.tray.EndAnimation();
  EXPECT_FALSE(t.tray.IsAnimating());
  EXPECT_EQ(t.tray.GetIconNumber(), UpdaterBitmaps::kIconTrayReady);

  // A new range replaces the old one; the saved icon is the one before it.
  ASSERT_TRUE(t.tray.LoadAnimationIcons(117, 120));
  ASSERT_TRUE(t.tray.StartAnimation(300));
  EXPECT_EQ(t.tray.GetIconNumber(), 117);
  // The new range is loaded and started while the 117 range runs. Ending still brings back
  // kIconTrayReady rather than a frame of the earlier animation.
  ASSERT_TRUE(t.tray.LoadAnimationIcons(121, 128));
  ASSERT_TRUE(t.tray.StartAnimation(300));
  t.tray.EndAnimation();
  EXPECT_EQ(t.tray.GetIconNumber(), UpdaterBitmaps::kIconTrayReady);
}

TEST(SystemTray, ClicksReachTheOwnerWithTheIconId) {
  STray t;
  std::vector<std::pair<int, uint32_t>> clicks;
  ASSERT_TRUE(t.tray.Create([&](int id, uint32_t message) { clicks.emplace_back(id, message); },
                            "tip", QIcon(), 109));
  // record->click is the handler the fake host keeps from Create. Calling it stands in for a
  // message from the notification area.
  ASSERT_TRUE(t.record->click);
  t.record->click(WM_RBUTTONUP);
  t.record->click(WM_LBUTTONDBLCLK);
  EXPECT_EQ(clicks,
            (std::vector<std::pair<int, uint32_t>>{{109, WM_RBUTTONUP}, {109, WM_LBUTTONDBLCLK}}));
}

// With no notification area every call returns false. DeleteTrayIcon still runs, and afterwards
// the tip is empty, the icon number is 0 and the host has recorded no traffic.
TEST(SystemTray, WithoutANotificationAreaEveryOperationFailsAndChangesNothing) {
  STray t;
  t.record->available = false;
  EXPECT_FALSE(t.tray.Create({}, "tip", QIcon(), 109, false, "balloon", "title"));
  EXPECT_FALSE(t.tray.SetTipText("tip"));
  EXPECT_FALSE(t.tray.ShowBalloonText("text", "title", NIIF_INFO, 10));
  EXPECT_FALSE(t.tray.SetIconFromResource(UpdaterBitmaps::kIconTrayReady));
  EXPECT_FALSE(t.tray.LoadAnimationIcons(112, 116));
  EXPECT_FALSE(t.tray.StartAnimation(300));
  EXPECT_FALSE(t.tray.HideTrayIcon());
  t.tray.DeleteTrayIcon();
  EXPECT_TRUE(t.tray.GetTipText().empty());
  EXPECT_EQ(t.tray.GetIconNumber(), 0);
  EXPECT_FALSE(t.record->visible);
  EXPECT_TRUE(t.record->tips.empty());
  EXPECT_TRUE(t.record->balloons.empty());
  EXPECT_EQ(t.record->iconChanges, 0);
}

}  // namespace
