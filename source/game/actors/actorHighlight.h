#pragma once
// A lasting colour an actor shows for a game rule (a team's colour): an
// effect program runs on the actor while the highlight is on, and the colours
// that program sets are tinted by the highlight's colour records, so one
// program serves every colour. The actor restarts the program when another
// effect has replaced it and ended.

#include "core/types.h"
#include "framework/kstring.h"
#include "math/vector.h"

// A colour the highlight tints with: each channel scales the program's
// channel by value / 255, so a white program colour becomes this colour.
struct qelHighlightColor {
    qelVec3 rgb;
};

class qelActorHighlight {
public:
    // Entry 0 tints the fill colour, entry 1 the outline colour.
    static constexpr int32 MODE_FILL_AND_OUTLINE = 0;
    static constexpr int32 FILL = 0;
    static constexpr int32 OUTLINE = 1;

    // The colour an effect program sets, tinted by the given entry while the
    // highlight is on and its own program runs.
    qelVec3 Tint(const qelVec3& color, int32 entry, const qelStr& runningProgram) const;

    int32 mode = MODE_FILL_AND_OUTLINE;
    const qelHighlightColor* colors[2] = {nullptr, nullptr};  // not owned
    qelVec3 baseScale;
    bool on = false;
    qelStr effectName;
};
