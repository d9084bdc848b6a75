// Hardware occlusion queries of the scene: once per view, after the world and
// the actors have written their depth, each grid cell, visible actor and
// cached shadow draws its bounding proxy inside its own query, with colour
// and depth writes off. The answers are read lazily, frames later, when the
// same objects are tested again; nothing ever waits for the GPU.

#include <algorithm>
#include <cmath>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/gameLoop.h"
#include "renderer/debugDraw.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneOcclusion.h"
#include "renderer/scene/sceneProfile.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/skinnedMesh.h"
#include "rhi/opengl/rhiQueriesGL.h"
#include "rhi/rhi.h"
#include "system/timer.h"

namespace {

// Proxies are grown a little so that a surface lying on an object's bounds
// does not hide the object itself.
constexpr float PROXY_GROWTH = 8.0f;
// A cached shadow whose volume the camera is this near stays in play.
constexpr float SHADOW_CAMERA_MARGIN = 64.0f;
const qelColor4b PROXY_COLOR = {0, 0, 0, 255};

// Only the platform's timer gives counts worth adding up; a stand-in timer
// counts as a clock standing still.
uint64 PassCounter() { return g_pTimer == Sys_PlatformTimer() ? g_pTimer->GetPerformanceCounter() : 0; }

bool ContextHasQueries() { return qelRHI::cCtx && qelRHI::cCtx->HasCapability(); }

bool IsFinite(const qelBBox& box) {
    for (int32 axis = 0; axis < 3; axis++) {
        if (!std::isfinite(box.min[axis]) || !std::isfinite(box.max[axis])) return false;
    }
    return true;
}

// The box of an actor's visible mesh and the query that belongs to it.
bool ActorOcclusionBox(const qelActor& actor, qelBBox& box, qelRHIOcclusionQuery*& query) {
    qelComponent* renderMesh = actor.m_pRenderMeshComponent;
    if (renderMesh && renderMesh->IsKindOf(qelRenderMeshComponent::s_runtimeClass)) {
        const auto* component = static_cast<const qelRenderMeshComponent*>(renderMesh);
        if (const qelSkinnedMesh* mesh = component->Mesh()) {
            const qelBBox meshBounds(qelVec3(mesh->m_mins[0], mesh->m_mins[1], mesh->m_mins[2]),
                                     qelVec3(mesh->m_maxs[0], mesh->m_maxs[1], mesh->m_maxs[2]));
            box = meshBounds * component->RenderSet().model;
            box.AddBox(component->RenderSet().bounds);
            query = component->OcclusionQuery();
            return true;
        }
    }
    qelComponent* staticMesh = actor.m_pStaticMeshComponent;
    if (staticMesh && staticMesh->IsKindOf(qelStaticMeshComponent::s_runtimeClass)) {
        auto* component = static_cast<qelStaticMeshComponent*>(staticMesh);
        if (component->Mesh()) {
            box = component->Bounds();
            query = component->OcclusionQuery();
            return true;
        }
    }
    return false;
}

}  // namespace

float qelRenderScene_NextRandom() { return g_occlusionRandom.Next(); }

bool qelRenderScene_ShouldIssueQuery(qelRHIOcclusionQuery* query, float multiplier, float unit) {
    if (!query->IsSupported()) return false;
    // The answer to the last query is still on its way.
    if (query->m_lastSampleCount >= 0 && query->IsPending()) return false;
    const float t = std::min(1.0f, std::max(0.0f, multiplier * unit));
    if (t <= 0.0f) return true;
    const float m = std::min(1.0f, query->m_fVisibleFraction / t);
    if (qelRenderScene_NextRandom() * m < t) return true;
    query->m_bSkipNextResult = true;
    return false;
}

// Split-screen views never use occlusion: one view's verdicts would hide
// objects in the next.
bool qelRenderSceneLocal::UseOcclusionQueries() {
    const bool use = r_useocclusionquery.GetBool() && ContextHasQueries() &&
                     (!qelGame::cLocal || qelGame::cLocal->CountActiveLocalPlayers() <= 1);
    m_bOcclusionActive = use ? 1 : 0;
    return use;
}

bool qelRenderSceneLocal::BeginOcclusionQueries(qelRenderView& view) {
    qelRHI::cShaderManager->BindDefaultShader();
    m_bOcclusionPassOpen = false;
    if (m_bSubRender || !r_useocclusionquery.GetBool() || !ContextHasQueries()) return false;
    m_occlusionStart = PassCounter();
    qelRHIState* state = qelRHI::cState;
    state->SetColorMask(0);
    state->SetDepthMask(0);
    state->SetDepthTest(true);
    state->SetActiveTextureUnit(0);
    state->SetCull(false);
    state->SetBlend(false);
    Draw_BindWhite();
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
    m_bOcclusionPassOpen = true;
    return true;
}

