#pragma once
// The automap of a level: the outlines of the regions the local players
// have come near, seen from above and turned with the player's heading,
// drawn over each local view with an arrow for the player and a north sign.
// The play loop owns one, ticks it and draws it into each local view.
// Regions are revealed as the players move whether or not the map is open;
// each revealed region is also marked in the save manager, so the explored
// map survives saving and changing levels.

#include "core/types.h"
#include "framework/stack.h"

class qelRegion;
class qelRenderView;
class qelPlayer;

class qelAutomap {
public:
    static constexpr float MIN_ZOOM = 2048.0f;
    static constexpr float MAX_ZOOM = 32768.0f;
    static constexpr float ZOOM_STEP = 128.0f;
    static constexpr float FADE_STEP = 0.025f;
    static constexpr int32 ACTION_ZOOM_IN = 11;
    static constexpr int32 ACTION_ZOOM_OUT = 12;
    // A region is within reach of the walk while one of its corners lies
    // closer than this (squared, horizontally) to the puppet.
    static constexpr float REVEAL_DISTANCE_SQ = 1717986.9f;
    static constexpr float NORTH_X = 320.0f;
    static constexpr float NORTH_Y = 408.0f;

    virtual ~qelAutomap() = default;

    virtual void Tick();
    virtual void Draw(qelRenderView& view);

    // The walk from the puppet's region over its neighbours in reach.
    static void RevealFrom(qelRegion* start, float originX, float originY);

    // What Draw queues into the batch, split out so each part can be
    // checked alone: the region edges and the markers in world units.
    void AddRegionLines(const qelRenderView& mapCamera, float viewZ);
    void AddMarkers();
    static void AddMarker(float x, float y, float angle, uint8 r, uint8 g, uint8 b, uint8 alpha);
    // The alpha of an edge whose corner heights lie so far from the view.
    static uint8 EdgeAlpha(float viewZ, float cornerZ, float previousCornerZ, float fade);
    // The map camera over the player's view.
    void BuildMapCamera(qelRenderView& camera, const qelRenderView& view) const;

    bool m_bOpen = false;
    bool m_bVisible = false;
    bool m_bMapAll = false;
    float m_zoom = MIN_ZOOM;
    float m_fade = 0.0f;

private:
    static void RevealRegions();
    void DrawNorth(float viewYaw);
};
