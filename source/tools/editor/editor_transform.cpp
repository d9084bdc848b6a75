// Moving, turning and scaling the selection: the Transform tab's fields,
// the gizmo's drag, the orthographic free drag and the mesh scaling that
// keeps overlapping meshes from fighting over depth.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/actors/actor.h"
#include "game/components/staticMeshComponent.h"
#include "math/angle.h"
#include "math/matrix.h"
#include "renderer/staticMesh.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiTransformGizmo.h"

namespace {

constexpr int32 FIELD_ORIGIN_X = 1;
constexpr int32 FIELD_SCALE_X = 4;
constexpr int32 FIELD_YAW = 7;
constexpr int32 FIELD_PITCH = 8;
constexpr int32 FIELD_ROLL = 9;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr int32 AXIS_Z = 2;
// Mesh bounds are measured in grid units of 10.24; a mesh is scaled so that
// its size becomes a whole number of this many units, less a hair.
constexpr double GRID_UNIT = 10.24;
constexpr double Z_FIGHT_STEP = 2.855001662995644;
constexpr double Z_FIGHT_SHRINK = 7.6e-5;

template <typename Fn>
void ForEachSelectedEditable(Fn fn) {
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsKindOf(qelActor::s_runtimeClass)) continue;
        auto& actor = static_cast<qelActor&>(*object);
        if ((actor.Flags & AF_EDITORSELECTED) && qelEditor::IsEditable(&actor, false)) fn(actor);
    }
}

// The object's rotation and its offset from the pivot, turned about Z, then
// Y, then X; the angles read back from the turned matrix.
void RotateAbout(qelActor& actor, const qelVec3& pivot, const qelVec3& angles, bool zOnly) {
    qelMatrix m(actor.GetRotation());
    m.SetTranslation(actor.vOrigin - pivot);
    m.RotateZ(angles.z);
    if (!zOnly) {
        m.RotateY(angles.y);
        m.RotateX(angles.x);
    }
    actor.vOrigin = m.GetTranslation() + pivot;
    actor.yaw = qelAngle::Wrap(-std::atan2(m.m[1], m.m[0]));
    if (zOnly) return;
    actor.pitch = qelAngle::Wrap(-std::atan2(m.m[6], m.m[10]));
    actor.roll = qelAngle::Wrap(std::asin(std::clamp(m.m[2], -1.0f, 1.0f)));
}

}  // namespace

void qelEditor::ApplyTransformField(int32 field, const char* text) {
    if (field < FIELD_ORIGIN_X || field > FIELD_ROLL || !text) return;
    // A map keeps what is typed: a value that is no finite number would be
    // saved into a level the game cannot use.
    const float value = std::strtof(text, nullptr);
    if (!std::isfinite(value)) return;
    ForEachSelectedEditable([&](qelActor& actor) {
        if (field < FIELD_SCALE_X) {
            actor.vOrigin[field - FIELD_ORIGIN_X] = value;
        } else if (field < FIELD_YAW) {
            const int32 axis = field - FIELD_SCALE_X;
            actor.vScale[axis] = value * MESH_SCALE;
            if (actor.IsKindOf(qelVertexObject::s_runtimeClass)) actor.vOrigin[axis] *= value * MESH_SCALE;
        } else {
            const float angle = qelAngle::Wrap(value * DEGREES_TO_RADIANS);
            float& target = field == FIELD_YAW ? actor.yaw : field == FIELD_PITCH ? actor.pitch : actor.roll;
            target = angle;
        }
        TickChanged(&actor);
    });
    GizmoFollowsItsObject();
}

void qelEditor::ApplyGizmoDrag(const qelTransformGizmo& gizmo, bool shift) {
    if (gizmo.mode != QEL_GIZMO_TRANSLATE && gizmo.mode != QEL_GIZMO_ROTATE) return;
    ForEachSelectedEditable([&](qelActor& actor) {
        if (gizmo.mode == QEL_GIZMO_ROTATE) {
            RotateAbout(actor, gizmo.snappedPosition, gizmo.angleDelta, false);
        } else if (editMode == EDITMODE_REGION && shift && gizmo.axis == AXIS_Z &&
                   actor.IsKindOf(qelVertexObject::s_runtimeClass)) {
            static_cast<qelVertexObject&>(actor).m_point.ceilingZ += gizmo.positionDelta.z;
        } else {
            actor.vOrigin += gizmo.positionDelta;
        }
        TickChanged(&actor);
    });
}

void qelEditor::ApplyFreeDrag(const qelTransformGizmo& gizmo) {
    if (gizmo.mode != QEL_GIZMO_TRANSLATE && gizmo.mode != QEL_GIZMO_ROTATE) return;
    ForEachSelectedEditable([&](qelActor& actor) {
        if (gizmo.mode == QEL_GIZMO_ROTATE) {
            RotateAbout(actor, gizmo.snappedPosition, gizmo.angleDelta, true);
        } else {
            actor.vOrigin += gizmo.positionDelta;
        }
        TickChanged(&actor);
    });
}

// An axis whose size is under one step (f below 1) has no whole number of
// steps to round to and stays as it is.
void qelEditor::ScaleMeshesAgainstZFighting() {
    ForEachSelectedEditable([](qelActor& actor) {
        const auto* component = static_cast<const qelStaticMeshComponent*>(actor.m_pStaticMeshComponent);
        const qelStaticMesh* mesh = component ? component->Mesh() : nullptr;
        if (!mesh) return;
        for (int32 axis = 0; axis < 3; axis++) {
            const double e = (static_cast<double>(mesh->m_maxs[axis]) - mesh->m_mins[axis]) / GRID_UNIT;
            if (e == 0.0) continue;
            const double f = e / Z_FIGHT_STEP;
            const double g = std::floor(f);
            if (g < 1.0) continue;
            actor.vScale[axis] = static_cast<float>(actor.vScale[axis] * (1.0 - (f / g - 1.0) + Z_FIGHT_SHRINK));
        }
        TickChanged(&actor);
    });
}
