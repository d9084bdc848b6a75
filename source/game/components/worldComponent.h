#pragma once
// The world component gives an actor its place in the level: the region it
// stands in, its collision cylinder, its links into the region's and the
// world's lists, and the collision state its moves and traces use.

#include "game/collision/clipFlags.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/component.h"
#include "game/levelData/mapBuild.h"
#include "game/world/areaNode.h"
#include "math/bounds.h"
#include "math/quaternion.h"

class qelClipInfo;
class qelDict;
class qelMovementComponent;
class qelPlatformComponent;
class qelRegion;
struct qelStaticMeshPlacement;
struct qelRegionSet;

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

    // Water deeper than this at the owner counts for the water events.
    static constexpr float EVENT_WATER_DEPTH = 30.72f;
    // The water surface as the levels test it lies this far below its height.
    static constexpr float WATER_SURFACE_DROP = 5.12f;
    static constexpr float GROUND_TOLERANCE = 0.5f;
    static constexpr float DAMAGE_TIMER_STEP = 4.0f;

    qelWorldComponent();
    ~qelWorldComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    // Each block is size-checked: a short one fails the load with its name.
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void OnAttach() override;
    void Spawn() override;
    // Leaves every list: a freed component stays in none.
    void Release() override;
    void LoadProperties(const qelDict* dict) override;
    void SetupCallbacks() override;
    void PrintInfo(FILE* file) override;
    void DrawDebug(void* drawContext) override;
    void SaveProperties(qelDict& dict) override;
    void RegisterProperties(qelPropertyList& list) override;

    // Events fire when the region set changes; null leaves the old region's
    // member list unchanged.
    void SetRegion(qelRegion* region, bool fireEvents);
    // An index outside the world's regions is ignored.
    void SetRegionIndex(int32 index, bool fireEvents = true);
    int32 RegionIndex() const;
    qelRegion* Region() const { return m_pRegion; }
    // The world's region at the point (the current one left out; without one
    // the nearest). False, and nothing changes, when none is found.
    bool FindRegionAtOrigin(const qelVec3& point, bool fireEvents = true);
    void SetPosition(const qelVec3& point, bool fireEvents);
    // Files the owner into the world's actor tree by its bounds.
    void LinkArea();
    bool HasCollision() const;
    bool OnGround() const;
    // 0 out of deep water, 1 above its surface, 2 partly and 3 fully under.
    int32 WaterLevel() const;
    float WaterDepth() const;
    float WaterClearance() const;
    bool IsSubmerged() const;
    // Run when the level has begun: announces the region, files the owner
    // and sets the tilt.
    void OnPostBeginLevel();
    const qelQuat& Tilt() const { return m_tilt; }
    const qelQuat& TiltCurrent() const { return m_tiltCurrent; }

    // The editor's region objects as triangles, in object-list order; null
    // until the editor provides them, and then the component has no region
    // to write.
    using editorRegions_t = void (*)(qelArray<mapTriangle_t>& out);
    static editorRegions_t s_editorRegions;

    // The box the owner sweeps moving by the displacement from its origin,
    // widened by its radius (and wall radius when asked) plus MOVE_REACH
    // across and by its height up and down. Kept for the rest of the
    // owner's game tick unless forced; recomputed while the tick count is 0.
    const qelBBox& GetMoveBounds(const qelVec3& displacement, bool withWallRadius, bool force);
    // The move bounds (without the wall radius) for the owner's own
    // velocity, standing still without a movement component; kept for the
    // tick like any other.
    const qelBBox& GetOwnMoveBounds();

    // Moves the owner by the displacement, sliding along what stops it, then
    // sets the walking-walls bit, steps in shallow water, fires "OnCollide"
    // on the owner hit and on this owner, and takes the floor of the object
    // or platform landed on. False when the collider could not move it.
    bool MoveAndCollide(qelClipInfo& clip, const qelVec3& displacement, uint32 flags);
    // The move with CF_TESTONLY: only the record answers.
    bool TestMove(qelClipInfo& clip, const qelVec3& displacement, uint32 flags);
    // Where a test move toward the point ends and in which region (null for
    // none); a point within reach of the origin answers the origin.
    qelRegion* GetNearPositionAndRegion(const qelVec3& point, qelVec3& position, uint32 flags);
    int16 GetNearPositionAndRegionIndex(const qelVec3& point, qelVec3& position, uint32 flags = CF_NEARREGIONTEST);
    void SetNearestPosition(const qelVec3& point);
    // True when a test move toward the point is stopped on the way.
    bool TracePoint(const qelVec3& point, uint32 flags, qelClipInfo* out = nullptr);
    // TracePoint toward the yaw angle, distance (in tenths of 10.24 units)
    // beyond the radius.
    bool TraceAtAngle(float angle, float distance, uint32 flags);
    // A box that holds the bounds of the test moves of TracePoint toward the
    // point and of TraceAtAngle over the distance, from where the owner is.
    qelBBox ProbeReach(const qelVec3& point, float distance) const;
    void HitScan(qelClipInfo& clip, const qelVec3& start, const qelVec3& end, uint32 flags, float radius = 0.0f);
    // The owner's rotation turned by the tilt.
    qelQuat GetRotation() const;
    qelVec3 LocalToWorld(const qelVec3& point) const;
    qelVec3 GetTiltedForward() const;
    static qelPlatformComponent* FindPlatformComponent(const qelActor* actor);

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
    float m_damageTimer = 0.0f;
    qelQuat m_tilt;
    qelQuat m_tiltCurrent;
    void* m_pStandingObject = nullptr;  // what a move landed the owner on

private:
    void UpdateFloorAndCeiling();
    // The top of the cylinder of a static object a move landed the owner on.
    static float ObjectTop(const qelStaticMeshPlacement* object);
    void LandOnObject(const qelClipInfo& clip);
    void LandOnPlatform(const qelClipInfo& clip, const qelVec3& displacement);
    void FireCollide(const qelClipInfo& clip);
    void UpdateRegionFlags();
    void UpdateWaterEvents();
    void UpdateTilt();
    // Holds the owner on its floor, slides it down steep ground, pushes it
    // under a blocking ceiling; lands it with "OnLandedGround".
    void UpdateGroundContact();
    bool SlideOnSteepGround(qelMovementComponent& body, float above);
    void TouchFloor(qelMovementComponent& body, float above);
    void FallIntoPit();
    void PushUnderCeiling(qelVec3& velocity);
    void PlayLandingSound();
    // The bounds the area link files the owner by.
    qelBBox AreaBounds() const;
    bool OwnerHasEnemyAI() const;
    void InflictRegionDamage(const qelRegionSet& set);
    qelQuat GroundTilt() const;
};
