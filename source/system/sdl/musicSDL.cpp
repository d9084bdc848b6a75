/*
 * Plays one music track through SDL_mixer and owns what the track is read from. Both play calls
 * stop the current track, install a new source and go through LoadAndStart and StartTrack, which
 * undo everything when a step fails. The mixer reads from the source while it plays, so the source
 * is released only after the track is freed. Until Init has succeeded, the public calls do nothing
 * or report failure.
 */
#include "system/sdl/musicSDL.h"

#include <SDL2/SDL.h>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "framework/kstring.h"
#include "system/stdioStream.h"
#include "system/system.h"

namespace {

constexpr int32 LOOP_FOREVER = -1;
constexpr float MIXER_FULL_VOLUME = 128.0f;

qelMusicSDL s_music;

void Music_TestMusic_f() {
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("testmusic <file>\n");
        return;
    }
    g_pMusic->Play(Cmd_Argv(1), true);
}

qelCommand s_testMusicCommand("testmusic", Music_TestMusic_f);

}  // namespace

qelCvar snd_musicvolume("snd_musicvolume", "1.0", "Music volume", CVF_FLOAT | CVF_SAVED, 0.0f, 1.0f);

qelMusic* g_pMusic = &s_music;

void qelMusicSDL::Init() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        Mix_OpenAudio(FREQUENCY, AUDIO_S16LSB, CHANNELS, CHUNK_SAMPLES) != 0) {
        g_pSystem->Error("qelMusicSDL::Init: Failed to initialize SDL_Mixer");
    }
    m_bInitialized = true;
}

void qelMusicSDL::Shutdown() {
    // The flag makes a second call harmless, and Stop must run while it is still set.
    if (!m_bInitialized) return;
    Stop();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_bInitialized = false;
}

// The stream and the buffer a track was read from live as long as the track.
void qelMusicSDL::ReleaseSource() {
    if (m_pStream) SDL_RWclose(m_pStream);
    m_pStream = nullptr;
    if (m_pMemory) QEL_FREE(m_pMemory);
    m_pMemory = nullptr;
}

// Returns 1 when the track started, 0 when it could not be opened or loaded, and -1 when there is
// no mixer or it refused to play.
int32 qelMusicSDL::Play(const qelStr& name, bool loop) {
    if (!m_bInitialized) return -1;
    if (m_bPlaying) Stop();
    const qelStr path = qelStr::MakeBasePath(name.c_str());
    ReleaseSource();
    m_pStream = qelStdioStream_FromFile(path.c_str());
    return LoadAndStart(loop);
}

// Past the first check the buffer belongs to the player, which gives it back with QEL_FREE even
// when loading or starting fails. It must therefore come from that heap, and the caller must not
// free it.
int32 qelMusicSDL::PlayMemory(void* buffer, int32 size, bool loop) {
    if (!m_bInitialized || !buffer) return -1;
    if (m_bPlaying) Stop();
    ReleaseSource();
    m_pMemory = buffer;
    m_pStream = SDL_RWFromConstMem(buffer, size);
    return LoadAndStart(loop);
}

// The track of the stream just opened (none when it could not be opened).
int32 qelMusicSDL::LoadAndStart(bool loop) {
    // The 0 tells the mixer not to close the stream, which leaves that to ReleaseSource.
    if (m_pStream) m_pMusic = Mix_LoadMUS_RW(m_pStream, 0);
    // Stop and a failed start both reset the track pointer, so a stream that did not open arrives
    // here with null.
    if (!m_pMusic) {
        g_pSystem->Warning("qelMusicSDL::Play: %s\n", SDL_GetError());
        ReleaseSource();
        return 0;
    }
    return StartTrack(loop);
}

// A track the mixer loads but will not play is freed with its source.
int32 qelMusicSDL::StartTrack(bool loop) {
    if (Mix_PlayMusic(m_pMusic, loop ? LOOP_FOREVER : 0) != 0) {
        Mix_FreeMusic(m_pMusic);
        m_pMusic = nullptr;
        ReleaseSource();
        return -1;
    }
    // Each start takes the volume from the cvar again, replacing one set directly during an
    // earlier track.
    SetVolume(snd_musicvolume.GetFloat());
    m_bPlaying = true;
    return 1;
}

void qelMusicSDL::FadeOut(int32 milliseconds) {
    if (m_bInitialized) Mix_FadeOutMusic(milliseconds);
}

bool qelMusicSDL::IsFading() { return m_bInitialized && Mix_FadingMusic() == MIX_FADING_OUT; }

void qelMusicSDL::Stop() {
    // The flag stays set when a track ends or fades out by itself, so a later Stop or Play still
    // frees it.
    if (!m_bInitialized || !m_bPlaying) return;
    Mix_HaltMusic();
    Mix_FreeMusic(m_pMusic);
    m_pMusic = nullptr;
    ReleaseSource();
    m_bPlaying = false;
}

void qelMusicSDL::Pause() {
    if (m_bInitialized && !Mix_PausedMusic()) Mix_PauseMusic();
}

void qelMusicSDL::Resume() {
    if (m_bInitialized && Mix_PausedMusic()) Mix_ResumeMusic();
}

bool qelMusicSDL::IsPlaying() { return m_bInitialized && Mix_PlayingMusic(); }

void qelMusicSDL::SetVolume(float volume) {
    if (!m_bInitialized) return;
    // The mixer takes whole steps up to 128: a volume of 0.5 becomes 64, and fractions are
    // dropped.
    Mix_VolumeMusic(int32(volume * MIXER_FULL_VOLUME));
    m_volume = volume;
}

bool qelMusicSDL::IsPaused() { return m_bInitialized && Mix_PausedMusic(); }
