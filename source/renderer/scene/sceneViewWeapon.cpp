// The first-person weapons and the weapon scope: drawn last, with their own
// narrow projection, over the finished scene.

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/actors/actor.h"
#include "game/cheats/cheatFlags.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/renderMeshComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "renderer/matrixStack.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneActor.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

constexpr float WEAPON_NEAR = 32.0f;
constexpr float SCOPE_FOV = 45.7f;
// Half the side of the box, so light is sampled over a cube 512 units wide around the view's
// origin.
constexpr float LIGHT_BOX = 256.0f;
// Puppet flags under which the scope overlay is not drawn.
constexpr uint32 SCOPE_HIDING_PUPPET_FLAGS = 0x800 | 0x200000;
constexpr uint32 CHEAT_SUPERSOR = CHEAT_SUPERSOR_RED | CHEAT_SUPERSOR_BLACK;
const float ALL_ONES[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Without a local game no cheat counts as set.
uint32 CheatFlags() { return qelGame::cLocal ? qelGame::cLocal->m_cheatFlags : 0; }

bool Fullbright(const qelMaterial* material) { return material && (material->m_flags & MTF_FULLBRIGHT); }

qelBBox LightBox(const qelVec3& origin) {
    return qelBBox(origin - qelVec3(LIGHT_BOX, LIGHT_BOX, LIGHT_BOX), origin + qelVec3(LIGHT_BOX, LIGHT_BOX, LIGHT_BOX));
}

// Replaces both the projection and the model view, so whatever draws in the world's space
// afterwards must load its own matrices again.
void LoadWeaponProjection(const qelRenderView& view, float fov) {
    qelMatrix projection;
    projection.SetPerspective(view.m_aspect, fov, WEAPON_NEAR, -1.0f);
    g_pMatrixStack->Load(0, projection);
    g_pMatrixStack->Load(1, qelRenderScene_ViewWeaponModelView());
}

// Matches the view by address among the four local player slots. A view that belongs to none of
// them falls back to player 0, and the result can be null.
qelPlayer* PlayerOfView(const qelRenderView& view) {
    if (!qelGame::cLocal) return nullptr;
    for (int32 i = 0; i < 4; i++) {
        qelPlayer* player = qelGame::cLocal->GetLocalPlayer(i);
        if (player && player->m_pView == &view) return player;
    }
    return qelGame::cLocal->GetLocalPlayer(0);
}

}  // namespace

void qelRenderSceneLocal::DrawViewWeapons(qelRenderView& view) {
    qelStack<qelActor*>& weapons = m_actors[AL_WEAPONS];
    if (weapons.Count() == 0 || !r_showweapons.GetBool()) return;
    // Only a playing path track hides the weapons, whereas DrawWeaponScope gives way to any
    // playing cinema.
    if (g_pCinemaPlayer && g_pCinemaPlayer->PathTrackPlaying()) return;
    qelRHIShader* program = qelRHI::cShaderManager->FindShader("progs/world_skinned");
    if (program) program->Bind();
    qelRHI::cState->SetDepthTest(true);
    for (qelActor** actor = weapons.Begin(); actor != weapons.End(); actor++) DrawViewWeapon(view, **actor);
    qelRHI::cState->ResetTextureUnits();
}

// Draws one weapon with the program that DrawViewWeapons has bound. Light is sampled at the view's
// origin, not at the actor, and the sections then go out in the order of their materials.
void qelRenderSceneLocal::DrawViewWeapon(qelRenderView& view, qelActor& actor) {
    qelRenderMeshComponent* component = static_cast<qelRenderMeshComponent*>(actor.m_pRenderMeshComponent);
    qelSkinnedMesh* mesh = component ? component->Mesh() : nullptr;
    if (!mesh || !mesh->m_pVertexBuffer.IsValid()) return;
    qelRHIState* state = qelRHI::cState;
    sceneLighting_t sampled;
    SampleLighting(view.m_origin, LightBox(view.m_origin), sampled);
    const sceneLighting_t lighting = ShadingLight(sampled);
    // The light direction is turned by the view's rotation to suit the weapon's own model view.
    // The turned copy is kept, because the loop uploads it again after a fullbright section.
    const qelVec3 turned = view.m_current.rotation.TransformPoint(
        qelVec3(lighting.direction[0], lighting.direction[1], lighting.direction[2]));
    const float direction[3] = {turned.x, turned.y, turned.z};
    UploadGlobalLight(direction, lighting.directionColor, lighting.ambience);
    state->SetDepthMask(1);
    LoadWeaponProjection(view, qelRenderScene_ViewWeaponFov(view.m_zoom));
    qelMatrix weaponMatrix = qelRenderScene_ViewWeaponMatrix(actor);
    weaponMatrix.RotateZ(qelMath::PI);

    // Sorts pointers, so the mesh's own section array keeps its order. The sort is stable and a
    // missing material counts as 0: sorts 3, none, 3 come out as none, then the two 3s in file
    // order.
    std::vector<const qelSkinnedMesh::section_t*> sections;
    sections.reserve(mesh->m_sections.Length());
    for (const qelSkinnedMesh::section_t& section : mesh->m_sections) sections.push_back(&section);
    std::stable_sort(sections.begin(), sections.end(), [](const auto* a, const auto* b) {
        const uint32 sa = a->material.IsValid() ? a->material->m_sort : 0;
        const uint32 sb = b->material.IsValid() ? b->material->m_sort : 0;
        return sa < sb;
    });
    const bool supersor = (CheatFlags() & CHEAT_SUPERSOR) != 0;
    // Remembers which light is uploaded, so it changes only between unlike sections. For lit,
    // fullbright, fullbright, lit there are two uploads: ones before the second section and the
    // sampled light before the fourth.
    bool fullbrightUploaded = false;
    for (const qelSkinnedMesh::section_t* section : sections) {
        // A section that holds no indices was given no index buffer when the mesh was read.
        if (!section->indexBuffer.IsValid()) continue;
        // The replacement also decides the fullbright test below; the section's own material then
        // plays no part beyond the sorting.
        qelMaterial* material = supersor ? qelRenderScene_BuiltInMaterial("_supersor_black") : section->material.Get();
        if (material) material->Bind(component->AltTexture());
        sceneSurface_t surf;
        surf.worldTransform = weaponMatrix;
        surf.pVertexBuffer = mesh->m_pVertexBuffer.Get();
        surf.pIndiceBuffer = section->indexBuffer.Get();
        // An empty matrix array is passed as null with a count of 0, since element 0 must not be
        // touched then.
        const qelArray<qelMatrix>& matrices = component->RenderSet().nodeMatrices;
        const sceneSkinMatrices_t skin = {matrices.Length() ? &matrices[0] : nullptr,
                                          static_cast<int32>(matrices.Length())};
        UploadObjectParams(surf, skin, false);
        if (Fullbright(material)) {
            if (!fullbrightUploaded) UploadGlobalLight(ALL_ONES, ALL_ONES, ALL_ONES);
            fullbrightUploaded = true;
        } else if (fullbrightUploaded) {
            UploadGlobalLight(direction, lighting.directionColor, lighting.ambience);
            fullbrightUploaded = false;
        }
        DrawSkinnedSection(surf);
        // Depth writes go back on after each section, whatever its material left set.
        state->SetDepthMask(1);
        if (material) material->UpdateAnimation();
    }
}

