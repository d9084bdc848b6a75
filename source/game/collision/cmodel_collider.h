#pragma once
// Moving a world component's cylinder: follow the floor, clip the
// displacement against everything in the way with up to five slides, place
// the owner at the result, settle it into the region that holds it, keep it
// on the surface of steep regions and relink it into the area tree.

#include "core/types.h"
#include "math/vector.h"

class qelCModelTrace;
class qelClipInfo;
class qelRegion;
class qelWorldComponent;

class qelCModelCollider {
public:
    // The slide passes of one move.
    static constexpr int32 MAX_PASSES = 5;
    // How far the slide keeps off a plane beyond the exact projection.
    static constexpr float OVERBOUNCE = 0.1f;
    static constexpr int32 SETTLE_STEPS = 100;
    static constexpr int32 STEEP_PUSH_STEPS = 50;

    // False for no component, a removed owner, no start region or a
    // displacement that is not finite; true otherwise. A state already in a
    // query (a region or touch handler of its own move) runs the move on a
    // scratch state, so the running move keeps its lists and record.
    static bool Move(qelCModelTrace& state, qelClipInfo& clip, qelWorldComponent* collider, qelRegion* region,
                     const qelVec3& displacement, uint32 flags);

    static void TrackGround(qelCModelTrace& state, qelRegion* region);
    static void SlideMove(qelCModelTrace& state, qelRegion* region);
    static void CommitMove(qelCModelTrace& state);
    static void SettleInRegion(qelCModelTrace& state);

    // The velocity turned off the stored planes (in storing order), each
    // contact taking overbounce times its part against the plane; along
    // the crease of two, stopped by a third: false when it stops.
    static bool ClipVelocity(qelCModelTrace& state, const qelVec3* planes, int32 count, float overbounce);

private:
    static bool MoveOnState(qelCModelTrace& state, qelClipInfo& clip, qelWorldComponent* collider, qelRegion* region,
                            const qelVec3& displacement, uint32 flags);
    static void WalkOntoWalls(qelCModelTrace& state, qelRegion* from);
    static void KeepOnSteepRegion(qelCModelTrace& state);
};
