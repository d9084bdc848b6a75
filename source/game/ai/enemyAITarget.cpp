// The enemy's two targets: what it looks at and attacks (sight, the owner's
// own target) and what it walks to (path). The search gathers the playing
// pawns, keeps the nearest that passes the path or sight tests, and the
// records are refreshed from the chosen targets every think.

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/ai/enemyAITarget.h"
#include "game/collision/clipInfo.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/mapInfo.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "math/mathlib.h"

namespace {

// For a region without a region set, which has no fog distance to go by.
constexpr float DEFAULT_SIGHT_RANGE = 2048.0f;
constexpr float SIGHT_RANGE_MARGIN = 102.4f;
constexpr float HORIZONTAL_FOV = 2.443461f;  // 140 degrees
constexpr float VERTICAL_FOV = 1.8325957f;   // 105 degrees
constexpr float CRAWL_SIGHT_SCALE = 0.75f;
constexpr float NOTICE_DISTANCE_SQ = 128450.555f;  // 358.4 squared
constexpr float REJECT_GATE_SQ = 1048576.0f;       // 1024 squared
constexpr uint32 REGION_SET_NO_REJECT = 0x20;
constexpr uint32 PLAYER_FLEE_FLAGS = 0x8000 | 0x20000;
constexpr float EYE_HEIGHT = 0.9f;
constexpr float SIGHT_LINE_HEIGHT = 0.8f;
constexpr uint32 SIGHT_TRACE_FLAGS = CF_POLYCOLLISION | CF_NOBACKFACECULLING;
constexpr float OFF_REGION_PATH_RISE = 51.2f;
constexpr float LEADER_APPROACH = 102.4f;
constexpr float OVERRIDE_TIME_STEP = 0.25f;
constexpr int32 PLAYER_SLOTS = 16;
constexpr int32 COVER_ACTOR_TYPE = 1615;
// How far ahead (in steps of 10.24) the approach probe looks.
constexpr float APPROACH_PROBE_DISTANCE = 1.5f;

// Null for a null object, for one that is no actor and for an actor without the component, so one
// test by the caller covers all three.
qelWorldComponent* WorldOf(const qelGameObject* object) {
    if (!object || !object->IsKindOf(qelActor::s_runtimeClass)) return nullptr;
    return static_cast<qelWorldComponent*>(static_cast<const qelActor*>(object)->m_pWorldComponent);
}

float WrapAngle(float angle) {
    if (angle > qelMath::PI) angle -= qelMath::TWO_PI;
    if (angle < -qelMath::PI) angle += qelMath::TWO_PI;
    return angle;
}

// Zero without a region or a region set; CheckLineOfSight then has the extended draw distance
// alone to go by.
float FogFar(const qelRegion* region) { return region && region->m_pRegionSet ? region->m_pRegionSet->fogFar : 0.0f; }

float ExtendedDistance() { return qelGame::cLocal ? qelGame::cLocal->GetExtendedDrawDistance() : 0.0f; }

bool BossLevel() {
    return qelGame::cLocal && qelGame::cLocal->m_pCurrentMap && qelGame::cLocal->m_pCurrentMap->bBossLevel;
}

}  // namespace

// GetTargetType repeats the tests of the three finders to tell what a chosen candidate is. A
// change to one has to be made in both places, or a find could be taken for an attacker.
bool qelFindThrowable::Test(qelActor* actor) { return actor->HasComponent("qelThrowableComponent"); }

qelActor* qelFindThrowable::Find(const qelBBox& box, qelActor* owner) {
    static qelFindThrowable instance;
    return Search(instance, box, owner);
}

bool qelFindLeader::Test(qelActor* actor) {
    const qelComponent* ai = actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass);
    return ai && (static_cast<const qelEnemyAIComponent*>(ai)->m_dwCommonFlags & EAICF_LEADER);
}

