// Actors in the frame: which list each actor enters, the surface records of
// its skinned or static mesh, and the actor passes that are not plain
// surfaces (shock, cloak, view weapons, the weapon scope, edge outlines).

#include "renderer/scene/sceneActor.h"

#include <algorithm>
#include <cmath>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/cheats/cheatFlags.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneStats.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

// WEAPON_FOV and WEAPON_MIN_FOV are in degrees, and WEAPON_FOV_PER_ZOOM is how many degrees the
// view narrows for each degree of zoom.
constexpr float WEAPON_FOV = 47.5f;
constexpr float WEAPON_FOV_PER_ZOOM = 0.6418919f;
constexpr float WEAPON_MIN_FOV = 8.0f;
// Exactly 1 / 10.24, the reciprocal of the factor that ViewWeaponMatrix applies to the weapon's
// offset.
constexpr float WEAPON_SCALE = 0.09765625f;
// Slack added beyond the fog's far distance before WithinDrawDistance rejects an actor.
constexpr float DRAW_DISTANCE_MARGIN = 1024.0f;
// Just short of the far plane, so that the additive shock layer wins the
// depth test against the surface it lies on.
constexpr float SHOCK_DEPTH_FAR = 0.999992f;
// Either flag. Static meshes react to both in the same way, while skinned meshes test the two
// flags separately in ActorMaterial.
constexpr uint32 CHEAT_SUPERSOR = CHEAT_SUPERSOR_RED | CHEAT_SUPERSOR_BLACK;

constexpr const char* PROGRAM_SKINNED = "progs/world_skinned";
constexpr const char* PROGRAM_CLOAK = "progs/cloak";
constexpr const char* PROGRAM_SKINNED_DEPTH = "progs/writeSkinnedDepth";
constexpr const char* PROGRAM_STATIC_DEPTH = "progs/writeStaticMeshDepth";
constexpr const char* PROGRAM_EDGES = "progs/edgeDetection";

// The NaN test has to come first: every comparison with NaN is false, so std::clamp would hand it
// straight back. Infinities need no such care, as they clamp to 0 or 255.
float ClampEffectValue(float value) {
    if (std::isnan(value)) return 0.0f;
    return std::clamp(value, 0.0f, 255.0f);
}

// With no local player no cheat counts as set, so the material choice falls back to the ordinary
// one.
uint32 CheatFlags() { return qelGame::cLocal ? qelGame::cLocal->m_cheatFlags : 0; }

bool PathTrackPlaying() { return g_pCinemaPlayer && g_pCinemaPlayer->PathTrackPlaying(); }

qelRenderMeshComponent* RenderMeshOf(const qelActor& actor) {
    return static_cast<qelRenderMeshComponent*>(actor.m_pRenderMeshComponent);
}

qelStaticMeshComponent* StaticMeshOf(const qelActor& actor) {
    return static_cast<qelStaticMeshComponent*>(actor.m_pStaticMeshComponent);
}

