// The scene's view set-up and its lighting from the level's light
// components: the flicker, the light volumes, the baked vertex colours, the
// point lighting of meshes and the submission of static meshes.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/session.h"
#include "game/actors/actor.h"
#include "game/cheats/cheatFlags.h"
#include "game/components/lightComponent.h"
#include "game/gameLoop.h"
#include "game/world/gridSection.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneStats.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"

namespace {

// Turns the level's light components into the light that surfaces are drawn with. Static
// placements can have it baked: BuildVertexLighting fills a colour buffer through LightVertices.
// Meshes without such a buffer get one record from SampleLighting, taken at the centre of their
// bounds when AddStaticMesh queues their sections, and ShadingLight converts that record at draw
// time. Both routes use TestLightVolume for reach and attenuation, and both enter the level's
// ambience at a quarter, so a change of scale in one place must be made in all of them. SetupView
// separately copies the camera's values into the scene.
constexpr int8 FLICKER_TABLE[90] = {
    9,  7,  8,  11, 8,  14, 25, 12, 18, 23, 26, 14, 4,  18, 14, 29, 41, 30, 27, 25, 27, 35, 30,
    22, 31, 27, 17, 14, 0,  2,  2,  13, 13, 9,  5,  2,  2,  9,  24, 31, 34, 29, 21, 24, 10, 13,
    3,  6,  1,  19, 31, 39, 29, 30, 20, 20, 1,  15, 26, 20, 24, 31, 29, 24, 26, 15, 15, 2,  17,
    8,  7,  17, 14, 9,  12, 12, 4,  12, 5,  10, 13, 5,  3,  2,  10, 9,  8,  21, 21, 24};

// Lights reach vertices and meshes this far beyond their bounds.
constexpr float VERTEX_LIGHT_REACH = 256.0f;
// Growing the bounds only widens the choice of candidates; the volume test still decides what
// lights the point. It does matter that a lamp was gathered, because SampleLighting then no longer
// returns its default record.
constexpr float SAMPLE_LIGHT_REACH = 512.0f;


// The product a * b with w as the scalar part. Swapping the arguments changes the sign of the
// cross terms, so the order of the calls in SetupView matters.
qelQuat Hamilton(const qelQuat& a, const qelQuat& b) {
    return qelQuat(a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
                   a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z));
}

bool IsFinite(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A zero scale makes light-from-world singular: such a light lights nothing.
bool IsUsableLight(const qelLightComponent& light) {
    for (int32 i = 0; i < 16; i++) {
        if (!std::isfinite(light.lightFromWorld.m[i]) || !std::isfinite(light.worldFromLight.m[i])) return false;
    }
    return IsFinite(light.bounds.min) && IsFinite(light.bounds.max) && light.lightFromWorld.GetScale().x > 0.0f &&
           light.lightFromWorld.GetScale().y > 0.0f && light.lightFromWorld.GetScale().z > 0.0f;
}

// Boxes that merely touch count as overlapping.
bool Overlaps(const qelBBox& a, const qelBBox& b) {
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

bool Inside(const qelBBox& box, const qelVec3& p) {
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

qelVec3 FastNormalized(const qelVec3& v) {
    return v * qelMath::InvSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// (0, -1, 0) turned about y by the pitch, about x by minus the roll, then
// about z by the yaw.
qelVec3 BoxLightDirection(const qelActor* owner) {
    // Without an owner all angles are 0 and the result is (0, -1, 0). A yaw of 90 degrees alone
    // turns that into (1, 0, 0).
    const float pitch = owner ? owner->pitch : 0.0f;
    const float roll = owner ? -owner->roll : 0.0f;
    const float yaw = owner ? owner->yaw : 0.0f;
    qelVec3 d(0.0f, -1.0f, 0.0f);
    d = qelVec3(d.x * std::cos(pitch) + d.z * std::sin(pitch), d.y, -d.x * std::sin(pitch) + d.z * std::cos(pitch));
    d = qelVec3(d.x, d.y * std::cos(roll) - d.z * std::sin(roll), d.y * std::sin(roll) + d.z * std::cos(roll));
    d = qelVec3(d.x * std::cos(yaw) - d.y * std::sin(yaw), d.x * std::sin(yaw) + d.y * std::cos(yaw), d.z);
    return d;
}

// Keeps a channel within 0 to 255: 200 plus 100 gives 255, and 50 less 80 gives 0.
int32 AddClamped(int32 base, int32 amount, bool inverse) {
    if (!inverse) return std::min(base + amount, 255);
    const int32 result = base - amount;
    return result < 1 ? 0 : result;
}

// Truncated like a float-to-int conversion, but bounded first so that no
// huge or non-finite value reaches the conversion.
int32 ColorChannel(float value) {
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0f)) return 0;
    return static_cast<int32>(std::min(value, 255.0f));
}

bool InEditor() { return qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR; }

}  // namespace

void qelRenderSceneLocal::SetupView(qelRenderView& view, const qelQuat* extraRotation) {
    m_viewWidth = view.m_width;
    m_viewHeight = view.m_height;
    m_viewAspect = view.m_aspect;
    m_zNear = view.m_zNear;
    m_zFar = view.m_zFar;
    m_viewYaw = view.m_yaw;
    m_viewPitch = qelAngle::Wrap(-view.m_pitch);
    m_viewRoll = qelAngle::Wrap(-view.m_roll);
    m_viewOrigin = view.m_origin;
    m_fov = view.m_fov;
    // The field of view is in degrees and applies to the vertical; the horizontal tangent follows
    // from the aspect. At 90 degrees t is 1, and an aspect of 1.5 makes m_tangentX 1.5.
    const float t = std::tan(view.m_fov * 0.5f * qelMath::PI / 180.0f);
    m_tangent = t;
    m_tangentY = t;
    m_tangentX = t * view.m_aspect;

    const float pitch = m_viewPitch;
    const float turn = qelAngle::Wrap(view.m_yaw + qelMath::PI);
    // Quaternions take half the angle. Pitch turns about x and yaw, moved by half a turn, about z;
    // the extra rotation is multiplied on last.
    const qelQuat rx(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f));
    const qelQuat rz(0.0f, 0.0f, std::sin(turn * 0.5f), std::cos(turn * 0.5f));
    const qelQuat extra = extraRotation ? *extraRotation : qelQuat();
    m_cameraRotation = Hamilton(Hamilton(rx, rz), extra);
}

