/*
 * Carries a noise to the enemies within a box. Walk goes down the tree of area nodes with a fixed
 * stack instead of recursion, entering only the halves the box comes near. Each visited node that
 * overlaps the box horizontally passes its linked actors to Hear, leaving out stale, hidden or
 * dead ones and those without an enemy AI. Height plays no part in the overlap test.
 */
#include "game/ai/noiseWalk.h"

#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/world/areaNode.h"
#include "game/world/world.h"
#include "system/system.h"

namespace {

bool OverlapsHorizontally(const qelBBox& a, const qelBBox& b) {
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y;
}

}  // namespace

bool qelNoiseWalk::Walk(const qelBBox& box) {
    return Walk(g_pWorld ? g_pWorld->m_actorNodes.Root() : nullptr, box);
}

bool qelNoiseWalk::Walk(qelAreaNode* root, const qelBBox& box) {
    if (!root) return true;
    qelAreaNode* pending[ACTOR_NODES_COUNT];
    int32 count = 0;
    pending[count++] = root;
    while (count > 0) {
        qelAreaNode* node = pending[--count];
        if (OverlapsHorizontally(node->m_bounds, box)) OfferActors(*node);
        if (node->IsLeaf()) continue;
        const int32 axis = node->m_axis;
        // A box near the split enters both halves: with a split at 100, a box ending at 95 reaches
        // the upper half if the margin exceeds 5.
        const bool first = node->m_pUpper && box.max[axis] + SPLIT_MARGIN > node->m_split;
        const bool second = node->m_pLower && node->m_split > box.min[axis] - SPLIT_MARGIN;
        // Room for both children is checked before either is pushed, so the array can't overrun.
        // Actors offered up to then have already heard the noise.
        if (count + int32{first} + int32{second} > ACTOR_NODES_COUNT) {
            ReportOverflow();
            return false;
        }
        if (first) pending[count++] = node->m_pUpper;
        if (second) pending[count++] = node->m_pLower;
    }
    return true;
}

void qelNoiseWalk::ReportOverflow() {
    g_pSystem->Warning("qelNoiseWalk: more than %d actor nodes pending; the noise stops short\n", ACTOR_NODES_COUNT);
}

void qelNoiseWalk::OfferActors(qelAreaNode& node) {
    for (qelAreaLink* link = node.First(); link != node.End(); link = link->m_pNext) {
        auto* actor = static_cast<qelActor*>(link->m_pOwner);
        if (!actor || actor->IsStale() || (actor->Flags & (AF_HIDDEN | AF_DEAD))) continue;
        auto* ai = static_cast<qelEnemyAIComponent*>(actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
        if (ai) Hear(*actor, *ai);
    }
}
