#pragma once
// The cinema player: plays one scripted camera sequence at a time. What is
// here so far reads a cinema file into the description and sets up its
// camera paths; nothing plays yet, so no path track is ever playing.

#include "game/cinema/cinemaDescription.h"
#include "game/cinemaPlayer.h"

class qelLexer;

class qelCinemaPlayerLocal : public qelCinemaPlayer {
public:
    bool PathTrackPlaying() const override { return false; }

    // False when the file cannot be opened (the description is then left
    // alone); syntax errors are fatal parser errors.
    bool ParseCinema(const char* fileName);
    // Back to the defaults, with empty lists.
    void ClearCinema();
    // Distances along the list and the spline's second derivatives.
    static void SetupPath(qelArray<cinemaPathPoint_s>& points);

    const qelCinemaDescription& Description() const { return m_desc; }

private:
    void ParseKey(qelLexer* lexer, const qelStr& key);
    void ParseData(qelLexer* lexer);
    void ParsePaths(qelLexer* lexer);
    void ParsePath(qelLexer* lexer, cinemaPath_s& path);
    void ParseFades(qelLexer* lexer);
    void ParseEvents(qelLexer* lexer);
    void ParseFovKeys(qelLexer* lexer);

    qelCinemaDescription m_desc;
};

// Natural cubic spline: the second derivatives y'' of the values y at the
// knots x (n > 0). Knots that coincide leave every y'' at 0.
void Cinema_SolveSpline(int32 nPoints, const float* values, const float* knots, float* out);