float qelRenderSceneLocal::GetFlicker(const qelVec3& position) {
    // The squared length times its inverse root gives the length without a separate square root.
    const float r2 = position.x * position.x + position.y * position.y + position.z * position.z;
    float distance = r2 * qelMath::InvSqrt(r2);
    // A broken position must not pick an entry through an undefined cast; a
    // late tick count plus a far light must not wrap.
    if (!std::isfinite(distance)) distance = 0.0f;
    distance = std::min(distance, 1.0e9f);
    const int64 ticks = g_pSession ? g_pSession->m_tics : 0;
    // Distance from the world origin shifts the phase, so that lights in different places do not
    // flicker in step. With 100 ticks and a distance of 200, n is 120 and the index 30. Each entry
    // lasts 4 ticks, and the cycle repeats after 360.
    const int64 n = ticks + static_cast<int64>(0.1f * distance);
    const int64 index = (n >> 2) % 90;
    // The remainder of a negative n is negative or zero in C++, so 90 is added to bring it back
    // into the table.
    return static_cast<float>(FLICKER_TABLE[index < 0 ? index + 90 : index]) / 48.0f;
}

bool qelRenderSceneLocal::TestLightVolume(const qelLightComponent& light, qelVec3& q, sceneLightSample_t& out) {
    // Works in light space, where the volume lies within -1 to 1 on each axis. The upper limit on
    // x is not tested here: both callers reject q.x >= 1 first. Note that q is changed for box
    // lights, and the caller sees the change.
    if (q.x <= -1.0f || std::fabs(q.y) >= 1.0f || std::fabs(q.z) >= 1.0f) return false;
    float a = 0.0f;
    switch (light.shape) {
        case LIGHT_SHAPE_SPHERE: {
            const float r2 = q.x * q.x + q.y * q.y + q.z * q.z;
            if (r2 > 1.0f) return false;
            // Two roots of the squared radius give the root of the radius: at radius 0.25, r2 is
            // 0.0625 and a is 0.5.
            a = std::min(std::sqrt(std::sqrt(r2)), 1.0f);
            break;
        }
        case LIGHT_SHAPE_BOX:
            // By symmetry one corner stands for all eight, and the largest coordinate tells how
            // close the point is to a face.
            q = qelVec3(std::fabs(q.x), std::fabs(q.y), std::fabs(q.z));
            a = std::max({q.x, q.y, q.z});
            break;
        case LIGHT_SHAPE_SPOT: {
            // The cone opens along +x with its side offset at most x. The point (0.5, 0.3, 0)
            // gives a = 0.3 / 0.5 = 0.6. Testing x first keeps the division away from zero.
            const float side2 = q.y * q.y + q.z * q.z;
            if (!(q.x > 0.0f) || side2 > q.x * q.x) return false;
            a = std::min(std::sqrt(side2), 1.0f) / q.x;
            break;
        }
        default:
            return false;
    }
    // Light is full inside and fades over the last falloff part of the range. With falloff 0.5, a
    // = 0.4 gives 1 and a = 0.9 gives 0.1 / 0.5 = 0.2. A falloff of 0 never reaches the division,
    // since a is at most 1.
    out.attenuation = light.falloff > 1.0f - a ? (1.0f - a) / light.falloff : 1.0f;
    // Box lights shine in one direction taken from their owner; the others shine outward from
    // their centre through the point.
    const qelVec3 direction = light.shape == LIGHT_SHAPE_BOX ? BoxLightDirection(light.GetOwner()) : q;
    out.direction = FastNormalized(direction);
    return true;
}