qelActor* qelFindLeader::Find(const qelBBox& box, qelActor* owner) {
    static qelFindLeader instance;
    return Search(instance, box, owner);
}

bool qelFindCover::Test(qelActor* actor) { return actor->Type == COVER_ACTOR_TYPE; }

qelActor* qelFindCover::Find(const qelBBox& box, qelActor* owner) {
    static qelFindCover instance;
    return Search(instance, box, owner);
}

// Sorts a candidate into the kind that decides where the path goes and how the records are filled.
// The first match wins: death, then no candidate, then the reasons to flee, then what the
// candidate is.
int32 qelEnemyAIComponent::GetTargetType(qelGameObject* candidate) const {
    const qelActor* owner = Owner();
    if (owner->Health <= 0.0f && (owner->Flags & AF_DEAD)) return EAITT_DEATH;
    // With no candidate it is the patrol path if one is being walked, else the leash point.
    if (!candidate) return m_pathFinder.m_pathState.state != PATHSTATE_NONE ? EAITT_PATH : EAITT_LEASH;
    // On a boss level both reasons to flee are left out.
    if (!BossLevel()) {
        if (candidate->IsKindOf(qelPuppet::s_runtimeClass)) {
            const qelPuppet* pawn = static_cast<const qelPuppet*>(candidate);
            if (pawn->PlayerFlags & PLAYER_FLEE_FLAGS) return EAITT_FLEE;
            const qelPlayer* player = pawn->m_pPlayer;
            const qelGameObject* weapon = player ? reinterpret_cast<const qelGameObject*>(player->WeaponActor()) : nullptr;
            // Bit 0x80 is on for 128 ticks and off for the next 128, so an enemy the player's
            // weapon has as its target flees half of the time. The objID shifts the phase from
            // enemy to enemy: with objID 10 the window is open from tick 118 to 245.
            const bool window = ((owner->gameTicks + owner->objID) & 0x80) != 0;
            if (weapon && weapon->GetTarget() == owner && window) return EAITT_FLEE;
        }
        // Outside the test for a puppet, so a burning enemy flees from a throwable or a leader
        // too.
        if (m_fOnFireTime > 0.0f) return EAITT_FLEE;
    }
    if (!candidate->IsKindOf(qelActor::s_runtimeClass)) return EAITT_ATTACKER;
    const qelActor* actor = static_cast<const qelActor*>(candidate);
    if (actor->HasComponent("qelThrowableComponent")) return EAITT_OBJECT;
    if (actor->Type == COVER_ACTOR_TYPE) return EAITT_COVER;
    const qelComponent* ai = actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass);
    if (ai && (static_cast<const qelEnemyAIComponent*>(ai)->m_dwCommonFlags & EAICF_LEADER)) return EAITT_LEADER;
    return EAITT_ATTACKER;
}

qelRegion* qelEnemyAIComponent::GetTargetRegion(qelGameObject* object) const {
    if (!object) return nullptr;
    // An actor's world component knows its region; for the rest the point has to be looked up in
    // the world.
    if (const qelWorldComponent* world = WorldOf(object)) return world->Region();
    return g_pWorld ? g_pWorld->FindRegionAtPoint(nullptr, object->vOrigin) : nullptr;
}

