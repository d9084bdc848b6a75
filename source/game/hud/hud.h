#pragma once
// The HUD as the rest of the game reaches it: centred messages and hints per
// local view, screen flashes, objective markers, obituaries, the message
// log, two progress bars, the scoreboard key and the chat line's flag. One
// global object implements it (qelSorvanHud); the play loop ticks it once
// per game tick and draws it once per frame over the local views.

#include "core/types.h"
#include "framework/kstring.h"

class qelPlayer;
class qelVec3;
struct qelInputEvent;

class qelHud {
public:
    // Loads fonts and pictures and binds the views to the local players.
    virtual void Init() = 0;
    virtual void Draw() = 0;
    // Clears messages, markers, flashes, bars, obituaries, the log and the chat line.
    virtual void Reset() = 0;
    virtual void SetView(int32 localIndex) = 0;
    virtual void Tick() = 0;
    virtual void MessageIndexToAll(int32 stringIndex, int32 ticks) = 0;
    virtual void MessageToAll(const char* text, int32 ticks) = 0;
    virtual void HintToAll(const char* text, int32 line, int32 ticks) = 0;
    virtual void MessageIndex(qelPlayer* player, int32 stringIndex, int32 ticks) = 0;
    // The message slot used, or the player's (negative) local index when
    // the player has no view.
    virtual int32 Message(qelPlayer* player, const char* text, int32 ticks) = 0;
    virtual void Hint(qelPlayer* player, const char* text, int32 line, int32 ticks) = 0;
    // Marks the world point on every local view for the next drawn frame.
    virtual void AddObjectiveMarker(const qelVec3& point) = 0;
    // An obituary line; a means of death below 0 shows no weapon.
    virtual void Notify(const qelStr& killer, const qelStr& victim, int32 means, const qelColor4b& color) = 0;
    // A line of the message log, also printed on the console in its colour.
    virtual void AddMessage(const qelStr& text, const qelColor4b& color) = 0;
    // A player's name as the scoreboard's column shows it (cut, and the cut
    // marked, when it is wider); as it is for a HUD without a scoreboard.
    virtual qelStr ShownPlayerName(const qelStr& name) const { return name; }
    // True when the HUD took the event.
    virtual bool ProcessInput(const qelInputEvent& event) = 0;
    // A tint from the screen's edges: fade-in, hold and fade-out in units of
    // four ticks.
    virtual void FlashToAll(const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) = 0;
    virtual void Flash(qelPlayer* player, const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) = 0;
    virtual void ShowBar(uint8 index, const qelColor4b& color, int32 value) = 0;
    virtual void SetBarValue(uint8 index, int32 value) = 0;
    virtual void HideBar(uint8 index) = 0;
    // The chat line's open flag (keys type text and fire no actions while
    // it is set); null for a HUD without a chat line.
    virtual uint8* GetChatActive() { return nullptr; }
    // The player's weapon wheel turns forward, or backward, to the pending
    // weapon and slides in again; nothing for a HUD without a wheel.
    virtual void ResetWeaponSelect(qelPlayer* player, bool backward) {}
    virtual ~qelHud() = default;
};

extern qelHud* g_pHud;

// The weapon-selection display as the weapon commands and the player's
// weapon steps reach it.
class qelHudWeaponSelect {
public:
    static void Reset(qelPlayer* player, bool backward) { g_pHud->ResetWeaponSelect(player, backward); }
};
