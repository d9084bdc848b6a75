#pragma once
// The cinema player as the renderer sees it: whether a scripted camera path
// is driving the view right now. Cinematics themselves come with the world's
// files; until then nothing plays.

class qelRenderView;
struct qelInputEvent;

class qelCinemaPlayer {
public:
    virtual ~qelCinemaPlayer() = default;

    // True while a cinema plays and its clock lies inside the path track's
    // begin and end times.
    virtual bool PathTrackPlaying() const { return false; }
    // Loads and starts the cinema file; stops the one playing. Until cinemas
    // play, neither does anything.
    virtual void StartCinema(const char* fileName) {}
    virtual void StopCinema() {}
    // True while a cinema plays (never, until cinemas play).
    virtual bool IsPlaying() const { return false; }
    // The per-tick step of the playing cinema.
    virtual void Tick() {}
    // A playing cinema puts its camera into the view.
    virtual void UpdateCamera(qelRenderView& view) {}
    // True when the event skips the playing cinema.
    virtual bool TrySkip(const qelInputEvent& event) { return false; }
};

extern qelCinemaPlayer* g_pCinemaPlayer;