// Where a path toward the candidate goes; false when there is no goal.
bool qelEnemyAIComponent::ResolveGoal(qelGameObject* candidate, qelVec3& goal, qelRegion*& region) {
    qelActor* owner = Owner();
    // The owner's own place is the start value, so a branch that finds no path point or no threat
    // position still hands back a defined goal.
    goal = owner->vOrigin;
    region = World()->Region();
    const int32 kind = GetTargetType(candidate);
    if (kind == EAITT_DEATH) return false;
    if (kind == EAITT_FLEE && candidate) {
        if (qelWorldComponent* threat = WorldOf(candidate)) {
            // The path finder works out the way to flee from the threat's region and position, so
            // the candidate's own place does not become the goal.
            region = m_pathFinder.FindFleeRegion(owner, threat->Region(), candidate->vOrigin, goal, m_clipFlags);
        }
        return true;
    }
    if (kind == EAITT_PATH) {
        if (qelActor* point = m_pathFinder.GetPathPointActor()) {
            goal = point->vOrigin;
            qelAssert(point->m_pWorldComponent);
            region = WorldOf(point) ? WorldOf(point)->Region() : nullptr;
        }
        return true;
    }
    if (kind == EAITT_COVER) {
        // Where to stand is worked out from the cover and the owner's sight target together.
        GetCoverPosition(candidate, owner->target.Get(), goal, &region);
        return true;
    }
    // GetTargetType sorts a null into death, path or leash, so the second test is a guard for the
    // dereference below.
    if (kind == EAITT_LEASH || !candidate) {
        goal = m_vLeashOrigin;
        region = m_pLeashRegion;
        return true;
    }
    goal = candidate->vOrigin;
    region = GetTargetRegion(candidate);
    return true;
}

// A null candidate is allowed and means the path point or the leash. False comes from a dead owner
// as well as from a search that finds no route.
bool qelEnemyAIComponent::SetPathToTarget(qelGameObject* candidate) {
    qelAssert(World());
    if (!World()) return false;
    qelVec3 goal;
    qelRegion* region = nullptr;
    if (!ResolveGoal(candidate, goal, region)) return false;
    return SetPathGoal(goal, region);
}

// Plans a route and keeps the height and heading of its next point in m_fPathHeight and
// m_fPathYaw, which RefreshPathRecord steers by. If FindPath fails, both keep the values of the
// last route found.
bool qelEnemyAIComponent::SetPathGoal(const qelVec3& goal, qelRegion* region) {
    qelWorldComponent* world = World();
    if (!world || !world->Region()) return false;
    uint32 flags = m_clipFlags;
    if (m_eBehavior == EAIB_AIR) flags |= CF_WALKWALLS;
    qelActor* owner = Owner();
    if (!m_pathFinder.FindPath(owner, goal, region, flags)) return false;
    const qelVec3& point = m_pathFinder.m_pathPoint.vPoint;
    m_fPathHeight = point.z;
    // A point outside the owner's present region is taken 51.2 higher.
    if (!world->Region()->PointInside(point)) m_fPathHeight += OFF_REGION_PATH_RISE;
    const float dx = point.x - owner->vOrigin.x;
    const float dy = point.y - owner->vOrigin.y;
    // Yaw 0 points along +y and a quarter turn along +x, hence x before y; RefreshPathRecord turns
    // it back with the sine for x and the cosine for y. Two zeros give no direction, so the yaw is
    // set to 0.
    m_fPathYaw = (dx == 0.0f && dy == 0.0f) ? 0.0f : qelMath::ATan2(dx, dy);
    return true;
}

// The scale is a part of the body height: an origin at 10, no offset, a height of 100 and a scale
// of 0.8 give 90. Without a world component the bare origin is used.
qelVec3 qelEnemyAIComponent::AimPoint(const qelGameObject* target, float heightScale) const {
    qelVec3 aim = target->vOrigin;
    if (const qelWorldComponent* world = WorldOf(target)) aim.z += world->heightOffset + heightScale * world->height;
    return aim;
}

