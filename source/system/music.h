#pragma once
// Music tracks: one at a time, streamed by the mixer from a file or from
// memory, apart from the positional sound. The base does nothing.

#include "core/types.h"

class qelCvar;
class qelStr;
extern qelCvar snd_musicvolume;

class qelMusic {
public:
    virtual ~qelMusic() = default;

    virtual void Init() {}
    virtual void Shutdown() {}
    // 1 when the track plays, 0 when it cannot be loaded, -1 when the mixer
    // is closed or refuses to play it. The buffer (a tagged heap block)
    // becomes the player's, which frees it with the track.
    virtual int32 PlayMemory(void* buffer, int32 size, bool loop) { return -1; }
    // The name is read from disk below qf_basepath.
    virtual int32 Play(const qelStr& name, bool loop) { return -1; }
    virtual void FadeOut(int32 milliseconds) {}
    virtual bool IsFading() { return false; }
    virtual void Stop() {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual bool IsPlaying() { return false; }
    virtual void SetVolume(float volume) {}
    virtual bool IsPaused() { return false; }
    virtual float GetVolume() { return m_volume; }

protected:
    float m_volume = 0.0f;
};

extern qelMusic* g_pMusic;
