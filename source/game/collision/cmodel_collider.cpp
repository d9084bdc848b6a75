// Collider movement: a world component's cylinder moved by a displacement,
// sliding along what stops it, then placed, settled and relinked.

#include "game/collision/cmodel_collider.h"

#include <cmath>

#include "core/assert.h"
#include "core/profiler.h"
#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_actor.h"
#include "game/collision/cmodel_region.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/movementComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/world.h"
#include "math/mathlib.h"

namespace {

qelProfileItem s_collisionTime("Collision Time", g_profileCPUItems);

// An origin this far behind a steep region's floor is pushed back onto it.
constexpr float STEEP_FLOOR_SLACK = 0.01f;
// A push along a steep region keeps this much more off a plane than the
// exact projection.
constexpr float STEEP_PUSH_OVERSHOOT = 1.001f;

bool Has(const qelRegion* region, uint32 flag) { return (region->m_pRegionSet->flags1 & flag) != 0; }

bool IsFinite(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

qelClipInfo& Clip(qelCModelTrace& state) {
    qelAssert(state.m_pClipInfo);
    return *state.m_pClipInfo;
}

qelActor* Owner(const qelCModelTrace& state) {
    qelAssert(state.m_pCollider);
    return state.m_pCollider->GetOwner();
}

bool HasPlatformComponent(const qelActor* actor) {
    return actor && actor->FindComponent(&qelPlatformComponent::s_runtimeClass) != nullptr;
}

bool InRegionList(qelCModelTrace& state, const qelRegion* region) {
    for (qelRegion** it = state.m_regionList.Begin(); it != state.m_regionList.End(); it++) {
        if (*it == region) return true;
    }
    return false;
}

// The push loses its part along the plane's normal and keeps its length.
qelVec3 AlongPlane(const qelVec3& push, const qelVec3& normal) {
    const float length = std::sqrt(push.UnitSq());
    qelVec3 turned = push - normal * (push.Dot(normal) * STEEP_PUSH_OVERSHOOT);
    const float turnedLength = std::sqrt(turned.UnitSq());
    if (turnedLength != 0.0f) turned *= length / turnedLength;
    return turned;
}

// Both on or behind the plane, or going from its front to its back.
bool StaysBehindOrCrosses(const qelPlane& plane, const qelVec3& from, const qelVec3& to, bool frontIncludesZero) {
    const float a = plane.Distance(from);
    const float b = plane.Distance(to);
    if (a <= 0.0f && b <= 0.0f) return true;
    return (frontIncludesZero ? a >= 0.0f : a > 0.0f) && b < 0.0f;
}

// The point's move back onto a steep floor it lies behind, kept within
// the region's edges.
void PushOntoFloor(const qelRegion* region, qelVec3& origin, float depth) {
    qelVec3 push = region->m_floorPlane.normal * -depth;
    for (const qelPlane& edge : region->m_edgePlanes) {
        if (StaysBehindOrCrosses(edge, origin, origin + push, true)) push = AlongPlane(push, edge.normal);
    }
    origin += push;
}

// The point's move back inside a steep region's edges, kept off the back
// of its floor.
void PushInsideEdges(const qelRegion* region, qelVec3& origin) {
    for (const qelPlane& edge : region->m_edgePlanes) {
        const float s = edge.Distance(origin);
        if (!(s < 0.0f)) continue;
        qelVec3 push = edge.normal * -s;
        if (StaysBehindOrCrosses(region->m_floorPlane, origin, origin + push, false)) {
            push = AlongPlane(push, region->m_floorPlane.normal);
        }
        origin += push;
    }
}

}  // namespace

bool qelCModelCollider::Move(qelCModelTrace& state, qelClipInfo& clip, qelWorldComponent* pCollider,
                             qelRegion* region, const qelVec3& displacement, uint32 flags) {
    qelAssert(pCollider);
    qelWorldComponent* collider = pCollider;
    if (!collider || !collider->GetOwner() || collider->GetOwner()->IsStale() || !region) return false;
    // Scripts and network input reach moves: such a displacement moves nothing.
    if (!IsFinite(displacement) || !IsFinite(collider->GetOwner()->vOrigin)) {
        clip.Clear();
        return false;
    }
    if (state.m_bInQuery) {
        qelCModelTrace scratch;
        return MoveOnState(scratch, clip, collider, region, displacement, flags);
    }
    return MoveOnState(state, clip, collider, region, displacement, flags);
}

bool qelCModelCollider::MoveOnState(qelCModelTrace& state, qelClipInfo& clip, qelWorldComponent* collider,
                                    qelRegion* region, const qelVec3& displacement, uint32 flags) {
    qelActor* owner = collider->GetOwner();
    const qelVec3 oldOrigin = owner->vOrigin;
    auto* body = static_cast<qelMovementComponent*>(owner->m_pMovementComponent);
    const qelVec3 oldVelocity = body ? body->velocity : qelVec3();
    qelRegion* oldRegion = collider->m_pRegion;
    clip.Clear();
    clip.pContactRegion = region;
    const bool onPlatform = (collider->m_flags & WCF_ON_PLATFORM) != 0;
    if (displacement.UnitSq() == 0.0f && !onPlatform) return true;

    s_collisionTime.Begin();
    {
        // Touches raised by the move wait until it has ended.
        const qelCModelQuery query;
        state.m_bInQuery = true;
        state.m_pCollider = collider;
        state.m_flags = onPlatform ? (flags & ~static_cast<uint32>(CF_TRACKGROUND)) : flags;
        state.m_bGround = false;
        state.m_pClipInfo = &clip;
        state.m_start = owner->vOrigin;
        state.m_end = state.m_start + displacement;
        state.m_velocity = displacement;
        state.m_height = collider->height;
        state.m_radius = 0.0f;
        state.m_pMoverActor = owner;
        state.m_pStartRegion = region;

        SlideMove(state, region);
        CommitMove(state);

        if (state.m_bGround && !(flags & CF_TESTONLY)) owner->vOrigin.z = qelMath::Max(owner->vOrigin.z, collider->floorHeight);
        if (flags & CF_TESTONLY) {
            clip.pContactRegion = collider->m_pRegion;
            collider->SetRegion(oldRegion, false);
            clip.vInterceptVector = owner->vOrigin;
            owner->vOrigin = oldOrigin;
            if (body) body->velocity = oldVelocity;
        }
        state.m_bInQuery = false;
    }
    s_collisionTime.End();
    return true;
}

void qelCModelCollider::TrackGround(qelCModelTrace& state, qelRegion* region) {
    if (!region || Has(region, RSF_DEATHPIT)) return;
    qelWorldComponent* collider = state.m_pCollider;
    qelAssert(state.m_pCollider);
    if (!HasPlatformComponent(state.m_pMoverActor)) {
        state.m_start.z = qelMath::Max(state.m_start.z, collider->floorHeight);
    }
    if (!(state.m_flags & CF_TRACKGROUND)) return;
    const qelPlane& floor = region->m_floorPlane;
    if (region->IsSteep()) {
        bool follow = (state.m_flags & CF_WALKWALLS) != 0;
        if ((state.m_flags & CF_ALLOWCLIMB) && Has(region, RSF_CLIMB)) {
            const float yaw = state.m_pMoverActor ? state.m_pMoverActor->yaw : 0.0f;
            follow = -(std::cos(yaw) * floor.normal.y + std::sin(yaw) * floor.normal.x) >= 0.0f;
        }
        if (!follow) {
            state.m_bGround = false;
            return;
        }
    }
    const float hs = region->GetFloorHeight(state.m_start);
    const float he = region->GetFloorHeight(state.m_end);
    if (!(floor.Distance(state.m_end) <= 0.0f)) return;
    state.m_bGround = true;
    const qelVec3& v = state.m_velocity;
    const float m = v.x * v.x + v.y * v.y;
    const float length = (he - hs) * (he - hs) + m;
    if (length == 0.0f) {
        state.m_end.z = hs;
        return;
    }
    // The end on the floor, as far from the start as the move is long across.
    const float r = std::sqrt(m / length);
    state.m_end = qelVec3(state.m_start.x + v.x * r, state.m_start.y + v.y * r, hs + r * (he - hs));
    const float s = floor.Distance(state.m_end);
    if (s < 0.0f) state.m_end += floor.normal * -s;
    state.m_velocity = state.m_end - state.m_start;
}

void qelCModelCollider::SlideMove(qelCModelTrace& state, qelRegion* region) {
    state.m_fixList.Clear();
    TrackGround(state, region);
    if (state.m_bGround && state.m_pMoverActor) {
        state.m_start.z = qelMath::Max(state.m_start.z, region->GetFloorHeight(state.m_start));
    }
    qelClipInfo& clip = Clip(state);
    const bool wallRadius = (state.m_flags & CF_USEWALLRADIUS) != 0;
    qelVec3 planes[MAX_PASSES];
    for (int32 pass = 0; pass < MAX_PASSES; pass++) {
        clip.fraction = 1.0f;
        state.m_end = state.m_start + state.m_velocity;
        clip.vInterceptVector = state.m_end;
        state.m_moveBounds = state.m_pCollider->GetMoveBounds(state.m_velocity, wallRadius, true);
        CModelRegion_WalkRegions(state, region);
        CModelRegion_ClipEdges(state);
        CModelActor_ClipStatics(state);
        CModelActor_ClipActors(state);
        if (clip.fraction >= 1.0f) return;
        planes[pass] = clip.vContactNormal;
        if (!ClipVelocity(state, planes, pass + 1, (1.0f - clip.fraction) + OVERBOUNCE)) return;
        if (state.m_flags & CF_TESTONLY) return;
    }
}

bool qelCModelCollider::ClipVelocity(qelCModelTrace& state, const qelVec3* planes, int32 count, float overbounce) {
    const qelVec3 velocity = state.m_velocity;
    int32 j = 0;
    while (j < count && !(velocity.Dot(planes[j]) < 0.0f)) j++;
    if (j == count) return true;
    const qelVec3& pj = planes[j];
    qelVec3 v = velocity - pj * (velocity.Dot(pj) * overbounce);
    for (int32 m = 0; m < count; m++) {
        const qelVec3& pm = planes[m];
        if (m == j || !(v.Dot(pm) < 0.0f)) continue;
        v -= pm * (v.Dot(pm) * overbounce);
        if (!(v.Dot(pj) < 0.0f)) continue;
        // Into both: only the crease between them is left.
        qelVec3 crease = pj.Cross(pm);
        crease.NormalizeExact();
        v = crease * crease.Dot(v);
        for (int32 t = 0; t < count; t++) {
            if (t == j || t == m || !(v.Dot(planes[t]) < 0.0f)) continue;
            state.m_velocity = qelVec3();
            return false;
        }
    }
    state.m_velocity = v;
    return true;
}

void qelCModelCollider::CommitMove(qelCModelTrace& state) {
    qelWorldComponent* collider = state.m_pCollider;
    qelAssert(state.m_pCollider);
    qelActor* owner = collider->GetOwner();
    owner->vOrigin = state.m_start + state.m_velocity;
    // The mover goes on with what the walls left of its displacement.
    if (auto* body = static_cast<qelMovementComponent*>(owner->m_pMovementComponent)) {
        body->velocity = state.m_velocity;
        collider->GetMoveBounds(body->velocity, (state.m_flags & CF_USEWALLRADIUS) != 0, true);
    }
    SettleInRegion(state);
    qelRegion* region = collider->m_pRegion;
    if (region && Has(region, RSF_CLIMB) && (state.m_flags & CF_ALLOWCLIMB) &&
        region->m_floorPlane.normal.Dot(state.m_velocity) <= 0.0f) {
        if (owner->vOrigin.z + CMODEL_CLIMB_STEP < region->MaxFloorHeight()) Clip(state).pClimbRegion = region;
    } else {
        WalkOntoWalls(state, state.m_pStartRegion);
    }
    KeepOnSteepRegion(state);
    if (!(state.m_flags & CF_TESTONLY)) collider->LinkArea();
}

void qelCModelCollider::WalkOntoWalls(qelCModelTrace& state, qelRegion* from) {
    const uint32 flags = state.m_flags;
    if ((flags & CF_TESTONLY) || !(flags & CF_WALKWALLS) || !from || from->IsSteep() || !state.m_bGround) return;
    const qelVec3 end = state.m_start + state.m_velocity;
    for (qelRegion* wall : from->m_pLinks) {
        if (!wall || !wall->IsSteep() || !InRegionList(state, wall)) continue;
        float fraction = 1.0f;
        if (!wall->m_floorPlane.LineIntersect(state.m_start, end, fraction, 0.0f, false)) continue;
        Owner(state)->vOrigin = state.m_start + (end - state.m_start) * fraction;
        state.m_pCollider->SetRegion(wall, true);
        return;
    }
}

void qelCModelCollider::KeepOnSteepRegion(qelCModelTrace& state) {
    const qelRegion* region = state.m_pCollider->m_pRegion;
    if (!region || !region->IsSteep()) return;
    qelVec3& origin = Owner(state)->vOrigin;
    for (int32 step = 0; step < STEEP_PUSH_STEPS; step++) {
        const float depth = region->m_floorPlane.Distance(origin);
        const bool behind = depth < -STEEP_FLOOR_SLACK;
        const bool outside = !region->PointInside(origin);
        if (!behind && !outside) return;
        if (behind) PushOntoFloor(region, origin, depth);
        if (outside) PushInsideEdges(region, origin);
    }
}

void qelCModelCollider::SettleInRegion(qelCModelTrace& state) {
    qelWorldComponent* collider = state.m_pCollider;
    qelAssert(state.m_pCollider);
    if (!(state.m_flags & CF_CLIPEDGES)) return;
    qelRegion* region = collider->m_pRegion;
    if (!region) return;
    qelVec3& origin = Owner(state)->vOrigin;
    const qelVec3 entry = origin;
    if (region->PointInside(origin) && region->m_bridges.Length() == 0) return;
    const bool testOnly = (state.m_flags & CF_TESTONLY) != 0;
    const qelVec3 centroid = region->Centroid();
    for (int32 n = 0; n < SETTLE_STEPS; n++) {
        qelRegion* best = nullptr;
        float bestHeight = 1e30f;
        auto consider = [&](qelRegion* candidate) {
            if (!candidate->PointInside(origin)) return;
            const float height = origin.z - candidate->GetFloorHeight(origin);
            if (height < bestHeight) {
                best = candidate;
                bestHeight = height;
            }
        };
        for (uint32 i = 0; i < state.m_regionList.Count(); i++) {
            qelRegion* walked = state.m_regionList[i];
            consider(walked);
            if (state.m_flags & CF_USEWALLRADIUS) continue;
            for (int32 e = 0; e < 3; e++) {
                qelRegion* beyond = CModelRegion_TestRegion(state, walked, e, origin);
                if (!beyond) {
                    CModelRegion_PushOutOfEdge(origin, walked->m_edges[e], walked->m_edgePlanes[e]);
                } else {
                    consider(beyond);
                }
            }
        }
        if (best) {
            collider->SetRegion(best, !testOnly);
            return;
        }
        for (const cmodelEdge_t* fix = state.m_fixList.Begin(); fix != state.m_fixList.End(); fix++) {
            CModelRegion_PushOutOfEdge(origin, *fix->edge, *fix->plane);
        }
        const qelVec3 toward = entry + (centroid - entry) * (static_cast<float>(n) / SETTLE_STEPS);
        if (region->PointInside(toward)) {
            origin = toward;
            return;
        }
        if (testOnly) break;
    }
    qelRegion* found = g_pWorld->FindRegionAtPoint(region, origin);
    if (!found) found = g_pWorld->FindRegionAtPoint(nullptr, origin);
    if (!found) {
        origin = centroid;
        return;
    }
    collider->SetRegion(found, !testOnly);
}