// Tests the range, then the side angle, then the elevation, between points at 0.9 of both bodies'
// heights. Walls are not looked at; that is left to CheckLineOfSight.
bool qelEnemyAIComponent::CheckFieldOfView(qelGameObject* target, float range, float horizontalFov,
                                           float verticalFov) const {
    const qelWorldComponent* world = World();
    qelAssert(world);
    if (!world || !target) return false;
    const qelActor* owner = Owner();
    qelVec3 eye = owner->vOrigin;
    eye.z += world->heightOffset + EYE_HEIGHT * world->height;
    qelVec3 delta = AimPoint(target, EYE_HEIGHT) - eye;
    if (delta.Unit() > range) return false;
    delta = delta * world->Tilt();
    delta.Normalize();
    const qelVec3 forward = owner->GetForwardVector();
    // Half of the angle lies to each side, so 140 degrees let through up to 70 left or right. The
    // vector was normalized with its height, so steepness counts here too: with a level forward of
    // length 1, a target straight ahead but 60 degrees up comes out at 60.
    if (qelMath::FastACos(forward.x * delta.x + forward.y * delta.y) > horizontalFov * 0.5f) return false;
    const float flat = qelMath::Sqrt(delta.x * delta.x + delta.y * delta.y);
    float elevation = 0.0f;
    // Straight above or below there is no flat part to take an angle from, so a quarter turn is
    // given outright.
    if (flat == 0.0f) {
        elevation = delta.z >= 0.0f ? qelMath::HALF_PI : -qelMath::HALF_PI;
    } else {
        elevation = qelMath::ATan2(delta.z, flat);
    }
    // Half up and half down again, 52.5 degrees each for the full 105.
    return qelMath::Fabs(elevation) <= verticalFov * 0.5f;
}

// Runs from cheap to costly: the reject lookup between regions, the fog distance, then the trace.
bool qelEnemyAIComponent::CheckLineOfSight(qelGameObject* target) {
    qelWorldComponent* world = World();
    qelAssert(world);
    if (!world || !world->Region() || !target) return false;
    qelActor* owner = Owner();
    qelRegion* ownRegion = world->Region();
    const float distanceSq = owner->vOrigin.DistanceSq(target->vOrigin);
    qelRegion* targetRegion = GetTargetRegion(target);
    const auto skipsReject = [](const qelRegion* region) {
        return region && region->m_pRegionSet && (region->m_pRegionSet->flags1 & REGION_SET_NO_REJECT);
    };
    // The lookup is passed over within 1024 units, without a target region, and where either
    // region set carries the flag that exempts it.
    if (!skipsReject(ownRegion) && !skipsReject(targetRegion) && targetRegion && distanceSq > REJECT_GATE_SQ) {
        if (!g_pWorld->CheckReject(ownRegion, targetRegion)) return false;
    }
    const float fogFar = FogFar(ownRegion);
    const float extra = ExtendedDistance();
    // The squares are added, so fog at 3000 with 4000 of extended distance reaches 5000. With both
    // at zero no target passes.
    if (!(distanceSq < fogFar * fogFar + extra * extra)) return false;
    qelVec3 eye = owner->vOrigin;
    const float base = eye.z + world->heightOffset;
    // The higher of the body's base and the floor is taken, so the eye starts above the floor even
    // when the origin has sunk below it.
    eye.z = (base > world->floorHeight ? base : world->floorHeight) + SIGHT_LINE_HEIGHT * world->height;
    qelVec3 aim = AimPoint(target, SIGHT_LINE_HEIGHT);
    if (target->IsKindOf(qelActor::s_runtimeClass)) {
        const qelComponent* movement = static_cast<qelActor*>(target)->m_pMovementComponent;
        // Aims one velocity step ahead of a moving actor.
        if (movement) aim += static_cast<const qelMovementComponent*>(movement)->velocity;
    }
    qelClipInfo clip;
    m_trace.Trace(clip, ownRegion, eye, aim, SIGHT_TRACE_FLAGS, owner, 0.0f);
    // Seen means that the trace stopped at an object owned by the target; a wall, another actor or
    // no contact at all gives false.
    return clip.pContactCollider && clip.clipResult == CR_OBJECT && clip.pContactCollider->GetOwner() == target;
}

