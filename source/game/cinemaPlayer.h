#pragma once
// The cinema player as the renderer sees it: whether a scripted camera path
// is driving the view right now, and the draw distance and fog colour it
// sets for its shots. Cinematics themselves come with the world's files;
// until then nothing plays.

#include "math/vector.h"

class qelRenderView;
struct qelInputEvent;

class qelCinemaPlayer {
public:
    virtual ~qelCinemaPlayer() = default;

    // True while a cinema plays and its clock lies inside the path track's
    // begin and end times.
    virtual bool PathTrackPlaying() const { return false; }
    // The fog distance of the playing shot; 0 or less leaves the region's.
    virtual float GetDrawDistance() const { return 0.0f; }
    // The fog colour of the playing shot; all zero leaves the region's.
    virtual qelVec3 GetFogColor() const { return qelVec3(0.0f, 0.0f, 0.0f); }
    // Loads and starts the cinema file; stops the one playing. Until cinemas
    // play, neither does anything.
    virtual void StartCinema(const char* fileName) {}
    virtual void StopCinema() {}
    // True while a cinema plays (never, until cinemas play).
    virtual bool IsPlaying() const { return false; }
    // True while a cinema holds the players (never, until cinemas play).
    virtual bool Enabled() const { return false; }
    // The per-tick step of the playing cinema.
    virtual void Tick() {}
    // A playing cinema puts its camera into the view.
    virtual void UpdateCamera(qelRenderView& view) {}
    // True when the event skips the playing cinema.
    virtual bool TrySkip(const qelInputEvent& event) { return false; }
};

extern qelCinemaPlayer* g_pCinemaPlayer;
