// The render world's box overlays: the static meshes and grid cells the
// frame kept, the actors' boxes, the collision cylinders, the origins of the
// game's objects and the nodes of the actor tree.

#include <algorithm>

#include "game/actors/actor.h"
#include "game/components/platformComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/gridSection.h"
#include "game/world/world.h"
#include "math/frustum.h"
#include "math/mathlib.h"
#include "renderer/debugDraw.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/scene/renderWorldOverlays.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

// Overlays that reach into the distance stop here.
constexpr float OVERLAY_REACH = 4096.0f;
// Above this height over its region's floor the camera sees every mesh.
constexpr float HIGH_CAMERA = 245.76f;
// Tested by DrawObjectRadius: a placement without this bit gets no cylinder.
constexpr uint32 PLACEMENT_HAS_CYLINDER = 0x2;
// Only picks the colour of the placement's box in DrawStaticBounds; the box is drawn either way.
constexpr uint32 PLACEMENT_NOT_TRACED = 0x4;
// An actor of this Type with no mesh to draw gets the large blue cube in place of the small yellow
// one.
constexpr int32 TYPE_MARKED_BIG = 20001;
constexpr float BIG_MARK = 32.0f;
constexpr float SMALL_MARK = 4.0f;
constexpr float TID_ARROW_HEIGHT = 100.0f;
constexpr int32 TID_ARROW_SIZE = 64;
constexpr float ORIGIN_AXES = 32.0f;

constexpr qelColor4b STATIC_BOUNDS = {192, 192, 0, 255};
constexpr qelColor4b STATIC_BOUNDS_NOT_TRACED = {0, 192, 192, 255};
constexpr qelColor4b GRID_BOUNDS = {255, 128, 0, 255};
constexpr qelColor4b MESH_BOUNDS = {0, 8, 128, 255};
constexpr qelColor4b WORLD_BOX = {255, 0, 0, 255};
constexpr qelColor4b PLATFORM_BOX = {0, 255, 255, 255};
constexpr qelColor4b STATIC_MESH_BOX = {0, 255, 0, 255};
constexpr qelColor4b BIG_MARK_COLOR = {0, 0, 255, 255};
constexpr qelColor4b SMALL_MARK_COLOR = {255, 255, 0, 255};
constexpr qelColor4b TID_ARROW = {255, 255, 0, 255};
constexpr qelColor4b CYLINDER = {255, 128, 128, 255};
constexpr qelColor4b WALL_CYLINDER = {128, 255, 128, 255};
constexpr qelColor4b TOUCH_CYLINDER = {128, 128, 255, 255};
constexpr qelColor4b PLATFORM_CYLINDER = {255, 192, 64, 255};
constexpr qelColor4b PLATFORM_SHAPE = {32, 64, 224, 96};
constexpr qelColor4b AREA_NODE = {64, 128, 255, 255};
constexpr qelColor4b PUPPET_AREA_NODE = {255, 0, 0, 255};
constexpr qelColor4b HIT_SPHERE = {255, 0, 255, 255};
constexpr float HIT_SPHERE_RADIUS = 2.0f;
constexpr uint8 BONE_BOX_ALPHA = 63;

// The overlays pass world-space boxes and points, so they call this first and do not depend on the
// matrices that earlier drawing left loaded.
void LoadViewMatrices(const qelRenderView& view) {
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
}

// Tests the point alone, by straight distance from the eye, with the limit included. A large shape
// whose origin lies beyond 4096 units is left out even if part of it reaches nearer.
bool WithinReach(const qelRenderView& view, const qelVec3& point) {
    const qelVec3 d = point - view.m_origin;
    return qelMath::Sqrt(d.UnitSq()) <= OVERLAY_REACH;
}

// Reads the stored answer and issues no query. Without a query the object counts as visible, so a
// mesh that has none is still drawn.
bool Occluded(const qelRHIOcclusionQuery* query) { return query && query->m_bLastOccluded; }

