/*
 * Draws the editor's level objects, tests whether a view sees them and finds which one a click
 * hits. A draw first asks ShouldDraw, which checks removal, the hide switches and the object's own
 * IsInView, then runs the actor's draw and lays overlays on top. Picking works either along a
 * world segment or at a window point and reports a fraction by which the caller ranks hits.
 * Regions own no positions: they read them from their three vertex objects, so moving a vertex
 * reshapes each region that refers to it. The overlays share one render state, so what a draw
 * changes in depth range or depth writes it puts back.
 */
#include "tools/editor/editor_object.h"

#include <algorithm>
#include <cmath>

#include "game/components/eventLinkComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/levelData/mapPlacement.h"
#include "game/levelData/regionFlags.h"
#include "math/mathlib.h"
#include "renderer/debugDraw.h"
#include "renderer/matrixStack.h"
#include "renderer/renderView.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"
#include "tools/editor/editor.h"

QEL_DEFINE_ABSTRACT_CLASS(qelEditorObject, qelActor);
QEL_DEFINE_CLASS(qelStaticMeshObject, qelEditorObject);
QEL_DEFINE_CLASS(qelVertexObject, qelEditorObject);
QEL_DEFINE_CLASS(qelRegionObject, qelEditorObject);
QEL_DEFINE_CLASS(qelActorObject, qelEditorObject);

namespace {

// Radius of the sphere an object without bounds or a world component is
// seen by.
constexpr float DEFAULT_VIEW_RADIUS = 307.2f;
// Overlays sit just in front of the surfaces they mark.
constexpr float OVERLAY_DEPTH = 0.999995f;
// Slightly nearer than OVERLAY_DEPTH, so a region's outline wins the depth test against its own
// fill.
constexpr float OUTLINE_DEPTH = 0.999992f;
constexpr float HIGHLIGHT_LINE_WIDTH = 4.0f;
constexpr float COLLISION_AXIS_LENGTH = 32.0f;
constexpr float ARROW_LENGTH = 50.0f;
constexpr int32 ARROW_HEAD = 16;

constexpr qelColor4b WHITE = {255, 255, 255, 255};
constexpr qelColor4b VERTEX_HIGHLIGHTED = {255, 0, 0, 255};
constexpr qelColor4b VERTEX_SELECTED = {128, 64, 255, 255};
constexpr qelColor4b VERTEX_COLOUR = {64, 0, 224, 255};
constexpr qelColor4b ACTOR_ARROW = {128, 255, 64, 255};
constexpr qelColor4b JUMP_PATH = {0, 0, 255, 255};
constexpr qelColor4b HIGHLIGHTED_EDGE = {255, 255, 0, 255};
constexpr qelColor4b COLLISION_NO_POLYGONS = {128, 255, 255, 255};
constexpr qelColor4b COLLISION_POLYGONS = {255, 128, 128, 255};

// The region colour table: the first row whose flag the record has wins.
struct regionColourRow_t {
    int32 word;  // 1, 2 or 3
    uint32 bit;
    qelColor4b colour;
};
// Stands outside the table because Colour tests the selection before any flag.
constexpr qelColor4b REGION_SELECTED = {244, 244, 244, 244};
constexpr qelColor4b REGION_PLAIN = {255, 128, 128, 128};
// The order of the rows is the priority. A region with both RSF_WATER and RSF3_SECRET shows the
// secret colour, as that row comes first; moving a row changes what authors see.
constexpr regionColourRow_t REGION_COLOURS[] = {
    {3, RSF3_SECRET, {0, 128, 255, 128}},
    {3, RSF3_BLOCKPLAYERS, {255, 255, 255, 128}},
    {1, RSF_WHISPERSCOLLECTED, {64, 128, 8, 128}},
    {2, RSF2_FALLING, {255, 255, 0, 128}},
    {2, RSF2_JUMPPAD, {32, 48, 64, 128}},
    {2, RSF2_POISONWATER, {8, 32, 0, 128}},
    {2, RSF2_QUICKSAND, {32, 8, 0, 128}},
    {2, RSF2_RIVEROFSOULS, {0, 8, 32, 128}},
    {2, RSF2_SPIKES, {0, 32, 8, 128}},
    {2, RSF2_SWAMP, {8, 64, 8, 128}},
    {1, RSF_RESTRICTED, {0, 0, 0, 128}},
    {1, RSF_SLOPETEST, {128, 128, 128, 128}},
    {1, RSF_CLIMB, {255, 0, 255, 128}},
    {1, RSF_ENTERCRAWL, {255, 128, 0, 128}},
    {1, RSF_CRAWL, {208, 176, 128, 128}},
    {1, RSF_WALL, {255, 192, 128, 128}},
    {1, RSF_BLOCK, {48, 208, 96, 128}},
    {1, RSF_TREMOR, {128, 64, 8, 128}},
    {1, RSF_LEAPOFFAITH, {0, 0, 255, 128}},
    {1, RSF_WHISPERS, {32, 32, 32, 128}},
    {1, RSF_SHALLOWWATER, {192, 192, 255, 128}},
    {1, RSF_WATER, {64, 64, 255, 128}},
    {1, RSF_BRIDGE, {0, 255, 255, 128}},
    {1, RSF_DEATHPIT, {128, 128, 0, 128}},
    {1, RSF_DAMAGE, {255, 0, 0, 128}},
};

// Lays the box out as the three minimums followed by the three maximums: y, axis 1, lands in
// out[1] and out[4].
void BoxFloats(const qelBBox& box, float (&out)[6]) {
    for (int32 axis = 0; axis < 3; axis++) {
        out[axis] = box.min[axis];
        out[axis + 3] = box.max[axis];
    }
}

bool BoxInView(const qelRenderView& view, const qelBBox& box) {
    float floats[6];
    BoxFloats(box, floats);
    return view.TestBoundingBox(floats);
}

bool Selected(const qelActor& actor) { return (actor.Flags & AF_EDITORSELECTED) != 0; }

// Where the segment crosses the triangle's plane from its front: the start
// on or above the plane, the end on or below it and nearer the back than
// the start. The fraction along the segment in t.
bool CrossesFromFront(const qelVec3 (&v)[3], const qelVec3& normal, const qelVec3& start, const qelVec3& end,
                      float& t) {
    // Distances of both ends from the plane, scaled by the normal's length. The scale cancels in
    // the division below, so the normal need not be of unit length. With ds = 3 and de = -1 the
    // crossing is at 3 / 4 = 0.75.
    const float ds = normal.Dot(start - v[0]);
    const float de = normal.Dot(end - v[0]);
    // Demanding de < ds turns away segments parallel to the plane or coming from behind, and keeps
    // the divisor above zero.
    if (!(de < ds) || ds < 0.0f || de > 0.0f) return false;
    t = ds / (ds - de);
    return t >= 0.0f && t <= 1.0f;
}

// The point on the inner side of all three edges, seen along the normal.
bool InsideEdges(const qelVec3 (&v)[3], const qelVec3& normal, const qelVec3& point) {
    for (int32 i = 0; i < 3; i++) {
        const qelVec3 edge = v[(i + 1) % 3] - v[i];
        // Zero counts as inside, so a point exactly on an edge shared by two triangles is not lost
        // between them. The corners must wind counter-clockwise about the normal.
        if (normal.Dot(edge.Cross(point - v[i])) < 0.0f) return false;
    }
    return true;
}

// The z part of the cross product of two flat vectors; its sign tells on which side of b the
// vector a lies.
float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

}  // namespace

