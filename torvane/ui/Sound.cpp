/*
 * Provides the built-in sound player and a replaceable global player. GetSoundPlayer returns the
 * installed player or the built-in one. The built-in player beeps through Qt and plays wave
 * resources by copying them to the cache folder and launching a system player without waiting. It
 * stays silent on the offscreen and minimal platforms.
 */
#include "Sound.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdlib>
#include <string>

#include "Resources.h"
#include "platform/Shell.h"

namespace {

bool IsSilentPlatform() {
  return QGuiApplication::platformName() == QStringLiteral("offscreen") ||
         QGuiApplication::platformName() == QStringLiteral("minimal");
}

class CSystemSoundPlayer final : public ISoundPlayer {
 public:
  void Beep() override {
    if (!IsSilentPlatform()) QApplication::beep();
  }

  void PlayWave(int nId) override {
    if (IsSilentPlatform()) return;
    // The players read files, so the resource is copied out once.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) return;
    const QString path = cache + QStringLiteral("/sound%1.wav").arg(nId);
    // An already cached file is reused. If the copy fails, the sound is skipped.
    if (!QFile::exists(path) && !QFile::copy(ResourceSoundPath(nId), path)) return;
    // paplay is tried first and aplay only when paplay is not found on the path. At most one
    // player is started.
    for (const char* pszPlayer : {"paplay", "aplay"}) {
      const QString program = QStandardPaths::findExecutable(QString::fromLatin1(pszPlayer));
      if (program.isEmpty()) continue;
      // The process is let go; the platform layer reaps it.
      platform::ShellExecute(
          {program.toStdString(), "\"" + path.toStdString() + "\"", std::string()});
      return;
    }
  }
};

CSystemSoundPlayer g_systemPlayer;
ISoundPlayer* g_pPlayer = nullptr;

}  // namespace

ISoundPlayer& GetSoundPlayer() {
  // With nothing installed, or after SetSoundPlayer(nullptr), the built-in player answers.
  return g_pPlayer ? *g_pPlayer : g_systemPlayer;
}

void SetSoundPlayer(ISoundPlayer* pPlayer) {
  g_pPlayer = pPlayer;
}
