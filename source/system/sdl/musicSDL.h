/*
 * Keeps a mixer track together with the stream and the buffer behind it, so that all three are
 * replaced and released as one. Copying is disabled because two players would release the same
 * source.
 */
#pragma once
// Music over SDL_mixer: one track at a time, read by the mixer from a file
// stream or from a buffer the player owns.

#include <SDL2/SDL_mixer.h>

#include "system/music.h"

class qelMusicSDL : public qelMusic {
public:
    static constexpr int32 FREQUENCY = 44100;
    static constexpr int32 CHANNELS = 2;
    // Sample frames for each buffer: 4096 at 44100 Hz is about 93 ms of sound.
    static constexpr int32 CHUNK_SAMPLES = 4096;

    qelMusicSDL() = default;
    ~qelMusicSDL() override = default;
    qelMusicSDL(const qelMusicSDL&) = delete;
    qelMusicSDL& operator=(const qelMusicSDL&) = delete;

    void Init() override;
    void Shutdown() override;
    int32 PlayMemory(void* buffer, int32 size, bool loop) override;
    int32 Play(const qelStr& name, bool loop) override;
    void FadeOut(int32 milliseconds) override;
    bool IsFading() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    bool IsPlaying() override;
    void SetVolume(float volume) override;
    bool IsPaused() override;

    bool IsInitialized() const { return m_bInitialized; }

private:
    void ReleaseSource();
    int32 LoadAndStart(bool loop);
    int32 StartTrack(bool loop);

    // A track is held and must be freed, even if the mixer has already finished it.
    bool m_bPlaying = false;
    bool m_bInitialized = false;
    Mix_Music* m_pMusic = nullptr;
    SDL_RWops* m_pStream = nullptr;
    // Set only for PlayMemory tracks; a file track leaves it null.
    void* m_pMemory = nullptr;
};