void qelRenderSceneLocal::LightVertices(const qelMeshFormat::staticVertex_t* vertices, int32 count,
                                        const qelBBox& bounds, const qelMatrix& transform, uint32* colors) const {
    uint32 base = 0xFF000000u;
    // Red takes the lowest byte and alpha stays 0xFF. An ambience of 1 gives 63.75, cut to 63, so
    // the starting colour is 0xFF3F3F3F.
    for (int32 c = 0; c < 3; c++) base |= static_cast<uint32>(ColorChannel(m_lightAmbience[c] * 255.0f * 0.25f)) << (c * 8);
    std::fill(colors, colors + count, base);

    for (const qelLightComponent* light : m_lightComponents) {
        if (!(light->flags & LCF_VERTEX) || !IsUsableLight(*light)) continue;
        // A cheap test on the whole mesh that saves testing each vertex against lights that are
        // far away.
        if (!Overlaps(light->bounds + VERTEX_LIGHT_REACH, bounds)) continue;
        const bool inverse = (light->flags & LCF_INVERSE) != 0;
        for (int32 v = 0; v < count; v++) {
            const qelVec3 position(vertices[v].xyz[0], vertices[v].xyz[1], vertices[v].xyz[2]);
            const qelVec3 p = transform.TransformPoint(position);
            if (!IsFinite(p) || !Inside(light->bounds, p)) continue;
            qelVec3 q = light->lightFromWorld.TransformPoint(p);
            sceneLightSample_t sample;
            if (q.x >= 1.0f || !TestLightVolume(*light, q, sample)) continue;
            const qelVec3 normal(vertices[v].normal[0], vertices[v].normal[1], vertices[v].normal[2]);
            const qelVec3 n = FastNormalized(light->lightFromWorld.TransformVector(transform.TransformVector(normal)));
            // The sample direction runs from the light to the vertex, so a normal that faces the
            // light has a negative dot product; the minus makes it positive.
            const float lit = -(n.x * sample.direction.x + n.y * sample.direction.y + n.z * sample.direction.z);
            // The light's ambience is the share that ignores the angle. With ambience 0.2, lit 0.5
            // and attenuation 0.5 the power is (0.8 * 0.5 + 0.2) * 0.5 = 0.3, which at brightness
            // and colour 1 adds 76 to the channel.
            const float power =
                std::max(((1.0f - light->ambience) * std::max(lit, 0.0f) + light->ambience) * sample.attenuation, 0.0f);
            const float color[3] = {light->color.x, light->color.y, light->color.z};
            for (int32 c = 0; c < 3; c++) {
                const int32 amount = ColorChannel(light->brightness * color[c] * power * 255.0f);
                const int32 shift = c * 8;
                // Clamped after every light, so the order of lights can matter: from 250, adding
                // 50 and then taking 100 gives 155, while the other order gives 200.
                const int32 channel = AddClamped(static_cast<int32>((colors[v] >> shift) & 0xFF), amount, inverse);
                colors[v] = (colors[v] & ~(0xFFu << shift)) | static_cast<uint32>(channel) << shift;
            }
        }
    }
}

