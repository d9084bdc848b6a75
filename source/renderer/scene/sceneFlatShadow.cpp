// Flat shadows: without shadow maps, each visible actor's model is laid
// flat on the floor under it, sheared along the sun, marked in the stencil
// buffer, and every marked pixel is darkened once.

#include <algorithm>
#include <cmath>

#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/world/region.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

// Draws simple shadows by flattening skinned models onto the floor, used only when shadow maps are
// off. DrawFlatShadows filters the visible actors, FlatShadowMatrix builds the flattening
// transform for each, and DrawSkinnedMeshDepth draws its meshes with colour writes off, so they
// mark only the stencil. A single quad then darkens the marked pixels. For this the scene colour
// temporarily takes the place of a G-buffer attachment, so every step that swaps it in has a
// counterpart at the end.
constexpr float FLOOR_TOLERANCE = 1.024f;
// Heights above this stop enlarging the shadow, which limits the growth to 1 + 0.003 * 512, about
// 2.54.
constexpr float MAX_SHADOW_HEIGHT = 512.0f;
constexpr float GROWTH_PER_UNIT = 0.003f;
// Raises the flattened model above the floor, so that the two do not compete at the same depth.
constexpr float SHADOW_LIFT = 2.0f;
// The shear's slant is capped so that a low sun does not stretch the
// shadow across the level.
constexpr float MAX_SLANT = 0.15f;
// Black at a quarter: each marked pixel keeps 191/255 of its colour.
constexpr uint32 SHADOW_QUAD_COLOR = 0x00000040;  // RGBA, red in the top byte
// The local player's own puppet is skipped unless its actor flags contain this bit.
constexpr uint32 OWN_PUPPET_CASTS = 0x800;

// A zero normal is refused as well, since it gives no direction to tilt towards.
bool IsFiniteUp(const qelVec3& normal) {
    return std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z) &&
           (normal.x != 0.0f || normal.y != 0.0f || normal.z != 0.0f);
}

}  // namespace

// Returns false, leaving the bounds unset, for weapons, hidden actors, those not flagged to cast
// and those without a mesh. A skinned mesh takes precedence over a static one.
bool qelRenderSceneLocal::GetActorShadowBounds(const qelActor& actor, qelBBox& bounds) {
    if (actor.IsKindOf(qelPlayerWeapon::s_runtimeClass)) return false;
    if (!(actor.Flags & AF_CASTSHADOW) || (actor.Flags & AF_HIDDEN)) return false;
    const qelRenderMeshComponent* component = static_cast<const qelRenderMeshComponent*>(actor.m_pRenderMeshComponent);
    if (component && component->Mesh()) {
        const renderMeshPose_t& pose = component->RenderSet();
        const qelSkinnedMesh& mesh = *component->Mesh();
        bounds = pose.bounds;
        const qelBBox meshBox = qelBBox(qelVec3(mesh.m_mins[0], mesh.m_mins[1], mesh.m_mins[2]),
                                        qelVec3(mesh.m_maxs[0], mesh.m_maxs[1], mesh.m_maxs[2])) *
                                pose.model;
        // The mesh's own box is added only if the pose reaches at least as high. A pose topping
        // out at 90 under a mesh box of 100 keeps the pose bounds alone; one at 100 over a box of
        // 96 gets the union.
        if (bounds.max.z >= meshBox.max.z) bounds.AddBox(meshBox);
        return true;
    }
    const qelStaticMeshComponent* staticMesh = static_cast<const qelStaticMeshComponent*>(actor.m_pStaticMeshComponent);
    if (staticMesh && staticMesh->Mesh()) {
        bounds = staticMesh->Bounds();
        return true;
    }
    return false;
}

