#pragma once
// The HUD as the game flow sees it: reset, per-tick update and drawing of
// its widgets, messages to every local view and the scoreboard key. The
// widgets come with the HUD; until then the operations do nothing.

#include "core/types.h"

struct qelInputEvent;

class qelHud {
public:
    virtual ~qelHud() = default;

    virtual void Init() {}
    virtual void Reset() {}
    // The animated widgets' step, once per updating play-loop tick.
    virtual void Update() {}
    virtual void Draw() {}
    // Shows the text on every local view for that many ticks.
    virtual void MessageToAll(const char* text, int32 ticks) {}
    // True when the scoreboard took the event.
    virtual bool ScoreboardKey(const qelInputEvent& event) { return false; }
};

extern qelHud* g_pHud;