// A mesh with no vertices, or with fewer kept in memory than it claims, leaves colorBuffer as it
// was. Otherwise a new buffer replaces it, with one 4-byte colour per vertex in the order of the
// mesh's own vertices.
void qelRenderSceneLocal::BuildVertexLighting(qelStaticMesh* mesh, qelRefCountPtr<qelRHIBuffer>& colorBuffer,
                                              const qelBBox& bounds, const qelMatrix& transform) {
    if (!mesh || mesh->m_vertexCount <= 0 || mesh->m_vertices.Length() < static_cast<uint32>(mesh->m_vertexCount)) {
        return;
    }
    const uint32 count = static_cast<uint32>(mesh->m_vertexCount);
    colorBuffer = qelRHI::cState->CreateVertexBuffer(nullptr, count, 4, RBU_STATIC);
    if (!colorBuffer.IsValid()) return;
    colorBuffer->Bind();
    // Lit in memory the program can read back, then copied into the buffer.
    qelArray<uint32> colors(count);
    // Gives the array its length; LightVertices then overwrites every entry with the ambience
    // before it adds lights.
    for (uint32 i = 0; i < count; i++) colors.Push(0);
    LightVertices(mesh->m_vertices.begin(), mesh->m_vertexCount, bounds, transform, colors.begin());
    void* mapped = colorBuffer->AllocateAndMap(RBA_WRITE, false);
    if (mapped) {
        std::memcpy(mapped, colors.begin(), count * sizeof(uint32));
        colorBuffer->Unmap();
    }
    colorBuffer->Unbind();
}