// ---------------------------------------------------------------------------
// qelEditorObject

bool qelEditorObject::PickTest(const qelRenderView*, const qelVec3&, const qelVec3&, float&, bool, const qelVec3&) {
    return false;
}

bool qelEditorObject::IsInView(const qelRenderView& view) {
    // The first component found decides: static mesh bounds, then render mesh bounds, then a
    // sphere around the origin. EDF_HIDEMESHES therefore also hides an actor object that carries a
    // static mesh component.
    if (m_pStaticMeshComponent) {
        if (EditorFlag(EDF_HIDEMESHES)) return false;
        return BoxInView(view, static_cast<qelStaticMeshComponent*>(m_pStaticMeshComponent)->Bounds());
    }
    if (m_pRenderMeshComponent) {
        return BoxInView(view, static_cast<qelRenderMeshComponent*>(m_pRenderMeshComponent)->RenderSet().bounds);
    }
    const auto* world = static_cast<const qelWorldComponent*>(m_pWorldComponent);
    return view.TestSphere(vOrigin, world ? world->radius : DEFAULT_VIEW_RADIUS);
}

bool qelEditorObject::EditorFlag(uint32 flag) {
    return qelEditor::cLocal && (qelEditor::cLocal->m_flags & flag) != 0;
}

bool qelEditorObject::ShouldDraw(const qelRenderView* view, uint32 hideFlag) {
    // A hideFlag of 0 matches no switch, so the kind cannot be hidden that way. Without a view the
    // in-view test is skipped and the object counts as drawable.
    if (IsStale() || (Flags & AF_HIDDEN) || EditorFlag(hideFlag)) return false;
    return !view || IsInView(*view);
}