float qelEnemyAIComponent::SightRange() const {
    const qelWorldComponent* world = World();
    const qelRegion* region = world ? world->Region() : nullptr;
    if (!region || !region->m_pRegionSet) return DEFAULT_SIGHT_RANGE;
    // Fog at 3000 and no extended distance give 2897.6, a little short of full fog.
    return FogFar(region) + ExtendedDistance() - SIGHT_RANGE_MARGIN;
}

// The three values come in as the owner's own and go out changed for the whole search, so this has
// to run before the candidates are tested.
void qelEnemyAIComponent::GatherPlayerCandidates(float& range, float& hFov, float& vFov) {
    if (!qelGame::cLocal) return;
    for (int32 id = 0; id < PLAYER_SLOTS; id++) {
        qelPlayer* player = qelGame::cLocal->GetPlayer(id);
        if (!player || player->m_state != PLAYER_INLEVEL) continue;
        qelGameObject* object = player->m_puppet.Get();
        qelWorldComponent* world = WorldOf(object);
        // WorldOf gives null for an object that is no actor, which makes the cast below valid.
        if (!world || !world->Region()) continue;
        qelActor* pawn = static_cast<qelActor*>(object);
        if (world->Region()->m_pRegionSet) {
            const float reach = FogFar(world->Region()) + ExtendedDistance() - SIGHT_RANGE_MARGIN;
            // The search keeps the widest reach among the owner's region and those of the pawns.
            if (reach > range) range = reach;
        }
        if (m_eAction == EAIA_PATROL && pawn->IsKindOf(qelPuppet::s_runtimeClass) &&
            (static_cast<qelPuppet*>(pawn)->PlayerFlags & PF_CRAWLING)) {
            // A patrol notices a crawling pawn less well: the 140 degrees become 105 and the 105
            // become 78.75.
            range *= CRAWL_SIGHT_SCALE;
            hFov *= CRAWL_SIGHT_SCALE;
            vFov *= CRAWL_SIGHT_SCALE;
        }
        m_candidates.Push(pawn);
    }
}

// An accepted candidate already has its route planned. FindTarget passes on only candidates nearer
// than the best so far, so the height and heading left by the last success belong to its final
// choice.
bool qelEnemyAIComponent::AcceptPathCandidate(qelActor* candidate) {
    // Refusing everyone keeps a patrol on its points, because FindTarget then plans with a null
    // candidate.
    if (m_eAction == EAIA_PATROL) return false;
    // The leash holds back only an owner without a sight target. The distance is taken flat from
    // the leash point, not from the owner, and a candidate on the radius itself is refused.
    if ((m_dwCommonFlags & EAICF_USE_LEASH) && !Owner()->target) {
        const float dx = candidate->vOrigin.x - m_vLeashOrigin.x;
        const float dy = candidate->vOrigin.y - m_vLeashOrigin.y;
        if (qelMath::Sqrt(dx * dx + dy * dy) >= m_fLeashRadius) return false;
    }
    return SetPathToTarget(candidate);
}

// The answer can come with side effects: a pawn in view raises the alert, and one outside a
// patrol's view may switch the mode to EAIM_ALERT while the answer is still false.
bool qelEnemyAIComponent::AcceptSightCandidate(qelActor* candidate, float distanceSq, float range, float hFov,
                                               float vFov) {
    if (!CheckLineOfSight(candidate)) return false;
    // Without EAICF_RESTRICT_VISION the facing does not matter and a free line is enough.
    if (!(m_dwCommonFlags & EAICF_RESTRICT_VISION) || CheckFieldOfView(candidate, range, hFov, vFov)) {
        AlertToPoint(candidate->vOrigin, 3);
        return true;
    }
    // Here the line is free but the pawn is out of view. An enemy past its patrol takes it as a
    // target all the same; a patrol goes on to the notice test.
    if (m_eAction != EAIA_PATROL) return true;
    if (distanceSq < NOTICE_DISTANCE_SQ && CanAlert()) {
        // A running m_fMiscTime holds off the notice and is counted down here while such a pawn is
        // near. ThinkPatrol sets it to 2 when the patrol is alerted.
        if (m_fMiscTime <= 0.0f) {
            m_vInvestigatePoint = candidate->vOrigin;
            ModeState()->SetMode(EAIM_ALERT);
        } else {
            m_fMiscTime -= TICK_SECONDS;
        }
    }
    return false;
}