// Gives null both for a missing component and for one of another class, so callers need a single
// null test. The class check has to come before the cast, which does no checking of its own.
template <typename ComponentT>
ComponentT* ComponentOf(qelComponent* component) {
    if (!component || !component->IsKindOf(ComponentT::s_runtimeClass)) return nullptr;
    return static_cast<ComponentT*>(component);
}

// The size is half an edge: BIG_MARK of 32 gives a cube 64 units wide, centred on the point.
qelBBox Cube(const qelVec3& at, float half) {
    return qelBBox(at - qelVec3(half, half, half), at + qelVec3(half, half, half));
}

// The box as the mesh stores it, in the mesh's own space. The caller multiplies it by the pose's
// model matrix to place it in the world.
qelBBox MeshBox(const qelSkinnedMesh& mesh) {
    return qelBBox(qelVec3(mesh.m_mins[0], mesh.m_mins[1], mesh.m_mins[2]),
                   qelVec3(mesh.m_maxs[0], mesh.m_maxs[1], mesh.m_maxs[2]));
}

// The colours are taken from the debug sequence on the first call and then kept in the overlays'
// shared state, so a bone index has the same colour in later frames and on other meshes.
const qelColor4b* BoneColors() {
    qelRenderWorldOverlays& overlays = g_renderWorldOverlays;
    if (!overlays.bBoneColorsTaken) {
        for (qelColor4b& color : overlays.boneColors) color = Draw_NextDebugColor(BONE_BOX_ALPHA);
        overlays.bBoneColorsTaken = true;
    }
    return overlays.boneColors;
}

// A player's own body stands around the eye: its bones only show to the
// death camera, which looks at it from outside.
bool ShowsBones(const qelActor& actor) {
    // Without a play loop no actor can be recognised as a local player's, so its bones are shown.
    if (!qelGame::cLocal || !qelGame::cLocal->IsLocalPlayerActor(&actor)) return true;
    const qelPuppet* puppet = qelRenderWorld_FirstLocalPuppet();
    return puppet && (puppet->PlayerFlags & PF_DEATHCAMERA);
}

void DrawBones(const qelSkinnedMesh& mesh, const renderMeshPose_t& pose) {
    const qelColor4b* colors = BoneColors();
    // Mesh and pose may disagree on the number of nodes. With 40 nodes and 32 matrices only the
    // first 32 boxes are drawn, which keeps both array reads in range.
    const uint32 posed = std::min(mesh.m_nodes.Length(), pose.nodeMatrices.Length());
    Draw_BindWhite();
    for (uint32 i = 0; i < posed; i++) {
        const qelMeshFormat::skinnedNode_t& node = mesh.m_nodes[i];
        // Kept as eight corners and not as a qelBBox, because the box turns with its bone and need
        // not stay aligned to the world axes.
        qelFrustum box(qelBBox(qelVec3(node.mins[0], node.mins[1], node.mins[2]),
                               qelVec3(node.maxs[0], node.maxs[1], node.maxs[2])));
        // The node matrix applies first, then the model matrix, the same order the hot points use
        // below. Swapping them would put the boxes in the wrong place on a turned or moved actor.
        box.Transform(pose.nodeMatrices[i] * pose.model);
        // Bones past the end of the colour table share its last entry.
        Draw_DebugHexahedron(box.corners, colors[std::min(i, qelRenderWorldOverlays::BONE_COLORS - 1)], false);
    }
    for (uint32 i = 0; i < mesh.m_hotPoints.Length(); i++) {
        const qelMeshFormat::hotPoint_t& point = mesh.m_hotPoints[i];
        // A hot point on a node the pose does not hold has no place.
        if (point.node >= pose.nodeMatrices.Length()) continue;
        const qelMatrix placement = pose.nodeMatrices[point.node] * pose.model;
        const qelVec3 at = qelVec3(point.xyz[0], point.xyz[1], point.xyz[2]) * placement;
        Draw_DebugSphere(at.x, at.y, at.z, HIT_SPHERE_RADIUS, HIT_SPHERE);
    }
}