void qelEditorObject::BeginOverlay(const qelRenderView& view) {
    // Callers run qelActor::Draw first, so the program and both matrices are set anew here; the
    // overlay shapes that follow are given in world coordinates.
    qelRHI::cShaderManager->BindDefaultShader();
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
}

bool qelEditorObject::PickProjectedBox(const qelRenderView& view, const qelBBox& box, const qelVec3& point,
                                       float& fraction) {
    qelVec3 a;
    qelVec3 b;
    view.ProjectPoint(a, box.min);
    view.ProjectPoint(b, box.max);
    // Which of the two projected corners is left or upper depends on the direction of the view, so
    // each axis is sorted before the comparison.
    if (point.x < std::min(a.x, b.x) || point.x > std::max(a.x, b.x)) return false;
    if (point.y < std::min(a.y, b.y) || point.y > std::max(a.y, b.y)) return false;
    // The far clip stands for the view's depth scale: nearer objects get
    // smaller fractions.
    fraction = b.z / view.m_zFar;
    return true;
}

// ---------------------------------------------------------------------------
// qelStaticMeshObject

qelStaticMeshObject::qelStaticMeshObject() {
    // Minimum above maximum marks the box as empty until a loaded placement replaces it.
    m_placement.boundsMin = qelVec3(qelMath::INFINITE_BOUND, qelMath::INFINITE_BOUND, qelMath::INFINITE_BOUND);
    m_placement.boundsMax = qelVec3(-qelMath::INFINITE_BOUND, -qelMath::INFINITE_BOUND, -qelMath::INFINITE_BOUND);
}

qelStaticMeshComponent* qelStaticMeshObject::StaticMeshComponent() const {
    // The cast is unchecked and relies on this slot holding a qelStaticMeshComponent; an empty
    // slot gives null, which callers must handle.
    return static_cast<qelStaticMeshComponent*>(m_pStaticMeshComponent);
}

// The placement's values go to the components before qelActor::Tick, so they tick with current
// data. PlaceMesh runs after it, so the matrix follows the position the actor has at the end of
// the tick.
void qelStaticMeshObject::Tick() {
    if (auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent)) {
        world->radius = m_placement.collisionWidth;
        world->height = m_placement.collisionHeight;
        world->heightOffset = m_placement.collisionHeightOffset;
    }
    if (qelStaticMeshComponent* mesh = StaticMeshComponent()) {
        mesh->AltTexture() = m_placement.textureIndex;
        mesh->SetSunLightShadowClipPlane(m_placement.shadowClipPlane);
    }
    // The actor flag is rewritten on each tick from the placement. Changing AF_CASTSHADOW directly
    // does not last; change SMF_CASTSUNSHADOW instead.
    if (m_placement.flags & SMF_CASTSUNSHADOW) {
        Flags |= AF_CASTSHADOW;
    } else {
        Flags &= ~AF_CASTSHADOW;
    }
    qelActor::Tick();
    PlaceMesh();
}

// The mesh stands where the object stands, with the bounds a map gives a
// placement there: saving lays the grid over them.
void qelStaticMeshObject::PlaceMesh() {
    qelStaticMeshComponent* component = StaticMeshComponent();
    if (!component || !component->Mesh()) return;
    // Works on a copy: the live origin, scale and angles come from the actor, while m_placement
    // keeps its own values untouched.
    mapStaticMesh_t current = m_placement;
    current.origin = vOrigin;
    current.scale = vScale;
    current.yaw = yaw;
    current.pitch = pitch;
    current.roll = roll;
    const qelStaticMesh& mesh = *component->Mesh();
    const qelBBox meshBounds(qelVec3(mesh.m_mins[0], mesh.m_mins[1], mesh.m_mins[2]),
                             qelVec3(mesh.m_maxs[0], mesh.m_maxs[1], mesh.m_maxs[2]));
    component->SetPlacement(MapPlacement_Matrix(current), MapPlacement_Bounds(current, &meshBounds));
}

void qelStaticMeshObject::Draw(void* drawContext) {
    const auto* view = static_cast<const qelRenderView*>(drawContext);
    // Without a static mesh component the hide flag is 0, so hiding meshes does not hide this
    // object.
    if (!ShouldDraw(view, m_pStaticMeshComponent ? uint32{EDF_HIDEMESHES} : 0u)) return;
    // The collision cylinder shows only for a selected object with no world component whose
    // placement collides. Its colour tells whether polygon collision is switched off.
    if (!m_pWorldComponent && Selected(*this) && (m_placement.flags & SMF_COLLISION)) {
        const qelColor4b colour =
            (m_placement.flags & SMF_NOPOLYGONCOLLISION) ? COLLISION_NO_POLYGONS : COLLISION_POLYGONS;
        Draw_DebugCylinder(vOrigin.x, vOrigin.y, vOrigin.z + m_placement.collisionHeightOffset,
                           m_placement.collisionWidth, m_placement.collisionHeight, colour);
        Draw_DebugAxes(vOrigin.x, vOrigin.y, vOrigin.z, COLLISION_AXIS_LENGTH);
    }
    qelActor::Draw(drawContext);
}

