// Which objects the editor may pick and change, picking by ray and on
// screen, the selection and its cue, and the operations on the selection
// that the keys and the context menu share.

#include <cmath>
#include <iterator>

#include "core/session.h"
#include "game/actors/actor.h"
#include "game/components/staticMeshComponent.h"
#include "renderer/renderView.h"
#include "renderer/staticMesh.h"
#include "tools/editor/editor.h"
#include "tools/editor/editorActorProperties.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiWidgetViewport.h"

namespace {

// Walks the game's object list to decide what may be edited, to find objects along a ray or inside
// a screen rectangle, and to change what is selected. The selection is not a list of its own but
// the AF_EDITORSELECTED bit on each actor, so an operation finds its targets by walking the
// objects again. A click goes through Pick to PickAlong, which asks IsEditable and then the
// object's own PickTest, and a new selection then receives the gizmo and fills the Transform
// fields. gizmoObjectID ties the gizmo to one actor by id, with 0 for none.
constexpr float NO_HIT = 1e30f;
// The material sorts a vertex or shape click sees through: the points
// under a fence, a window or a pool are what the user is after.
constexpr uint32 SORT_MASKED = 1;
constexpr uint32 SORT_TRANSLUCENT = 2;
constexpr uint32 SORT_WATER = 3;
constexpr const char* SELECT_PROGRAM = "Select";
constexpr const char* DESELECT_PROGRAM = "DeSelect";
// How far behind a frustum plane a box-selected origin may lie.
constexpr float FRUSTUM_SLACK = -1.0f;
// Origin, scale, then rotation: FillTransformFields pairs these names with its values by index, so
// both lists must keep the same order and length.
constexpr const char* TRANSFORM_FIELDS[] = {"editor_tbtransformx",  "editor_tbtransformy",  "editor_tbtransformz",
                                            "editor_tbtransformsx", "editor_tbtransformsy", "editor_tbtransformsz",
                                            "editor_tbtransformrx", "editor_tbtransformry", "editor_tbtransformrz"};
constexpr float RADIANS_TO_DEGREES = 57.295776f;

// Without an editor the flags read as 0, so no hide flag is in force.
uint32 EditorFlags() { return qelEditor::cLocal ? qelEditor::cLocal->m_flags : 0; }

qelActor* AsActor(qelGameObject* object) {
    return object->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(object) : nullptr;
}

bool IsSelected(const qelActor& actor) { return (actor.Flags & AF_EDITORSELECTED) != 0; }

// One section with such a material is enough to rule out the whole mesh; a section without a valid
// material has no say.
bool SeesThrough(const qelStaticMesh& mesh) {
    for (const qelStaticMesh::section_t& section : mesh.m_sections) {
        if (!section.material.IsValid()) continue;
        const uint32 sort = section.material->m_sort;
        if (sort == SORT_MASKED || sort == SORT_TRANSLUCENT || sort == SORT_WATER) return true;
    }
    return false;
}

// A static mesh is a candidate when the view sees its bounds and it has a
// mesh; in the vertex and shape modes one with a see-through surface is not.
bool MeshIsCandidate(const qelRenderView& view, const qelStaticMeshComponent& component) {
    const qelBBox& b = component.Bounds();
    // The view takes the box as six floats, the three minimums before the three maximums.
    const float box[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
    if (!view.TestBoundingBox(box) || !component.Mesh()) return false;
    if (!qelEditor::bVertexPlotMode && !qelEditor::bRegionShapeMode) return true;
    return !SeesThrough(*component.Mesh());
}

template <typename Fn>
void ForEachActor(Fn fn) {
    // Stale and hidden actors are visited too, so a callback that minds must check for itself. The
    // next link is read after fn returns, so the object must still be readable then.
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (qelActor* actor = AsActor(object)) fn(*actor);
    }
}

// The selected, editable actors, in list order.
template <typename Fn>
void ForEachSelectedEditable(Fn fn) {
    ForEachActor([&](qelActor& actor) {
        // Editable here means in the current edit mode: an actor that stayed selected from another
        // mode is passed over.
        if (IsSelected(actor) && qelEditor::IsEditable(&actor, false)) fn(actor);
    });
}

qelStaticMeshComponent* MeshComponentOf(const qelActor& actor) {
    return static_cast<qelStaticMeshComponent*>(actor.m_pStaticMeshComponent);
}

}  // namespace

