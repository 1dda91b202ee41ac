// Sounds: the default beep and the program's wave sounds, never waited for.
// The program's player beeps through Qt and plays a wave with the system's
// sound player; it stays silent on the offscreen platform. Tests install a
// recorder.
#pragma once

#include <vector>

class ISoundPlayer {
 public:
  virtual ~ISoundPlayer() = default;
  virtual void Beep() = 0;
  // Starts the wave sound of that number (Resources.h) and returns at once.
  virtual void PlayWave(int nId) = 0;
};

// The installed player (the program's one until another is installed);
// nullptr restores the program's one.
ISoundPlayer& GetSoundPlayer();
void SetSoundPlayer(ISoundPlayer* pPlayer);

// Records what would have sounded, for the lifetime of the object.
class CSoundRecorder final : public ISoundPlayer {
 public:
  CSoundRecorder() { SetSoundPlayer(this); }
  ~CSoundRecorder() override { SetSoundPlayer(nullptr); }
  CSoundRecorder(const CSoundRecorder&) = delete;
  CSoundRecorder& operator=(const CSoundRecorder&) = delete;

  void Beep() override { m_sounds.push_back(kBeep); }
  void PlayWave(int nId) override { m_sounds.push_back(nId); }

  static constexpr int kBeep = -1;
  std::vector<int> m_sounds;  // kBeep or the wave's number, in order
};
