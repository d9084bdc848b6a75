// Region editing: vertices inserted and regions split at them, regions grown
// from an edge or made from three picked vertices, a drawn polygon
// triangulated, flood selection, and the region modes' per-tick steps.
//
// Regions are kept counter-clockwise as seen from above (x right, y up),
// the winding the game's collision expects; link i of a region refers to
// the region across its edge i (edge 0 runs from vertex 0 to vertex 2,
// edge 1 from vertex 1 to vertex 0, edge 2 from vertex 2 to vertex 1).

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/assert.h"
#include "game/levelData/regionFlags.h"
#include "math/mathlib.h"
#include "renderer/renderView.h"
#include "tools/editor/editor.h"
#include "tools/editor/editorShape.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiWidgetViewport.h"

namespace {

constexpr uint32 SHAPE_GROWTH = 128;
// Starting value for a nearest-pick search. A pick has to come in below it, so a search that finds
// nothing leaves its result null.
constexpr float NO_HIT = 1e30f;
// Where the point under the mouse lies when the perspective ray hits nothing.
constexpr float MISSED_RAY_LENGTH = 256.0f;
// The orthographic view traces straight down between these heights.
constexpr float ORTHO_TRACE_TOP = 40000.0f;
// A region whose unit normal's z is at most this is steeper than 60 degrees.
constexpr float WALL_NORMAL_Z = 0.5f;
// The record bytes a flood fill compares: the three flag words, both
// colours and the start of the fog distances.
constexpr size_t FLOOD_COMPARE_BYTES = 18;

constexpr const char* MSG_REGION_SELECTED = "A region must be selected";
constexpr const char* MSG_EDGE_HIGHLIGHTED = "A region edge must be highlighted";
constexpr const char* MSG_VERTEX_HIGHLIGHTED = "A vertex must be highlighted";
constexpr const char* MSG_ON_EDGE = "Vertex cannot be on the edge";
constexpr const char* MSG_BEHIND_EDGE = "Vertex must be behind the edge";
constexpr const char* MSG_THREE_VERTICES = "3 vertices must be selected";
constexpr const char* MSG_CLOCKWISE = "Selected order of vertices must be in clockwise order";
constexpr const char* MSG_SHAPE_CROSSES = "The shape's outline crosses itself: no region was made";
constexpr const char* MSG_SHAPE_FLAT = "The shape has no area: no region was made";
constexpr const char* MSG_SHAPE_UNDIVIDED = "The shape could not be divided into regions: no region was made";

// RegionCommand receives these as plain int32 values counted from 0, so a value added in the
// middle shifts the number of every command after it.
enum regionCommand_t : int32 {
    RC_INSERT_VERTEX,
    RC_INSERT_AND_SPLIT,
    RC_VERTEX_PLOT_MODE,
    RC_REGION_CREATE_MODE,
    RC_SHAPE_MODE,
    RC_SELECT_MATCHING,
    RC_SELECT_VERTICES,
    RC_FLOOD_FILL,
    RC_FROM_SELECTED_VERTICES,
};

bool Selected(const qelActor& actor) { return (actor.Flags & AF_EDITORSELECTED) != 0; }

// Visits objects in list order. Next() is read only after fn returns, so fn must leave the visited
// object in the list. There is no early exit: a callback that wants the first match has to ignore
// later ones itself.
template <typename T, typename Fn>
void ForEachLive(Fn fn) {
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsStale() && object->IsKindOf(T::s_runtimeClass)) fn(*static_cast<T*>(object));
    }
}

// Positive when b points counter-clockwise of a: (1,0) and (0,1) give 1, swapped they give -1, and
// parallel vectors give 0.
float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Edge k runs from vertex k to vertex (k + 2) mod 3.
qelVertexObject* EdgeFrom(const qelRegionObject& region, int32 edge) { return region.Vertex(edge); }
// With counter-clockwise corners these edges run clockwise, so two neighbours name their shared
// edge in opposite directions. LinkByEdges depends on that.
qelVertexObject* EdgeTo(const qelRegionObject& region, int32 edge) { return region.Vertex((edge + 2) % 3); }

// Rebuilds the box from empty, so it has to be called again whenever a corner pointer is replaced.
// Missing corners are skipped.
void SetBounds(qelRegionObject& region) {
    region.m_bounds = qelBBox();
    for (int32 i = 0; i < 3; i++) {
        if (const qelVertexObject* vertex = region.Vertex(i)) region.m_bounds.AddPoint(vertex->vOrigin);
    }
}