// Stale and hidden objects are refused first, whatever the mode. After that the first matching
// kind decides, by its hide flag and its edit mode; ignoreMode waives the mode but not the hide
// flag. An object of none of these kinds is editable in every mode.
bool qelEditor::IsEditable(const qelGameObject* object, bool ignoreMode) {
    if (!object || object->IsStale()) return false;
    const bool isActor = object->IsKindOf(qelActor::s_runtimeClass);
    const auto* actor = isActor ? static_cast<const qelActor*>(object) : nullptr;
    if (actor && (actor->Flags & AF_HIDDEN)) return false;
    const uint32 flags = EditorFlags();
    auto allowed = [&](uint32 hideFlag, int32 mode) {
        return !(flags & hideFlag) && (ignoreMode || editMode == mode);
    };
    // A mesh object that has no component does not count as a mesh here and falls through to the
    // tests below.
    if (object->IsKindOf(qelStaticMeshObject::s_runtimeClass) && actor->m_pStaticMeshComponent) {
        return allowed(EDF_HIDEMESHES, EDITMODE_MESH);
    }
    if (object->IsKindOf(qelVertexObject::s_runtimeClass) || object->IsKindOf(qelRegionObject::s_runtimeClass)) {
        return allowed(EDF_HIDEREGIONS, EDITMODE_REGION);
    }
    if (object->IsKindOf(qelActorObject::s_runtimeClass)) return allowed(EDF_HIDEACTORS, EDITMODE_ACTOR);
    return true;
}

namespace {

// Tries each editable object against the segment and keeps the one with the smallest hit fraction.
// On a miss it returns false, with found null and fraction left at NO_HIT, so a caller must look
// at the result before using the fraction.
bool PickAlong(QelViewport* viewport, bool ignoreMode, bool screenMode, const qelVec3& start, const qelVec3& end,
               float& fraction, qelEditorObject*& found) {
    float best = NO_HIT;
    found = nullptr;
    const qelRenderView& view = viewport->m_view;
    const qelVec3 pointer = viewport->Pointer();
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsKindOf(qelEditorObject::s_runtimeClass) || !qelEditor::IsEditable(object, ignoreMode)) continue;
        auto* candidate = static_cast<qelEditorObject*>(object);
        // With ignoreMode, objects without a mesh component are left out, so such a pick can land
        // on meshes but not on vertices or other objects that have none.
        if (const qelStaticMeshComponent* mesh = MeshComponentOf(*candidate)) {
            if (!MeshIsCandidate(view, *mesh)) continue;
        } else if (ignoreMode) {
            continue;
        }
        float hit = best;
        // The comparison is strict: after a hit at 0.6, one at 0.4 takes over, while a second at
        // 0.4 does not, so a tie goes to the object earlier in the list.
        if (candidate->PickTest(&view, start, end, hit, screenMode, pointer) && hit < best) {
            best = hit;
            found = candidate;
        }
    }
    fraction = best;
    return found != nullptr;
}

}  // namespace

bool qelEditor::Pick(QelViewport* viewport, bool ignoreMode, const qelVec3& start, const qelVec3& end,
                     float& fraction, qelEditorObject*& found) {
    // An orthographic viewport has its objects tested in screen mode, which also hands them the
    // pointer position.
    return PickAlong(viewport, ignoreMode, viewport->Orthographic(), start, end, fraction, found);
}

bool qelEditor::TraceMeshes(QelViewport* viewport, const qelVec3& start, const qelVec3& end, float& fraction) {
    qelEditorObject* found = nullptr;
    // The ray test is used even in an orthographic viewport, and ignoreMode limits the trace to
    // objects with a mesh component in whatever edit mode is current.
    return PickAlong(viewport, true, false, start, end, fraction, found);
}

// The direction is normalised with the fast inverse square root, as every
// ray of the editor is.
void qelEditor::MouseSegment(QelViewport* viewport, float length, qelVec3& start, qelVec3& end) {
    // The camera is set up first because both the unprojected mouse and the origin read below come
    // from the viewport's view.
    QelViewportSetupCamera(viewport);
    qelVec3 direction = QelViewportUnprojectMouse(viewport);
    direction.Normalize();
    start = viewport->m_view.m_origin;
    end = start + direction * length;
}

// The top view looks straight down: an insert lands on the floor under the
// pointer, not along a ray from the camera.
qelVec3 qelEditor::InsertPoint(QelViewport* viewport) {
    if (viewport->Orthographic() && cLocal && cLocal->MainViewport() == viewport) {
        qelVec3 point;
        cLocal->GetMouseWorldPoint(point);
        return point;
    }
    qelVec3 start;
    qelVec3 end;
    MouseSegment(viewport, INSERT_RAY_LENGTH, start, end);
    float fraction = 0.0f;
    qelEditorObject* hit = nullptr;
    // Nothing under the pointer puts the insert at the camera itself. Otherwise the fraction
    // scales the segment: 0.25 gives the point a quarter of the way from start to end.
    if (!Pick(viewport, true, start, end, fraction, hit)) return start;
    return start + (end - start) * fraction;
}

