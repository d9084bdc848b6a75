// The world component's moves through the collision world.

#include "core/assert.h"
#include "game/actor.h"
#include "game/components/worldComponent.h"
#include "math/mathlib.h"

const qelBBox& qelWorldComponent::GetMoveBounds(const qelVec3& displacement, bool withWallRadius, bool force) {
    qelAssert(m_pOwner);
    const qelActor* owner = GetOwner();
    if (!owner) return m_moveBounds;
    if (!force && owner->gameTicks != 0 && owner->gameTicks == m_boundsTick) return m_moveBounds;
    const float reach = radius + (withWallRadius ? wallRadius : 0.0f) + MOVE_REACH;
    const qelVec3& from = owner->vOrigin;
    const qelVec3 to = from + displacement;
    m_moveBounds.min.x = qelMath::Min(from.x, to.x) - reach;
    m_moveBounds.max.x = qelMath::Max(from.x, to.x) + reach;
    m_moveBounds.min.y = qelMath::Min(from.y, to.y) - reach;
    m_moveBounds.max.y = qelMath::Max(from.y, to.y) + reach;
    m_moveBounds.min.z = qelMath::Min(from.z, to.z) - height;
    m_moveBounds.max.z = qelMath::Max(from.z + height, to.z + height) + height;
    m_boundsTick = owner->gameTicks;
    return m_moveBounds;
}