bool qelStaticMeshObject::PickTest(const qelRenderView* view, const qelVec3& start, const qelVec3& end,
                                   float& fraction, bool screenMode, const qelVec3& screenPoint) {
    // A static mesh component must be present. Screen mode tests just its projected bounds; ray
    // mode tests the bounds first, as a cheap way out, and then the triangles.
    const qelStaticMeshComponent* component = StaticMeshComponent();
    qelAssert(component);
    if (screenMode) {
        qelAssert(view);
        return PickProjectedBox(*view, component->Bounds(), screenPoint, fraction);
    }
    const qelStaticMesh* mesh = component->Mesh();
    if (!mesh || mesh->m_sections.Length() == 0) return false;
    // The box gets a fraction of its own. Writing it to `fraction` would put the box's distance in
    // place of the caller's nearest hit and hide triangles lying behind the box's face.
    float boxFraction = 0.0f;
    if (!component->Bounds().LineIntersect(start, end, boxFraction)) return false;
    const qelMatrix& matrix = component->Transform();
    const uint32 vertexCount = mesh->m_vertices.Length();
    bool improved = false;
    for (const qelStaticMesh::section_t& section : mesh->m_sections) {
        // Leftover indices that make no full triangle are skipped: with 7 indices the loop takes
        // those starting at 0 and 3.
        for (int32 i = 0; i + 2 < section.indexCount; i += 3) {
            qelVec3 v[3];
            bool valid = true;
            for (int32 corner = 0; corner < 3; corner++) {
                const uint32 at = static_cast<uint32>(section.firstIndex + i + corner);
                // A position past the index array reads as 0xFFFF, which the next test turns away
                // in a mesh of up to 65535 vertices; the whole triangle is then skipped.
                const uint16 index = at < mesh->m_indices.Length() ? mesh->m_indices[at] : 0xFFFF;
                if (index >= vertexCount) {
                    valid = false;
                    break;
                }
                const float* xyz = mesh->m_vertices[index].xyz;
                // The segment is in world space, so the corners are moved there too before the
                // plane is computed.
                v[corner] = matrix.TransformPoint(qelVec3(xyz[0], xyz[1], xyz[2]));
            }
            if (!valid) continue;
            const qelVec3 normal = qelTrianglePlane_Normal(v);
            float t = 0.0f;
            // `fraction` comes in holding the limit to beat, so the caller must set it first. From
            // 0.5, a triangle at 0.7 is skipped and one at 0.3 lowers it to 0.3; an equal hit
            // keeps the earlier one.
            if (!CrossesFromFront(v, normal, start, end, t) || t >= fraction) continue;
            if (!InsideEdges(v, normal, start + (end - start) * t)) continue;
            fraction = t;
            improved = true;
        }
    }
    return improved;
}

// ---------------------------------------------------------------------------
// qelVertexObject

void qelVertexObject::Draw(void* drawContext) {
    const auto* view = static_cast<const qelRenderView*>(drawContext);
    if (!ShouldDraw(view, EDF_HIDEREGIONS)) return;
    qelActor::Draw(drawContext);
    if (view) BeginOverlay(*view);
    qelRHIState* state = qelRHI::cState;
    state->SetDepthRange(0.0f, OVERLAY_DEPTH);
    // The box must be filled even if an earlier draw left line mode on.
    state->SetPolygonMode(RPM_FILL);
    qelColor4b colour = VERTEX_COLOUR;
    // The highlight is tested before the selection, so a selected vertex under the mouse still
    // shows as highlighted.
    if (qelEditor::highlightedVertex.Get() == this) {
        colour = VERTEX_HIGHLIGHTED;
    } else if (Selected(*this)) {
        colour = VERTEX_SELECTED;
    }
    const float box[6] = {vOrigin.x - DRAW_HALF_SIZE, vOrigin.y - DRAW_HALF_SIZE, vOrigin.z - DRAW_HALF_SIZE,
                          vOrigin.x + DRAW_HALF_SIZE, vOrigin.y + DRAW_HALF_SIZE, vOrigin.z + DRAW_HALF_SIZE};
    Draw_DebugSolidBoxWhite(box, colour);
    // The full depth range goes back, or later draws would be squeezed into the overlay's range.
    state->SetDepthRange(0.0f, 1.0f);
}

