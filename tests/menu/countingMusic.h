#pragma once
// A music player standing in for the game's while a test runs: it counts
// the times the music is asked to resume.

#include <utility>

#include "system/music.h"

class CountingMusic : public qelMusic {
public:
    CountingMusic() : m_saved(std::exchange(g_pMusic, this)) {}
    ~CountingMusic() override { g_pMusic = m_saved; }
    void Resume() override { resumes++; }
    int32 resumes = 0;

private:
    qelMusic* m_saved;
};
