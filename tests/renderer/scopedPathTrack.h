#pragma once
// Whether the cinema's path track plays, for the life of the guard.

#include "support/idleCinemaPlayer.h"

class ScopedPathTrack : public IdleCinemaPlayer {
public:
    explicit ScopedPathTrack(bool playing) : m_saved(g_pCinemaPlayer), m_playing(playing) { g_pCinemaPlayer = this; }
    ~ScopedPathTrack() override { g_pCinemaPlayer = m_saved; }
    bool PathTrackPlaying() const override { return m_playing; }

private:
    qelCinemaPlayer* m_saved;
    bool m_playing;
};