// Something to throw, a leader and cover near the owner go before the pawns.
void qelEnemyAIComponent::PickCandidatesNearby(bool sight, bool requirePath) {
    qelActor* owner = Owner();
    const qelBBox& box = World()->GetMoveBounds(qelVec3(0.0f, 0.0f, 0.0f), true, true);
    // Something to throw is sought only once the owner has a target to throw it at.
    if (requirePath && owner->target && CanPickup()) {
        if (qelActor* throwable = qelFindThrowable::Find(box, owner)) m_candidates.Push(throwable);
    }
    if (m_dwCommonFlags & EAICF_FOLLOWER) {
        if (qelActor* leader = qelFindLeader::Find(box, owner)) m_candidates.Push(leader);
    }
    // Cover is a place to go to, not something to attack, so the sight search leaves it out.
    if (m_wTakeCoverAnimFlags != 0 && !sight) {
        if (qelActor* cover = qelFindCover::Find(box, owner)) m_candidates.Push(cover);
    }
}

// Picks the nearest candidate that passes the tests asked for. The tests work on members, so a
// search with requirePath leaves the route to its choice behind, and one with sight may alert the
// owner. After a null, a route to the path point or the leash may still have been planned.
qelActor* qelEnemyAIComponent::FindTarget(bool sight, bool requirePath) {
    qelAssert(World());
    if (!World()) return nullptr;
    if (m_pOverrideTarget) {
        qelGameObject* override = m_pOverrideTarget.Get();
        // An override skips the distance and sight tests. If it cannot be reached while the path
        // target is marked as kept, the override and both keep flags are dropped, so the next
        // think searches freely.
        if (requirePath && !SetPathToTarget(override) && (m_aiFlags & EAIGF_KEEP_PATH_TARGET)) {
            m_pOverrideTarget.Release();
            m_aiFlags &= ~(EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET);
            return nullptr;
        }
        // An override that is no actor yields null, even when the route toward it has just been
        // planned.
        return override->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(override) : nullptr;
    }
    // The list is a member and still holds the last search.
    m_candidates.Clear();
    float range = SightRange();
    float hFov = HORIZONTAL_FOV;
    float vFov = VERTICAL_FOV;
    PickCandidatesNearby(sight, requirePath);
    GatherPlayerCandidates(range, hFov, vFov);
    qelActor* owner = Owner();
    qelActor* best = nullptr;
    float bestDistanceSq = qelMath::INFINITE_BOUND;
    for (uint32 i = 0; i < m_candidates.Count(); i++) {
        qelActor* candidate = m_candidates[i];
        const float distanceSq = owner->vOrigin.DistanceSq(candidate->vOrigin);
        // Stands before the tests, which cost more and have side effects. An equal distance is
        // skipped too, so the earlier entry wins a tie: nearby finds before pawns.
        if (distanceSq >= bestDistanceSq) continue;
        if (requirePath && !AcceptPathCandidate(candidate)) continue;
        if (sight && !AcceptSightCandidate(candidate, distanceSq, range, hFov, vFov)) continue;
        best = candidate;
        bestDistanceSq = distanceSq;
    }
    // With no one to walk to, the null candidate plans the way to the path point or the leash. If
    // even that fails, the leash moves to where the owner stands.
    if (requirePath && !best && !SetPathToTarget(nullptr)) {
        m_vLeashOrigin = owner->vOrigin;
        m_pLeashRegion = World()->Region();
    }
    return best;
}