bool qelVertexObject::PickTest(const qelRenderView* view, const qelVec3& start, const qelVec3& end, float& fraction,
                               bool screenMode, const qelVec3& screenPoint) {
    const qelVec3 half(PICK_HALF_SIZE, PICK_HALF_SIZE, PICK_HALF_SIZE);
    const qelBBox box(vOrigin - half, vOrigin + half);
    if (!screenMode) return box.LineIntersect(start, end, fraction);
    // A vertex out of view is dropped before projecting, since a point behind the eye can still
    // project onto the window.
    if (!view || !view->TestSphere(vOrigin, 1.0f)) return false;
    qelVec3 low;
    qelVec3 high;
    view->ProjectPoint(low, box.min);
    view->ProjectPoint(high, box.max);
    if (screenPoint.x < low.x || screenPoint.x > high.x) return false;
    if (screenPoint.y < high.y || screenPoint.y > low.y) return false;
    // A vertex always wins over every other hit.
    fraction = -1.0f;
    return true;
}

bool qelVertexObject::IsInView(const qelRenderView& view) {
    if (EditorFlag(EDF_HIDEREGIONS)) return false;
    // The sphere is far larger than the drawn box (81.92 against a half side of 6), so a vertex at
    // the rim of the view is kept.
    return view.TestSphere(vOrigin, VIEW_RADIUS);
}

// ---------------------------------------------------------------------------
// qelRegionObject

qelRegionObject::qelRegionObject() {
    // A new region starts with far 1024 and near 512 both in and out of water; the rest of the
    // record starts at zero.
    m_record.zFar = DEFAULT_Z_FAR;
    m_record.zFarWater = DEFAULT_Z_FAR;
    m_record.zNear = DEFAULT_Z_NEAR;
    m_record.zNearWater = DEFAULT_Z_NEAR;
}

qelVertexObject* qelRegionObject::Vertex(int32 index) const {
    // The index is not checked and must be 0 to 2. A released reference gives null.
    return static_cast<qelVertexObject*>(m_vertices[index].Get());
}

qelRegionObject* qelRegionObject::Link(int32 index) const {
    return static_cast<qelRegionObject*>(m_links[index].Get());
}

bool qelRegionObject::HasVertices() const { return Vertex(0) && Vertex(1) && Vertex(2); }

void qelRegionObject::Corners(qelVec3 (&out)[3], bool ceiling) const {
    // A missing vertex leaves its corner at the world origin, so callers that need a real triangle
    // ask HasVertices first. A ceiling corner takes x and y from the live vertex but z from its
    // m_point, so raising the vertex moves the floor and not the ceiling.
    for (int32 i = 0; i < 3; i++) {
        const qelVertexObject* vertex = Vertex(i);
        out[i] = vertex ? vertex->vOrigin : qelVec3(0.0f, 0.0f, 0.0f);
        if (ceiling && vertex) out[i].z = vertex->m_point.ceilingZ;
    }
}

qelVec3 qelRegionObject::Centre() const {
    if (IsStale() || !HasVertices()) return qelVec3(0.0f, 0.0f, 0.0f);
    return (Vertex(0)->vOrigin + Vertex(1)->vOrigin + Vertex(2)->vOrigin) / 3.0f;
}

void qelRegionObject::Tick() {
    for (qelRef& link : m_links) {
        // Lets go of a removed neighbour, so Link gives null for it from then on.
        if (link && link->IsStale()) link.Release();
    }
    for (int32 c = 0; c < 3; c++) {
        // The fraction is cut off, not rounded: 0.5 x 255 = 127.5 is stored as 127. The colour
        // must stay within 0 to 1 to fit the byte.
        m_record.landColor[c] = static_cast<uint8>(m_landColor[c] * 255.0f);
        m_record.waterColor[c] = static_cast<uint8>(m_waterColor[c] * 255.0f);
    }
    vOrigin = Centre();
}

void qelRegionObject::Remove() {
    // References go before the base removal; afterwards HasVertices is false, so pick tests and
    // region walks pass the object by.
    for (qelRef& vertex : m_vertices) vertex.Release();
    for (qelRef& link : m_links) link.Release();
    qelActor::Remove();
}

bool qelRegionObject::IsInView(const qelRenderView& view) {
    if (EditorFlag(EDF_HIDEREGIONS)) return false;
    // Claims to be in view on purpose: Draw has to get past ShouldDraw to reach the branch that
    // removes a region lacking a vertex.
    if (!HasVertices()) return true;
    qelBBox box;
    qelVec3 corners[3];
    Corners(corners);
    for (const qelVec3& corner : corners) box.AddPoint(corner);
    // The ceiling corners widen the box, so a region whose floor is out of view still draws while
    // its ceiling can be seen.
    if (m_record.flags & RSF_CEILING) {
        Corners(corners, true);
        for (const qelVec3& corner : corners) box.AddPoint(corner);
    }
    return BoxInView(view, box);
}

