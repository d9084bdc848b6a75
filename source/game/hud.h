#pragma once
// The HUD as the game flow sees it: reset, per-tick update and drawing of
// its widgets, messages to every local view, the scoreboard key, and whether
// its chat entry line is open (while it is, keys type text and fire no
// actions). The widgets come with the HUD; until then the operations do
// nothing.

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
    // A message of the level's own (an event link's text) for that many ticks.
    virtual void AddMessage(const char* text, int32 ticks) {}
    // True when the scoreboard took the event.
    virtual bool ScoreboardKey(const qelInputEvent& event) { return false; }

    // Opened by the "chat" command while a level runs, closed when the line
    // is sent or abandoned.
    virtual bool ChatEntryOpen() const { return m_bChatEntry != 0; }
    void SetChatEntryOpen(bool open) { m_bChatEntry = open ? 1 : 0; }

private:
    uint8 m_bChatEntry = 0;
};

extern qelHud* g_pHud;