// Stores the corners in the order given without checking the winding, so the caller must pass them
// counter-clockwise. Links, record and the change tick are also left to the caller, because links
// can only be found once all the corners involved are final.
qelRegionObject* NewRegion(qelVertexObject* v0, qelVertexObject* v1, qelVertexObject* v2) {
    auto* region = EditorObject_Construct<qelRegionObject>();
    region->m_vertices[0] = v0;
    region->m_vertices[1] = v1;
    region->m_vertices[2] = v2;
    SetBounds(*region);
    return region;
}

// The record, its draw order and the editable colours as the record holds them.
void CopyRegionInfo(qelRegionObject& to, const qelRegionObject& from) {
    to.m_record = from.m_record;
    to.m_drawOrder = from.m_drawOrder;
    for (int32 c = 0; c < 3; c++) {
        // Scales a colour byte to the 0 to 1 range: 255 becomes 1.0 and 51 becomes 0.2.
        to.m_landColor[c] = static_cast<float>(from.m_record.landColor[c]) / 255.0f;
        to.m_waterColor[c] = static_cast<float>(from.m_record.waterColor[c]) / 255.0f;
    }
}

// Sets every link of the region to the region holding the same edge the
// other way round (or none); with backLinks the neighbours link back.
void LinkByEdges(qelRegionObject& region, bool backLinks) {
    for (int32 k = 0; k < 3; k++) {
        const qelVertexObject* from = EdgeFrom(region, k);
        const qelVertexObject* to = EdgeTo(region, k);
        qelRegionObject* neighbour = nullptr;
        int32 neighbourEdge = -1;
        ForEachLive<qelRegionObject>([&](qelRegionObject& other) {
            // The first match in list order wins. This return only ends the callback, so the
            // remaining regions still pass through here and are ignored.
            if (neighbour || &other == &region) return;
            for (int32 m = 0; m < 3; m++) {
                // Vertices are compared by pointer, not position: two regions whose corners merely
                // coincide are not neighbours. A region wound the wrong way would not match here
                // either.
                if (EdgeFrom(other, m) == to && EdgeTo(other, m) == from) {
                    neighbour = &other;
                    neighbourEdge = m;
                    return;
                }
            }
        });
        // Written even when nothing was found, so a link to a former neighbour is cleared.
        region.m_links[k] = neighbour;
        if (neighbour && backLinks) neighbour->m_links[neighbourEdge] = &region;
    }
}