qelColor4b qelRegionObject::Colour() const {
    if (Selected(*this)) return REGION_SELECTED;
    const uint32 words[3] = {m_record.flags, m_record.flags2, m_record.flags3};
    for (const regionColourRow_t& row : REGION_COLOURS) {
        // The table counts flag words from 1 and the array from 0: a row with word 3 reads
        // words[2], which is flags3.
        if (words[row.word - 1] & row.bit) return row.colour;
    }
    return REGION_PLAIN;
}

void qelRegionObject::Draw(void* drawContext) {
    const auto* view = static_cast<const qelRenderView*>(drawContext);
    if (!ShouldDraw(view, EDF_HIDEREGIONS)) return;
    qelActor::Draw(drawContext);
    // While the level does not run, the draw itself ticks the region, so its centre and record
    // colours follow the author's edits.
    if (!EditorFlag(EDF_LEVELRUNS)) Tick();
    if (!HasVertices()) {
        // A vertex was deleted: the region goes with it.
        if (!IsStale()) Remove();
        // Tells the editor that an object went away during drawing.
        if (qelEditor::cLocal) qelEditor::cLocal->m_flags |= EDF_OBJECTDELETED;
        return;
    }
    if (view) BeginOverlay(*view);
    qelRHIState* state = qelRHI::cState;
    // Depth writes are off so that a see-through region does not block what is drawn behind it
    // later.
    state->SetDepthMask(0);
    state->SetDepthTest(true);
    state->SetBlend(true);
    // Weighs the overlay by its alpha: the table's 128 of 255 lets about half of the surface
    // beneath show through.
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    state->SetCull(true);
    state->SetCullFace(RCM_BACK);
    state->SetDepthRange(0.0f, OVERLAY_DEPTH);
    DrawTriangles(Colour());
    state->SetDepthRange(0.0f, OUTLINE_DEPTH);
    state->SetPolygonMode(RPM_LINE);
    DrawTriangles(WHITE);
    // Back to filled triangles before the jump path and edge are drawn, so line mode does not leak
    // into later draws.
    state->SetPolygonMode(RPM_FILL);
    if (m_record.flags2 & RSF2_JUMPPAD) DrawJumpPath();
    if (m_highlightedEdge != -1) DrawHighlightedEdge();
    // Later draws count on the full depth range and on depth writes, so both are put back.
    state->SetDepthRange(0.0f, 1.0f);
    state->SetDepthMask(1);
}

void qelRegionObject::DrawTriangles(const qelColor4b& colour) {
    qelVec3 corners[3];
    Corners(corners);
    Draw_DebugTriangle(corners, colour);
    if (!(m_record.flags & RSF_CEILING)) return;
    Corners(corners, true);
    // The ceiling is seen from below. Reversing the corners turns its front face downwards; in the
    // floor's order, back-face culling would drop it.
    const qelVec3 reversed[3] = {corners[2], corners[1], corners[0]};
    Draw_DebugTriangle(reversed, colour);
}

void qelRegionObject::DrawJumpPath() {
    // A jumpPadTime of 4 gives 60 units, walked in 240 steps of 0.25. A time of 0 gives no steps,
    // so the division by total is not reached.
    const float total = static_cast<float>(m_record.jumpPadTime) * JUMP_TICKS_PER_UNIT;
    const qelVec3 centre = Centre();
    const qelVec3 target(m_record.jumpPadPosition[0], m_record.jumpPadPosition[1], m_record.jumpPadPosition[2]);
    qelVec3 previous = centre;
    for (float t = 0.0f; t < total; t += JUMP_STEP) {
        const float f = t / total;
        qelVec3 point = centre + (target - centre) * f;
        // f - f x f is 0 at both ends and peaks at 0.25 halfway, so the factor 4 makes
        // jumpPadHeight the top of the arc above the straight line. With a height of 100, f = 0.25
        // adds 75 and f = 0.5 adds 100.
        point.z += 4.0f * m_record.jumpPadHeight * (f - f * f);
        Draw_DebugLine(previous, point, JUMP_PATH);
        previous = point;
    }
}