// Works in two passes over the nearby lights. The first sums colour and finds one dominant
// direction; the second splits each light into a part from the front and a part from behind that
// direction. With no usable light near, the defaults set here are the answer.
void qelRenderSceneLocal::SampleLighting(const qelVec3& point, const qelBBox& bounds, sceneLighting_t& out) {
    std::copy(m_lightDirectionColor, m_lightDirectionColor + 4, out.directionColor);
    std::fill(out.ambience, out.ambience + 4, 1.0f);
    std::copy(m_lightDirection, m_lightDirection + 3, out.direction);
    std::copy(m_lightDirection, m_lightDirection + 3, out.directionCopy);

    struct gathered_t {
        const qelLightComponent* light;
        qelVec3 direction;
        float weight;
        float sign;
    };
    qelArray<gathered_t> gathered;
    for (const qelLightComponent* light : m_lightComponents) {
        if (IsUsableLight(*light) && Overlaps(light->bounds + SAMPLE_LIGHT_REACH, bounds)) {
            gathered.Push({light, qelVec3(), 0.0f, (light->flags & LCF_INVERSE) ? -1.0f : 1.0f});
        }
    }
    if (gathered.Length() == 0) return;

    float colorSum[3] = {0, 0, 0};
    qelVec3 directionSum;
    for (gathered_t& entry : gathered) {
        const qelLightComponent& light = *entry.light;
        qelVec3 q = light.lightFromWorld.TransformPoint(point);
        sceneLightSample_t sample;
        // A light that does not reach the point keeps its weight of 0 and so adds nothing in the
        // second pass.
        if (q.x >= 1.0f || !TestLightVolume(light, q, sample)) continue;
        // Steps one unit outward in light space, so the difference points back toward the light.
        // For a sphere light and q = (0.5, 0, 0) the outer point is (1.5, 0, 0), and the direction
        // runs along -x.
        const qelVec3 lightPoint = light.worldFromLight.TransformPoint(q + sample.direction);
        entry.direction = FastNormalized(point - lightPoint);
        const float color[3] = {light.color.x, light.color.y, light.color.z};
        for (int32 c = 0; c < 3; c++) colorSum[c] += light.brightness * color[c] * sample.attenuation * 255.0f * entry.sign;
        entry.weight = sample.attenuation * (1.0f - 0.5f * light.ambience);
        const qelActor* owner = light.GetOwner();
        // Flicker scales the weight but not colorSum, so it changes the directional part and the
        // back light while the summed colour stays steady.
        if ((light.flags & LCF_FLICKER) && owner) entry.weight *= GetFlicker(owner->vOrigin);
        // The absolute value leaves the sign to entry.sign, which makes an inverse light pull the
        // direction away from itself.
        const float strength = std::fabs(light.brightness * (color[0] + color[1] + color[2]));
        directionSum += entry.direction * (entry.weight * strength * entry.sign);
    }

    qelVec3 direction = directionSum * qelMath::InvSqrt(directionSum.x * directionSum.x +
                                                        directionSum.y * directionSum.y +
                                                        directionSum.z * directionSum.z);
    direction.x = -direction.x;
    direction.y = -direction.y;

    float front[3] = {0, 0, 0};
    float back[3] = {0, 0, 0};
    for (const gathered_t& entry : gathered) {
        const float c = direction.x * entry.direction.x + direction.y * entry.direction.y +
                        direction.z * entry.direction.z;
        // The share counted as coming from behind: 0 when aligned, 0.2 at c = 0.6, and never more
        // than a half, which is used for all negative c.
        const float h = 0.5f * (c < 0.0f ? 1.0f : 1.0f - c);
        const float color[3] = {entry.light->color.x, entry.light->color.y, entry.light->color.z};
        for (int32 i = 0; i < 3; i++) {
            const float base = entry.light->brightness * color[i] * 255.0f;
            front[i] += base * (1.0f - h) * entry.weight;
            back[i] += base * h * entry.weight * entry.sign;
        }
    }

    const bool noFront = front[0] == 0.0f && front[1] == 0.0f && front[2] == 0.0f;
    const bool noColor = colorSum[0] == 0.0f && colorSum[1] == 0.0f && colorSum[2] == 0.0f;
    // Lights that were gathered but do not reach the point, or that cancel out exactly, leave the
    // level's own light, stored at a quarter like any sampled value.
    if (noFront || noColor) {
        for (int32 i = 0; i < 4; i++) {
            out.ambience[i] = m_lightAmbience[i] * 0.25f;
            out.directionColor[i] = m_lightDirectionColor[i] * 0.25f;
        }
    } else {
        for (int32 i = 0; i < 3; i++) {
            // Half of the back light joins the ambience. A sum of 100 with back 40 becomes 120. If
            // inverse lights push the sum below zero, the deficit comes off the front: -30 turns a
            // front of 100 into 70. That has to happen before the clamp, which would raise the sum
            // to 5 and lose the deficit.
            colorSum[i] += 0.5f * back[i];
            if (colorSum[i] < 0.0f) front[i] += colorSum[i];
            colorSum[i] = std::clamp(colorSum[i], 5.0f, 255.0f);
            front[i] = std::clamp(front[i], 5.0f, 255.0f);
            out.directionColor[i] = std::clamp(front[i] / 255.0f, 0.0f, 1.0f);
            // With a sum of 120 and a level ambience of 0.4 this is 0.75 * 0.47 + 0.1, about 0.45.
            out.ambience[i] = 0.75f * std::clamp(colorSum[i] / 255.0f, 0.0f, 1.0f) + 0.25f * m_lightAmbience[i];
        }
        out.directionColor[3] = 1.0f;
        out.ambience[3] = 1.0f;
    }
    out.direction[0] = direction.x;
    out.direction[1] = direction.y;
    out.direction[2] = direction.z;
    std::copy(out.direction, out.direction + 3, out.directionCopy);
}

// A sampled record holds light as the vertex colours do: a quarter of it
// (the level's ambience enters at a quarter, lamps add up past white in
// eight bits). The surface programs take whole light, so the record goes up
// four times over, at most 1 a channel. Where lamps are near but none
// reaches the point, the record has no direction of its own and its light
// is the sun's: it shines from the sun's direction, as on the level's own
// surfaces, instead of leaving the actor to the ambience alone.
sceneLighting_t qelRenderSceneLocal::ShadingLight(const sceneLighting_t& sampled) const {
    sceneLighting_t light = sampled;
    for (int32 i = 0; i < 3; i++) {
        // A stored 0.2 becomes 0.8, while 0.3 would be 1.2 and stops at 1.
        light.ambience[i] = std::clamp(sampled.ambience[i] * 4.0f, 0.0f, 1.0f);
        light.directionColor[i] = std::clamp(sampled.directionColor[i] * 4.0f, 0.0f, 1.0f);
    }
    light.ambience[3] = 1.0f;
    light.directionColor[3] = 1.0f;
    const bool directionless = sampled.direction[0] == 0.0f && sampled.direction[1] == 0.0f &&
                               sampled.direction[2] == 0.0f;
    const float* direction = directionless ? m_lightDirection : sampled.direction;
    std::copy(direction, direction + 3, light.direction);
    std::copy(direction, direction + 3, light.directionCopy);
    return light;
}