// Writes the minimum corner to elements 0 to 2 and the maximum corner to 3 to 5, the order in
// which the view tests and the surface records are given their boxes.
void BoxToFloats(const qelBBox& box, float out[6]) {
    const float values[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    std::copy(values, values + 6, out);
}

// The box is in the mesh's own space; AddActors multiplies it by the model matrix before testing
// it against anything in the world.
qelBBox MeshBox(const qelSkinnedMesh& mesh) {
    return qelBBox(qelVec3(mesh.m_mins[0], mesh.m_mins[1], mesh.m_mins[2]),
                   qelVec3(mesh.m_maxs[0], mesh.m_maxs[1], mesh.m_maxs[2]));
}

// The result borrows the component's matrix storage instead of copying it, so a record holding it
// must not outlive that array. An empty array gives a null pointer and a count of 0, without
// touching element 0.
sceneSkinMatrices_t SkinMatrices(const qelRenderMeshComponent& component) {
    const qelArray<qelMatrix>& matrices = component.RenderSet().nodeMatrices;
    return {matrices.Length() ? &matrices[0] : nullptr, static_cast<int32>(matrices.Length())};
}

// A null material answers false, so a caller that needs a material still has to test for null
// itself.
bool IsNodraw(const qelMaterial* material) { return material && (material->m_flags & MTF_NODRAW); }

// Whether the actor's effect reaches mesh: every mesh while FxFlags selects
// nothing or nothing is attached; otherwise only the attached meshes whose
// bit (index mod 32) FxFlags sets, the main mesh not among them.
bool EffectApplies(const sceneActorEffect_t& effect, const qelRenderMeshComponent& component,
                   const qelSkinnedMesh* mesh) {
    if (!effect.active) return false;
    const qelArray<attachedMesh_t>& attached = component.AttachedMeshes();
    const uint32 fxFlags = const_cast<qelRenderMeshComponent&>(component).FxFlags();
    if (fxFlags == 0 || attached.Length() == 0) return true;
    for (uint32 i = 0; i < attached.Length(); i++) {
        // The first entry holding the mesh decides. With FxFlags 5 and three attached meshes,
        // entries 0 and 2 are reached and entry 1 is not; entry 34 would share the bit of entry 2.
        if (attached[i].mesh.Get() == mesh) return (fxFlags & (1u << (i % 32))) != 0;
    }
    return false;
}

// A surface record of one section of a skinned mesh, without its material
// and lighting.
sceneSurface_t SkinnedRecord(const qelRenderMeshComponent& component, qelSkinnedMesh& mesh,
                             const qelSkinnedMesh::section_t& section) {
    // Both buffers are dereferenced below without a test, so callers must first check that the
    // mesh's vertex buffer and the section's index buffer are valid.
    sceneSurface_t surf;
    const renderMeshPose_t& pose = component.RenderSet();
    surf.pVertexBuffer = mesh.m_pVertexBuffer.Get();
    surf.pIndiceBuffer = section.indexBuffer.Get();
    const uint32 vertexStride = surf.pVertexBuffer->m_dwStride;
    const uint32 indexStride = surf.pIndiceBuffer->m_dwStride;
    // Counts come from the buffer sizes, and a stride of 0 gives 0 instead of a division by zero.
    // nTris receives the number of indices, not of triangles: 72 bytes at a stride of 2 give 36.
    // AddActorStaticMesh fills it with an index count too.
    surf.nVerts = vertexStride ? static_cast<int32>(surf.pVertexBuffer->m_dwSize / vertexStride) : 0;
    surf.nTris = indexStride ? static_cast<int32>(surf.pIndiceBuffer->m_dwSize / indexStride) : 0;
    surf.worldTransform = pose.model;
    surf.prevWorldTransform = pose.prevModel;
    surf.textureIndex = const_cast<qelRenderMeshComponent&>(component).AltTexture();
    BoxToFloats(pose.bounds, surf.bounds);
    surf.layout = &g_skinnedSurfaceLayout;
    surf.forwardSkinMatrices = SkinMatrices(component);
    surf.deferredSkinMatrices = surf.forwardSkinMatrices;
    return surf;
}

// The meshes of an actor the passes draw: the main mesh, then each visible
// attached mesh.
template <typename F>
void ForEachDrawnMesh(const qelRenderMeshComponent& component, F&& draw) {
    if (component.Mesh()) draw(*component.Mesh());
    for (const attachedMesh_t& attached : component.AttachedMeshes()) {
        // Visibility is tested for attached meshes alone; the main mesh is drawn whenever it
        // exists.
        if (attached.visible && attached.mesh.IsValid()) draw(*attached.mesh);
    }
}

// Slot 0 takes the projection and slot 1 the model-view. The passes here load both before drawing
// actors, so that nothing depends on what an earlier pass left in the stack.
void LoadViewMatrices(const qelRenderView& view) {
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
}

}  // namespace

sceneActorEffect_t qelRenderScene_ActorEffect(const qelActor& actor) {
    const qelActorFxState& fx = actor.fxState;
    sceneActorEffect_t effect;
    // The values below are filled in even when no effect is running, so readers must test active
    // before using them.
    effect.active = fx.running;
    effect.color[0] = ClampEffectValue(fx.color.x);
    effect.color[1] = ClampEffectValue(fx.color.y);
    effect.color[2] = ClampEffectValue(fx.color.z);
    effect.strength = ClampEffectValue(fx.colorWeight);
    effect.opacity = ClampEffectValue(fx.opacity);
    return effect;
}

void qelRenderScene_EffectColor(const sceneActorEffect_t& effect, float out[4]) {
    // Strength scales the colour but not the alpha. For example, red 255 and green 102 at strength
    // 51 give 1.0 x 0.2 = 0.2 and 0.4 x 0.2 = 0.08.
    for (int32 i = 0; i < 3; i++) out[i] = effect.color[i] / 255.0f * (effect.strength / 255.0f);
    out[3] = effect.opacity / 255.0f;
}

float qelRenderScene_ViewWeaponFov(float zoom) {
    if (!std::isfinite(zoom)) zoom = 0.0f;
    // Zoom 0 gives 47.5 degrees and zoom 20 about 34.7; from a zoom of about 61.5 the floor of 8
    // holds. There is no upper limit, so a negative zoom widens the view.
    return std::max(WEAPON_FOV - WEAPON_FOV_PER_ZOOM * zoom, WEAPON_MIN_FOV);
}

