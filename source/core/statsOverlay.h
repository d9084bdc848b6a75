#pragma once
// The statistics overlays ("statheap", "statrhi", "statjobtasks", the
// profiler's and the scene's) hand their rows to one overlay service. It
// draws a row as a green label at the left with its value beside it and keeps
// the cursor, so each overlay stacks below the one drawn before it in the
// frame. The renderer implements the service and registers it; until it
// does, rows go nowhere. The core only formats rows.

#include "core/types.h"
#include "framework/kstring.h"

constexpr qelColor4b STATS_LABEL_COLOR = {0, 255, 0, 255};
constexpr qelColor4b STATS_VALUE_COLOR = {255, 255, 0, 255};

// Where the value of a row starts and where each of its '\t'-separated parts
// after the first starts. A first column of 0 places the value beside the
// label, further right for a long label.
struct qelStatsColumns {
    static constexpr int32 MAX = 3;
    float x[MAX];
};

// One overlay row; without a label only the value is drawn, and a row
// without either is a blank one.
struct qelStatsLine {
    const char* label;
    qelStr value;
    qelColor4b color = STATS_VALUE_COLOR;
    qelStatsColumns columns = {};
};

class qelStatsOverlay {
public:
    constexpr qelStatsOverlay() = default;
    virtual ~qelStatsOverlay() = default;

    // Draws the row at the cursor and moves the cursor one row down.
    virtual void DrawLine(const qelStatsLine& line) {}
    // Moves the cursor one row down: the gap below an overlay.
    virtual void Skip() {}
    // Back to the top row, for the next frame.
    virtual void Reset() {}
};

extern qelStatsOverlay* g_pStatsOverlay;
