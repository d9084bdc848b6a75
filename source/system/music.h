#pragma once
// Music playback as the engine loop sees it.

class qelCvar;
extern qelCvar snd_musicvolume;

class qelMusic {
public:
    virtual ~qelMusic() = default;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
};

extern qelMusic* g_pMusic;
