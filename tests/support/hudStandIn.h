/*
 * Implements the HUD interface with empty bodies and fixed answers and adds no state of its own,
 * so a derived recorder holds just what it logs.
 */
#pragma once
// A HUD that does nothing: the base of the tests' HUD recorders, which
// override the operations they log.

#include "game/hud/hud.h"

// Each override must match its qelHud signature, so a changed parameter there stops the build here
// instead of leaving a recorder uncalled.
class HudStandIn : public qelHud {
public:
    void Init() override {}
    void Draw() override {}
    void Reset() override {}
    void SetView(int32) override {}
    void Tick() override {}
    void MessageIndexToAll(int32, int32) override {}
    void MessageToAll(const char*, int32) override {}
    void HintToAll(const char*, int32, int32) override {}
    void MessageIndex(qelPlayer*, int32, int32) override {}
    // The result is 0 whatever the text, so a test that needs to tell messages apart by it has to
    // override this.
    int32 Message(qelPlayer*, const char*, int32) override { return 0; }
    void Hint(qelPlayer*, const char*, int32, int32) override {}
    void AddObjectiveMarker(const qelVec3&) override {}
    void Notify(const qelStr&, const qelStr&, int32, const qelColor4b&) override {}
    void AddMessage(const qelStr&, const qelColor4b&) override {}
    bool ProcessInput(const qelInputEvent&) override { return false; }
    void FlashToAll(const qelColor4b&, uint8, uint8, uint8) override {}
    void Flash(qelPlayer*, const qelColor4b&, uint8, uint8, uint8) override {}
    void ShowBar(uint8, const qelColor4b&, int32) override {}
    void SetBarValue(uint8, int32) override {}
    void HideBar(uint8) override {}
};