// Strictly inside the triangle in the horizontal plane: on no edge's line.
bool StrictlyInsideXY(const qelRegionObject& region, const qelVec3& p) {
    qelVec3 v[3];
    region.Corners(v);
    // Twice the signed area. Its sign gives the winding, so the test below works for either
    // direction.
    const float area = Cross2(v[1].x - v[0].x, v[1].y - v[0].y, v[2].x - v[0].x, v[2].y - v[0].y);
    if (area == 0.0f) return false;
    for (int32 i = 0; i < 3; i++) {
        const qelVec3& a = v[i];
        const qelVec3& b = v[(i + 1) % 3];
        // For corners (0,0), (4,0), (0,4) the area is 16. The point (1,1) gives sides 4, 8 and 4,
        // all positive, so it is inside. The point (2,2) gives 0 on the second side and is refused
        // as lying on an edge.
        const float side = Cross2(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
        if (side == 0.0f || (side > 0.0f) != (area > 0.0f)) return false;
    }
    return true;
}

void TickNew(qelActor* actor) { qelEditor::TickChanged(actor); }

void MarkDeleted() {
    if (qelEditor::cLocal) qelEditor::cLocal->m_flags |= EDF_OBJECTDELETED;
}

// ---- shapes ----

// The shape's outline as the triangulation takes it, with its edges kept
// for the cursor drawing.
void CollectShapeOutline(qelArray<qelVec2>& outline) {
    const uint32 count = qelEditor::shapeVertices.Count();
    // The edges are rebuilt from scratch at each closing. The corners must all be non-null here,
    // which TriangulateShape checks first.
    qelEditor::shapeEdges.Clear();
    for (uint32 i = 0; i < count; i++) {
        const qelVec3& p = qelEditor::shapeVertices[i]->vOrigin;
        // The modulo joins the last corner back to the first. Outline point i always comes from
        // corner i, so the triangulation's indices can be used on the corner list directly.
        const qelVec3& q = qelEditor::shapeVertices[(i + 1) % count]->vOrigin;
        outline.Push(qelVec2(p.x, p.y));
        qelEditor::shapeEdges.Push(EditorEdgeLine_Between(p, q));
    }
}

// Vertices of the shape that no region uses (the highlight aside) go; with
// onlyNew, only those the shape inserted.
void RemoveUnusedShapeVertices(const std::vector<qelVertexObject*>& listed, bool onlyNew) {
    for (qelVertexObject* vertex : listed) {
        // The highlight holds a reference of its own. A vertex with refCount 1 that is also
        // highlighted counts as 0 and may go.
        const int32 held = qelEditor::highlightedVertex.Get() == vertex ? 1 : 0;
        if (vertex->IsStale() || vertex->refCount - held > 0 || (onlyNew && !vertex->m_newInShape)) continue;
        vertex->Remove();
        MarkDeleted();
        // The list stores raw pointers, so every slot naming the removed vertex is emptied. Slots
        // are set to null rather than closed up, which keeps the other corners at their indices.
        for (uint32 i = 0; i < qelEditor::shapeVertices.Count(); i++) {
            if (qelEditor::shapeVertices[i] == vertex) qelEditor::shapeVertices[i] = nullptr;
        }
    }
}

// ---- flood fill ----

bool SameFloodRecord(const qelRegionObject& a, const qelRegionObject& b) {
    // Works on copies with the visited bit masked out. Otherwise a region already marked by the
    // fill would never equal an unmarked neighbour and the fill would stop at once.
    mapRegionSet_t left = a.m_record;
    mapRegionSet_t right = b.m_record;
    left.flags &= ~static_cast<uint32>(REGION_VISITED);
    right.flags &= ~static_cast<uint32>(REGION_VISITED);
    // Compares raw leading bytes, so the result depends on the field order of mapRegionSet_t:
    // moving a field across the limit changes what a flood fill treats as equal.
    return std::memcmp(&left, &right, FLOOD_COMPARE_BYTES) == 0;
}

bool Visited(const qelRegionObject& region) { return (region.m_record.flags & REGION_VISITED) != 0; }

// Depth-first walk over the links with its own stack instead of recursion. A region is marked when
// pushed, not when popped, so it enters the stack once even if several neighbours reach it, and
// loops of regions end. The marks are still set on return and the caller must clear them.
void FloodSelectFrom(qelRegionObject* start) {
    std::vector<qelRegionObject*> pending{start};
    start->m_record.flags |= REGION_VISITED;
    while (!pending.empty()) {
        qelRegionObject* region = pending.back();
        pending.pop_back();
        region->Flags |= AF_EDITORSELECTED;
        // Pushed last to first, so link 0 is walked first.
        for (int32 k = 2; k >= 0; k--) {
            qelRegionObject* next = region->Link(k);
            // Each neighbour is compared with the region it was reached from. As the test is byte
            // equality, that amounts to comparing it with the start.
            if (!next || next->IsStale() || Visited(*next) || !SameFloodRecord(*region, *next)) continue;
            next->m_record.flags |= REGION_VISITED;
            pending.push_back(next);
        }
    }
}

}  // namespace

// Corners in click order. Slots may be null once a shape has been triangulated or refused, so
// readers have to check them.
qelStack<qelVertexObject*> qelEditor::shapeVertices(SHAPE_GROWTH);
qelStack<editorEdgeLine_t> qelEditor::shapeEdges(SHAPE_GROWTH);
// Set by a middle click in create mode and consumed by the next RegionCreateStep, which has the
// edge and vertex highlights up to date.
bool qelEditor::bRegionClickPending = false;

// ---------------------------------------------------------------------------
// The commands

