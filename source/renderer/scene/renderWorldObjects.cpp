// The render world's objects: the cells in view, the particles drawn as
// meshes, then every actor the view shows, its shadow and the HUD's marker
// of an important actor, and the particles that light.

#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/hud/hud.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "renderer/renderResources.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/staticMesh.h"

namespace {

// An important actor without a mesh is marked from this box around its origin.
constexpr float MARKER_BOX_EXTENT = 128.0f;
// A marker point may lie this little behind a frustum plane.
constexpr float MARKER_PLANE_MARGIN = -1.0f;
// Player flags under which the own puppet is seen from outside.
constexpr uint32 PUPPET_SEEN_FLAGS = PF_DEATHCAMERA | PF_DEATHCINEMATIC;
// Player flags under which the player's weapon is not drawn.
constexpr uint32 WEAPON_HIDDEN_FLAGS = PF_DEATHCAMERA | PF_DEATHCINEMATIC | PF_RESPAWNWAIT | PF_HIDEWEAPON;
// A mesh particle is culled by this box around its origin.
constexpr float PARTICLE_MESH_EXTENT = 512.0f;
// A particle of visibility type 3 is never drawn as a mesh.
constexpr int32 PARTICLE_VISIBILITY_NO_MESH = 3;

const qelWorldComponent* WorldComponentOf(const qelActor& actor) {
    const qelComponent* component = actor.m_pWorldComponent;
    if (!component || !component->IsKindOf(qelWorldComponent::s_runtimeClass)) return nullptr;
    return static_cast<const qelWorldComponent*>(component);
}

// The actor's box in the world: its posed mesh's, else its static mesh's
// around the origin, else a fixed box around the origin.
qelBBox MarkerBox(const qelActor& actor) {
    if (const qelComponent* component = actor.m_pRenderMeshComponent;
        component && component->IsKindOf(qelRenderMeshComponent::s_runtimeClass)) {
        return static_cast<const qelRenderMeshComponent*>(component)->RenderSet().bounds;
    }
    if (const qelComponent* component = actor.m_pStaticMeshComponent;
        component && component->IsKindOf(qelStaticMeshComponent::s_runtimeClass)) {
        if (const qelStaticMesh* mesh = static_cast<const qelStaticMeshComponent*>(component)->Mesh()) {
            const qelVec3 min(mesh->m_mins[0], mesh->m_mins[1], mesh->m_mins[2]);
            const qelVec3 max(mesh->m_maxs[0], mesh->m_maxs[1], mesh->m_maxs[2]);
            return qelBBox(actor.vOrigin + min, actor.vOrigin + max);
        }
    }
    const qelVec3 extent(MARKER_BOX_EXTENT, MARKER_BOX_EXTENT, MARKER_BOX_EXTENT);
    return qelBBox(actor.vOrigin - extent, actor.vOrigin + extent);
}

}  // namespace

void qelRenderWorld::AddObjects(qelRenderView& view) {
    WalkGrid(view, AddCell);
    AddParticleMeshes(view);
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object->IsKindOf(qelActor::s_runtimeClass)) {
            AddActor(view, *static_cast<qelActor*>(object));
        } else if (object->IsKindOf(qelParticle::s_runtimeClass)) {
            auto* particle = static_cast<qelParticle*>(object);
            if (particle->m_pInfo && particle->m_pInfo->bSpawnLight) m_scene.AddParticleLight(view, particle);
        }
    }
}

void qelRenderWorld::AddParticleMeshes(qelRenderView& view) {
    // The meshes stand up: the particle's frame has its z along the mesh's y.
    const qelMatrix standUp(qelMath::HALF_PI, 0);
    const qelVec3 extent(PARTICLE_MESH_EXTENT, PARTICLE_MESH_EXTENT, PARTICLE_MESH_EXTENT);
    for (qelParticle* particle = qelParticle::FirstLive(); particle; particle = particle->NextLive()) {
        const particleInfo_s* def = particle->m_pInfo;
        if (!def || def->staticmesh.Length() == 0 || !particle->HasStarted() || particle->m_bRemove) continue;
        if (def->visibilityType == PARTICLE_VISIBILITY_NO_MESH || !g_pRenderResources) continue;
        qelStaticMesh* mesh = g_pRenderResources->LoadStaticMesh(def->staticmesh.c_str(), RBU_STATIC, false);
        if (!mesh) continue;
        qelMatrix matrix = standUp * particle->GetOrientationMatrix(view);
        for (int32 row = 0; row < 3; row++) {
            for (int32 column = 0; column < 3; column++) matrix[row][column] *= def->extraScale;
        }
        const qelBBox box(particle->vOrigin - extent, particle->vOrigin + extent);
        m_scene.AddStaticMesh(view, mesh, nullptr, matrix, box);
    }
}

bool qelRenderWorld::ShowsWeapon(const qelPlayerWeapon& weapon, uint32 ownFlags) const {
    const qelPlayer* player = g_pRenderWorldPlayer;
    return player && player->WeaponActor() == &weapon && !(ownFlags & WEAPON_HIDDEN_FLAGS);
}

void qelRenderWorld::AddActor(qelRenderView& view, qelActor& actor) {
    const qelPuppet* own = qelRenderWorld_PuppetOf(g_pRenderWorldPlayer);
    const uint32 ownFlags = own ? own->PlayerFlags : 0;
    // The own puppet is seen from inside, unless the death camera looks at it.
    if (&actor == own && !(ownFlags & PUPPET_SEEN_FLAGS)) return;
    // Only the viewer's own weapon in hand is drawn, and only while alive.
    if (actor.IsKindOf(qelPlayerWeapon::s_runtimeClass) &&
        !ShowsWeapon(static_cast<const qelPlayerWeapon&>(actor), ownFlags)) {
        return;
    }
    m_scene.AddActors(view, &actor);
    if (actor.Flags & AF_IMPORTANT) MarkImportantActor(view, actor);
    if ((actor.Flags & AF_CASTSHADOW) && (&actor != own || (ownFlags & PF_DEATHCAMERA))) {
        m_scene.AddShadowCaster(view, &actor);
    }
}

void qelRenderWorld::MarkImportantActor(qelRenderView& view, const qelActor& actor) {
    const qelWorldComponent* place = WorldComponentOf(actor);
    const float halfHeight = place ? place->height * 0.5f : 0.0f;
    qelBBox box = MarkerBox(actor);
    box.min.z += halfHeight;
    box.max.z += halfHeight;
    if (!qelRenderWorld_BoxInView(view, box)) return;
    qelVec3 point = actor.vOrigin;
    if (place) point.z += place->heightOffset + halfHeight;
    for (int32 plane = 0; plane < VP_COUNT; plane++) {
        if (!(view.PlaneDistance(plane, point) > MARKER_PLANE_MARGIN)) return;
    }
    if (g_pHud) g_pHud->AddObjectiveMarker(point);
}
