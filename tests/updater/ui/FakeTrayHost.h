// A notification area for the tray tests: it records what the icon shows,
// and clicks on the icon come from the test. The record outlives the host,
// which the icon owns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/SystemTray.h"

struct STrayRecord {
  struct SBalloon {
    std::string title;
    std::string text;
    int kind = 0;
    int milliseconds = 0;
  };
  bool available = true;
  bool messages = true;
  bool visible = false;
  int iconChanges = 0;
  // The numbers of the icons shown, read from the tray when one is given.
  const CSystemTray* tray = nullptr;
  std::vector<int> icons;
  std::vector<std::string> tips;
  std::vector<SBalloon> balloons;
  std::function<void(uint32_t)> click;

  std::vector<std::string> BalloonTexts() const {
    std::vector<std::string> texts;
    for (const SBalloon& balloon : balloons) texts.push_back(balloon.text);
    return texts;
  }
};

class CFakeTrayHost : public ITrayHost {
 public:
  explicit CFakeTrayHost(std::shared_ptr<STrayRecord> record) : m_record(std::move(record)) {}

  bool IsAvailable() const override { return m_record->available; }
  bool SupportsMessages() const override { return m_record->messages; }
  void SetVisible(bool visible) override { m_record->visible = visible; }
  void SetIcon(const QIcon&) override {
    ++m_record->iconChanges;
    if (m_record->tray) m_record->icons.push_back(m_record->tray->GetIconNumber());
  }
  void SetToolTip(const QString& text) override { m_record->tips.push_back(text.toStdString()); }
  void ShowMessage(const QString& title, const QString& text, int kind, int milliseconds) override {
    m_record->balloons.push_back({title.toStdString(), text.toStdString(), kind, milliseconds});
  }
  void SetClickHandler(std::function<void(uint32_t)> handler) override {
    m_record->click = std::move(handler);
  }

 private:
  std::shared_ptr<STrayRecord> m_record;
};
