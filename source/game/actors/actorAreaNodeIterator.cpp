/*
 * Finds the closest actor that a filter accepts among the area nodes a box touches. Search walks
 * the tree through a queue, compares the actors linked at the nodes it reaches and goes down
 * wherever the box comes near the split. The filter answers yes or no for one actor and keeps no
 * state between calls.
 */
#include "game/actors/actorAreaNodeIterator.h"

#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/world/areaNode.h"
#include "game/world/world.h"

qelActor* qelFindClosestActor::Search(qelFindClosestActor& filter, const qelBBox& box, qelActor* excluded) {
    qelAreaNode* root = g_pWorld ? g_pWorld->m_actorNodes.Root() : nullptr;
    if (!root) return nullptr;
    qelAreaNode* queue[ACTOR_NODES_COUNT];
    int32 count = 0;
    queue[count++] = root;
    const qelVec3 from = excluded ? excluded->vOrigin : (box.min + box.max) * 0.5f;
    qelActor* best = nullptr;
    // A squared distance, like those it is compared with.
    float bestDistance = 1e30f;
    for (int32 next = 0; next < count; next++) {
        qelAreaNode* node = queue[next];
        const qelBBox& b = node->m_bounds;
        if (b.min.x <= box.max.x && b.max.x >= box.min.x && b.min.y <= box.max.y && b.max.y >= box.min.y) {
            for (qelAreaLink* link = node->First(); link != node->End(); link = link->m_pNext) {
                auto* actor = static_cast<qelActor*>(link->m_pOwner);
                if (!actor || actor->IsStale() || actor == excluded || !filter.Test(actor)) continue;
                const float distance = actor->vOrigin.DistanceSq(from);
                if (distance < bestDistance) {
                    best = actor;
                    bestDistance = distance;
                }
            }
        }
        // The bounds decide about this node's own links; the split alone decides about its
        // children.
        if (node->IsLeaf()) continue;
        // With a split at 500, a box from 600 to 700 takes the upper child (500 < 828) and also
        // the lower one (472 < 500).
        const int32 axis = node->m_axis;
        // A full queue stops the walk short rather than writing past it.
        if (node->m_pUpper && node->m_split < box.max[axis] + SPLIT_MARGIN && count < ACTOR_NODES_COUNT) {
            queue[count++] = node->m_pUpper;
        }
        if (node->m_pLower && box.min[axis] - SPLIT_MARGIN < node->m_split && count < ACTOR_NODES_COUNT) {
            queue[count++] = node->m_pLower;
        }
    }
    return best;
}

bool qelFindPFMEnemy::Test(qelActor* actor) {
    // Written as a negated comparison so that a NaN health is refused too.
    if ((actor->Flags & AF_DEAD) || !(actor->Health > 0.0f) || (actor->Flags & AF_HIDDEN)) return false;
    return actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass) != nullptr;
}

qelFindPFMEnemy& qelFindPFMEnemy::Instance() {
    static qelFindPFMEnemy instance;
    return instance;
}
