#pragma once
// Full-screen movies with their sound. The sound object's stream thread pulls
// the movie's decoded sound from here, one 4096-byte chunk per buffer. The
// base plays nothing.

#include "core/types.h"

constexpr int32 MOVIE_AUDIO_CHUNK_SIZE = 4096;

class qelMoviePlayer {
public:
    virtual ~qelMoviePlayer() = default;

    // Plays the movie (a name below the base path) and returns when it has ended.
    virtual void Play(const char* name) {}
    // The next MOVIE_AUDIO_CHUNK_SIZE bytes of sound, valid until the next call;
    // null with `end` false when none is ready yet, null with `end` true once
    // the sound has ended.
    virtual const uint8* GetAudioChunk(bool& end) {
        end = false;
        return nullptr;
    }
    virtual bool IsFinished() { return false; }
};

extern qelMoviePlayer* g_pMoviePlayer;
