#pragma once
// The world component gives an actor its place in the level: the region it
// stands in, its collision cylinder, its links into the region's and the
// world's lists, and the collision state its moves and traces use.

#include "game/collision/cmodel_trace.h"
#include "game/components/component.h"
#include "game/world/areaNode.h"
#include "math/bounds.h"

class qelRegion;

enum worldComponentFlags_t : uint16 {
    WCF_NONSOLID = 0x1,
    WCF_INVOKE_COLLIDE_CALLBACK = 0x2,
    WCF_ON_PLATFORM = 0x4,
    WCF_NO_CLAMP_TO_FLOOR = 0x8,
    WCF_ON_WATER = 0x10,
    WCF_UNDER_WATER = 0x20,
    WCF_ABOVE_WATER = 0x40,
    WCF_IN_SHALLOW_WATER = 0x80,
    WCF_IN_ANTIGRAVITY = 0x100,
    WCF_AT_CLIMBING_SURFACE = 0x200,
    WCF_ON_CROUCH_ENTEREXIT = 0x400,
    WCF_ON_CROUCH = 0x800,
    WCF_JUST_ENTERED_DEATH_REGION = 0x1000,
    WCF_TRACK_GROUND = 0x2000,
    WCF_WALKING_WALLS = 0x4000,
    WCF_DEADLY_FLOOR = 0x8000,
};

class qelWorldComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelWorldComponent)
public:
    static constexpr float DEFAULT_SIZE = 10.24f;
    static constexpr float DEFAULT_DEAD_HEIGHT = 5.12f;
    // How far the move bounds reach beyond the owner's radius.
    static constexpr float MOVE_REACH = 256.0f;

    qelWorldComponent();
    void OnAttach() override;

    // The box the owner sweeps moving by the displacement from its origin,
    // widened by its radius (and wall radius when asked) plus MOVE_REACH
    // across and by its height up and down. Kept for the rest of the
    // owner's game tick unless forced; recomputed while the tick count is 0.
    const qelBBox& GetMoveBounds(const qelVec3& displacement, bool withWallRadius, bool force);

    qelRegion* m_pRegion = nullptr;
    qelAreaLink m_regionLink;
    qelAreaLink m_platformRiderLink;
    qelAreaLink m_areaLink;  // its node is the actor tree's node that holds it
    int32 m_waterLevel = 0;
    qelRef m_platformActor;
    uint16 m_flags = 0;  // worldComponentFlags_t
    float radius = DEFAULT_SIZE;
    float wallRadius = DEFAULT_SIZE;
    float touchRadius = 0.0f;
    float height = DEFAULT_SIZE;
    float deadHeight = DEFAULT_DEAD_HEIGHT;
    float heightOffset = 0.0f;
    float baseHeight = DEFAULT_SIZE;
    float currentHeightOffset = 0.0f;
    float landingDepth = 0.0f;
    float floorHeight = 0.0f;
    float ceilingHeight = 0.0f;
    int32 m_boundsTick = 0;
    qelBBox m_moveBounds;
    qelCModelTrace m_cmodel;
};