// Picks the first case that fits: render mesh, static mesh, marked type, plain small cube. A case
// with a mesh returns even when that mesh is out of view, so a culled actor does not fall through
// to a cube.
void DrawActorBox(qelRenderView& view, qelActor& actor) {
    auto* platform = ComponentOf<qelPlatformComponent>(actor.m_pPlatformComponent);
    // A hidden actor is skipped unless it has a platform component.
    if (!platform && (actor.Flags & AF_HIDDEN)) return;
    const int32 marked = g_renderWorldOverlays.markedActorTID;
    // A negative mark means no actor is marked, even if an actor's TID holds the same negative
    // number. The arrow comes before the view tests, so an actor whose mesh is occluded still gets
    // it.
    if (marked >= 0 && marked == actor.TID) {
        Draw_DebugArrow(actor.vOrigin + qelVec3(0.0f, 0.0f, TID_ARROW_HEIGHT), actor.vOrigin, TID_ARROW_SIZE,
                        TID_ARROW);
    }
    auto* mesh = ComponentOf<qelRenderMeshComponent>(actor.m_pRenderMeshComponent);
    // A component that holds no mesh yet does not claim the actor; the cases below are tried
    // instead.
    if (mesh && mesh->Mesh()) {
        const renderMeshPose_t& pose = mesh->RenderSet();
        if (Occluded(mesh->OcclusionQuery()) || !qelRenderWorld_BoxInView(view, pose.bounds)) return;
        // Two boxes show how the mesh's stored box, carried along by the model matrix, compares
        // with the pose's bounds, which the view test above used.
        qelRenderWorld_DrawBox(MeshBox(*mesh->Mesh()) * pose.model, MESH_BOUNDS);
        qelRenderWorld_DrawBox(pose.bounds, WORLD_BOX);
        if (platform) qelRenderWorld_DrawBox(platform->GetBounds(), PLATFORM_BOX);
        if (ShowsBones(actor)) DrawBones(*mesh->Mesh(), pose);
        return;
    }
    auto* staticMesh = ComponentOf<qelStaticMeshComponent>(actor.m_pStaticMeshComponent);
    if (staticMesh && staticMesh->Mesh()) {
        if (!Occluded(staticMesh->OcclusionQuery()) && qelRenderWorld_BoxInView(view, staticMesh->Bounds())) {
            qelRenderWorld_DrawBox(staticMesh->Bounds(), STATIC_MESH_BOX);
        }
        return;
    }
    if (actor.Type == TYPE_MARKED_BIG) {
        // Drawn without a view test, unlike the small cube below.
        qelRenderWorld_DrawBox(Cube(actor.vOrigin, BIG_MARK), BIG_MARK_COLOR);
        return;
    }
    const qelBBox small = Cube(actor.vOrigin, SMALL_MARK);
    if (qelRenderWorld_BoxInView(view, small)) qelRenderWorld_DrawBox(small, SMALL_MARK_COLOR);
}

// An actor counts as in view by its render mesh, else its static mesh; one
// with neither always does.
bool ActorInView(qelRenderView& view, qelActor& actor) {
    // Here the component alone decides, whether or not it holds a mesh, and a render mesh
    // component settles the answer before the static mesh is looked at.
    if (auto* mesh = ComponentOf<qelRenderMeshComponent>(actor.m_pRenderMeshComponent)) {
        return !Occluded(mesh->OcclusionQuery()) && qelRenderWorld_BoxInView(view, mesh->RenderSet().bounds);
    }
    if (auto* staticMesh = ComponentOf<qelStaticMeshComponent>(actor.m_pStaticMeshComponent)) {
        return !Occluded(staticMesh->OcclusionQuery()) && qelRenderWorld_BoxInView(view, staticMesh->Bounds());
    }
    return true;
}

