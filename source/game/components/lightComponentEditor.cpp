// What the level editor shows of a light: its icon, and for a selected
// owner the arrow, box and volume outline.

#include <algorithm>
#include <cmath>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/components/lightComponent.h"
#include "game/components/renderSpriteComponent.h"
#include "math/mathlib.h"
#include "renderer/batchedVertices.h"
#include "renderer/debugDraw.h"
#include "renderer/draw2D.h"
#include "renderer/renderView.h"
#include "system/system.h"

namespace {

constexpr const char* ICON_POINT = "materials/editor/mat_editor_icons/editor_icon_light_point";
constexpr const char* ICON_BOX = "materials/editor/mat_editor_icons/editor_icon_light_box";
constexpr const char* ICON_SPOT = "materials/editor/mat_editor_icons/editor_icon_light_spot";
// In world units: the arrow's direction is normalised before use, so its length does not follow
// the light's scale.
constexpr float ARROW_LENGTH = 50.0f;
constexpr int32 ARROW_HEAD = 16;
constexpr float AXES_LENGTH = 8.0f;
// Measured in the light's unit cube, so it grows with the volume: at a scale of 1 the half length
// is 0.05 * 2048 = 102.4 world units.
constexpr float CROSS_HALF = 0.05f;
constexpr int32 OUTLINE_SEGMENTS = 40;
constexpr int32 INNER_SEGMENTS = 12;
constexpr int32 SPOT_RAYS = 4;
constexpr qelColor4b SPOT_ARROW{255, 255, 0, 255};
constexpr qelColor4b POINT_ARROW{255, 128, 0, 255};
constexpr qelColor4b INNER_GREY{0x64, 0x64, 0x64, 0xff};
constexpr qelColor4b AXIS_COLORS[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

// A point on the circle of the radius around the axis, at x = offset along
// it: axis 0 is the circle in the y-z plane, 1 in z-x, 2 in x-y.
qelVec3 CirclePoint(int32 axis, float radius, float angle, float offset) {
    float v[3];
    v[axis] = offset;
    // The indices wrap round: for axis 1 the cosine goes to z (index 2) and the sine to x (index
    // 0).
    v[(axis + 1) % 3] = radius * std::cos(angle);
    v[(axis + 2) % 3] = radius * std::sin(angle);
    return qelVec3(v[0], v[1], v[2]);
}

}  // namespace

const char* qelLightComponent::IconMaterial(int32 shape) {
    switch (shape) {
    case LIGHT_SHAPE_SPHERE: return ICON_POINT;
    case LIGHT_SHAPE_BOX: return ICON_BOX;
    case LIGHT_SHAPE_SPOT: return ICON_SPOT;
    default: break;
    }
    g_pSystem->Warning("qelLightComponent: light shape %i is none of 0..2; showing the point icon\n", shape);
    return ICON_POINT;
}

void qelLightComponent::SpawnShapeIcon() {
    // The editor test comes first, so outside the editor a bad shape is not looked up and gives no
    // warning here.
    if (qelRenderSpriteComponent::InEditor()) qelRenderSpriteComponent::AddEditorIcon(GetOwner(), IconMaterial(shape));
}

bool qelLightComponent::ArrowColor(qelColor4b& color) const {
    if (shape == LIGHT_SHAPE_BOX) return false;
    color = shape == LIGHT_SHAPE_SPOT ? SPOT_ARROW : POINT_ARROW;
    return true;
}

qelColor4b qelLightComponent::ColorBytes() const {
    // The clamp must come before the cast, because converting a float beyond the range of uint8 is
    // undefined. 2.0 gives 255, and 0.5 gives 127 as the fraction is cut off.
    auto byte = [](float c) { return static_cast<uint8>(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
    return qelColor4b{byte(color.x), byte(color.y), byte(color.z), 255};
}

void qelLightComponent::AddCrosses(qelArray<lightDebugLine_t>& lines) const {
    const float components[3] = {color.x, color.y, color.z};
    for (int32 corner = 0; corner < 8; corner++) {
        // The three low bits of the corner number pick the signs of x, y and z: corner 5 (binary
        // 101) is (1, -1, 1).
        const qelVec3 at((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
        for (int32 axis = 0; axis < 3; axis++) {
            // A component of exactly 1 gets no mark. The colour (2, 0.5, 1) yields red lines
            // alone, one at each of the eight corners.
            if (components[axis] <= 1.0f) continue;
            qelVec3 step;
            (&step.x)[axis] = CROSS_HALF;
            lines.Push(lightDebugLine_t{(at - step) * worldFromLight, (at + step) * worldFromLight, AXIS_COLORS[axis]});
        }
    }
}

void qelLightComponent::AddCircle(qelArray<lightDebugLine_t>& lines, int32 axis, float radius, int32 segments,
                                  float offset, const qelColor4b& lineColor) const {
    // The circle is drawn as chords, the last ending at the full turn to close it. 40 segments
    // span 9 degrees each, 12 segments 30 degrees.
    const float step = 2.0f * qelMath::PI / static_cast<float>(segments);
    for (int32 i = 0; i < segments; i++) {
        const qelVec3 a = CirclePoint(axis, radius, step * static_cast<float>(i), offset);
        const qelVec3 b = CirclePoint(axis, radius, step * static_cast<float>(i + 1), offset);
        lines.Push(lightDebugLine_t{a * worldFromLight, b * worldFromLight, lineColor});
    }
}

// Lines are appended, so whatever the caller already has in the array stays. A box gets the
// crosses alone, as DrawDebug draws its bounds separately.
void qelLightComponent::CollectVolumeLines(qelArray<lightDebugLine_t>& lines) const {
    // An unknown shape has no volume to outline.
    if (shape < LIGHT_SHAPE_SPHERE || shape > LIGHT_SHAPE_SPOT) return;
    AddCrosses(lines);
    const qelColor4b lightColor = ColorBytes();
    if (shape == LIGHT_SHAPE_SPOT) {
        // The cone opens along +x from the apex at the owner.
        const qelVec3 apex = qelVec3() * worldFromLight;
        // The four rays meet the rim at quarter turns, which on this circle are +y, +z, -y and -z.
        const float quarter = qelMath::HALF_PI;
        for (int32 ray = 0; ray < SPOT_RAYS; ray++) {
            const qelVec3 rim = CirclePoint(0, 1.0f, quarter * static_cast<float>(ray), 1.0f);
            lines.Push(lightDebugLine_t{apex, rim * worldFromLight, lightColor});
        }
        AddCircle(lines, 0, 1.0f, OUTLINE_SEGMENTS, 1.0f, lightColor);
        // The inner circle shrinks linearly with the falloff: 0.25 gives a radius of 0.75, and 1
        // collapses it to a point.
        AddCircle(lines, 0, 1.0f - falloff, OUTLINE_SEGMENTS, 1.0f, INNER_GREY);
    } else if (shape == LIGHT_SHAPE_SPHERE) {
        for (int32 axis = 0; axis < 3; axis++) AddCircle(lines, axis, 1.0f, OUTLINE_SEGMENTS, 0.0f, lightColor);
        // Here the inner radius follows the root of the falloff: 0.25 gives 1 - 0.5 = 0.5. A
        // negative falloff is raised to 0 first, since its root would be NaN.
        const float inner = 1.0f - std::sqrt(std::max(falloff, 0.0f));
        for (int32 axis = 0; axis < 3; axis++) AddCircle(lines, axis, inner, INNER_SEGMENTS, 0.0f, INNER_GREY);
    }
}

void qelLightComponent::DrawDebug(void* drawContext) {
    const qelActor* owner = GetOwner();
    if (!owner || !(owner->Flags & AF_EDITORSELECTED)) return;
    float box[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
    const auto* view = static_cast<const qelRenderView*>(drawContext);
    // Without a view there is nothing to cull against and the light is drawn.
    if (view && !view->TestBoundingBox(box)) return;
    qelColor4b arrow;
    if (ArrowColor(arrow)) {
        // Row 0 is the light's +x axis in the world, still carrying the owner's scale; normalising
        // leaves the direction alone.
        qelVec3 forward = worldFromLight.GetRow(0);
        forward.Normalize();
        Draw_DebugArrow(owner->vOrigin, owner->vOrigin + forward * ARROW_LENGTH, ARROW_HEAD, arrow);
    }
    Draw_DebugBox(box, ColorBytes());
    Draw_DebugAxes(owner->vOrigin.x, owner->vOrigin.y, owner->vOrigin.z, AXES_LENGTH);
    // A sphere gives the most lines: up to 24 for the crosses, 3 * 40 for the outer circles and 3
    // * 12 for the inner ones, 180 in all.
    qelArray<lightDebugLine_t> lines(256);
    CollectVolumeLines(lines);
    // A box whose colour has no component above 1 ends here, as does an unknown shape.
    if (lines.Length() == 0) return;
    Draw_BindWhite();
    for (const lightDebugLine_t& line : lines) {
        g_batchedVertices.AddLineColor(line.start.x, line.start.y, line.start.z, line.end.x, line.end.y, line.end.z,
                                       line.color);
    }
    g_batchedVertices.DrawLines();
}