void qelEditor::RegionCommand(int32 command) {
    // Commands are ignored without a local editor, while regions are hidden, and outside region
    // mode.
    if (!cLocal || (cLocal->m_flags & EDF_HIDEREGIONS) || editMode != EDITMODE_REGION) return;
    switch (command) {
        case RC_INSERT_VERTEX:
            InsertVertexAtMouse(false);
            break;
        case RC_INSERT_AND_SPLIT:
            InsertVertexAtMouse(true);
            break;
        case RC_VERTEX_PLOT_MODE:
            // The unfinished shape goes first, so its inserted vertices are not left behind when
            // another mode takes over.
            AbandonShape();
            bVertexPlotMode = !bVertexPlotMode;
            bRegionCreateMode = false;
            break;
        case RC_REGION_CREATE_MODE: {
            AbandonShape();
            bVertexPlotMode = false;
            bool anyRegion = false;
            ForEachLive<qelRegionObject>([&](qelRegionObject& region) { anyRegion |= IsEditable(&region, false); });
            // Drops a click left over from before the switch, which could otherwise create a
            // region on the first step of the mode.
            bRegionClickPending = false;
            if (anyRegion) {
                bRegionCreateMode = !bRegionCreateMode;
            } else {
                Inform(MSG_REGION_SELECTED);
                bRegionCreateMode = false;
            }
            break;
        }
        case RC_SHAPE_MODE:
            DeselectAll();
            bRegionShapeMode = true;
            shapeVertices.Clear();
            // Marks from an earlier shape are cleared. Only vertices inserted for the coming shape
            // may be removed with it, and an old mark would expose a vertex that was meant to
            // stay.
            ForEachLive<qelVertexObject>([](qelVertexObject& vertex) { vertex.m_newInShape = false; });
            break;
        case RC_SELECT_VERTICES:
            SelectVerticesOfSelectedRegions();
            break;
        case RC_FLOOD_FILL:
            FloodFillSelectedRegion();
            break;
        case RC_FROM_SELECTED_VERTICES:
            CreateRegionFromSelectedVertices();
            break;
        case RC_SELECT_MATCHING:  // has no action
        default:
            break;
    }
}

// Plot mode is tested first and so wins if more than one mode is set. In create mode the click is
// only recorded. In shape mode a false result from AddShapePoint means the outline was closed,
// whether or not regions came of it, and the selection is then dropped.
void qelEditor::RegionMiddleClick() {
    if (bVertexPlotMode) {
        RegionCommand(RC_INSERT_VERTEX);
    } else if (bRegionCreateMode) {
        bRegionClickPending = true;
    } else if (bRegionShapeMode) {
        if (!AddShapePoint()) DeselectAll();
    }
}

// ---------------------------------------------------------------------------
// The point under the mouse and vertex inserts

bool qelEditor::GetMouseWorldPoint(qelVec3& point) {
    // The result says whether a mesh was hit, but the point is filled in on every path, and
    // InsertVertexAtMouse uses it without looking at the result.
    QelViewport* viewport = MainViewport();
    if (!viewport) {
        point = qelVec3(0.0f, 0.0f, 0.0f);
        return false;
    }
    float fraction = 0.0f;
    if (viewport->Orthographic()) {
        QelViewportSetupCamera(viewport);
        const qelVec3& eye = viewport->m_view.m_origin;
        const qelVec3 offset = QelViewportUnprojectMouse(viewport);
        const qelVec3 top(eye.x + offset.x, eye.y + offset.y, ORTHO_TRACE_TOP);
        const qelVec3 bottom(top.x, top.y, -ORTHO_TRACE_TOP);
        const bool hit = TraceMeshes(viewport, top, bottom, fraction);
        // The fraction runs from top to bottom over 80000 units: 0 gives height 40000, 0.25 gives
        // 20000 and 0.5 gives 0. A miss puts the point at height 0.
        point = qelVec3(top.x, top.y, hit ? ORTHO_TRACE_TOP - fraction * 2.0f * ORTHO_TRACE_TOP : 0.0f);
        return hit;
    }
    qelVec3 start;
    qelVec3 end;
    MouseSegment(viewport, INSERT_RAY_LENGTH, start, end);
    if (TraceMeshes(viewport, start, end, fraction)) {
        point = start + (end - start) * fraction;
        return true;
    }
    // The quotient turns a distance of 256 units into a fraction of the whole segment, so the
    // point lies near the camera and not at the far end of the ray.
    point = start + (end - start) * (MISSED_RAY_LENGTH / INSERT_RAY_LENGTH);
    return false;
}

// Without a local editor the vertex is placed at the world origin.
qelVertexObject* qelEditor::InsertVertexAtMouse(bool split) {
    qelVec3 point(0.0f, 0.0f, 0.0f);
    if (cLocal) cLocal->GetMouseWorldPoint(point);
    return InsertVertexAt(point, split);
}