// A false argument clears its flag, so one call settles both.
void qelEnemyAIComponent::SetNoUpdateTarget(bool path, bool sight) {
    m_aiFlags = path ? (m_aiFlags | EAIGF_KEEP_PATH_TARGET) : (m_aiFlags & ~EAIGF_KEEP_PATH_TARGET);
    m_aiFlags = sight ? (m_aiFlags | EAIGF_KEEP_SIGHT_TARGET) : (m_aiFlags & ~EAIGF_KEEP_SIGHT_TARGET);
}

// The path goes before the sight, so the path search and the cover position work with the sight
// target of an earlier think.
void qelEnemyAIComponent::GetTargetInfo(bool path, bool sight) {
    if (m_fTargetOverrideTime > 0.0f) {
        // Counted by calls: a time of 1.0 lasts four calls, and the fourth releases the override
        // before the records are refreshed. A time of zero starts no countdown, so such an
        // override stays until something else releases it.
        m_fTargetOverrideTime -= OVERRIDE_TIME_STEP;
        if (m_fTargetOverrideTime <= 0.0f) {
            m_pOverrideTarget.Release();
            m_fTargetOverrideTime = 0.0f;
        }
    }
    if (path) {
        RefreshPathRecord();
    } else if (!(m_aiFlags & EAIGF_KEEP_PATH_TARGET)) {
        // A record not asked for is emptied unless its keep flag protects it.
        m_targetInfo.cPath.Reset();
    }
    if (sight) {
        RefreshSightRecord();
    } else if (!(m_aiFlags & EAIGF_KEEP_SIGHT_TARGET)) {
        m_targetInfo.cSight.Reset();
    }
}

void qelEnemyAIComponent::RefreshPathRecord() {
    qelActor* owner = Owner();
    qelAITargetInfo& record = m_targetInfo.cPath;
    qelPathState& walk = m_pathFinder.m_pathState;
    // An override forces a new search even when the target is kept. Otherwise a kept target just
    // has its route renewed; if that fails the flag goes, and the next refresh searches again.
    if (!(m_aiFlags & EAIGF_KEEP_PATH_TARGET) || m_pOverrideTarget) {
        m_pPathTarget = FindTarget(false, true);
    } else if (!SetPathToTarget(m_pPathTarget.Get())) {
        m_aiFlags &= ~EAIGF_KEEP_PATH_TARGET;
    }
    qelGameObject* target = m_pPathTarget.Get();
    int32 kind = GetTargetType(target);
    bool near = false;
    const qelWorldComponent* ownWorld = World();
    float approach = ownWorld ? ownWorld->radius : 0.0f;
    // Attacking with no one to walk to ends the walk along the path: with the state cleared,
    // GetTargetType answers leash from now on. Once the record holds that kind, this step is
    // passed over.
    if (m_eAction == EAIA_ATTACK && !target && record.m_eType != EAITT_LEASH) {
        kind = EAITT_LEASH;
        walk.state = PATHSTATE_NONE;
    }
    qelVec3 point = owner->vOrigin;
    if (target) {
        point = target->vOrigin;
        // The goal is the place to stand at the cover, not the origin of the cover actor.
        if (kind == EAITT_COVER) {
            qelRegion* coverRegion = nullptr;
            GetCoverPosition(target, owner->target.Get(), point, &coverRegion);
        }
        const qelWorldComponent* world = WorldOf(target);
        if (m_eBehavior == EAIB_AIR && world && kind != EAITT_COVER) {
            point.z += world->heightOffset + EYE_HEIGHT * world->height;
        }
        if (world) approach += world->radius;
        if (kind == EAITT_LEADER) approach += LEADER_APPROACH;
        if (kind == EAITT_OBJECT || kind == EAITT_COVER) approach = 0.0f;
        // After a chase the owner may be far off its path. The _ON states count as near further
        // down, so it returns along the planned route instead of heading straight for the point.
        if (walk.state == PATHSTATE_FORWARD) walk.state = PATHSTATE_FORWARD_ON;
        if (walk.state == PATHSTATE_BACKWARD) walk.state = PATHSTATE_BACKWARD_ON;
        near = true;
    } else if (kind == EAITT_LEASH) {
        point = m_vLeashOrigin;
        near = true;
    } else if (kind == EAITT_PATH) {
        if (qelActor* pathPoint = m_pathFinder.GetPathPointActor()) point = pathPoint->vOrigin;
        near = walk.state == PATHSTATE_FORWARD_ON || walk.state == PATHSTATE_BACKWARD_ON;
    }
    point += m_vTargetOffset;
    if (approach > 0.0f) {
        const float dx = owner->vOrigin.x - point.x;
        const float dy = owner->vOrigin.y - point.y;
        const float angle = (dx == 0.0f && dy == 0.0f) ? 0.0f : qelMath::ATan2(dx, dy);
        point.x -= qelMath::Sin(angle) * approach;
        point.y -= qelMath::Cos(angle) * approach;
    }
    float angle = 0.0f;
    // Decides between following the planned route and heading straight for the point. A patrol
    // takes the route whatever its path state.
    if (near || m_eAction == EAIA_PATROL) {
        if (kind == EAITT_FLEE) {
            angle = owner->GetDeltaFromPoint(m_pathFinder.m_pathPoint.vPoint);
        } else {
            const float reach = ownWorld ? ownWorld->wallRadius : 0.0f;
            // A point at the wall radius along the route's heading: a quarter turn of yaw and a
            // radius of 40 put it 40 along +x.
            const qelVec3 probe(owner->vOrigin.x + qelMath::Sin(m_fPathYaw) * reach,
                                owner->vOrigin.y + qelMath::Cos(m_fPathYaw) * reach, m_fPathHeight);
            angle = GetAvoidanceAngle(probe, APPROACH_PROBE_DISTANCE);
            // The record gets the height of the route and not that of the target; ThinkInsect
            // climbs by it.
            point.z = m_fPathHeight;
        }
    } else {
        angle = owner->GetDeltaFromPoint(point);
    }
    record.m_eType = kind;
    record.SetTarget(target);
    record.m_fDeltaAngle = WrapAngle(angle);
    record.SetPoint(point, owner->vOrigin);
}

