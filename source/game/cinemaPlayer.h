#pragma once
// The cinema player as the renderer sees it: whether a scripted camera path
// is driving the view right now. Cinematics themselves come with the world's
// files; until then nothing plays.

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
};

extern qelCinemaPlayer* g_pCinemaPlayer;
