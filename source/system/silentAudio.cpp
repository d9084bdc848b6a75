// Sound and music until their players exist: nothing plays, the music volume
// is only remembered.

#include "core/cvar.h"
#include "system/music.h"
#include "system/sound.h"

qelCvar snd_musicvolume("snd_musicvolume", "1.0", "Music volume", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f);

namespace {

class qelSoundSilent final : public qelSound {
public:
    void Init() override {}
    void Shutdown() override {}
    void UpdateListener() override {}
};

class qelMusicSilent final : public qelMusic {
public:
    void Init() override {}
    void Shutdown() override {}
    float GetVolume() override { return m_volume; }
    void SetVolume(float volume) override { m_volume = volume; }

private:
    float m_volume = 1.0f;
};

qelSoundSilent s_sound;
qelMusicSilent s_music;

}  // namespace

qelSound* g_pSound = &s_sound;
qelMusic* g_pMusic = &s_music;
