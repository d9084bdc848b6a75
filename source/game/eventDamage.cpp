// The damage events and the spawn event of the level actions: they find the
// actors near a point by walking the world's actor area tree.
#include <cmath>

#include "core/assert.h"
#include "game/actor.h"
#include "game/actorFactory.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/event.h"
#include "game/gameLoop.h"
#include "game/gameMode.h"
#include "game/world/world.h"
#include "system/system.h"

namespace {

constexpr int32 PUPPET_TYPE_ID = 20000;
// Children are followed on the sides of their split this far around the box.
constexpr float TREE_REACH = 128.0f;

// Null and objects of other classes both come back as null, so callers can pass the result
// straight to WorldOf or ApplyDamage.
qelActor* AsActor(qelGameObject* object) {
    return object && object->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(object) : nullptr;
}

bool IsPuppet(const qelGameObject* object) { return object && object->IsKindOf("qelPuppet"); }

qelWorldComponent* WorldOf(const qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

// The root mean square of the three axes: (1, 1, 1) gives 1, and (2, 2, 1) gives about 1.73.
float MeanScale(const qelVec3& s) { return std::sqrt((s.x * s.x + s.y * s.y + s.z * s.z) / 3.0f); }

// Boxes that merely touch count as overlapping. With axes at 2 the height is ignored.
bool Overlap(const qelBBox& a, const qelBBox& b, int32 axes) {
    for (int32 i = 0; i < axes; i++) {
        if (a.min[i] > b.max[i] || a.max[i] < b.min[i]) return false;
    }
    return true;
}

// The distance from the point to the actor's cylinder: horizontally to its
// axis, vertically to the span it stands over.
float CylinderDistance(const qelActor& actor, const qelWorldComponent& world, const qelVec3& point) {
    const float dx = point.x - actor.vOrigin.x;
    const float dy = point.y - actor.vOrigin.y;
    const float bottom = actor.vOrigin.z + world.heightOffset;
    const float top = bottom + world.height;
    // Zero while the point is level with the cylinder. A point 3 units from the axis and 4 above
    // the top is 5 away. The distance runs to the axis and not to the surface, which is why
    // ApplyDamage adds the actor's radius to its reach.
    const float dz = point.z < bottom ? bottom - point.z : (point.z > top ? point.z - top : 0.0f);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The actor's box for the area test: its sweep for the current velocity,
// widened by twice its radius.
qelBBox CandidateBox(qelActor& actor, qelWorldComponent& world) {
    qelVec3 velocity(0.0f, 0.0f, 0.0f);
    if (auto* movement = static_cast<qelMovementComponent*>(actor.m_pMovementComponent)) velocity = movement->velocity;
    return world.GetMoveBounds(velocity, false, false) + 2.0f * world.radius;
}

// The world component test is what lets Action_AreaDamage dereference WorldOf for each candidate
// that passes.
bool IsCandidate(const qelActor& actor, const qelGameObject* source) {
    return !actor.IsStale() && &actor != source && actor.m_pWorldComponent && !(actor.Flags & AF_HIDDEN);
}

}  // namespace

// Walks the tree depth first with an explicit stack and appends the owners linked at each node
// that overlaps the box in x and y. Owners are not tested one by one, so callers must filter by
// height, state and exact position. False means a branch was dropped for lack of stack room;
// having no world or no root counts as a complete, empty answer.
bool qelActionEvent::ActorsNear(const qelBBox& box, qelArray<qelActor*>& out) {
    qelAreaNode* root = g_pWorld ? g_pWorld->m_actorNodes.Root() : nullptr;
    if (!root) return true;
    const qelBBox wide = box + TREE_REACH;
    qelAreaNode* stack[ACTOR_NODES_COUNT];
    int32 count = 0;
    bool whole = true;
    stack[count++] = root;
    while (count > 0) {
        qelAreaNode* node = stack[--count];
        if (Overlap(node->m_bounds, box, 2)) {
            for (qelAreaLink* link = node->First(); link != node->End(); link = link->m_pNext) {
                if (link->m_pOwner) out.Push(static_cast<qelActor*>(link->m_pOwner));
            }
        }
        if (node->IsLeaf()) continue;
        // Both children are followed when the widened box straddles the split. With the split at
        // 1000 and a box ending at 900, the widened edge is 1028, so the upper side is searched
        // too.
        qelAreaNode* children[2] = {wide.max[node->m_axis] > node->m_split ? node->m_pUpper : nullptr,
                                    wide.min[node->m_axis] < node->m_split ? node->m_pLower : nullptr};
        for (qelAreaNode* child : children) {
            if (!child) continue;
            // A damaged or runaway tree is cut off rather than overrun.
            if (count >= ACTOR_NODES_COUNT) {
                whole = false;
                continue;
            }
            stack[count++] = child;
        }
    }
    return whole;
}

void qelActionEvent::ApplyDamage(qelActor* target, qelGameObject* source, const qelVec3& point, bool area, bool gore,
                                 uint32 damageFlags, float radius, float damage, const actionArgs_t& args) {
    if (!target) return;
    // Damage comes in 256ths of a hit: 2560 is 10 hits, 20 when explosive, and 60 if it is also
    // one puppet hurting another in a network game.
    float hits = damage / 256.0f;
    if (damageFlags & DF_EXPLOSIVE) hits *= 2.0f;
    qelActor* sourceActor = AsActor(source);
    if (qelGame::cLocal && qelGame::cLocal->m_bNetworkGame && IsPuppet(target) && IsPuppet(sourceActor)) hits *= 3.0f;
    // A target flagged against damage is dropped unless it has a shot listener. With one, it skips
    // the distance falloff and gets the OnPreDamage event in place of InflictDamage.
    const bool shotListenerOnly = (target->Flags & AF_NODAMAGE) != 0;
    if (shotListenerOnly && !(target->Flags & AF_HASSHOTLISTENER)) return;
    if (!shotListenerOnly && area) {
        if (qelWorldComponent* world = WorldOf(target)) {
            const float reach = radius + world->radius;
            const float distance = CylinderDistance(*target, *world, point);
            // Falloff is linear: at distance 50 with a reach of 200, three quarters of the hits
            // remain. A target without a world component has no cylinder to measure and takes the
            // full amount.
            if (distance > reach) return;
            // A point-sized blast at the target's axis hits in full.
            if (reach > 0.0f) hits *= 1.0f - distance / reach;
        }
    }
    // Written as a negated comparison so that NaN is dropped along with zero and negative hits. A
    // target exactly at the reach ends here with zero.
    if (!(hits > 0.0f)) return;
    qelDamageInfo info = {};
    info.inflictor = sourceActor;
    info.source = sourceActor;
    info.target = target;
    info.hits = hits;
    info.radius = radius;
    info.flags = damageFlags;
    for (int32 i = 0; i < 8; i++) info.hitValues[i] = args.v[i];
    info.boneID = -1;
    info.extra = -1;
    (void)gore;
    if (shotListenerOnly) {
        // The info is a local, so a listener may use the pointer just for the length of the call.
        target->m_events.InvokePointer("OnPreDamage", &info);
        return;
    }
    target->InflictDamage(info);
}

// Hits the one given target in full wherever it stands: area is false, so the radius is merely
// carried along in the damage info. A target that is not an actor becomes null and ApplyDamage
// ignores it.
void qelActionEvent::Action_RadialDamage(qelGameObject* target, qelGameObject* instigator, const qelVec3& position,
                                         const actionArgs_t& args) {
    if (!target || !instigator) return;
    const qelVec3 centre = AsActor(instigator) ? EventPoint(instigator, position) : instigator->vOrigin;
    const float radius = MeanScale(instigator->vScale) * args.v[0] * RADIUS_UNIT;
    ApplyDamage(AsActor(target), instigator, centre, false, false, DF_NORMAL, radius, args.v[1], args);
}

void qelActionEvent::Action_AreaDamage(qelGameObject* instigator, const qelVec3& position, uint32 damageFlags,
                                       const actionArgs_t& args) {
    if (!instigator || !std::isfinite(args.v[0])) return;
    // Negative sizes continue above 32767: -1 becomes 32768 and -33 becomes 32800.
    const float size = args.v[0] < 0.0f ? 32767.0f - args.v[0] : args.v[0];
    const float half = size * RADIUS_UNIT;
    const bool actor = AsActor(instigator) != nullptr;
    const qelVec3 centre = actor ? EventPoint(instigator, position) : instigator->vOrigin;
    // The instigator's scale stretches the falloff reach but not the query box, which keeps the
    // unscaled half size.
    const float reach = actor ? half * MeanScale(instigator->vScale) : half;
    const qelBBox query(centre - qelVec3(half, half, half), centre + qelVec3(half, half, half));
    qelArray<qelActor*> near(64);
    ActorsNear(query, near);
    // Hits are chosen before any lands: a hit may remove or move an actor.
    qelArray<qelActor*> hit(16);
    for (qelActor* candidate : near) {
        if (!IsCandidate(*candidate, instigator)) continue;
        // This test includes height, which the tree walk left out.
        if (Overlap(CandidateBox(*candidate, *WorldOf(candidate)), query, 3)) hit.Push(candidate);
    }
    for (qelActor* candidate : hit) {
        ApplyDamage(candidate, instigator, centre, true, false, damageFlags, reach, args.v[1], args);
    }
}

void qelActionEvent::Action_Spawn(qelGameObject* instigator, const actionArgs_t& args, const qelVec3& position) {
    const int32 typeID = args.Int(0);
    if (!g_pActorFactory || !g_pActorFactory->FindDefinition(typeID).IsValid()) {
        if (qelGame::cLocal) qelGame::cLocal->Warning("Action_Spawn - Unknown type ID (%i)\n", typeID);
        return;
    }
    const qelVec3 centre = EventPoint(instigator, position);
    const qelVec3 reach(SPAWN_REACH, SPAWN_REACH, SPAWN_REACH);
    const qelBBox box(centre - reach, centre + reach);
    qelArray<qelActor*> near(64);
    ActorsNear(box, near);
    int32 spawned = 0;
    for (qelActor* other : near) {
        // The cap counts live event-spawned actors inside the box, whatever their type and whoever
        // spawned them.
        if ((other->Flags & AF_EVENTSPAWNED) && !other->IsStale() && box.ContainsPoint(other->vOrigin)) spawned++;
    }
    if (spawned >= SPAWN_LIMIT) return;
    qelActor* actor = AsActor(instigator);
    qelWorldComponent* world = WorldOf(actor);
    // Also covers an instigator that is no actor, since WorldOf then returns null; the actor can
    // be dereferenced below this line.
    if (!world) return;
    qelActor* spawn = g_pActorFactory->Spawn(typeID, centre, actor->yaw, actor->pitch, actor->roll, true,
                                             static_cast<int16>(world->RegionIndex()));
    if (!spawn) return;
    // The scale argument is in halves: 2 gives normal size and 1 gives half size.
    const float scale = args.v[1] * 0.5f;
    spawn->vScale = qelVec3(scale, scale, scale);
    // Without this flag later calls would not count the actor, and the cap above would never be
    // reached.
    spawn->Flags |= AF_EVENTSPAWNED;
}
