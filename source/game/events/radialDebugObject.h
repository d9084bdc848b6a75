#pragma once
// A wire sphere that shows, for two seconds, where radial damage was dealt;
// the level's damage actions place one while "debugdamageradius" is on.

#include "game/actors/actor.h"

class qelRadialDebugObject : public qelActor {
    QEL_DECLARE_CLASS(qelRadialDebugObject)
public:
    static constexpr float TICK_SECONDS = 1.0f / 60.0f;
    static constexpr float SHOW_SECONDS = 2.0f;

    qelRadialDebugObject();

    void Tick() override;
    void Draw(void* drawContext) override;

    // Places a sphere when the toggle is on; null when it is off.
    static qelRadialDebugObject* PlaceIfShown(const qelVec3& centre, float radius);
    static bool Shown() { return s_bShown; }
    // "debugdamageradius": spheres already shown stay until their time is up.
    static void Toggle() { s_bShown = !s_bShown; }

    float m_clock = 0.0f;
    float m_radius = 0.0f;
    qelColor4b m_color;

private:
    static bool s_bShown;
};