qelMatrix qelRenderScene_ViewWeaponMatrix(const qelActor& actor) {
    // The pitch changes sign here, and is wrapped afterwards so that the rotation gets an angle in
    // the usual range; yaw and roll go in as they are.
    const float pitch = qelAngle::Wrap(-actor.pitch);
    qelMatrix matrix(qelGameObject::RotationFromAngles(actor.yaw, pitch, actor.roll));
    const float scale[3] = {actor.vScale.x, actor.vScale.y, actor.vScale.z};
    for (int32 row = 0; row < 3; row++) {
        // Each of the three rotation rows is multiplied by its own axis's scale, so uneven scales
        // stretch the axes independently. The fourth row and column are left alone, and the
        // translation is set afterwards so that it is not scaled.
        for (int32 column = 0; column < 3; column++) matrix.m[row * 4 + column] *= scale[row] * WEAPON_SCALE;
    }
    qelVec3 offset(0.0f, 0.0f, 0.0f);
    // The class check must guard the cast, because any actor may be passed in; one that is no
    // player weapon keeps the zero offset but still gets the constant shift below.
    if (actor.IsKindOf(qelPlayerWeapon::s_runtimeClass)) offset = static_cast<const qelPlayerWeapon&>(actor).m_offset;
    // The constants are 4, 8 and 1 times 10.24, so an offset of (-4, -8, -1) cancels them and
    // leaves the weapon exactly at vOrigin.
    matrix.SetTranslation(qelVec3(actor.vOrigin.x - 10.24f * offset.x - 40.96f,
                                  actor.vOrigin.y - 10.24f * offset.y - 81.92f,
                                  actor.vOrigin.z - 10.24f * offset.z - 10.24f));
    return matrix;
}