void qelRegionObject::DrawHighlightedEdge() {
    // Draw rules out -1 alone; other values outside 0 to 2 would index past the vertices. The
    // vertices themselves must exist, which Draw has checked.
    if (m_highlightedEdge < 0 || m_highlightedEdge > 2) return;
    // Edge e runs from vertex e to vertex (e + 2) mod 3.
    const qelVec3 from = Vertex(m_highlightedEdge)->vOrigin;
    const qelVec3 to = Vertex((m_highlightedEdge + 2) % 3)->vOrigin;
    qelRHI::cState->SetLineWidth(HIGHLIGHT_LINE_WIDTH);
    Draw_DebugLine(from, to, HIGHLIGHTED_EDGE);
    // Line width is shared state, so it returns to 1 for the lines drawn next.
    qelRHI::cState->SetLineWidth(1.0f);
}

bool qelRegionObject::PickTest(const qelRenderView* view, const qelVec3& start, const qelVec3& end, float& fraction,
                               bool screenMode, const qelVec3& screenPoint) {
    if (!HasVertices()) return false;
    qelVec3 v[3];
    Corners(v);
    if (screenMode) {
        if (!view) return false;
        qelVec3 p[3];
        for (int32 i = 0; i < 3; i++) view->ProjectPoint(p[i], v[i]);
        for (int32 i = 0; i < 3; i++) {
            const qelVec3& a = p[i];
            const qelVec3& b = p[(i + 2) % 3];  // P0 -> P2, P1 -> P0, P2 -> P1
            // The point must lie strictly on the same side of all three edges. With corners (0,0),
            // (0,10), (10,0), the point (2,2) gives -20, -20 and -60 and hits. The opposite
            // winding gives positive values, so a region seen from its back is missed, as is a
            // point exactly on an edge.
            if (!(Cross2(screenPoint.x - a.x, screenPoint.y - a.y, b.x - a.x, b.y - a.y) < 0.0f)) return false;
        }
        // Ranks the region behind a vertex, which reports -1, and ahead of a box with a positive
        // fraction.
        fraction = 0.0f;
        return true;
    }
    // Where the level lies must not matter: only the crossing itself counts.
    const qelVec3 normal = qelTrianglePlane_Normal(v);
    float t = 0.0f;
    if (!CrossesFromFront(v, normal, start, end, t)) return false;
    const qelVec3 hit = start + (end - start) * t;
    // Containment is judged from above, in x and y, on the floor triangle; the ceiling is not
    // pickable.
    if (!qelTrianglePlane_ContainsXY(v, hit.x, hit.y)) return false;
    // Written without comparing it to the incoming value, unlike the static mesh test, so the
    // caller must do the comparing.
    fraction = t;
    return true;
}

editorEdgeLine_t qelRegionObject::EdgeLine(int32 edge) const {
    qelVec3 v[3];
    Corners(v);
    // Expects an edge of 0 to 2. A missing vertex counts as the world origin.
    return EditorEdgeLine_Between(v[edge], v[(edge + 2) % 3]);
}

editorEdgeLine_t EditorEdgeLine_Between(const qelVec3& from, const qelVec3& to) {
    // From (0,0) to (3,4) the delta is (3,4), the normal (4,-3) and the unit normal about
    // (0.8,-0.6).
    editorEdgeLine_t line{};
    line.start[0] = from.x;
    line.start[1] = from.y;
    line.end[0] = to.x;
    line.end[1] = to.y;
    line.delta[0] = to.x - from.x;
    line.delta[1] = to.y - from.y;
    line.normal[0] = line.delta[1];
    line.normal[1] = -line.delta[0];
    const float lengthSquared = line.normal[0] * line.normal[0] + line.normal[1] * line.normal[1];
    // Two points at the same x and y have no direction; the unit normal is then zero instead of a
    // division by zero.
    const float inverse = lengthSquared > 0.0f ? qelMath::InvSqrt(lengthSquared) : 0.0f;
    line.unitNormal[0] = line.normal[0] * inverse;
    line.unitNormal[1] = line.normal[1] * inverse;
    return line;
}

// The caller sets `distance` to the widest reach, in window pixels, before the call. It shrinks
// with each nearer edge, so passing the same variable through several regions leaves the nearest
// edge of them all.
bool qelRegionObject::PickEdge(const qelRenderView& view, const qelVec3& screenPoint, float& distance,
                               int32& edge) const {
    if (!HasVertices()) return false;
    qelVec3 v[3];
    Corners(v);
    qelVec3 p[3];
    for (int32 i = 0; i < 3; i++) view.ProjectPoint(p[i], v[i]);
    bool found = false;
    for (int32 e = 0; e < 3; e++) {
        const qelVec3& from = p[e];
        const qelVec3& to = p[(e + 2) % 3];
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        const float lengthSquared = dx * dx + dy * dy;
        // An edge seen end on projects to a point and has no direction to measure against.
        if (lengthSquared <= 0.0f) continue;
        // Beside the segment: between the perpendiculars through its ends.
        const float along = (screenPoint.x - from.x) * dx + (screenPoint.y - from.y) * dy;
        // `along` is the projection onto the edge times the edge's length, hence the limit of
        // lengthSquared. For an edge from (0,0) to (10,0) and the point (4,3) it is 40 out of 100,
        // so the point lies beside it.
        if (along < 0.0f || along > lengthSquared) continue;
        const float inverse = qelMath::InvSqrt(lengthSquared);
        // The cross product over the edge's length is the distance from its line: in the same
        // example |0 - 3 x 10 x 0.1| = 3 pixels.
        const float offset = std::fabs((screenPoint.x - from.x) * dy * inverse - (screenPoint.y - from.y) * dx * inverse);
        // On a tie the edge found first stays.
        if (offset >= distance) continue;
        distance = offset;
        edge = e;
        found = true;
    }
    return found;
}

