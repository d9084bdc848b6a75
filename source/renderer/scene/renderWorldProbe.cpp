// "traceworldinfo": the material under the centre of the first local
// player's view, printed at the console for a level's author.

#include <cmath>

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "renderer/material.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/texture.h"
#include "system/system.h"

namespace {

// Twice the world's extent: a probe reaches past anything a level holds,
// yet its squared length stays far inside a float's range.
constexpr float PROBE_REACH = 40960.0f;
constexpr uint32 PROBE_FLAGS = CF_POLYCOLLISION | CF_NOCLIPACTORS;

}  // namespace

qelVec3 qelRenderWorld_ViewDirection(const qelRenderView& view) {
    // The eye looks down its -z axis: that axis in the world is minus the
    // rotation's third row.
    const float* m = view.m_current.rotation.m;
    qelVec3 forward(-m[2], -m[6], -m[10]);
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (!(length > 0.0f) || !std::isfinite(length)) return qelVec3(0.0f, 0.0f, 0.0f);
    return forward * (1.0f / length);
}

qelVec3 qelRenderWorld_ProbeEnd(const qelVec3& origin, const qelVec3& direction) {
    return origin + direction * PROBE_REACH;
}

uint32 qelRenderWorld_ProbeFlags() { return PROBE_FLAGS; }

void qelRenderWorld_PrintMaterialInfo(const qelMaterial& material) {
    const qelTexture* texture = material.m_samplers[0].texture.Get();
    const float* diffuse = material.m_diffuseColor;
    const float* environment = material.m_environmentColor;
    g_pSystem->Printf("Traced %s\n", material.GetName());
    g_pSystem->Printf("Sampler: %s\n", texture ? texture->GetName() : "");
    g_pSystem->Printf("Cull Type: %i\n", static_cast<int32>(material.m_cullFace));
    g_pSystem->Printf("Impact Type: %i\n", static_cast<int32>(material.m_surfaceType));
    g_pSystem->Printf("State Bits: %i\n", static_cast<int32>(material.m_state));
    g_pSystem->Printf("Sort Order: %i\n", static_cast<int32>(material.m_sort));
    g_pSystem->Printf("Diffuse Color: %f %f %f %f\n", diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
    g_pSystem->Printf("Env Color: %f %f %f %f\n", environment[0], environment[1], environment[2], environment[3]);
    g_pSystem->Printf("\n");
}

void qelRenderWorld_TraceWorldInfo() {
    if (!qelGame::cLocal || qelGame::cLocal->GameState() != GAMESTATE_PLAY) return;
    qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0);
    if (!player || !player->m_pView) return;
    const qelRenderView& view = *player->m_pView;
    const qelVec3 start = view.m_origin;
    const qelVec3 end = qelRenderWorld_ProbeEnd(start, qelRenderWorld_ViewDirection(view));
    qelClipInfo clip;
    qelCModelTrace trace;
    if (!trace.Trace(clip, nullptr, start, end, PROBE_FLAGS, qelRenderWorld_PuppetOf(player), 0.0f)) return;
    if (clip.pMaterial) qelRenderWorld_PrintMaterialInfo(*clip.pMaterial);
}