// From inside the box the proxy's faces lie behind the viewer or are cut by
// the near plane and pass no samples: the object is kept, not judged.
bool qelRenderSceneLocal::QueryBoxOcclusion(qelRenderView& view, qelRHIOcclusionQuery* query, const qelBBox& box) {
    if (box.ContainsPoint(view.m_origin)) return false;
    // Outside a pass colour writes are on: a proxy would land in the picture.
    if (!m_bOcclusionPassOpen || !query) return false;
    if (!qelRenderScene_ShouldIssueQuery(query, r_gridboundocclusionmultiplier.GetFloat(),
                                         r_maxocclusionunit.GetFloat())) {
        return false;
    }
    query->Begin();
    Draw_BindWhite();
    const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    Draw_DebugSolidBox(corners, PROXY_COLOR);
    return query->End();
}

bool qelRenderSceneLocal::QueryVolumeOcclusion(qelRenderView& view, qelRHIOcclusionQuery* query,
                                               const qelFrustum& volume) {
    if (volume.TestSphere(view.m_origin, 0.0f)) return true;
    if (!m_bOcclusionPassOpen || !query) return false;
    if (!qelRenderScene_ShouldIssueQuery(query, r_gridboundocclusionmultiplier.GetFloat(),
                                         r_maxocclusionunit.GetFloat())) {
        return false;
    }
    query->Begin();
    Draw_DebugHexahedron(volume.corners, PROXY_COLOR, false);
    return query->End();
}

void qelRenderSceneLocal::QueryActorOcclusion(qelRenderView& view) {
    if (g_renderSceneSwitches.bHideDrawActors) return;
    qelStack<qelActor*>& actors = m_actors[AL_VISIBLE];
    for (uint32 i = 0; i < actors.Count(); i++) {
        qelActor* actor = actors[i];
        // The view weapon is drawn over everything; nothing can hide it.
        if (!actor || actor->IsKindOf("qelPlayerWeapon")) continue;
        qelBBox bounds;
        qelRHIOcclusionQuery* query = nullptr;
        if (!ActorOcclusionBox(*actor, bounds, query)) continue;
        bounds += PROXY_GROWTH;
        qelAssert(bounds.IsInclosed());
        // A corner at infinity would stretch the proxy across the window.
        if (!IsFinite(bounds)) continue;
        QueryBoxOcclusion(view, query, bounds);
    }
}

bool qelRenderSceneLocal::IsOcclusionVisible(qelRenderView& view, qelRHIOcclusionQuery* query, const qelBBox& box,
                                             float margin) {
    if (!m_bOcclusionActive || !query || !query->GetResult(0)) return true;
    // The viewer stands in or right next to the object: its proxy cannot be
    // judged, so it is shown and tested afresh.
    if ((box + margin).ContainsPoint(view.m_origin)) {
        query->Reset();
        return true;
    }
    return false;
}

void qelRenderSceneLocal::FinishOcclusionQueries(qelRenderView& view) {
    if (!m_bOcclusionPassOpen) return;
    QueryShadowOcclusion(view);
    QueryActorOcclusion(view);
    qelRHIState* state = qelRHI::cState;
    state->SetColorMask(1);
    state->SetDepthMask(1);
    g_occlusionProcessTime.AddTicks(PassCounter() - m_occlusionStart);
    m_bOcclusionPassOpen = false;
}

void qelRenderSceneLocal::QueryShadowOcclusion(qelRenderView& view) {
    m_shadowCache.ForEach([&](sceneShadowCache_t::node_t& node) {
        shadowCacheEntry_t& entry = node.value;
        if (!entry.query.IsValid() && qelRHI::cState) entry.query = qelRHI::cState->CreateOcclusionQuery();
        qelFrustum volume = entry.volume;
        volume.Expand(PROXY_GROWTH);
        QueryVolumeOcclusion(view, entry.query.Get(), volume);
    });
}

// A cached shadow hidden from afar is tested afresh once the camera comes
// near its volume: from there the old verdict says nothing.
void qelRenderSceneLocal::ResetShadowQueriesAtView(qelRenderView& view) {
    m_shadowCache.ForEach([&](sceneShadowCache_t::node_t& node) {
        qelRHIOcclusionQuery* query = node.value.query.Get();
        if (!query || !query->GetResult(0)) return;
        qelFrustum volume = node.value.volume;
        volume.Expand(SHADOW_CAMERA_MARGIN);
        if (volume.TestSphere(view.m_origin, 0.0f)) query->Reset();
    });
}