qelMatrix qelRenderScene_ViewWeaponModelView() {
    // A quaternion is built from half the angle, so -45 degrees here means a turn of -90 degrees
    // about x.
    const float half = -qelMath::PI / 4.0f;
    const qelMatrix rotation(qelQuat(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    qelMatrix transposed;
    // The transpose of a pure rotation is its inverse, so this reverses the turn. Without it the
    // weapon and scope would be turned by 180 degrees from where they belong.
    for (int32 row = 0; row < 4; row++) {
        for (int32 column = 0; column < 4; column++) transposed.m[row * 4 + column] = rotation.m[column * 4 + row];
    }
    return transposed;
}

qelMatrix qelRenderScene_ScopeMatrix(const qelPlayerWeapon& weapon) {
    qelMatrix scale;
    scale.m[0] = weapon.m_scopeScale.x;
    scale.m[5] = weapon.m_scopeScale.y;
    scale.m[10] = weapon.m_scopeScale.z;
    const float progress = std::isfinite(weapon.m_zoomProgress) ? weapon.m_zoomProgress : 0.0f;
    // Progress 0 turns the overlay by 90 degrees, 0.5 by 45, and 1 not at all. Progress is not
    // limited to 0..1, so 1.5 turns it 45 degrees the other way.
    float angle = (1.0f - progress) * qelMath::HALF_PI;
    // An axis outside 0..2 is pulled to the nearest valid one before the z comparison, so 7 is
    // handled as axis 2 throughout.
    int32 axis = std::clamp(weapon.m_scopeRotateAxis, 0, 2);
    if (axis == SCOPE_AXIS_Z) angle = -angle;
    qelMatrix matrix = scale * qelMatrix(angle, axis);
    // Set after the product, so the offset is neither scaled nor turned.
    matrix.SetTranslation(weapon.m_scopeOffset);
    return matrix;
}

// Sorts one actor into the lists the later passes read. A static mesh takes precedence over a
// render mesh. Surfaces are added only once the view and occlusion tests pass, with a distance
// test as well for skinned actors, but some lists are filled earlier, so being in a list does not
// mean that the actor has surfaces.
void qelRenderSceneLocal::AddActors(qelRenderView& view, qelActor* actor) {
    if (!actor || g_renderSceneSwitches.bHideDrawActors) return;
    if ((actor->Flags & AF_HIDEINCINEMATICS) && PathTrackPlaying()) return;
    // Done ahead of every visibility test, so an actor that is culled, occluded or hidden further
    // down still reaches the outline pass.
    if (actor->fxState.running && actor->fxState.outlineOn) m_actors[AL_OUTLINED].Push(actor);

    if (qelStaticMeshComponent* staticMesh = StaticMeshOf(*actor)) {
        float box[6];
        BoxToFloats(staticMesh->Bounds(), box);
        if (view.TestBoundingBox(box)) {
            // Occlusion holds back only the surfaces; the actor enters the visible list as soon as
            // its box is in view.
            if (IsOcclusionVisible(view, staticMesh->OcclusionQuery(), staticMesh->Bounds(), 8.0f)) {
                AddActorStaticMesh(view, *actor, staticMesh);
            }
            m_actors[AL_VISIBLE].Push(actor);
        } else if (staticMesh->OcclusionQuery()) {
            // Outside the view the query is reset, so that the actor does not come back into view
            // with a result from before it left.
            staticMesh->OcclusionQuery()->Reset();
        }
        // Ends here even when nothing was added, so an actor with both kinds of mesh never has its
        // skinned one put in as surfaces.
        return;
    }
    qelRenderMeshComponent* component = RenderMeshOf(*actor);
    if (!component) return;
    // Weapons go to their own list and skip everything below: they enter no visible list and meet
    // no box, distance or occlusion test.
    if (component->Flags() & RMCF_RENDER_AS_WEAPON) {
        m_actors[AL_WEAPONS].Push(actor);
        return;
    }
    // Unlike static mesh actors, skinned ones are listed as visible before any test, even when
    // they have no mesh or carry AF_HIDDEN.
    m_actors[AL_VISIBLE].Push(actor);
    qelSkinnedMesh* mesh = component->Mesh();
    if (!mesh) return;
    // Joins the mesh's own box, moved into the world, with the pose's bounds. Testing either alone
    // could cull an actor whose pose reaches outside the mesh box, or the reverse.
    qelBBox bounds = MeshBox(*mesh) * component->RenderSet().model;
    bounds.AddBox(component->RenderSet().bounds);
    if (actor->Flags & AF_HIDDEN) return;
    float box[6];
    BoxToFloats(bounds, box);
    if (!view.TestBoundingBox(box)) {
        if (component->OcclusionQuery()) component->OcclusionQuery()->Reset();
        return;
    }
    if (!WithinDrawDistance(view, *actor)) return;
    if (!IsOcclusionVisible(view, component->OcclusionQuery(), bounds, ActorOcclusionMargin(bounds))) return;
    // Shock is an extra layer: the actor goes on to get its normal surfaces as well. Cloak
    // replaces them, hence the return below. An actor with both flags is in both lists.
    if (component->Flags() & RMCF_SHOCKED) m_actors[AL_SHOCK].Push(actor);
    if (component->Flags() & RMCF_CLOAKED) {
        m_actors[AL_CLOAKED].Push(actor);
        return;
    }
    ForEachDrawnMesh(*component, [&](qelSkinnedMesh& drawn) { AddActorMesh(view, *actor, drawn); });
}

float qelRenderSceneLocal::ActorOcclusionMargin(const qelBBox& bounds) {
    // A sixteenth of the radius, held within 8..512: radius 64 would give 4 and gets 8, radius
    // 1600 gets 100, and radius 10000 would give 625 and gets 512.
    return std::max(8.0f, std::min(512.0f, bounds.Radius() / 16.0f));
}

bool qelRenderSceneLocal::WithinDrawDistance(const qelRenderView& view, const qelActor& actor) const {
    const float extended = qelGame::cLocal ? qelGame::cLocal->GetExtendedDrawDistance() : 0.0f;
    const float limit = m_fogFar + DRAW_DISTANCE_MARGIN + extended;
    const qelVec3 delta = actor.vOrigin - view.m_origin;
    // Squares are compared to avoid a square root. The distance runs to the actor's origin, not to
    // its box, so a large actor is judged by that one point.
    return delta.x * delta.x + delta.y * delta.y + delta.z * delta.z <= limit * limit;
}

// The order of tests is the rule. Static meshes turn black under either supersor flag, even in
// wireframe. For skinned meshes the black flag counts only in wireframe and the red one only
// outside it, so black alone without wireframe leaves them their own material.
qelMaterial* qelRenderSceneLocal::ActorMaterial(const qelActor& actor, qelMaterial* own, bool staticMesh) const {
    const uint32 cheats = CheatFlags();
    if (staticMesh && (cheats & CHEAT_SUPERSOR)) return qelRenderScene_BuiltInMaterial("_supersor_black");
    if (m_bWireframe) {
        if (!staticMesh && (cheats & CHEAT_SUPERSOR_BLACK)) return qelRenderScene_BuiltInMaterial("_supersor_black");
        return qelRenderScene_BuiltInMaterial((actor.Flags & AF_EDITORSELECTED) ? "_wireframe_selected"
                                                                                 : "_wireframe");
    }
    if (!staticMesh && (cheats & CHEAT_SUPERSOR_RED)) return qelRenderScene_BuiltInMaterial("_supersor_red");
    return own;
}

qelRenderSceneLocal::surfaceList_t qelRenderSceneLocal::EffectList(bool actor, const qelMaterial& material,
                                                                   bool applies,
                                                                   const sceneActorEffect_t& effect,
                                                                   bool& colorOverride) {
    // An opacity below full overrides the material's own sort: even an opaque material moves to
    // the translucent list. The override is switched on at strength 0 too, since the override
    // colour's alpha is what carries the opacity.
    if (applies && effect.opacity < 255.0f) {
        colorOverride = true;
        return actor ? SL_ACTOR_TRANSLUCENT : SL_WORLD_TRANSLUCENT;
    }
    const bool opaque = material.m_sort == MSO_DEFAULT || material.m_sort == MSO_MASKED;
    // At full opacity only default and masked materials are tinted, and only by a nonzero
    // strength; blended materials keep their own colour.
    colorOverride = opaque && applies && effect.strength != 0.0f;
    return ListFor(actor, material.m_sort);
}

void qelRenderSceneLocal::AddActorMesh(qelRenderView& view, qelActor& actor, qelSkinnedMesh& mesh) {
    qelRenderMeshComponent* component = RenderMeshOf(actor);
    if (!component || !mesh.m_pVertexBuffer.IsValid()) return;
    const qelBBox& worldBox = component->RenderSet().bounds;
    qelVec3 point = worldBox.Center();
    if (const qelWorldComponent* world = static_cast<const qelWorldComponent*>(actor.m_pWorldComponent)) {
        // Samples the light at the middle of the actor's height instead of the centre of its
        // bounds: a heightOffset of 0 and a height of 64 give a point 32 above the origin.
        point = qelVec3(actor.vOrigin.x, actor.vOrigin.y, actor.vOrigin.z + world->heightOffset + world->height * 0.5f);
    }
    sceneLighting_t lighting;
    // Sampled once per mesh, outside the section loop, so that all its sections are lit alike.
    SampleLighting(point, worldBox, lighting);

    const sceneActorEffect_t effect = qelRenderScene_ActorEffect(actor);
    const bool applies = EffectApplies(effect, *component, &mesh);
    const bool editor = qelRenderScene_InEditor();
    for (const qelSkinnedMesh::section_t& section : mesh.m_sections) {
        if (!section.material.IsValid()) continue;
        qelMaterial* material = ActorMaterial(actor, section.material.Get(), false);
        // The flag is read from the material ActorMaterial chose, not from the section's own, so a
        // cheat or wireframe material can make a nodraw section appear. The editor shows nodraw
        // sections in any case.
        if (!material || (IsNodraw(material) && !editor)) continue;
        if (!section.indexBuffer.IsValid()) continue;
        sceneSurface_t surf = SkinnedRecord(*component, mesh, section);
        surf.material = material;
        surf.view = &view;
        surf.bOwnLighting = 1;
        surf.lighting = lighting;
        bool colorOverride = false;
        const surfaceList_t list = EffectList(true, *material, applies, effect, colorOverride);
        surf.bColorOverride = colorOverride ? 1 : 0;
        // The colour is stored whenever the effect reaches the mesh, even if bColorOverride is 0.
        if (applies) qelRenderScene_EffectColor(effect, surf.overrideColor);
        m_surfaces[list].Push(surf);
    }
}

void qelRenderSceneLocal::AddActorStaticMesh(qelRenderView& view, qelActor& actor, qelStaticMeshComponent* component) {
    qelStaticMesh* mesh = component ? component->Mesh() : nullptr;
    if (!mesh || !mesh->m_pVertexBuffer.IsValid() || !mesh->m_pIndexBuffer.IsValid()) return;
    g_renderSceneCounters.visibleMeshes++;
    const sceneActorEffect_t effect = qelRenderScene_ActorEffect(actor);
    // One blended section is enough to keep sampled lighting from every section of the mesh, the
    // opaque ones included.
    const bool blended = MeshHasBlendedSections(mesh);
    bool sampled = false;
    sceneLighting_t lighting;
    for (const qelStaticMesh::section_t& section : mesh->m_sections) {
        if (!section.material.IsValid()) continue;
        qelMaterial* material = ActorMaterial(actor, section.material.Get(), true);
        if (!material || IsNodraw(material)) continue;
        // AltTexture counts from 1 here, with 0 for no choice: 3 selects index 2, and 0 becomes
        // -1. Only then does a selectable material take the g_mpTextureSet value. Skinned records
        // store AltTexture unshifted.
        int32 textureIndex = component->AltTexture() - 1;
        if ((material->m_flags & MTF_SELECTABLE) && textureIndex < 0) textureIndex = g_mpTextureSet.GetInt();

        sceneSurface_t surf;
        surf.material = material;
        surf.pVertexBuffer = mesh->m_pVertexBuffer.Get();
        surf.pIndiceBuffer = mesh->m_pIndexBuffer.Get();
        surf.nVerts = mesh->m_vertexCount;
        surf.nTris = mesh->m_indexCount;
        // A mesh whose vertices were lit (a level's placement in the editor)
        // is drawn with that light, as the game draws the placement.
        surf.pVertexColorBuffer = component->ColorBuffer().Get();
        surf.worldTransform = component->Transform();
        surf.textureIndex = textureIndex;
        surf.view = &view;
        BoxToFloats(component->Bounds(), surf.bounds);
        // All sections share the mesh's one index buffer, so each record needs its own range.
        // Skinned sections have a buffer apiece and need none.
        surf.firstIndex = section.firstIndex;
        surf.indexCount = section.indexCount;
        bool colorOverride = false;
        // Passing false picks the world lists, even though the mesh belongs to an actor. There are
        // no attached meshes to choose between, so the effect applies whenever it is active.
        const surfaceList_t list = EffectList(false, *material, effect.active, effect, colorOverride);
        surf.bColorOverride = colorOverride ? 1 : 0;
        if (effect.active) qelRenderScene_EffectColor(effect, surf.overrideColor);
        // Full white is the neutral value for sections that take no sampled light below, namely
        // those with vertex colours or in a mesh with blended sections.
        std::fill(surf.lighting.directionColor, surf.lighting.directionColor + 4, 1.0f);
        std::fill(surf.lighting.ambience, surf.lighting.ambience + 4, 1.0f);
        if (!surf.pVertexColorBuffer && !blended) {
            // Every section of one mesh is lit at the same point.
            if (!sampled) SampleLighting(actor.vOrigin, component->Bounds(), lighting);
            sampled = true;
            surf.lighting = lighting;
            surf.bOwnLighting = 1;
        }
        m_surfaces[list].Push(surf);
    }
}

// Draws every section of an actor's drawn meshes with the bound program,
// its skin matrices and its transform (the previous one left identity).
void qelRenderSceneLocal::DrawActorSections(const qelRenderMeshComponent& component, bool effectOnly,
                                            const sceneActorEffect_t& effect) {
    ForEachDrawnMesh(component, [&](qelSkinnedMesh& mesh) {
        if (!mesh.m_pVertexBuffer.IsValid()) return;
        // The effect is read only when effectOnly is set, which is why the shock and cloak passes
        // can hand in a default one.
        if (effectOnly && !EffectApplies(effect, component, &mesh)) return;
        for (const qelSkinnedMesh::section_t& section : mesh.m_sections) {
            if (!section.indexBuffer.IsValid()) continue;
            // Without effectOnly a section is drawn even with no material or a nodraw one, because
            // the pass's own program decides how it looks.
            if (effectOnly && (!section.material.IsValid() || IsNodraw(section.material.Get()))) continue;
            const sceneSurface_t surf = SkinnedRecord(component, mesh, section);
            UploadObjectParams(surf, surf.forwardSkinMatrices, false);
            DrawSkinnedSection(surf);
        }
    });
}

void qelRenderSceneLocal::DrawSkinnedSection(const sceneSurface_t& surf) {
    qelRHI::cState->DrawVertexLayout(RPT_TRIANGLES, surf.pVertexBuffer, surf.pIndiceBuffer,
                                     g_skinnedSurfaceLayout.elements,
                                     static_cast<int32>(g_skinnedSurfaceLayout.elementCount), 0, 0);
}

// The shock and cloak lists only take actors with a render mesh; one
// without is a fault that is reported and passed over.
const qelRenderMeshComponent* qelRenderSceneLocal::ListedRenderMesh(const qelActor& actor) {
    const qelRenderMeshComponent* component = RenderMeshOf(actor);
    if (!component) Assert_Fail("pActor->RenderMeshComponent()", __FILE__, __LINE__);
    return component;
}

void qelRenderSceneLocal::DrawShockedActors(qelRenderView& view) {
    qelStack<qelActor*>& shocked = m_actors[AL_SHOCK];
    if (shocked.Count() == 0 || !m_shockMaterial.IsValid()) return;
    qelRHIState* state = qelRHI::cState;
    // The material is bound before the program so that the skinned program replaces whatever
    // shader the material selected, while its other bindings remain.
    m_shockMaterial->Bind(-1);
    qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM_SKINNED);
    if (program) program->Bind();
    // A fixed diagonal passed through the view's rotation, so the light on the shock layer follows
    // the view and not the actor or the level's lights.
    const qelVec3 direction = view.m_current.rotation.TransformPoint(qelVec3(0.5f, 0.5f, 0.5f));
    const float lightDirection[3] = {direction.x, direction.y, direction.z};
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 1};
    UploadGlobalLight(lightDirection, white, black);
    LoadViewMatrices(view);
    state->SetBlend(true);
    state->SetDepthTest(true);
    // Depth is tested but not written, so overlapping shocked parts add up instead of hiding one
    // another.
    state->SetDepthMask(0);
    state->SetDepthRange(0.0f, SHOCK_DEPTH_FAR);
    state->SetBlendFunc(RBF_ONE, RBF_ONE, RBF_ZERO, RBF_ZERO);
    for (qelActor** actor = shocked.Begin(); actor != shocked.End(); actor++) {
        const qelRenderMeshComponent* component = ListedRenderMesh(**actor);
        if (component) DrawActorSections(*component, false, sceneActorEffect_t());
    }
    // Puts back the full depth range, depth writes and alpha blending for the passes that follow;
    // a range left short would shift every later depth value.
    state->SetDepthRange(0.0f, 1.0f);
    state->SetDepthMask(1);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    // Advanced once per pass, after the draws, so that all shocked actors in a view show the same
    // moment of the animation.
    m_shockMaterial->UpdateAnimation();
}