// Combines the model's rotation, the flattening, the growth with height, the tilt of the floor and
// the final position, in that order. Returns false if the actor lacks a render mesh or world
// component, or if the floor lies above its origin by more than the tolerance.
bool qelRenderSceneLocal::FlatShadowMatrix(const qelActor& actor, qelMatrix& out) const {
    const qelRenderMeshComponent* component = static_cast<const qelRenderMeshComponent*>(actor.m_pRenderMeshComponent);
    const qelWorldComponent* world = static_cast<const qelWorldComponent*>(actor.m_pWorldComponent);
    if (!component || !world) return false;
    const float z = actor.vOrigin.z;
    const float floor = world->floorHeight;
    if (floor > z + FLOOR_TOLERANCE) return false;
    // Within the tolerance the height can be slightly negative, which shrinks the shadow by a
    // fraction of a percent.
    const float height = std::min(MAX_SHADOW_HEIGHT, z - floor);

    // The third component is 1 whatever the light's own is, so slant.z stays positive and the
    // divisions below never meet a zero.
    qelVec3 slant(m_lightDirection[0], m_lightDirection[1], 1.0f);
    slant.Normalize();
    slant.z = std::clamp(slant.z, -MAX_SLANT, MAX_SLANT);
    slant.Normalize();
    // For a light direction of 0.6, 0 the vector is about 0.51, 0, 0.86; z is cut to 0.15 and a
    // becomes about 0.86. A vertex 100 units up then shifts about 86 units along x, before the
    // growth.
    const float a = slant.x / (4.0f * slant.z);
    const float b = slant.y / (4.0f * slant.z);

    qelMatrix flatten;
    flatten.m[8] = a;
    flatten.m[9] = b;
    // Drops the vertex's height, while the two terms above turn that height into a sideways shift.
    flatten.m[10] = 0.0f;
    qelMatrix rotation = component->RenderSet().model;
    rotation.SetTranslation(qelVec3(0.0f, 0.0f, 0.0f));
    out = rotation * flatten;
    // An actor 100 units above its floor casts a shadow 1.3 times as large.
    const float growth = 1.0f + GROWTH_PER_UNIT * height;
    for (int32 row = 0; row < 3; row++) {
        for (int32 column = 0; column < 3; column++) out.m[row * 4 + column] *= growth;
    }
    const qelRegion* region = world->m_pRegion;
    // A broken floor plane keeps the shadow flat rather than turning it
    // by a rotation made of non-numbers.
    if (region && !region->IsSteep() && !(world->m_flags & WCF_ON_PLATFORM) &&
        IsFiniteUp(region->m_floorPlane.normal)) {
        // Applied after the flattening, so that the flat shape as a whole leans with the floor; a
        // tilt before it would be flattened away.
        out = out.MultiplyAffine(qelMatrix(region->m_floorPlane.normal.ToQuatFromUp()));
    }
    // Comes last and replaces any translation gathered so far: the actor's x and y, at the height
    // of the floor.
    out.SetTranslation(qelVec3(actor.vOrigin.x, actor.vOrigin.y, floor + SHADOW_LIFT));
    return true;
}

void qelRenderSceneLocal::DrawSkinnedMeshDepth(qelSkinnedMesh& mesh, const qelMatrix& transform,
                                               const sceneSkinMatrices_t& skin) {
    if (!mesh.m_pVertexBuffer.IsValid()) return;
    sceneSurface_t surf;
    surf.worldTransform = transform;
    surf.pVertexBuffer = mesh.m_pVertexBuffer.Get();
    // The transform and bones are uploaded once per mesh; the sections that follow change only the
    // index buffer.
    UploadObjectParams(surf, skin, false);
    for (const qelSkinnedMesh::section_t& section : mesh.m_sections) {
        const qelMaterial* material = section.material.Get();
        if (!material || (material->m_flags & MTF_NODRAW)) continue;
        // Translucent and water sections let light through and leave no mark.
        if (material->m_sort == MSO_TRANSLUCENT || material->m_sort == MSO_WATER) continue;
        if (!section.indexBuffer.IsValid()) continue;
        surf.pIndiceBuffer = section.indexBuffer.Get();
        DrawSkinnedSection(surf);
    }
}

// FlatShadowMatrix has already refused an actor without a render mesh component, so the pointer
// needs no further check here.
void qelRenderSceneLocal::DrawActorFlatShadow(qelActor& actor) {
    qelMatrix matrix;
    if (!FlatShadowMatrix(actor, matrix)) return;
    const qelRenderMeshComponent* component = static_cast<const qelRenderMeshComponent*>(actor.m_pRenderMeshComponent);
    const qelArray<qelMatrix>& matrices = component->RenderSet().nodeMatrices;
    // An empty array has no first element to point at, hence the null with a count of 0.
    const sceneSkinMatrices_t skin = {matrices.Length() ? &matrices[0] : nullptr,
                                      static_cast<int32>(matrices.Length())};
    if (component->Mesh()) DrawSkinnedMeshDepth(*component->Mesh(), matrix, skin);
    for (const attachedMesh_t& attached : component->AttachedMeshes()) {
        // Attached meshes share the actor's matrix and bones, so they fall into the same flat
        // shape.
        if (attached.visible && attached.mesh.IsValid()) DrawSkinnedMeshDepth(*attached.mesh, matrix, skin);
    }
}

