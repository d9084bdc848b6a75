// Actor and static object collision, and the touch queue.

#include "game/collision/cmodel_actor.h"

#include <cmath>

#include "core/cvar.h"
#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/platformComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/world.h"
#include "math/line.h"
#include "network/network.h"

qelCvar cm_plainactorwalk("cm_plainactorwalk", "0",
                          "Developer: the actor pass walks every actor linked near a move, without its broad phase",
                          CVF_BOOL | CVF_HIDDEN, 0.0f, 1.0f);

namespace {

cmodelActorWork_t s_work;

// Actors of this type are never collided with once dead.
constexpr int32 TYPE_NEVER_CORPSE = 20000;
// The size a trace (which has no mover) collides with.
constexpr float NO_MOVER_RADIUS = 4.0f;
// Segments are tested this far above the feet.
constexpr float FOOT_LIFT = 4.0f;
// A box platform reaches this far below its bottom beyond the mover's height.
constexpr float PLATFORM_REACH_DOWN = 40.96f;
// The grease slide turns this share of the speed sideways.
constexpr float GREASE_SHARE = 0.25f;
// A mover this far below the top of a static object still lands on it.
constexpr float LANDING_REACH = 0.1f;

// --- The touch queue -------------------------------------------------------

struct touch_t {
    qelRef touched;
    qelRef instigator;
};

int32 s_depth = 0;
bool s_delivering = false;

qelStack<touch_t>& Touches() {
    static qelStack<touch_t> touches(qelCModelTrace::LIST_STEP);
    return touches;
}

// Touches raised while delivering join the end of the queue and are
// delivered by the same loop.
void DeliverTouches() {
    qelStack<touch_t>& touches = Touches();
    s_delivering = true;
    for (uint32 i = 0; i < touches.Count(); i++) {
        auto* touched = static_cast<qelActor*>(touches[i].touched.Get());
        auto* instigator = static_cast<qelActor*>(touches[i].instigator.Get());
        if (touched && !touched->IsStale()) touched->OnTouch(instigator);
        touches[i].touched.Release();
        touches[i].instigator.Release();
    }
    touches.Clear();
    s_delivering = false;
}

// --- The actor pass --------------------------------------------------------

qelWorldComponent* WorldComponentOf(const qelActor* actor) {
    return static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
}

bool IsDead(const qelActor* actor) { return actor && (actor->Flags & AF_DEAD); }

float Distance2D(const qelVec3& a, const qelVec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The sides are compared at once: in a crowd the answer changes from actor
// to actor, and a chain of branches the processor cannot foresee costs more.
bool Overlaps(const qelBBox& a, const qelBBox& b) {
    return (a.min.x <= b.max.x) & (b.min.x <= a.max.x) & (a.min.y <= b.max.y) & (b.min.y <= a.max.y) &
           (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
}

// What the pass needs of the query, worked out once.
struct actorPass_t {
    qelCModelTrace& state;
    qelClipInfo& clip;
    qelWorldComponent* mover;  // the mover's component; null for a trace
    qelActor* moverActor;      // the mover, or the trace's source
    qelVec3 start;             // the segment lifted off the feet
    qelVec3 end;
    float top;
    float moverRadius;
    // The segment's horizontal box and direction, worked out once for every
    // actor the pass reaches.
    float minX, maxX, minY, maxY;
    float dx, dy, lengthSq;
};

void SetSegmentShape(actorPass_t& pass) {
    const qelVec3& a = pass.start;
    const qelVec3& b = pass.end;
    pass.minX = qelMath::Min(a.x, b.x);
    pass.maxX = qelMath::Max(a.x, b.x);
    pass.minY = qelMath::Min(a.y, b.y);
    pass.maxY = qelMath::Max(a.y, b.y);
    pass.dx = b.x - a.x;
    pass.dy = b.y - a.y;
    pass.lengthSq = pass.dx * pass.dx + pass.dy * pass.dy;
}

float MoverRadius(const qelCModelTrace& state) {
    return state.m_pCollider ? state.m_pCollider->radius : NO_MOVER_RADIUS;
}

bool MoverDead(const actorPass_t& pass) { return pass.mover && IsDead(pass.moverActor); }

void Touch(actorPass_t& pass, qelActor* other, qelWorldComponent* otherWorld) {
    const netRole_t role = g_pNetwork->GetRole();
    if (role != NETROLE_LOCAL && role != NETROLE_HOST) return;
    qelWorldComponent* mover = pass.mover;
    qelActor* moverActor = pass.moverActor;
    if (!mover || !moverActor || (pass.state.m_flags & CF_TESTONLY)) return;
    if (!otherWorld || !(otherWorld->touchRadius > 0.0f) || IsDead(moverActor)) return;
    // The origins before the move decide, not the segment.
    const float z = moverActor->vOrigin.z + mover->heightOffset;
    const float otherZ = other->vOrigin.z;
    if (!(otherZ <= z + mover->height && z <= otherZ + otherWorld->heightOffset + otherWorld->height)) return;
    if (!(Distance2D(moverActor->vOrigin, other->vOrigin) <= otherWorld->touchRadius + mover->radius)) return;
    CModelActor_QueueTouch(other, moverActor);
    if (!pass.clip.pContactCollider) pass.clip.pContactCollider = otherWorld;
}

// A box platform: its sides and bottom stop the mover; standing over its
// top makes it the platform. True when the actor is done with.
bool ClipPlatformBox(actorPass_t& pass, qelPlatformComponent& platform, qelWorldComponent* world) {
    qelFrustum volume = platform.GetCollisionBox();
    // The bottom reaches down so that a mover under the platform meets it.
    const float reach = pass.state.m_height + PLATFORM_REACH_DOWN;
    for (int32 corner : {0, 3, 4, 7}) volume.corners[corner].z -= reach;
    bool hit = false;
    for (int32 face = 1; face < qelFrustum::NUM_FACES; face++) {
        qelVec3 normal;
        if (!volume.ClipSegment(face, pass.start, pass.end, pass.clip.fraction, &normal, 0.0f)) continue;
        hit = true;
        pass.clip.vContactNormal = normal;
        pass.clip.vInterceptVector = pass.start + (pass.end - pass.start) * pass.clip.fraction;
        pass.clip.impactType = 0;
        pass.clip.clipResult = CR_OBJECT;
        pass.clip.pContactCollider = world;
    }
    if (hit) return true;
    const qelVec3& start = pass.state.m_start;
    if (start.z + pass.state.m_height * 0.5f - platform.GetSurfaceHeight(start) >= 0.0f && volume.TestPoint(start)) {
        pass.clip.pPlatform = &platform;
    }
    return true;
}

// The platform steps of a mover; true when the actor is done with.
bool ClipPlatform(actorPass_t& pass, qelPlatformComponent& platform, qelWorldComponent* world) {
    if (world->m_flags & WCF_NONSOLID) return true;
    if (platform.collisionType == PCT_CYLINDER &&
        (!(platform.collisionRadius > 0.0f) || !(platform.collisionHeight > 0.0f))) {
        return true;
    }
    if (platform.collisionType == PCT_FLOOR_REGION) {
        const qelRegion* own = pass.mover->m_pRegion;
        const qelRegion* its = world->m_pRegion;
        if (own && its && own->m_map.region_id == its->m_map.region_id) {
            pass.clip.pPlatform = &platform;
            return true;
        }
        return false;
    }
    return ClipPlatformBox(pass, platform, world);
}

void ClipActor(actorPass_t& pass, qelActor* other) {
    if (!other || other->IsStale()) return;
    qelWorldComponent* world = WorldComponentOf(other);
    Touch(pass, other, world);
    if (other == pass.moverActor || !world) return;
    auto* platform = static_cast<qelPlatformComponent*>(other->m_pPlatformComponent);
    if (!platform && (other->Flags & AF_HIDDEN)) return;
    if (!platform && IsDead(other) &&
        (!(pass.state.m_flags & CF_COLLIDECORPSES) || other->Type == TYPE_NEVER_CORPSE)) {
        return;
    }
    qelBBox box;
    if (platform) {
        if (!platform->m_bActive) return;
        box = platform->GetBounds();
    } else {
        // Where the actor itself is heading this tick counts too.
        box = world->GetOwnMoveBounds() + (pass.moverRadius + qelMath::Max(world->radius, world->touchRadius));
    }
    if (!Overlaps(box, pass.state.m_moveBounds)) return;
    if (platform && pass.mover && ClipPlatform(pass, *platform, world)) return;
    if ((world->m_flags & WCF_NONSOLID) || !(world->radius > 0.0f)) return;
    if ((pass.clip.pPlatform && pass.clip.pContactCollider) || MoverDead(pass)) return;
    const qelVec3 base = other->vOrigin + qelVec3(0.0f, 0.0f, world->heightOffset);
    s_work.cylinderTests++;
    if (CModelActor_ClipCylinder(pass.state, pass.start, pass.end, pass.top, base, world->radius, world->height,
                                 false)) {
        s_work.cylinderHits++;
        pass.clip.pContactCollider = world;
    }
}

// --- The broad phase ---------------------------------------------------------
// In a crowd every actor's box (its move bounds reach 256 units about it)
// overlaps the mover's, so the pass would test every cylinder near the move.
// Before an actor is handed to ClipActor it is looked at here: when nothing
// ClipActor does for it could change the query (no touch, no box, no hit, no
// push), it is passed over. The walk, and so the order of the actors that
// do count, stays as it is; it reads each node's ring through the node's
// link array, which is only read again after the ring changed. Nothing of
// the actors themselves is kept between queries: an actor's origin and
// sizes may be changed by anything (scripts included) without telling the
// collision, so they are read afresh each time.

// Extra reach, in world units, of the cylinder tests' own arithmetic over
// the exact distances worked out here.
constexpr float REACH_SLACK = 1.0f;

bool MayTouch(const qelWorldComponent& world) { return !(world.touchRadius <= 0.0f); }

// The actor's move bounds as ClipActor would read them, when they are kept
// for this tick; null when reading them would work them out afresh
// (ClipActor must then do it, so that they are kept as it keeps them).
const qelBBox* KeptMoveBounds(const qelActor& actor, const qelWorldComponent& world) {
    if (actor.gameTicks == 0 || actor.gameTicks != world.m_boundsTick || world.GetOwner() != &actor) return nullptr;
    return &world.m_moveBounds;
}

// Overlaps(box + widen, other), as ClipActor tests it, without the box; its
// sides compared at once as there.
bool OverlapsWidened(const qelBBox& box, float widen, const qelBBox& other) {
    return (box.min.x - widen <= other.max.x) & (other.min.x <= box.max.x + widen) &
           (box.min.y - widen <= other.max.y) & (other.min.y <= box.max.y + widen) &
           (box.min.z - widen <= other.max.z) & (other.min.z <= box.max.z + widen);
}

float DistanceSq2D(float x, float y) { return x * x + y * y; }

// The square of the horizontal distance from the point to the pass's segment.
float SegmentDistanceSq2D(const actorPass_t& pass, const qelVec3& point) {
    const float dx = pass.dx;
    const float dy = pass.dy;
    const float px = point.x - pass.start.x;
    const float py = point.y - pass.start.y;
    const float lengthSq = pass.lengthSq;
    float t = lengthSq > 0.0f ? (px * dx + py * dy) / lengthSq : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return DistanceSq2D(px - dx * t, py - dy * t);
}

// A cylinder whose axis stays farther than its reach from the segment and
// from where the mover's velocity now ends can neither be hit (a side or
// cap hit lies on the segment) nor push the mover out.
// The sides of the segment's box are compared at once, as in Overlaps.
bool CylinderOutOfReach(const actorPass_t& pass, const qelVec3& base, float reach) {
    const float limit = reach + REACH_SLACK;
    const float limitSq = limit * limit;
    const qelVec3& a = pass.start;
    const qelVec3& velocity = pass.state.m_velocity;
    if (!(DistanceSq2D(a.x + velocity.x - base.x, a.y + velocity.y - base.y) > limitSq)) return false;
    const bool beyondBox = (base.x + limit < pass.minX) | (base.x - limit > pass.maxX) | (base.y + limit < pass.minY) |
                           (base.y - limit > pass.maxY);
    return beyondBox || SegmentDistanceSq2D(pass, base) > limitSq;
}

// True only when ClipActor would change nothing for the actor: the common
// case (a solid actor without a platform or touch radius, its bounds kept)
// is decided here, everything else is left to ClipActor.
bool CannotReach(const actorPass_t& pass, const qelActor* other) {
    if (!other || other->IsStale()) return true;
    const qelWorldComponent* world = WorldComponentOf(other);
    if (!world) return true;
    if (MayTouch(*world)) return false;
    if (other == pass.moverActor) return true;
    if (other->m_pPlatformComponent || (other->Flags & (AF_HIDDEN | AF_DEAD))) return false;
    const qelBBox* kept = KeptMoveBounds(*other, *world);
    if (!kept) return false;
    if (!OverlapsWidened(*kept, pass.moverRadius + qelMath::Max(world->radius, world->touchRadius),
                         pass.state.m_moveBounds)) {
        return true;
    }
    if ((world->m_flags & WCF_NONSOLID) || !(world->radius > 0.0f)) return true;
    if ((pass.clip.pPlatform && pass.clip.pContactCollider) || MoverDead(pass)) return true;
    return CylinderOutOfReach(pass, other->vOrigin, pass.moverRadius + world->radius);
}

// --- Runs of test moves --------------------------------------------------------
// A steering probe's bounds reach 256 units about the mover, so each probe
// reads nearly every actor of a crowd through the node rings. In a run the
// actors are read once: an actor the broad phase would pass over whatever
// the probe is left out of the list; a solid one is kept with its widened
// box, its place and reach, so that a probe decides it from the list alone;
// any other is kept to be looked at in full by each probe.

// A cylinder this much farther than its reach from what a probe can come to
// is beyond CylinderOutOfReach's own slack, whatever the rounding.
constexpr float BURST_CLEAR_SLACK = REACH_SLACK + 1.0f;

struct burstActor_t {
    // How far the cylinder's reach stays clear of the mover's origin, less
    // the slack (solid entries only).
    float clear;
    qelActor* actor;
    uint8 kind;    // a burstKind_t
    qelBBox box;   // its kept move bounds widened as CannotReach widens them
    qelVec3 base;  // its origin (the cylinder test reads x and y)
    float reach;   // the mover's radius and its own
};

struct burstNode_t {
    qelAreaNode* node;
    uint32 first;  // its actors in the list
    uint32 end;
};

struct burst_t {
    bool active = false;
    const qelActor* mover = nullptr;
    qelVec3 origin;  // the mover's, when the list was gathered
    qelBBox reach;
    bool gathered = false;
    float moverRadius = 0.0f;
    uint64 filings = 0;
    uint64 served = 0;
    qelStack<burstNode_t> nodes{qelCModelTrace::LIST_STEP};
    qelStack<burstActor_t> actors{qelCModelTrace::LIST_STEP};
    qelStack<uint32> visited{qelCModelTrace::LIST_STEP};  // the probe's nodes, as places in nodes
};

burst_t& Burst() {
    static burst_t burst;
    return burst;
}

bool Contains(const qelBBox& outer, const qelBBox& inner) {
    return outer.min.x <= inner.min.x && inner.max.x <= outer.max.x && outer.min.y <= inner.min.y &&
           inner.max.y <= outer.max.y && outer.min.z <= inner.min.z && inner.max.z <= outer.max.z;
}

// What a probe has to do for an actor of the list.
enum burstKind_t : uint8 {
    BK_NONE,      // nothing: CannotReach passes it over for every probe
    BK_CYLINDER,  // decided from the entry, up to its cylinder test
    BK_FULL,      // CannotReach and ClipActor, as the walk would
};

// Sorts the actor for the rest of the run. An actor whose move bounds are
// not kept yet stays BK_FULL until a probe has made ClipActor keep them.
void ClassifyActor(const burst_t& burst, burstActor_t& entry) {
    const qelActor* other = entry.actor;
    entry.kind = BK_NONE;
    if (!other || other->IsStale()) return;
    const qelWorldComponent* world = WorldComponentOf(other);
    if (!world) return;
    entry.kind = BK_FULL;
    if (MayTouch(*world)) return;
    if (other == burst.mover) {
        entry.kind = BK_NONE;
        return;
    }
    if (other->m_pPlatformComponent || (other->Flags & (AF_HIDDEN | AF_DEAD))) return;
    const qelBBox* kept = KeptMoveBounds(*other, *world);
    if (!kept) return;
    if ((world->m_flags & WCF_NONSOLID) || !(world->radius > 0.0f)) {
        entry.kind = BK_NONE;
        return;
    }
    const float widen = burst.moverRadius + qelMath::Max(world->radius, world->touchRadius);
    entry.kind = BK_CYLINDER;
    entry.box.min = qelVec3(kept->min.x - widen, kept->min.y - widen, kept->min.z - widen);
    entry.box.max = qelVec3(kept->max.x + widen, kept->max.y + widen, kept->max.z + widen);
    entry.base = other->vOrigin;
    entry.reach = burst.moverRadius + world->radius;
    entry.clear = std::hypot(other->vOrigin.x - burst.origin.x, other->vOrigin.y - burst.origin.y) - entry.reach -
                  BURST_CLEAR_SLACK;
}

// Files the actor into the run's list unless CannotReach would pass it over
// for every probe of the mover.
void GatherActor(burst_t& burst, qelActor* other) {
    burstActor_t entry{0.0f, other, BK_NONE, qelBBox(), qelVec3(), 0.0f};
    ClassifyActor(burst, entry);
    if (entry.kind != BK_NONE) burst.actors.Push(entry);
}

void GatherBurst(burst_t& burst, float moverRadius) {
    burst.nodes.Clear();
    burst.actors.Clear();
    burst.moverRadius = moverRadius;
    burst.origin = burst.mover->vOrigin;
    CModelActor_WalkNodes(g_pWorld->m_actorNodes, burst.reach, [&burst](qelAreaNode* node) {
        const uint32 first = burst.actors.Count();
        qelStack<qelAreaLink*>& links = node->Links();
        s_work.actorsRead += links.Count();
        for (qelAreaLink** link = links.Begin(); link != links.End(); link++) {
            GatherActor(burst, static_cast<qelActor*>((*link)->m_pOwner));
        }
        burst.nodes.Push(burstNode_t{node, first, burst.actors.Count()});
    });
    burst.filings = qelAreaNode::s_filings;
    burst.gathered = true;
}

// The probe's own walk, node by node, as places in the run's node list; false
// when one of its nodes is not there.
bool MatchProbeNodes(burst_t& burst, const qelBBox& bounds) {
    burst.visited.Clear();
    uint32 next = 0;
    bool matched = true;
    CModelActor_WalkNodes(g_pWorld->m_actorNodes, bounds, [&burst, &next, &matched](qelAreaNode* node) {
        while (next < burst.nodes.Count() && burst.nodes[next].node != node) next++;
        if (next == burst.nodes.Count()) {
            matched = false;
            return;
        }
        burst.visited.Push(next++);
    });
    return matched;
}

// How far from the mover's origin the probe's segment and its start can come.
struct probeReach_t {
    float segment;  // the farther of its ends
    float start;
};

probeReach_t ProbeReachOf(const burst_t& burst, const actorPass_t& pass) {
    const float start = Distance2D(pass.start, burst.origin);
    return {qelMath::Max(start, Distance2D(pass.end, burst.origin)), start};
}

// A cylinder clear of the segment and of where the velocity (bent by the
// pushes so far) now ends: CylinderOutOfReach would say so.
bool ClearOfProbe(const actorPass_t& pass, const probeReach_t& probe, float clear) {
    if (!(clear > probe.segment && clear > probe.start)) return false;
    const float beyond = clear - probe.start;
    const qelVec3& velocity = pass.state.m_velocity;
    return beyond * beyond > DistanceSq2D(velocity.x, velocity.y);
}

// As CannotReach and ClipActor would handle the actor.
void ProbeActor(const burst_t& burst, actorPass_t& pass, const probeReach_t& probe, burstActor_t& entry) {
    if (entry.kind == BK_NONE) return;
    if (entry.kind == BK_FULL) {
        if (!CannotReach(pass, entry.actor)) ClipActor(pass, entry.actor);
        ClassifyActor(burst, entry);
        return;
    }
    if (ClearOfProbe(pass, probe, entry.clear)) return;
    if (!Overlaps(entry.box, pass.state.m_moveBounds)) return;
    if ((pass.clip.pPlatform && pass.clip.pContactCollider) || MoverDead(pass)) return;
    if (CylinderOutOfReach(pass, entry.base, entry.reach)) return;
    ClipActor(pass, entry.actor);
}

// True when the run's list served the pass.
bool ServeFromBurst(actorPass_t& pass) {
    burst_t& burst = Burst();
    if (!burst.active || !pass.mover || !(pass.state.m_flags & CF_TESTONLY) || pass.moverActor != burst.mover) {
        return false;
    }
    if (!Contains(burst.reach, pass.state.m_moveBounds)) return false;
    if (!burst.gathered || burst.filings != qelAreaNode::s_filings || burst.moverRadius != pass.moverRadius) {
        GatherBurst(burst, pass.moverRadius);
    }
    if (!MatchProbeNodes(burst, pass.state.m_moveBounds)) return false;
    const probeReach_t probe = ProbeReachOf(burst, pass);
    for (uint32 v = 0; v < burst.visited.Count(); v++) {
        const burstNode_t& node = burst.nodes[burst.visited[v]];
        s_work.actorsRead += node.end - node.first;
        for (uint32 i = node.first; i < node.end; i++) ProbeActor(burst, pass, probe, burst.actors[i]);
    }
    burst.served++;
    return true;
}

void CountQuery(const qelCModelTrace& state) {
    if (!state.m_pCollider) {
        s_work.traces++;
    } else if (state.m_flags & CF_TESTONLY) {
        s_work.probes++;
    } else {
        s_work.moves++;
    }
}

}  // namespace

qelCModelActorBurst::qelCModelActorBurst(const qelActor* mover, const qelBBox& reach) {
    burst_t& burst = Burst();
    m_active = !burst.active && mover;
    if (!m_active) return;
    burst.active = true;
    burst.mover = mover;
    burst.reach = reach;
    burst.gathered = false;
}

qelCModelActorBurst::~qelCModelActorBurst() {
    if (!m_active) return;
    burst_t& burst = Burst();
    burst.active = false;
    burst.mover = nullptr;
    burst.gathered = false;
}

uint64 qelCModelActorBurst::ServedQueries() { return Burst().served; }

const cmodelActorWork_t& CModelActor_Work() { return s_work; }

qelCModelQuery::qelCModelQuery() { s_depth++; }

qelCModelQuery::~qelCModelQuery() {
    qelAssert(s_depth > 0);
    if (--s_depth == 0 && !s_delivering && Touches().Count() > 0) DeliverTouches();
}

bool qelCModelQuery::InProgress() { return s_depth > 0; }

void CModelActor_QueueTouch(qelActor* touched, qelActor* instigator) {
    touch_t* touch = Touches().PushNew();
    touch->touched = touched;
    touch->instigator = instigator;
    if (!qelCModelQuery::InProgress() && !s_delivering) DeliverTouches();
}

void CModelActor_ClipActors(qelCModelTrace& state) {
    if (state.m_flags & (CF_NOCLIPACTORS | CF_COLLIDEJOINTS)) return;
    qelAssert(state.m_pClipInfo);
    const qelCModelQuery query;
    qelWorldComponent* mover = state.m_pCollider;
    const qelVec3 lift = mover ? qelVec3(0.0f, 0.0f, FOOT_LIFT) : qelVec3();
    actorPass_t pass{state, *state.m_pClipInfo, mover, state.m_pMoverActor, state.m_start + lift, state.m_end + lift,
                     0.0f, MoverRadius(state), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    SetSegmentShape(pass);
    if (!pass.moverActor && mover) pass.moverActor = mover->GetOwner();
    pass.top = pass.end.z + (mover ? state.m_height : 0.0f);
    const bool plainWalk = cm_plainactorwalk.GetBool();
    CountQuery(state);
    if (!plainWalk && ServeFromBurst(pass)) return;
    CModelActor_WalkAreaNodes(g_pWorld->m_actorNodes, state.m_moveBounds, [&pass, plainWalk](void* owner) {
        s_work.actorsRead++;
        auto* other = static_cast<qelActor*>(owner);
        if (!plainWalk && CannotReach(pass, other)) return;
        ClipActor(pass, other);
    }, !plainWalk);
}

void CModelActor_ClipStatics(qelCModelTrace& state) {
    if (state.m_flags & CF_NOCLIPSTATICS) return;
    qelAssert(state.m_pClipInfo);
    qelClipInfo& clip = *state.m_pClipInfo;
    qelWorldComponent* mover = state.m_pCollider;
    const qelVec3 lift(0.0f, 0.0f, FOOT_LIFT);
    const qelVec3 start = state.m_start + lift;
    const qelVec3 end = state.m_end + lift;
    const float top = end.z + (mover ? state.m_height : NO_MOVER_RADIUS);
    const float moverRadius = MoverRadius(state);
    const bool land = mover && (state.m_flags & CF_CANLANDONOBJECTS);
    float best = -qelMath::INFINITE_BOUND;
    const qelBBox& move = state.m_moveBounds;
    for (qelGridSection& section : g_pWorld->m_gridBounds) {
        const qelBBox& cell = section.bounds;
        if (!(cell.min.x - moverRadius <= move.max.x && move.min.x <= cell.max.x + moverRadius &&
              cell.min.y - moverRadius <= move.max.y && move.min.y <= cell.max.y + moverRadius)) {
            continue;
        }
        for (qelStaticMeshPlacement& placement : section.placements) {
            const mapStaticMesh_t& object = placement.map;
            if (!(object.flags & SMF_COLLISION)) continue;
            const float baseZ = object.origin.z + object.collisionHeightOffset;
            const float cylinderTop = baseZ + object.collisionHeight;
            const float reach = object.collisionWidth + moverRadius;
            qelBBox box(object.boundsMin, object.boundsMax);
            box.min.z = qelMath::Min(box.min.z, cylinderTop);
            box.max.z = qelMath::Max(box.max.z, cylinderTop);
            if (!Overlaps(box + reach, move)) continue;
            const qelVec3 base(object.origin.x, object.origin.y, baseZ);
            if (CModelActor_ClipCylinder(state, start, end, top, base, object.collisionWidth, object.collisionHeight,
                                         true)) {
                if (mover) clip.pStaticObject = &placement;
                continue;
            }
            // Landing on top: the highest top within reach under the end.
            if (land && Distance2D(state.m_end, base) <= reach && mover->floorHeight <= cylinderTop &&
                cylinderTop - LANDING_REACH <= state.m_end.z && cylinderTop > best) {
                clip.pStaticObject = &placement;
                clip.vContactNormal = qelVec3(0.0f, 0.0f, 1.0f);
                best = cylinderTop;
            }
        }
    }
}

bool CModelActor_ClipCylinder(qelCModelTrace& state, const qelVec3& start, const qelVec3& end, float top,
                              const qelVec3& base, float radius, float height, bool isStatic) {
    qelAssert(state.m_pClipInfo);
    qelClipInfo& clip = *state.m_pClipInfo;
    qelWorldComponent* mover = state.m_pCollider;
    const float zf = start.z + (end.z - start.z) * clip.fraction;
    const float reach = MoverRadius(state) + radius;
    const bool guard = isStatic && (state.m_flags & CF_CANLANDONOBJECTS);
    float bottom = base.z;
    float tall = height;
    // A mover below the cylinder meets it with its head.
    if (mover && zf <= base.z) {
        bottom = base.z - state.m_height;
        tall = height + state.m_height;
    }
    qelVec3 normal;
    if (!qelMath::LineCylinderIntersect(qelCylinder{reach, tall}, qelVec3(base.x, base.y, bottom), start, end,
                                        clip.fraction, &normal)) {
        if ((base.z < top && top < base.z + tall) || (base.z < zf && zf < base.z + tall)) {
            CModelActor_PushOut(state, start, base, reach);
        }
        return false;
    }
    clip.vContactNormal = normal;
    const qelVec3 contact = start + (end - start) * clip.fraction;
    if (normal.y != 0.0f || ((state.m_flags & CF_GREASESLIDEOBJECTS) && normal.x != 0.0f)) {
        CModelActor_GreaseSlide(state, base, contact);
    }
    clip.vInterceptVector = contact;
    clip.clipResult = CR_OBJECT;
    const qelActor* moverActor = state.m_pMoverActor ? state.m_pMoverActor : (mover ? mover->GetOwner() : nullptr);
    if (mover && !guard && !IsDead(moverActor)) CModelActor_PushOut(state, start, base, reach);
    return true;
}

void CModelActor_PushOut(qelCModelTrace& state, const qelVec3& point, const qelVec3& centre, float radius) {
    const qelVec3 end = point + state.m_velocity;
    const qelVec2 away(end.x - centre.x, end.y - centre.y);
    const float distance = std::sqrt(away.UnitSq());
    // At the very centre there is no way out to choose.
    if (distance == 0.0f || distance > radius) return;
    const qelVec2 push = away * ((radius - distance) * 0.5f / distance);
    state.m_velocity.x += push.x;
    state.m_velocity.y += push.y;
}

void CModelActor_GreaseSlide(qelCModelTrace& state, const qelVec3& centre, const qelVec3& contact) {
    const qelVec2 around(contact.x - centre.x, contact.y - centre.y);
    const qelVec2 tangent(contact.x - around.y, contact.y + around.x);
    qelVec2 unit(tangent.x - state.m_start.x, tangent.y - state.m_start.y);
    const float length = std::sqrt(unit.UnitSq());
    if (length == 0.0f) return;
    unit = unit / length;
    qelVec3& velocity = state.m_velocity;
    const float step = std::sqrt(velocity.UnitSq()) * GREASE_SHARE;
    const float sign = velocity.x * unit.x + velocity.y * unit.y < 0.0f ? -1.0f : 1.0f;
    velocity.x += sign * unit.x * step;
    velocity.y += sign * unit.y * step;
}