// Takes the point by value because snapping may move it. The vertex is returned and stays in the
// level even when the split finds no region to divide.
qelVertexObject* qelEditor::InsertVertexAt(qelVec3 point, bool split) {
    auto* vertex = EditorObject_Construct<qelVertexObject>();
    const QelViewport* viewport = cLocal ? cLocal->MainViewport() : nullptr;
    // Snapping comes before the point is stored, so vOrigin and the m_point fields hold the same
    // position.
    if (viewport && viewport->m_snap) QelViewportSnapToGrid(point, viewport);
    vertex->vOrigin = point;
    vertex->m_point.x = point.x;
    vertex->m_point.y = point.y;
    vertex->m_point.floorZ = point.z;
    TickNew(vertex);
    if (split) SplitRegionAtVertex(vertex);
    return vertex;
}

// A vertex on an edge would leave a region without area, which the game
// refuses: the region splits only around a vertex strictly inside it.
void qelEditor::SplitRegionAtVertex(qelVertexObject* vertex) {
    qelRegionObject* region = nullptr;
    // A loop of its own, since ForEachLive cannot stop at the first match.
    for (qelGameObject* object = qelGameObject::First(); object && !region; object = object->Next()) {
        if (object->IsStale() || !object->IsKindOf(qelRegionObject::s_runtimeClass)) continue;
        auto* candidate = static_cast<qelRegionObject*>(object);
        qelVec3 corners[3];
        candidate->Corners(corners);
        // Height plays no part. Where regions lie above one another, the first in list order is
        // the one split.
        if (candidate->HasVertices() && qelTrianglePlane_ContainsXY(corners, vertex->vOrigin.x, vertex->vOrigin.y)) {
            region = candidate;
        }
    }
    if (!region || !StrictlyInsideXY(*region, vertex->vOrigin)) return;

    qelVertexObject* v0 = region->Vertex(0);
    qelVertexObject* v1 = region->Vertex(1);
    qelVertexObject* v2 = region->Vertex(2);
    // The old region keeps v0, v1 and takes the vertex as its third corner. The two new ones cover
    // v1, v2 and v2, v0. Each triple follows the old order around the inside point, so all three
    // keep the winding.
    qelRegionObject* a = NewRegion(v1, v2, vertex);
    qelRegionObject* b = NewRegion(v2, v0, vertex);
    region->m_vertices[2] = vertex;
    SetBounds(*region);
    for (qelRegionObject* part : {a, b}) {
        CopyRegionInfo(*part, *region);
        part->Flags |= AF_EDITORSELECTED;
    }
    // Linking waits until all three regions have their final corners. The old region's edge 0 now
    // runs from v0 to the vertex and meets edge 2 of b, which runs back. Back links also move the
    // outer neighbours across the other two sides from the old region to a and b.
    for (qelRegionObject* part : {region, a, b}) LinkByEdges(*part, true);
    for (qelRegionObject* part : {region, a, b}) TickNew(part);
}

// ---------------------------------------------------------------------------
// The highlighted vertex and the create mode

qelVertexObject* qelEditor::UpdateHighlightedVertex() {
    QelViewport* viewport = MainViewport();
    if (!viewport) {
        highlightedVertex.Release();
        return nullptr;
    }
    qelVec3 start;
    qelVec3 end;
    MouseSegment(viewport, SELECT_RAY_LENGTH, start, end);
    const qelRenderView& view = viewport->m_view;
    const bool screenMode = viewport->Orthographic();
    const qelVec3 pointer = viewport->Pointer();
    const float half = qelVertexObject::PICK_HALF_SIZE;
    float best = NO_HIT;
    qelVertexObject* nearest = nullptr;
    ForEachLive<qelVertexObject>([&](qelVertexObject& vertex) {
        if (!IsEditable(&vertex, true)) return;
        const qelVec3& o = vertex.vOrigin;
        const float box[6] = {o.x - half, o.y - half, o.z - half, o.x + half, o.y + half, o.z + half};
        // Vertices whose box fails the view's test are skipped before the pick test.
        if (!view.TestBoundingBox(box)) return;
        // Starts from the best so far, and the strict comparison keeps the earlier vertex on a
        // tie.
        float fraction = best;
        if (vertex.PickTest(&view, start, end, fraction, screenMode, pointer) && fraction < best) {
            best = fraction;
            nearest = &vertex;
        }
    });
    // Assigned even when null, so the highlight goes away once the mouse leaves the vertices.
    highlightedVertex = nearest;
    return nearest;
}

