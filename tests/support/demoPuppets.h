#pragma once
// Player puppets spread over the loaded demo level and the scripted command
// that walks them: what the puppet, delta and prediction measurements move.

#include "game/actors/actorFactory.h"
#include "game/player/playerInput.h"
#include "game/player/puppet.h"
#include "game/world/world.h"

namespace demopuppets {

inline constexpr int32 PUPPET_TYPE = 20000;

// The command of a puppet on a tick: a cycle of 150 ticks of walking,
// strafing, turning and a jump, shifted per puppet.
inline void Script(qelPlayerInput& cmd, int32 puppet, int32 tick) {
    const int32 phase = (tick + puppet * 37) % 150;
    cmd.buttons = BC_FORWARD;
    cmd.yawDelta = 0.0f;
    if (phase >= 60 && phase < 90) cmd.buttons = BC_STRAFERIGHT;
    if (phase >= 90 && phase < 120) cmd.yawDelta = 0.05f;
    if (phase >= 120 && phase < 130) cmd.buttons |= BC_JUMP;
}

// Puppet i on the floor at the middle of region 7i (wrapping round the
// level's regions); null when it did not spawn as a puppet.
inline qelPuppet* Spawn(int32 i) {
    const uint32 regions = g_pWorld->m_regions.Length();
    if (regions == 0) return nullptr;
    qelRegion& region = g_pWorld->m_regions[static_cast<uint32>(i * 7) % regions];
    qelVec3 at = region.Centroid();
    at.z = region.GetFloorHeight(at);
    qelActor* actor = g_pActorFactory->Spawn(PUPPET_TYPE, at, 0, 0, 0, true,
                                             static_cast<int16>(g_pWorld->RegionIndex(&region)));
    return actor && actor->IsKindOf(qelPuppet::s_runtimeClass) ? static_cast<qelPuppet*>(actor) : nullptr;
}

}  // namespace demopuppets
