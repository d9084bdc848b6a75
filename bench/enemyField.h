#pragma once
// Enemies spread over the loaded level's actor area in a grid of columns,
// each a plain actor with a world component of the radius and an enemy AI,
// filed into the actor tree.

#include <vector>

#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/world.h"

inline std::vector<qelActor*> SpreadEnemies(int32 count, int32 columns, float radius) {
    std::vector<qelActor*> enemies;
    const qelBBox& area = g_pWorld->m_actorNodes.m_bounds;
    const qelVec3 size = area.max - area.min;
    const int32 rows = count / columns;
    for (int32 i = 0; i < count; i++) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->vOrigin = qelVec3(area.min.x + size.x * (float(i % columns) + 0.5f) / columns,
                                 area.min.y + size.y * (float(i / columns) + 0.5f) / rows, area.min.z);
        auto* world = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->radius = radius;
        actor->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
        world->LinkArea();
        enemies.push_back(actor);
    }
    return enemies;
}