void qelRenderSceneLocal::DrawCloakedActors(qelRenderView& view) {
    qelStack<qelActor*>& cloaked = m_actors[AL_CLOAKED];
    if (cloaked.Count() == 0) return;
    LoadViewMatrices(view);
    qelRHIShader* program = qelRenderScene_OwnProgram(PROGRAM_CLOAK);
    // Without the program cloaked actors are not drawn at all, since AddActors gave them no
    // surfaces to fall back on.
    if (!program) return;
    qelRHIState* state = qelRHI::cState;
    program->Bind();
    qelRefCountPtr<qelRHIRenderTarget> target;
    // The actors are drawn into a separate target because the program reads the scene colour on
    // unit 1, and a texture must not be read while it is being drawn to.
    BindSceneRenderTarget(target);
    state->SetBlend(false);
    state->SetDepthTest(true);
    state->SetCull(true);
    state->SetCullFace(RCM_BACK);
    state->SetDepthMask(1);
    state->SetActiveTextureUnit(2);
    state->BindTexture(GBufferTexture(GBUFFER_DEPTH));
    state->SetActiveTextureUnit(1);
    state->BindTexture(SceneColorTexture());
    // Unit 0 is selected last, so that the white texture lands there and not over the scene colour
    // on unit 1.
    state->SetActiveTextureUnit(0);
    Draw_BindWhite();
    for (qelActor** actor = cloaked.Begin(); actor != cloaked.End(); actor++) {
        const qelRenderMeshComponent* component = ListedRenderMesh(**actor);
        if (component) DrawActorSections(*component, false, sceneActorEffect_t());
    }
    // Second half of the pass: the target is laid over the scene colour with a blended full-screen
    // quad.
    state->SetBlend(true);
    state->BindRenderTarget(m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    qelRHI::cShaderManager->BindDefaultShader();
    state->SetActiveTextureUnit(0);
    state->BindTexture(target->m_colorTextures[0].Get());
    DrawFullScreenQuad(0xFFFFFFFF);
    // Released only after the quad has read its texture.
    target = nullptr;
}

void qelRenderSceneLocal::DrawEdgeOutlines(qelRenderView& view) {
    qelStack<qelActor*>& outlined = m_actors[AL_OUTLINED];
    if (outlined.Count() == 0) return;
    qelRHIShader* skinnedDepth = qelRenderScene_OwnProgram(PROGRAM_SKINNED_DEPTH);
    qelRHIShader* staticDepth = qelRenderScene_OwnProgram(PROGRAM_STATIC_DEPTH);
    qelRHIShader* edges = qelRenderScene_OwnProgram(PROGRAM_EDGES);
    // All three programs are needed, so the pass gives up before it changes any state or takes a
    // target.
    if (!skinnedDepth || !staticDepth || !edges) return;
    qelRHIState* state = qelRHI::cState;
    state->SetDepthTest(true);
    state->SetDepthMask(1);
    qelRenderScene_SetSceneViewport();
    // One target serves every outlined actor in turn. DrawOutlineMask clears it for each, and the
    // edges are drawn before the next actor overwrites it.
    qelRefCountPtr<qelRHIRenderTarget> target(qelRenderTargetCache::GetSceneRenderTarget(RBB_COLOR | RBB_DEPTH));
    // Attachment 0 takes the linear depth, 1 the coverage mask.
    target->AttachColor(0, qelRenderTargetCache::GetTexture(target.Get(), RTPF_R32F, RTDF_RED, RTF_LINEAR),
                        RTPF_R32F, 0);
    target->AttachColor(1, qelRenderTargetCache::GetTexture(target.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR),
                        RTPF_RGBA8, 0);
    for (qelActor** actor = outlined.Begin(); actor != outlined.End(); actor++) {
        // When no mask was drawn the edges must be skipped too, or the target would still show the
        // previous actor and outline it a second time.
        if (!DrawOutlineMask(view, **actor, target.Get(), skinnedDepth, staticDepth)) continue;
        DrawOutlineEdges(**actor, target.Get(), edges);
    }
    target = nullptr;
}

bool qelRenderSceneLocal::DrawOutlineMask(qelRenderView& view, const qelActor& actor, qelRHIRenderTarget* target,
                                          qelRHIShader* skinnedDepth, qelRHIShader* staticDepth) {
    qelRHIState* state = qelRHI::cState;
    const qelStaticMeshComponent* staticMesh = StaticMeshOf(actor);
    const qelStaticMesh* mesh = staticMesh ? staticMesh->Mesh() : nullptr;
    const bool staticDrawn = mesh && mesh->m_pVertexBuffer.IsValid() && mesh->m_pIndexBuffer.IsValid();
    const qelRenderMeshComponent* component = RenderMeshOf(actor);
    // Returns before the target is bound or cleared; the caller takes false to mean that there is
    // nothing to outline.
    if (!staticDrawn && !(component && component->Mesh())) return false;

    state->BindRenderTarget(target);
    state->SetDrawBuffers(target);
    state->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    state->Clear(RBB_COLOR | RBB_DEPTH);
    Draw_BindWhite();
    LoadViewMatrices(view);
    state->SetBlend(false);
    state->SetDepthTest(true);
    // Both sides of each triangle go into the mask, so open or mirrored meshes leave no holes that
    // would show up as extra edges.
    state->SetCull(false);
    state->SetScissor(true);
    state->SetCullFace(RCM_BACK);
    state->SetDepthMask(1);
    state->SetDepthRange(0.0f, 1.0f);
    state->SetDepthFunc(RCF_LEQUAL);
    qelScreenRect rect;
    float box[6];
    // The bounds must come from the same mesh that is drawn below, as the scissor rectangle is
    // made from them.
    BoxToFloats(staticDrawn ? staticMesh->Bounds() : component->RenderSet().bounds, box);
    qelRenderView::BoxScreenRect(rect, view, box);
    Draw_SetSceneScissor(rect);
    if (staticDrawn) {
        staticDepth->Bind();
        sceneSurface_t surf;
        surf.worldTransform = staticMesh->Transform();
        UploadStaticParams(surf);
        qelRHI::cState->DrawVertexLayout(RPT_TRIANGLES, mesh->m_pVertexBuffer.Get(), mesh->m_pIndexBuffer.Get(),
                                         g_staticSurfaceLayout.elements,
                                         static_cast<int32>(g_staticSurfaceLayout.elementCount), 0, 0);
        return true;
    }
    skinnedDepth->Bind();
    // With effectOnly set, the outline covers just the meshes the actor's effect reaches, and
    // skips nodraw sections.
    DrawActorSections(*component, true, qelRenderScene_ActorEffect(actor));
    return true;
}

void qelRenderSceneLocal::DrawOutlineEdges(const qelActor& actor, qelRHIRenderTarget* target, qelRHIShader* edges) {
    qelRHIState* state = qelRHI::cState;
    // The scene colour becomes the target before the mask's textures are bound, so they are not
    // read while still being drawn to.
    state->BindRenderTarget(m_sceneColor.Get());
    edges->Bind();
    qelRenderScene_SetSceneViewport();
    UpdateResolutionScale(false);
    const qelActorFxState& fx = actor.fxState;
    // A thickness that is infinite or not a number counts as 0.
    const float thickness = std::isfinite(fx.outlineThickness) ? fx.outlineThickness : 0.0f;
    const float color[4] = {ClampEffectValue(fx.outlineColor.x) / 255.0f, ClampEffectValue(fx.outlineColor.y) / 255.0f,
                            ClampEffectValue(fx.outlineColor.z) / 255.0f, 1.0f};
    edges->SetFloat("uThickness", thickness);
    edges->SetVec4("uEdgeColor", color);
    state->SetBlend(true);
    // Additive, so wherever the edge program outputs black the scene stays as it was.
    state->SetBlendFunc(RBF_ONE, RBF_ONE, RBF_ZERO, RBF_ZERO);
    // Coverage goes on unit 1 and linear depth on unit 0, matching the attachments set up in
    // DrawEdgeOutlines; taking unit 0 last leaves it active.
    state->SetActiveTextureUnit(1);
    state->BindTexture(target->m_colorTextures[1].Get());
    state->SetActiveTextureUnit(0);
    state->BindTexture(target->m_colorTextures[0].Get());
    DrawFullScreenQuad(0xFFFFFFFF);
}