// Draws the platform's collision shape first, then up to three cylinders around the actor's origin
// for its world component. An actor may have both, one or neither.
void DrawActorCylinders(qelActor& actor) {
    const qelVec3& at = actor.vOrigin;
    if (auto* platform = ComponentOf<qelPlatformComponent>(actor.m_pPlatformComponent)) {
        // A collision type other than cylinder or box draws no platform shape.
        if (platform->collisionType == PCT_CYLINDER) {
            const qelVec3 base = at + platform->collisionOffset;
            Draw_DebugCylinder(base.x, base.y, base.z, platform->collisionRadius, platform->collisionHeight,
                               PLATFORM_CYLINDER);
        } else if (platform->collisionType == PCT_BOX) {
            Draw_BindWhite();
            Draw_DebugHexahedron(platform->GetCollisionBox().corners, PLATFORM_SHAPE, false);
        }
    }
    auto* world = ComponentOf<qelWorldComponent>(actor.m_pWorldComponent);
    if (!world) return;
    // The three cylinders share this shifted height and the component's height, and differ only in
    // radius and colour.
    const float z = at.z + world->heightOffset;
    Draw_DebugCylinder(at.x, at.y, z, world->radius, world->height, CYLINDER);
    // A wall or touch radius of zero or less leaves that cylinder out; the main one above has no
    // such test.
    if (world->wallRadius > 0.0f) Draw_DebugCylinder(at.x, at.y, z, world->wallRadius, world->height, WALL_CYLINDER);
    if (world->touchRadius > 0.0f) {
        Draw_DebugCylinder(at.x, at.y, z, world->touchRadius, world->height, TOUCH_CYLINDER);
    }
}

template <typename Visit>
void ForEachActor(Visit&& visit) {
    // The next object is read after the visit returns, so a visitor must not delete or unlink the
    // object it is given.
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object->IsKindOf(qelActor::s_runtimeClass)) visit(*static_cast<qelActor*>(object));
    }
}

}  // namespace

bool qelRenderWorld::CellShown(const renderCell_t& cell) const {
    if (!cell.section) return false;
    // Only the first byte of the mark is read, and a nonzero value there hides the cell.
    const auto* mark = reinterpret_cast<const uint8*>(&cell.section->renderMark);
    return !Occluded(cell.query.Get()) && *mark == 0;
}

bool qelRenderWorld::PlacementSeen(const qelStaticMeshPlacement& placement) const {
    // The visibility check needs a region to look from, so without one the placement counts as
    // seen. From 300 units above the floor the check is skipped too; from 100 units it decides.
    return !m_pCameraRegion || m_heightAboveFloor >= HIGH_CAMERA ||
           g_pWorld->CheckVisibility(&placement, m_pCameraRegion);
}

void qelRenderWorld::DrawStaticBounds(qelRenderView& view) {
    LoadViewMatrices(view);
    // Boxes show through walls while the depth test is off. It has to be turned on again at the
    // end, or later drawing would ignore depth as well.
    qelRHI::cState->SetDepthTest(false);
    for (uint32 i = 0; i < m_cells.Length(); i++) {
        if (!CellShown(m_cells[i])) continue;
        qelArray<qelStaticMeshPlacement>& placements = m_cells[i].section->placements;
        for (uint32 p = 0; p < placements.Length(); p++) {
            const qelStaticMeshPlacement& placement = placements[p];
            if (!PlacementSeen(placement)) continue;
            const mapStaticMesh_t& map = placement.map;
            qelRenderWorld_DrawBox(qelBBox(map.boundsMin, map.boundsMax),
                    (map.flags & PLACEMENT_NOT_TRACED) ? STATIC_BOUNDS_NOT_TRACED : STATIC_BOUNDS);
        }
    }
    qelRHI::cState->SetDepthTest(true);
}

void qelRenderWorld::DrawGridBounds(qelRenderView& view) {
    LoadViewMatrices(view);
    for (uint32 i = 0; i < m_cells.Length(); i++) {
        // CellShown comes first because it also rules out a cell without a section, which the
        // placement count would otherwise dereference.
        if (!CellShown(m_cells[i]) || m_cells[i].section->placements.Length() == 0) continue;
        qelRenderWorld_DrawBox(m_cells[i].section->bounds, GRID_BOUNDS);
    }
}