void qelEnemyAIComponent::RefreshSightRecord() {
    qelActor* owner = Owner();
    qelAITargetInfo& record = m_targetInfo.cSight;
    // The owner's own target field is the sight target. A kept one is left alone unless an
    // override is set.
    if (!(m_aiFlags & EAIGF_KEEP_SIGHT_TARGET) || m_pOverrideTarget) owner->target = FindTarget(true, false);
    qelGameObject* target = nullptr;
    int32 kind = EAITT_PATH;
    // On a route toward a path point the enemy looks at that point even if it has a target;
    // owner->target itself stays as it is.
    if (!(CurrentMode() == EAIM_ROUTE && GetTargetType(m_pPathTarget.Get()) == EAITT_PATH)) {
        target = owner->target.Get();
        kind = GetTargetType(target);
    }
    // With nothing to look at, the record gets the owner's own position and an angle of 0.
    qelVec3 point = owner->vOrigin;
    float angle = 0.0f;
    if (target) {
        point = target->vOrigin;
        angle = owner->GetDeltaFromPoint(point);
    } else if (kind == EAITT_LEASH) {
        point = m_vLeashOrigin;
        angle = owner->GetDeltaFromPoint(point);
    } else if (kind == EAITT_PATH) {
        if (qelActor* pathPoint = m_pathFinder.GetPathPointActor()) {
            point = pathPoint->vOrigin;
            angle = owner->GetDeltaFromPoint(point);
        }
    }
    record.m_eType = kind;
    record.SetTarget(target);
    record.m_fDeltaAngle = WrapAngle(angle);
    record.SetPoint(point, owner->vOrigin);
}