void qelRenderSceneLocal::DrawFlatShadows(qelRenderView& view) {
    if (r_shadowmaps.GetInt() > 0) return;
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
    qelRHIShader* program = qelRenderScene_OwnProgram("progs/shadow_flat");
    if (!program || !m_gBuffer.IsValid() || !m_sceneColor.IsValid()) return;
    program->Bind();
    qelRHIState* state = qelRHI::cState;
    state->SetBlend(true);
    // The quad is black, so the source adds nothing whatever the target's alpha; a channel at 200
    // ends near 150.
    state->SetBlendFunc(RBF_DST_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    state->SetDepthTest(true);
    state->SetDepthMask(0);
    state->SetStencil(true);
    state->SetStencilMask(255);
    state->SetClearStencil(0);
    state->SetColorMask(0);

    state->UnbindRenderTarget();
    // The shadow darkens the lit scene through the G-buffer's depth and
    // stencil; the G-buffer's own colour goes back in place afterwards.
    qelRefCountPtr<qelRHITexture> gBufferColor = m_gBuffer->m_colorTextures[2];
    m_gBuffer->AttachColor(2, m_sceneColor->m_colorTextures[0].Get(), RTPF_RGBA8, 0);
    state->BindRenderTarget(m_gBuffer.Get());
    state->SetDrawBuffer(RTB_COLOR2);
    // Has to follow the bind, because it is the G-buffer's stencil that must start at 0.
    state->Clear(RBB_STENCIL);
    // Writes 1 where the flattened model passes the depth test and keeps the old value where it is
    // hidden. Overlapping meshes write the same 1 again, so they cannot darken a pixel twice.
    state->SetStencilFuncOp(RCF_ALWAYS, RCF_ALWAYS, 1, 255, RSO_REPLACE, RSO_KEEP, RSO_REPLACE, RSO_REPLACE, RSO_KEEP,
                            RSO_REPLACE);
    Draw_BindWhite();

    qelPlayer* first = qelGame::cLocal ? qelGame::cLocal->GetLocalPlayer(0) : nullptr;
    const qelGameObject* ownPuppet = first ? first->m_puppet.Get() : nullptr;
    qelStack<qelActor*>& visible = m_actors[AL_VISIBLE];
    for (qelActor** it = visible.Begin(); it != visible.End(); it++) {
        qelActor& actor = **it;
        if (actor.IsKindOf(qelPlayerWeapon::s_runtimeClass)) continue;
        const qelRenderMeshComponent* component = static_cast<const qelRenderMeshComponent*>(actor.m_pRenderMeshComponent);
        if (!component) continue;
        if (&actor == ownPuppet && !(actor.Flags & OWN_PUPPET_CASTS)) continue;
        qelBBox bounds;
        if (!GetActorShadowBounds(actor, bounds)) continue;
        const float box[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
        if (!view.TestBoundingBox(box)) continue;
        if (!WithinDrawDistance(view, actor)) continue;
        // An actor without a query is drawn; one with a query is skipped if its last result was
        // occluded.
        if (component->OcclusionQuery() && component->OcclusionQuery()->m_bLastOccluded) continue;
        DrawActorFlatShadow(actor);
    }

    // Colour writes come back only now, after the last actor, so the models themselves never show.
    state->SetColorMask(1);
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetStencilFuncOp(RCF_EQUAL, RCF_EQUAL, 1, 255, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP, RSO_KEEP);
    DrawFullScreenQuad(SHADOW_QUAD_COLOR);
    state->SetStencil(false);
    state->SetDepthMask(1);
    state->ResetTextureUnits();
    // The target is released before its attachment is exchanged, then the scene colour is bound on
    // its own for the passes that follow.
    state->UnbindRenderTarget();
    m_gBuffer->Detach(2);
    if (gBufferColor.IsValid()) m_gBuffer->AttachColor(2, gBufferColor.Get(), RTPF_RGBA8, 0);
    state->BindRenderTarget(m_sceneColor.Get());
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
}