// Draws the scope model while its weapon is zoomed at all. Every test that can end the method
// comes before the depth clear, so a view without a scope keeps its depth.
void qelRenderSceneLocal::DrawWeaponScope(qelRenderView& view) {
    qelPlayer* player = PlayerOfView(view);
    qelPlayerWeapon* weapon = player ? player->WeaponActor() : nullptr;
    if (!weapon) return;
    const qelGameObject* puppet = player->m_puppet.Get();
    // The kind is tested before the cast, because the flags are a member of qelPuppet only.
    if (puppet && puppet->IsKindOf(qelPuppet::s_runtimeClass) &&
        (static_cast<const qelPuppet*>(puppet)->PlayerFlags & SCOPE_HIDING_PUPPET_FLAGS)) {
        return;
    }
    if ((g_pCinemaPlayer && g_pCinemaPlayer->Playing()) || !r_showweapons.GetBool()) return;
    qelRHIShader* program = qelRHI::cShaderManager->FindShader("progs/world_noColor");
    if (program) program->Bind();
    qelStaticMesh* scope = weapon->m_pOverlayModel.Get();
    if (!(weapon->m_weaponFlags & WEAPON_HASSCOPE) || !(weapon->m_zoomProgress > 0.0f) || !scope) return;
    if (!scope->m_pVertexBuffer.IsValid() || !scope->m_pIndexBuffer.IsValid()) return;

    qelRHIState* state = qelRHI::cState;
    // With depth cleared, neither the scene nor the weapons can hide the scope. The colour stays,
    // so the scene shows around it.
    state->Clear(RBB_DEPTH | RBB_STENCIL);
    // The field of view is fixed here, while the weapons' own follows the view's zoom.
    LoadWeaponProjection(view, SCOPE_FOV);
    sceneSurface_t surf;
    surf.worldTransform = qelRenderScene_ScopeMatrix(*weapon);
    sceneLighting_t sampled;
    SampleLighting(view.m_origin, LightBox(view.m_origin), sampled);
    const sceneLighting_t lighting = ShadingLight(sampled);
    UploadGlobalLight(lighting.direction, lighting.directionColor, lighting.ambience);
    // Only the red flag changes the scope; the weapons change with either flag.
    const bool supersor = (CheatFlags() & CHEAT_SUPERSOR_RED) != 0;
    for (const qelStaticMesh::section_t& section : scope->m_sections) {
        // The section's own material decides whether it is skipped, even when the built-in one is
        // about to replace it.
        if (!section.material.IsValid() || (section.material->m_flags & MTF_NODRAW)) continue;
        qelMaterial* material = supersor ? qelRenderScene_BuiltInMaterial("_supersor_black") : section.material.Get();
        if (material) material->Bind(-1);
        UploadStaticParams(surf);
        // All sections share the model's one index buffer and each draws its own range of it,
        // unlike a skinned mesh, where each section has a buffer.
        state->DrawVertexLayout(RPT_TRIANGLES, scope->m_pVertexBuffer.Get(), scope->m_pIndexBuffer.Get(),
                                g_staticSurfaceLayout.elements, static_cast<int32>(g_staticSurfaceLayout.elementCount),
                                section.indexCount, section.firstIndex);
        if (material) material->UpdateAnimation();
    }
    // The returns above happen before any material is bound, so only this path has texture units
    // to reset.
    state->ResetTextureUnits();
}
