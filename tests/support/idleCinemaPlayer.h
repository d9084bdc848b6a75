#pragma once
// A cinema player that plays nothing: the base of the tests' stand-ins,
// which override only what they record or answer.

#include "game/cinema/cinemaPlayer.h"

class IdleCinemaPlayer : public qelCinemaPlayer {
public:
    void StartCinema(const char*) override {}
    void StartCinemaWithCallback(const char*, cinemaCallback_t) override {}
    void StopCinema() override {}
    void Tick() override {}
    void UpdateCamera(qelRenderView&) override {}
    void Draw() override {}
    bool TrySkip(const qelInputEvent&) override { return false; }
    bool HasMusicOverride() const override { return false; }
    float GetDrawDistance() const override { return 0.0f; }
    qelVec3 GetFogColor() const override { return qelVec3(0.0f, 0.0f, 0.0f); }
    void SendPlayersBack() override {}
    bool PathTrackPlaying() const override { return false; }
    void Unused() override {}

    void SetPlaying(bool playing) { m_bPlaying = playing; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
};