void qelRenderWorld::DrawObjectRadius(qelRenderView& view) {
    LoadViewMatrices(view);
    for (uint32 i = 0; i < m_cells.Length(); i++) {
        const renderCell_t& cell = m_cells[i];
        // Uses the section and the query only, so a cell with its render mark set still shows its
        // cylinders here, unlike in the two bounds overlays.
        if (!cell.section || Occluded(cell.query.Get())) continue;
        const qelArray<qelStaticMeshPlacement>& placements = cell.section->placements;
        for (uint32 p = 0; p < placements.Length(); p++) {
            const mapStaticMesh_t& map = placements[p].map;
            // The distance limit applies to placements; the actors below are filtered by view and
            // occlusion instead.
            if (!(map.flags & PLACEMENT_HAS_CYLINDER) || !WithinReach(view, map.origin)) continue;
            Draw_DebugCylinder(map.origin.x, map.origin.y, map.origin.z + map.collisionHeightOffset,
                               map.collisionWidth, map.collisionHeight, CYLINDER);
        }
    }
    ForEachActor([&view](qelActor& actor) {
        if (ActorInView(view, actor)) DrawActorCylinders(actor);
    });
}

void qelRenderWorld_DrawActorBounds(qelRenderView& view) {
    LoadViewMatrices(view);
    qelRHIState* state = qelRHI::cState;
    state->SetCull(true);
    state->SetCullFace(RCM_BACK);
    state->SetDepthTest(false);
    // The bone boxes are filled with alpha 63, so they need blending to let the mesh show through.
    // Only the depth test is reset at the end; culling and blending stay on.
    state->SetBlend(true);
    ForEachActor([&view](qelActor& actor) {
        // Player weapons are actors too and would otherwise turn up in this walk with boxes of
        // their own.
        if (!actor.IsKindOf(qelPlayerWeapon::s_runtimeClass)) DrawActorBox(view, actor);
    });
    state->SetDepthTest(true);
}

void qelRenderWorld_DrawOrigins(qelRenderView& view) {
    LoadViewMatrices(view);
    // The axes take the bound texture: the scene's last would tint them.
    Draw_BindWhite();
    // Covers game objects of every class, not just actors, and limits them by distance alone.
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!WithinReach(view, object->vOrigin)) continue;
        Draw_DebugAxes(object->vOrigin.x, object->vOrigin.y, object->vOrigin.z, ORIGIN_AXES);
    }
}

void qelRenderWorld_DrawAreaNodes(qelRenderView& view) {
    if (!g_pWorld) return;
    LoadViewMatrices(view);
    qelRHIState* state = qelRHI::cState;
    state->SetBlend(true);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    state->SetCull(true);
    qelRHI::cShaderManager->BindDefaultShader();
    // Every box in front of the scene.
    state->SetDepthRange(0.0f, 0.0f);
    const qelAreaNodeTree& tree = g_pWorld->m_actorNodes;
    // The pool is tested in the loop condition, so a tree without one draws nothing whatever its
    // count says.
    for (uint32 i = 0; i < tree.m_dwNodesUsed && tree.m_pPool; i++) {
        qelRenderWorld_DrawBox(tree.m_pPool[i].m_bounds, AREA_NODE);
    }
    const qelPuppet* puppet = qelRenderWorld_FirstLocalPuppet();
    const auto* world = puppet ? ComponentOf<qelWorldComponent>(puppet->m_pWorldComponent) : nullptr;
    // The node that holds the first local puppet is drawn a second time, in red and after the
    // rest. A puppet that is not linked into the tree has no such node.
    if (world && world->m_areaLink.m_pNode) {
        qelRenderWorld_DrawBox(world->m_areaLink.m_pNode->m_bounds, PUPPET_AREA_NODE);
    }
    // Back to the full range; otherwise whatever is drawn next would also land at the nearest
    // depth.
    state->SetDepthRange(0.0f, 1.0f);
}