// Sets the bit and starts the visual cue together; setting the bit alone would select the actor
// without showing it. The cue is run again for an actor that is already selected.
void qelEditor::SelectObject(qelActor* actor) {
    actor->Flags |= AF_EDITORSELECTED;
    actor->RunFxEvent(SELECT_PROGRAM);
}

void qelEditor::DeselectObject(qelActor* actor) {
    actor->Flags &= ~AF_EDITORSELECTED;
    actor->RunFxEvent(DESELECT_PROGRAM);
}

// A click on empty space leaves the selection as it was, and a click on a selected object
// deselects that one, with or without shift. A click on an unselected object replaces the
// selection, or adds to it when shift is held.
void qelEditor::ClickSelect(QelViewport* viewport, const qelVec3& start, const qelVec3& end, bool shift) {
    float fraction = 0.0f;
    qelEditorObject* hit = nullptr;
    if (!Pick(viewport, false, start, end, fraction, hit)) return;
    if (IsSelected(*hit)) {
        DeselectObject(hit);
        return;
    }
    // This has to come before the gizmo is placed, because DeselectAll hides the gizmo, zeroes
    // gizmoObjectID and empties the fields that the last two calls set.
    if (!shift) DeselectAll();
    SelectObject(hit);
    if (auto* vertex = dynamic_cast<qelVertexObject*>(hit)) {
        // The stamp is the session's tic count at the moment of the click, or 0 when no session
        // exists.
        vertex->m_selectStamp = g_pSession ? static_cast<uint32>(g_pSession->m_tics) : 0;
    }
    PlaceGizmo(viewport, *hit);
    FillTransformFields(*hit);
}

void qelEditor::PlaceGizmo(QelViewport* viewport, const qelActor& actor) {
    qelTransformGizmo& gizmo = viewport->m_gizmo;
    gizmo.shown = 1;
    // Both positions start at the actor's origin, so no snapping remainder from an earlier drag is
    // carried over to this object.
    gizmo.position = gizmo.snappedPosition = actor.vOrigin;
    gizmoObjectID = actor.objID;
}

// A drag moves the gizmo itself, keeping what the grid snap left over: only
// the other changes of the selection call this. The Transform fields show
// the gizmo's object where it now is.
void qelEditor::GizmoFollowsItsObject() {
    QelViewport* viewport = cLocal ? cLocal->MainViewport() : nullptr;
    if (!viewport || !viewport->m_gizmo.shown || gizmoObjectID == 0) return;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        // The gizmo remembers an id instead of a pointer, so the object is looked up afresh; if it
        // is gone or stale the gizmo is left where it is.
        if (object->objID != gizmoObjectID) continue;
        if (!object->IsStale() && object->IsKindOf(qelActor::s_runtimeClass)) {
            PlaceGizmo(viewport, static_cast<const qelActor&>(*object));
            FillTransformFields(static_cast<const qelActor&>(*object));
        }
        return;
    }
}

// When the gizmo's object is deleted, deselected or gone with its level,
// the gizmo and the fields go to another selected object, or away: a gizmo
// left standing would be dragged (and its fields typed into) for nothing.
void qelEditor::GizmoFollowsSelection() {
    QelViewport* viewport = cLocal ? cLocal->MainViewport() : nullptr;
    if (!viewport || (gizmoObjectID == 0 && !viewport->m_gizmo.shown)) return;
    const qelActor* other = nullptr;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        const qelActor* actor = AsActor(object);
        if (!actor || actor->IsStale() || !IsSelected(*actor)) continue;
        // The gizmo's own object is still selected, so nothing moves. The walk cannot stop at the
        // first selected actor, since this one may come later: with actors 3 and 7 selected and
        // the gizmo on 7, actor 3 is noted first and then dropped.
        if (actor->objID == gizmoObjectID) return;
        if (!other) other = actor;
    }
    if (!other) {
        HideGizmo();
        return;
    }
    PlaceGizmo(viewport, *other);
    FillTransformFields(*other);
}