void qelEditor::RegionCreateStep() {
    QelViewport* viewport = MainViewport();
    if (!viewport) return;
    qelTkDriverSw* driver = qelTkGetDriver();
    // Holding shift freezes the highlighted edge, so the mouse can travel to a vertex without
    // picking another edge on the way. With no driver, shift counts as released.
    const bool shift = driver && (driver->Keyboard().GetModifiers() & QEL_TK_MOD_SHIFT);
    if (!shift) {
        QelViewportSetupCamera(viewport);
        const qelVec3 pointer = viewport->Pointer();
        float best = NO_HIT;
        qelRegionObject* winner = nullptr;
        int32 winnerEdge = -1;
        ForEachLive<qelRegionObject>([&](qelRegionObject& region) {
            if (!Selected(region)) return;
            // Every selected region loses its old highlight before the winner is set below, which
            // leaves at most one highlighted edge among them.
            region.m_highlightedEdge = -1;
            int32 edge = -1;
            // The same best is passed through all the calls, and the last region for which
            // PickEdge returns true becomes the winner.
            if (region.PickEdge(viewport->m_view, pointer, best, edge)) {
                winner = &region;
                winnerEdge = edge;
            }
        });
        if (winner) winner->m_highlightedEdge = winnerEdge;
    }
    // A click over no vertex is dropped rather than kept for a later one.
    qelVertexObject* vertex = UpdateHighlightedVertex();
    const bool clicked = bRegionClickPending;
    bRegionClickPending = false;
    if (vertex && clicked) CreateRegionFromEdge(vertex);
}

void qelEditor::CreateRegionFromEdge(qelVertexObject* vertex) {
    qelRegionObject* old = nullptr;
    ForEachLive<qelRegionObject>([&](qelRegionObject& region) {
        if (Selected(region) && region.m_highlightedEdge >= 0 && region.m_highlightedEdge < 3 && region.HasVertices()) {
            old = &region;
        }
    });
    if (!old) {
        Inform(MSG_EDGE_HIGHLIGHTED);
        return;
    }
    // The vertex passed in must also be the one currently highlighted.
    if (!vertex || highlightedVertex.Get() != vertex) {
        Inform(MSG_VERTEX_HIGHLIGHTED);
        return;
    }
    const int32 edge = old->m_highlightedEdge;
    const editorEdgeLine_t line = old->EdgeLine(edge);
    // Sign of the vertex's offset along the edge normal, heights ignored. With a start of (0,0)
    // and a normal of (0,-1), the vertex (3,5) gives -5 and is accepted, while (3,-5) gives 5 and
    // is refused.
    const float side = line.normal[0] * (vertex->vOrigin.x - line.start[0]) +
                       line.normal[1] * (vertex->vOrigin.y - line.start[1]);
    if (side == 0.0f) {
        Inform(MSG_ON_EDGE);
        return;
    }
    if (side > 0.0f) {
        Inform(MSG_BEHIND_EDGE);
        return;
    }
    // The edge runs clockwise in the old region, so a vertex on its outer side makes this order
    // counter-clockwise. For old corners (0,0), (4,0), (0,4), edge 0 and vertex (-3,2), the new
    // region is (-3,2), (0,0), (0,4), whose doubled area is +12.
    qelRegionObject* region = NewRegion(vertex, EdgeFrom(*old, edge), EdgeTo(*old, edge));
    CopyRegionInfo(*region, *old);
    region->Flags |= AF_EDITORSELECTED;
    qelVec3 v[3];
    region->Corners(v);
    // Has to follow CopyRegionInfo, which would overwrite the flag. A normal z of exactly 0.5
    // already counts as a wall.
    if (qelTrianglePlane_Normal(v).z <= WALL_NORMAL_Z) region->m_record.flags |= RSF_WALL;
    LinkByEdges(*region, true);
    vertex->Flags &= ~AF_EDITORSELECTED;
    TickNew(region);
}

// ---------------------------------------------------------------------------
// A region from three vertices

