#pragma once
// The HUD as the game flow sees it: reset, per-tick update and drawing of
// its widgets, messages to every local view, the scoreboard key, and whether
// its chat entry line is open (while it is, keys type text and fire no
// actions). The widgets come with the HUD; until then the operations do
// nothing.

#include "core/types.h"

class qelVec3;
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
    // A coloured full-screen fade over one player's view: from alpha 0 up
    // to the alpha over fadeIn ticks (at once for 0), held, then faded out.
    virtual void ColorMessage(int32 playerID, uint8 r, uint8 g, uint8 b, uint8 alpha, uint8 fadeIn, uint8 hold,
                              uint8 fadeOut) {}
    // Marks the world point (an important actor in view) on every local
    // player's view for this frame.
    virtual void PushEvent(const qelVec3& point) {}
    // A message of the level's own (an event link's text) for that many ticks.
    virtual void AddMessage(const char* text, int32 ticks) {}
    // The weapon-selection display starts again in that direction (1 next,
    // 0 previous). Until the display exists the calls are counted, the last
    // direction kept.
    virtual void RestartWeaponSelection(int32 playerID, int32 direction) {
        m_weaponSelectionRestarts++;
        m_lastWeaponSelectionDirection = direction;
    }
    int32 m_weaponSelectionRestarts = 0;
    int32 m_lastWeaponSelectionDirection = -1;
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