// ---------------------------------------------------------------------------
// qelActorObject

qelActorObject::qelActorObject() { Flags |= DEFAULT_FLAGS; }

qelBBox qelActorObject::PickBox() const {
    const auto* render = static_cast<const qelRenderMeshComponent*>(m_pRenderMeshComponent);
    if (render && render->Mesh()) return render->RenderSet().bounds;
    // When Unit() gives 1 the half side is 10.24; at 0 it is still 7.68, so an actor scaled down
    // to nothing can be clicked.
    const float half = (0.75f + 0.25f * vScale.Unit()) * PICK_UNIT;
    const qelVec3 reach(half, half, half);
    return qelBBox(vOrigin - reach, vOrigin + reach);
}

bool qelActorObject::PickTest(const qelRenderView* view, const qelVec3& start, const qelVec3& end, float& fraction,
                              bool screenMode, const qelVec3& screenPoint) {
    const qelBBox box = PickBox();
    // With a view given, an actor outside it cannot be hit, even by a ray. Without one, ray mode
    // tests the box alone and screen mode reports no hit.
    if (view && !BoxInView(*view, box)) return false;
    if (!screenMode) return box.LineIntersect(start, end, fraction);
    return view && PickProjectedBox(*view, box, screenPoint, fraction);
}

bool qelActorObject::IsInView(const qelRenderView& view) {
    // Asked before the base test, because the base knows just the switch for meshes.
    if (EditorFlag(EDF_HIDEACTORS)) return false;
    return qelEditorObject::IsInView(view);
}

void qelActorObject::Draw(void* drawContext) {
    const auto* view = static_cast<const qelRenderView*>(drawContext);
    if (!ShouldDraw(view, EDF_HIDEACTORS)) return;
    qelActor::Draw(drawContext);
    if (view) BeginOverlay(*view);
    qelRHIState* state = qelRHI::cState;
    state->SetDepthMask(0);
    state->SetDepthTest(true);
    // A region's draw leaves blending on, so it is switched off here to keep the arrow solid.
    state->SetBlend(false);
    Draw_DebugArrow(vOrigin, vOrigin + GetForwardVector() * ARROW_LENGTH, ARROW_HEAD, ACTOR_ARROW);
    state->SetDepthMask(1);
}

// ---------------------------------------------------------------------------
// The regions the components ask for

namespace {

// Visits whole, unremoved regions, so fn may read the three vertices without checking. The next
// object is read after fn returns, so fn must not destroy the one it was given.
template <typename Fn>
void ForEachRegionObject(Fn&& fn) {
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsKindOf(qelRegionObject::s_runtimeClass)) continue;
        auto* region = static_cast<qelRegionObject*>(object);
        if (!region->IsStale() && region->HasVertices()) fn(*region);
    }
}

void EventLinkRegions(qelArray<qelEventLinkComponent::editorRegion_t>& out) {
    ForEachRegionObject([&out](const qelRegionObject& region) {
        qelEventLinkComponent::editorRegion_t* entry = out.PushNew();
        // The new entry is filled at once, before another PushNew could move the array's storage.
        region.Corners(entry->corners);
        entry->tag = region.m_record.tagId;
    });
}

// The components find the region objects through these once the editor is linked in.
const bool s_regionsProvided = [] {
    // Set while static objects are initialised, so both hooks stand before the program's main code
    // runs; the returned value merely gives the constant something to hold.
    qelWorldComponent::s_editorRegions = Editor_RegionTriangles;
    qelEventLinkComponent::s_editorRegions = EventLinkRegions;
    return true;
}();

}  // namespace

void Editor_RegionTriangles(qelArray<mapTriangle_t>& out) {
    // Triangles are appended; whatever `out` already held stays in front of them.
    ForEachRegionObject([&out](const qelRegionObject& region) { region.Corners(out.PushNew()->v); });
}