// The most recently selected first; vertices selected at the same stamp
// keep list order.
void qelEditor::CreateRegionFromSelectedVertices() {
    std::vector<qelVertexObject*> chosen;
    ForEachLive<qelVertexObject>([&](qelVertexObject& vertex) {
        if (Selected(vertex)) chosen.push_back(&vertex);
    });
    if (chosen.size() != 3) {
        Inform(MSG_THREE_VERTICES);
        return;
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const qelVertexObject* x, const qelVertexObject* y) {
        return x->m_selectStamp > y->m_selectStamp;
    });
    const qelVec3& a = chosen[0]->vOrigin;
    const qelVec3& b = chosen[1]->vOrigin;
    const qelVec3& c = chosen[2]->vOrigin;
    // Cross product of a to b and b to c. The newest pick comes first, so picks made clockwise
    // read counter-clockwise here. Picking (0,0), (0,4), (4,0) gives a=(4,0), b=(0,4), c=(0,0) and
    // the value 16, which passes. Three vertices in a line give 0 and are refused.
    if ((c.y - b.y) * (b.x - a.x) - (c.x - b.x) * (b.y - a.y) <= 0.0f) {
        Inform(MSG_CLOCKWISE);
        return;
    }
    qelRegionObject* region = NewRegion(chosen[0], chosen[1], chosen[2]);
    // The neighbours keep their links: saving links every region again.
    LinkByEdges(*region, false);
    region->Flags |= AF_EDITORSELECTED;
    for (qelVertexObject* vertex : chosen) vertex->Flags &= ~AF_EDITORSELECTED;
    TickNew(region);
}

// ---------------------------------------------------------------------------
// Selections

void qelEditor::SelectVerticesOfSelectedRegions() {
    // Adds to the selection: the regions stay selected along with their corners.
    ForEachLive<qelRegionObject>([](qelRegionObject& region) {
        if (!Selected(region)) return;
        for (int32 i = 0; i < 3; i++) {
            if (qelVertexObject* vertex = region.Vertex(i)) vertex->Flags |= AF_EDITORSELECTED;
        }
    });
}

void qelEditor::FloodFillSelectedRegion() {
    qelRegionObject* start = nullptr;
    ForEachLive<qelRegionObject>([&](qelRegionObject& region) {
        // Only the first selected region starts the fill. Other selected regions keep their
        // selection but do not spread.
        if (!start && Selected(region)) start = &region;
    });
    if (!start) {
        Inform(MSG_REGION_SELECTED);
        return;
    }
    FloodSelectFrom(start);
    // Walks stale regions too, unlike ForEachLive, so no region keeps the mark. One left set would
    // block a later fill at that region.
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object->IsKindOf(qelRegionObject::s_runtimeClass)) {
            static_cast<qelRegionObject*>(object)->m_record.flags &= ~static_cast<uint32>(REGION_VISITED);
        }
    }
}

// ---------------------------------------------------------------------------
// Shapes

bool qelEditor::AddShapePoint() {
    const uint32 count = shapeVertices.Count();
    if (auto* vertex = static_cast<qelVertexObject*>(highlightedVertex.Get())) {
        // Clicking the first corner closes the outline. With fewer than three corners
        // TriangulateShape returns without making anything, and the result is still false.
        if (count > 0 && shapeVertices[0] == vertex) {
            TriangulateShape();
            return false;
        }
        shapeVertices.Push(vertex);
        highlightedVertex.Release();
        return true;
    }
    qelVertexObject* added = InsertVertexAtMouse(false);
    qelVertexObject* same = nullptr;
    // The vertex is inserted before this search because snapping may change where it lands. Only
    // exact equality of all three coordinates counts as the same place.
    ForEachLive<qelVertexObject>([&](qelVertexObject& other) {
        if (!same && &other != added && other.vOrigin.x == added->vOrigin.x && other.vOrigin.y == added->vOrigin.y &&
            other.vOrigin.z == added->vOrigin.z) {
            same = &other;
        }
    });
    if (!same) {
        added->m_newInShape = true;
        shapeVertices.Push(added);
        return true;
    }
    // The click landed on an existing vertex, so the duplicate goes and the existing one serves as
    // the corner. It is not marked as new, so giving up the shape leaves it in the level.
    added->Remove();
    MarkDeleted();
    if (count > 0 && shapeVertices[0] == same) {
        TriangulateShape();
        return false;
    }
    shapeVertices.Push(same);
    return true;
}