void qelEditor::HideGizmo() {
    if (QelViewport* viewport = cLocal ? cLocal->MainViewport() : nullptr) {
        viewport->m_gizmo.shown = 0;
        viewport->m_gizmo.axis = QEL_GIZMO_NO_AXIS;
    }
    // The link is cut even when there is no viewport, so a later GizmoFollowsItsObject finds no
    // object to follow.
    gizmoObjectID = 0;
    if (!cLocal) return;
    for (const char* name : TRANSFORM_FIELDS) {
        if (qelTkTextbox* field = cLocal->FindTextbox(name)) field->SetText("");
    }
}

void qelEditor::FillTransformFields(const qelActor& actor) {
    if (!cLocal) return;
    // Scale is shown relative to MESH_SCALE, so an actor scaled by exactly MESH_SCALE reads 1, and
    // ApplyTransformField multiplies it back in. Angles are stored in radians and shown in
    // degrees: about 1.5708 reads as 90. The x, y and z rotation fields stand for pitch, roll and
    // yaw.
    const float values[] = {actor.vOrigin.x,
                            actor.vOrigin.y,
                            actor.vOrigin.z,
                            actor.vScale.x / MESH_SCALE,
                            actor.vScale.y / MESH_SCALE,
                            actor.vScale.z / MESH_SCALE,
                            actor.pitch * RADIANS_TO_DEGREES,
                            actor.roll * RADIANS_TO_DEGREES,
                            actor.yaw * RADIANS_TO_DEGREES};
    for (size_t i = 0; i < std::size(TRANSFORM_FIELDS); i++) {
        if (qelTkTextbox* field = cLocal->FindTextbox(TRANSFORM_FIELDS[i])) {
            field->SetText(qelStr::Format("%f", static_cast<double>(values[i])));
        }
    }
}

void qelEditor::TickChanged(qelActor* actor) {
    // An edit has to tick the actor by hand unless EDF_LEVELRUNS is set.
    if (!(EditorFlags() & EDF_LEVELRUNS)) actor->Tick();
}

// Neither edit mode nor visibility is checked, so actors that were selected in another mode or
// hidden since are cleared as well.
void qelEditor::DeselectAll() {
    HideGizmo();
    EndRegionModes();
    ForEachActor([](qelActor& actor) {
        DeselectObject(&actor);
        if (auto* region = dynamic_cast<qelRegionObject*>(&actor)) region->m_highlightedEdge = -1;
    });
}

void qelEditor::SelectAll() {
    ForEachActor([](qelActor& actor) {
        // This adds to the selection: actors of other modes that are already selected keep their
        // bit.
        if (IsEditable(&actor, false)) SelectObject(&actor);
    });
}

void qelEditor::SelectInvert() {
    ForEachActor([](qelActor& actor) {
        if (!IsEditable(&actor, false)) return;
        if (IsSelected(actor)) {
            DeselectObject(&actor);
        } else {
            SelectObject(&actor);
        }
    });
}

void qelEditor::HideSelected() {
    // The selected bit stays set. Hidden actors fail IsEditable, so the other operations pass them
    // over until UnhideAll, after which they are found selected again.
    ForEachSelectedEditable([](qelActor& actor) { actor.Flags |= AF_HIDDEN; });
}

void qelEditor::UnhideAll() {
    ForEachActor([](qelActor& actor) { actor.Flags &= ~AF_HIDDEN; });
}

void qelEditor::SnapSelectedToGrid() {
    const QelViewport* viewport = cLocal ? cLocal->MainViewport() : nullptr;
    if (!viewport || !viewport->m_snap) return;
    ForEachSelectedEditable([&](qelActor& actor) {
        QelViewportSnapToGrid(actor.vOrigin, viewport);
        // The tick follows the snap so that it runs with the new origin. The gizmo is re-placed
        // once, after the loop.
        TickChanged(&actor);
    });
    GizmoFollowsItsObject();
}

// A vertex that regions still hold stays: removing it would leave them
// without a corner.
void qelEditor::DeleteSelected() {
    ForEachSelectedEditable([](qelActor& actor) {
        if (actor.IsKindOf(qelVertexObject::s_runtimeClass)) {
            if (actor.refCount > 0) return;
            // The shape's list does not count its corners: a deleted one
            // leaves the outline first.
            TakeOutOfShape(static_cast<const qelVertexObject*>(&actor));
        }
        actor.Remove();
        if (cLocal) cLocal->m_flags |= EDF_OBJECTDELETED;
    });
    // This waits until the loop is over, so that the replacement is chosen from what remains
    // selected after all the removals.
    GizmoFollowsSelection();
}

