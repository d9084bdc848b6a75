#pragma once
// The cinema player as the rest of the game sees it: one scripted camera
// sequence at a time over the running level. Its two flags are public
// reading: whether a cinema plays, and whether it owns the picture this tick.

#include "math/vector.h"

class qelRenderView;
struct qelInputEvent;

// Run once when a path ends, a skip completes or the cinema is stopped.
using cinemaCallback_t = void (*)();

class qelCinemaPlayer {
public:
    virtual ~qelCinemaPlayer() = default;

    // Loads and starts the cinema file; the one playing stays when the file
    // cannot be loaded, and a restart of the playing file changes nothing.
    virtual void StartCinema(const char* fileName) = 0;
    // StartCinema; when a cinema then plays, the callback waits on the stack.
    virtual void StartCinemaWithCallback(const char* fileName, cinemaCallback_t callback) = 0;
    virtual void StopCinema() = 0;
    // The per-tick step of the playing cinema.
    virtual void Tick() = 0;
    // A playing cinema puts its camera into the view.
    virtual void UpdateCamera(qelRenderView& view) = 0;
    // Fades, letterbox bars and the skip's darkening over the picture.
    virtual void Draw() = 0;
    // True when the event skips the playing cinema.
    virtual bool TrySkip(const qelInputEvent& event) = 0;
    virtual bool HasMusicOverride() const = 0;
    // The fog distance of the playing shot; 0 or less leaves the region's.
    virtual float GetDrawDistance() const = 0;
    // The fog colour of the playing shot; all zero leaves the region's.
    virtual qelVec3 GetFogColor() const = 0;
    // Puts the local players back where a send-back cinema found them.
    virtual void SendPlayersBack() = 0;
    // True while a cinema plays and its clock lies inside the path track.
    virtual bool PathTrackPlaying() const = 0;
    // An empty slot kept for the table's layout.
    virtual void Unused() = 0;

    bool Playing() const { return m_bPlaying; }
    bool Enabled() const { return m_bEnabled; }

protected:
    bool m_bEnabled = false;
    bool m_bPlaying = false;
};

extern qelCinemaPlayer* g_pCinemaPlayer;