// One translucent or water section is enough: AddStaticMesh then samples no light for any section
// of the mesh.
bool qelRenderSceneLocal::MeshHasBlendedSections(const qelStaticMesh* mesh) {
    for (const qelStaticMesh::section_t& section : mesh->m_sections) {
        const qelMaterial* material = section.material.Get();
        if (material && (material->m_sort == MSO_TRANSLUCENT || material->m_sort == MSO_WATER)) return true;
    }
    return false;
}

// The result is a plain pointer without a reference of its own; the holder's reference ends with
// this function.
qelMaterial* qelRenderScene_BuiltInMaterial(const char* name) {
    qelRefCountPtr<qelMaterial> holder;
    g_materialManager.LoadMaterial(holder, name);
    return holder.Get();
}

// Queues one record per section and draws nothing yet. The records hold plain pointers to the
// mesh's buffers, the material and the view, so these must live until the lists have been drawn.
void qelRenderSceneLocal::AddStaticMesh(qelRenderView& view, qelStaticMesh* mesh, qelStaticMeshPlacement* placement,
                                        const qelMatrix& transform, const qelBBox& bounds) {
    if (!mesh || !mesh->m_pVertexBuffer.IsValid() || !mesh->m_pIndexBuffer.IsValid()) return;
    g_renderSceneCounters.visibleMeshes++;
    const uint32 cheats = qelGame::cLocal ? qelGame::cLocal->m_cheatFlags : 0;
    const bool editor = InEditor();
    const bool blended = MeshHasBlendedSections(mesh);
    bool sampled = false;
    sceneLighting_t lighting;

    for (const qelStaticMesh::section_t& section : mesh->m_sections) {
        if (!section.material.IsValid()) continue;
        qelMaterial* material = section.material.Get();
        // Wireframe wins over both cheats, and black over red. The swap comes before the checks
        // below, so the flags and the sort order that count are those of the replacement.
        if (m_bWireframe) {
            material = qelRenderScene_BuiltInMaterial("_wireframe");
        } else if (cheats & CHEAT_SUPERSOR_BLACK) {
            material = qelRenderScene_BuiltInMaterial("_supersor_black");
        } else if (cheats & CHEAT_SUPERSOR_RED) {
            material = qelRenderScene_BuiltInMaterial("_supersor_red");
        }
        if (!material || ((material->m_flags & MTF_NODRAW) && !editor)) continue;

        // The map file's value may name a set the material does not have.
        int32 textureIndex = placement ? placement->map.textureIndex - 1 : -1;
        // The map counts from 1, so 3 means index 2 and 0 means none. An index beyond the
        // material's frames is treated as none, which lets the selectable default below take over.
        if (textureIndex >= static_cast<int32>(material->m_frames.Length())) textureIndex = -1;
        if ((material->m_flags & MTF_SELECTABLE) && textureIndex < 0) textureIndex = g_mpTextureSet.GetInt();

        sceneSurface_t surf;
        surf.material = material;
        surf.pVertexBuffer = mesh->m_pVertexBuffer.Get();
        surf.pIndiceBuffer = mesh->m_pIndexBuffer.Get();
        surf.pVertexColorBuffer = placement ? placement->colorBuffer.Get() : nullptr;
        surf.nVerts = mesh->m_vertexCount;
        surf.nTris = mesh->m_indexCount;
        surf.worldTransform = transform;
        surf.textureIndex = textureIndex;
        surf.view = &view;
        const float box[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
        std::copy(box, box + 6, surf.bounds);
        std::fill(surf.lighting.directionColor, surf.lighting.directionColor + 4, 1.0f);
        std::fill(surf.lighting.ambience, surf.lighting.ambience + 4, 1.0f);
        surf.firstIndex = section.firstIndex;
        surf.indexCount = section.indexCount;
        // Baked colours make a sample unnecessary. Surfaces that skip this step are drawn with the
        // level's light by UploadSurfaceLight, unless bOwnLighting is set.
        if (!surf.pVertexColorBuffer && !blended) {
            // Every section of one placement is lit at the same point.
            if (!sampled) SampleLighting(bounds.Center(), bounds, lighting);
            sampled = true;
            surf.lighting = lighting;
            surf.bOwnLighting = 1;
        }
        // The sort order of the material actually used picks the list, and with it the pass that
        // draws the section.
        m_surfaces[ListFor(false, material->m_sort)].Push(surf);
    }
}