// Selects each visible actor whose component uses the same mesh pointer as a selected one: with
// one crate selected, the other crates sharing its mesh join it. The current edit mode is not
// consulted, only the hide flags.
void qelEditor::SelectMatchingMeshes() {
    if (EditorFlags() & EDF_HIDEMESHES) return;
    auto shown = [](const qelActor& actor) { return !actor.IsStale() && !(actor.Flags & AF_HIDDEN); };
    // The components are gathered in a pass of their own, so the actors selected by the second
    // pass do not lengthen the list it compares against.
    qelArray<const qelStaticMeshComponent*> collected;
    ForEachActor([&](qelActor& actor) {
        if (shown(actor) && IsSelected(actor) && MeshComponentOf(actor)) collected.Push(MeshComponentOf(actor));
    });
    ForEachActor([&](qelActor& actor) {
        const qelStaticMeshComponent* own = MeshComponentOf(actor);
        if (!shown(actor) || !own) return;
        for (const qelStaticMeshComponent* other : collected) {
            if (other == own) return;
            if (other->Mesh() == own->Mesh()) {
                SelectObject(&actor);
                return;
            }
        }
    });
}

// The first visible selected actor with a mesh component decides. The search ends there even if
// its mesh is null or its name is not in the list, in which case the list is not scrolled.
void qelEditor::ShowSelectedMeshInModelPicker() {
    qelTkTlist* list = cLocal ? cLocal->FindList("editor_modellist") : nullptr;
    if (!list) return;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        const qelActor* actor = AsActor(object);
        if (!actor || actor->IsStale() || (actor->Flags & AF_HIDDEN) || !IsSelected(*actor)) continue;
        const qelStaticMeshComponent* component = MeshComponentOf(*actor);
        if (!component) continue;
        const qelTkTlistItem* item = component->Mesh() ? list->FindText(component->Mesh()->GetName()) : nullptr;
        if (item) {
            list->Focus();
            list->ScrollTo(list->IndexOf(item));
        }
        return;
    }
}

// Adds to the selection the editable actors whose origin falls in the rectangle; their bounds play
// no part, so a large mesh that merely overlaps it is not taken. The corners may come in either
// order, as the minimum and maximum are sorted out per axis.
void qelEditor::BoxSelect(QelViewport* viewport, float x1, float y1, float x2, float y2) {
    const qelRenderView& view = viewport->m_view;
    const float minX = std::fmin(x1, x2);
    const float maxX = std::fmax(x1, x2);
    const float minY = std::fmin(y1, y2);
    const float maxY = std::fmax(y1, y2);
    if (viewport->Orthographic()) {
        // Both corners at the same depth: the rectangle as ground offsets
        // from the camera.
        qelVec3 a;
        qelVec3 b;
        view.UnprojectPoint(a, qelVec3(x1, y1, 1.0f));
        view.UnprojectPoint(b, qelVec3(x2, y2, 1.0f));
        a -= view.m_origin;
        b -= view.m_origin;
        ForEachActor([&](qelActor& actor) {
            if (!IsEditable(&actor, false)) return;
            const qelVec3 offset = actor.vOrigin - view.m_origin;
            if (offset.x >= std::fmin(a.x, b.x) && offset.x <= std::fmax(a.x, b.x) &&
                offset.y >= std::fmin(a.y, b.y) && offset.y <= std::fmax(a.y, b.y)) {
                SelectObject(&actor);
            }
        });
        return;
    }
    ForEachActor([&](qelActor& actor) {
        if (!IsEditable(&actor, false)) return;
        // The planes are tested before projecting because a point behind the camera can still
        // project to coordinates inside the rectangle. A distance of -0.5 passes and -1.0 does
        // not; written as a negated comparison, the test also rejects a NaN distance.
        for (int32 plane = 0; plane < VP_COUNT; plane++) {
            if (!(view.PlaneDistance(plane, actor.vOrigin) > FRUSTUM_SLACK)) return;
        }
        qelVec3 screen;
        view.ProjectPoint(screen, actor.vOrigin);
        if (screen.x >= minX && screen.x <= maxX && screen.y >= minY && screen.y <= maxY) SelectObject(&actor);
    });
}

void qelEditor::OpenProperties() {
    // The edit mode picks the window, not the kind of object selected; a mode without a case opens
    // nothing.
    switch (editMode) {
        case EDITMODE_MESH:
            StaticMeshProperties_Open();
            break;
        case EDITMODE_REGION:
            OpenRegionProperties();
            break;
        case EDITMODE_ACTOR:
            OpenActorProperties();
            break;
        default:
            break;
    }
}