// A shape left unfinished takes away the vertices its clicks inserted, as
// a refused one does; a closed shape's corners are its regions' and stay.
void qelEditor::AbandonShape() {
    if (!bRegionShapeMode) return;
    bRegionShapeMode = false;
    std::vector<qelVertexObject*> listed;
    for (uint32 i = 0; i < shapeVertices.Count(); i++) {
        // Slots emptied by an earlier triangulation or removal are passed over.
        if (shapeVertices[i]) listed.push_back(shapeVertices[i]);
    }
    RemoveUnusedShapeVertices(listed, true);
    shapeVertices.Clear();
}

void qelEditor::EndRegionModes() {
    highlightedVertex.Release();
    AbandonShape();
    bVertexPlotMode = bRegionCreateMode = false;
    bRegionClickPending = false;
}

// Closes the list up in place, keeping the order and dropping every occurrence. A, B, C, B without
// B becomes A, C: kept ends at 2 and two entries are popped. The vertex itself is not removed from
// the level.
void qelEditor::TakeOutOfShape(const qelVertexObject* vertex) {
    uint32 kept = 0;
    for (uint32 i = 0; i < shapeVertices.Count(); i++) {
        if (shapeVertices[i] != vertex) shapeVertices[kept++] = shapeVertices[i];
    }
    while (shapeVertices.Count() > kept) shapeVertices.Pop();
}

bool qelEditor::DeleteShapeCorner() {
    if (!bRegionShapeMode) return false;
    auto* corner = static_cast<qelVertexObject*>(highlightedVertex.Get());
    if (!corner || std::find(shapeVertices.Begin(), shapeVertices.End(), corner) == shapeVertices.End()) return false;
    // The corner leaves the list before it can be removed. The other order would leave a null
    // slot, and TriangulateShape gives up when it finds one.
    TakeOutOfShape(corner);
    // Only a corner this shape inserted, and that no region uses, is deleted. An existing vertex
    // merely drops out of the outline.
    RemoveUnusedShapeVertices({corner}, true);
    highlightedVertex.Release();
    return true;
}

// The outline is checked whole before any region is made: a refused shape
// leaves the level as it was, without the vertices its clicks inserted.
void qelEditor::TriangulateShape() {
    const uint32 count = shapeVertices.Count();
    if (count < 3) return;
    for (uint32 i = 0; i < count; i++) {
        if (!shapeVertices[i]) return;
    }
    // A copy is needed because slots of shapeVertices are emptied while the triangles are turned
    // into regions, and later triangles still look up their corners by index.
    const std::vector<qelVertexObject*> listed(shapeVertices.Begin(), shapeVertices.End());
    qelArray<qelVec2> outline;
    CollectShapeOutline(outline);
    const editorShapeFault fault = EditorShape_Check(outline);
    if (fault != editorShapeFault::NONE) {
        Inform(fault == editorShapeFault::NO_AREA ? MSG_SHAPE_FLAT : MSG_SHAPE_CROSSES);
        RemoveUnusedShapeVertices(listed, true);
        return;
    }
    qelArray<editorShapeTriangle_t> triangles;
    if (!EditorShape_Triangulate(outline, triangles)) {
        Inform(MSG_SHAPE_UNDIVIDED);
        RemoveUnusedShapeVertices(listed, true);
        return;
    }
    int32 nTriangleCount = 0;
    for (const editorShapeTriangle_t& triangle : triangles) {
        qelVertexObject* a = listed[static_cast<size_t>(triangle.a)];
        qelVertexObject* b = listed[static_cast<size_t>(triangle.b)];
        qelVertexObject* c = listed[static_cast<size_t>(triangle.c)];
        // The clipped corner leaves the list; its diagonal joins the edges.
        shapeVertices[static_cast<uint32>(triangle.b)] = nullptr;
        shapeEdges.Push(EditorEdgeLine_Between(c->vOrigin, a->vOrigin));
        qelRegionObject* region = NewRegion(a, b, c);
        // Linked as each region is made. The first region on a diagonal finds no partner yet, and
        // the second one links both ways.
        LinkByEdges(*region, true);
        TickNew(region);
        nTriangleCount++;
    }
    // Each triangle takes one corner off the outline until two remain, so 5 corners must give 3
    // triangles.
    const int32 nVertex = static_cast<int32>(count);
    // clang-format off
    qelAssert(nTriangleCount == (nVertex-2));
    // clang-format on
    RemoveUnusedShapeVertices(listed, false);
}
