// The lightmap builder's light: the map's lights and sun, the occlusion
// trace against the lit meshes, the texel jobs and the lightmap block.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/blockArchive.h"
#include "framework/dict.h"
#include "framework/stack.h"
#include "game/actors/actorFactory.h"
#include "game/levelData/mapWriter.h"
#include "math/mathlib.h"
#include "system/parallelJobManager.h"
#include "system/system.h"
#include "tools/lightmap/lightmap.h"

using namespace qelLightmap;

// Reads the map's lights and sun, lights texels against the placed meshes and fills the lightmap
// block. LoadLights builds the sections before it reads any light. Lightmap_RunJobs then takes
// section after section: it prepares the texels, hands them in runs to jobs, waits, and stores the
// colours. A job calls ProcessTexel, which adds the lights through LightTexel and then the sun,
// both asking Trace whether the way is open. Jobs share the builder for reading and write their
// own texels, so sections and lights must not change while they run.
std::atomic<int32> g_lightmapTracedTexels{0};
std::atomic<int32> g_lightmapSectionTexels{0};
std::atomic<int32> g_lightmapFinishedSections{0};

namespace {

// How far a light's volume reaches along each local axis at scale 1.
constexpr float LIGHT_REACH = 2048.0f;
// The trace's search box reaches past the segment by this much across and
// by the second figure up and down.
constexpr float TRACE_MARGIN_XY = 4.0f;
constexpr float TRACE_MARGIN_Z = 12.0f;
// "il_triangles" numbers vertices with 16 bits.
constexpr uint32 MAX_LOOKUP_VERTICES = 65536;
constexpr uint32 LOOKUP_GROWTH = 4096;

// The builder the running jobs read.
const qelLightmapBuilder* s_pBuilder = nullptr;

// Texels one job lights: enough that a job's cost dwarfs handing it out
// (each hand-out takes the list's fetch lock and sends the thread back to
// its choice of list), few enough that the threads still share a small
// section evenly.
constexpr int32 TEXELS_PER_JOB = 256;

// A run of consecutive texels of the section, lit one after another exactly
// as one job each would light them.
struct texelRun_t {
    // Points into the builder's texel array, so a run is valid only until the next section is
    // prepared.
    lightmapTexel_t* first = nullptr;
    int32 count = 0;
};

void Job_ProcessTexel(void* data) {
    const texelRun_t& run = *static_cast<const texelRun_t*>(data);
    // A stopped build's section is thrown away: its remaining runs end at once.
    if (s_pBuilder->StopAsked()) return;
    // Runs do not overlap, so the jobs write their texels without a lock.
    for (int32 i = 0; i < run.count; i++) s_pBuilder->ProcessTexel(run.first[i]);
    // Added once per run, so progress moves in steps of up to 256. Relaxed order is enough because
    // the counter guards no other data.
    g_lightmapTracedTexels.fetch_add(run.count, std::memory_order_relaxed);
}
qelJobRegistration s_processTexelJob(Job_ProcessTexel, "Job_ProcessTexel");

// The section's texels cut into runs of TEXELS_PER_JOB (the last shorter).
void CutIntoRuns(qelArray<lightmapTexel_t>& texels, qelArray<texelRun_t>& runs) {
    runs.Clear();
    const int32 count = static_cast<int32>(texels.Length());
    for (int32 first = 0; first < count; first += TEXELS_PER_JOB) {
        texelRun_t run;
        run.first = &texels[static_cast<uint32>(first)];
        // 600 texels give runs of 256, 256 and 88; no texels give no runs.
        run.count = std::min(TEXELS_PER_JOB, count - first);
        runs.Push(run);
    }
}

// A mesh the segment may hit, with the fraction along the segment at which it enters the mesh's
// bounds.
struct traceCandidate_t {
    const lightmapMesh_t* mesh;
    float fraction;
};

qelVec3 Vec3(const float v[3]) { return qelVec3(v[0], v[1], v[2]); }

bool LightIsFinite(const mapActor_t& header) {
    return Vec3(header.origin).IsFinite() && Vec3(header.scale).IsFinite() && std::isfinite(header.yaw) &&
           std::isfinite(header.pitch) && std::isfinite(header.roll);
}

// Cleared first, so a missing key gives black and a short text leaves the rest at zero: "1 0.5"
// reads as (1, 0.5, 0).
void ReadColor(const qelDict& properties, float color[3]) {
    color[0] = color[1] = color[2] = 0.0f;
    qelStr text;
    if (properties.GetString("color", text)) std::sscanf(text.c_str(), "%f %f %f", &color[0], &color[1], &color[2]);
}

// A present flag key sets its bit when its value is not 0 and clears it otherwise.
void ReadFlag(const qelDict& properties, const char* key, uint8 bit, uint8& flags) {
    int32 value = 0;
    if (!properties.GetInt(key, value)) return;
    // With flags 0x28 and bit 0x8, a value of 0 leaves 0x20 and any other value leaves 0x28.
    flags = value != 0 ? static_cast<uint8>(flags | bit) : static_cast<uint8>(flags & ~bit);
}

constexpr const char* LIGHT_CLASS = "qelLightComponent";
constexpr const char* SUN_CLASS = "qelSunLightComponent";

// The actor's first block of the class in the map, or null.
const mapComponentEntry_t* BlockOf(const mapActorEntry_t& actor, const char* className) {
    if (!actor.hasComponentList) return nullptr;
    for (const mapComponentEntry_t& component : actor.components) {
        if (component.className == className) return &component;
    }
    return nullptr;
}

const qelDict* DefinitionBlock(const qelSharedPtr<qelActorDefinition>& definition, const char* className) {
    return definition.IsValid() ? definition->ComponentBlock(className) : nullptr;
}

// The light's inverse matrix maps its volume onto the cube from -1 to 1. The edge itself is
// outside, and so is a NaN.
bool InsideVolume(const qelVec3& local) {
    for (int32 axis = 0; axis < 3; axis++) {
        if (!(local[axis] > -1.0f && local[axis] < 1.0f)) return false;
    }
    return true;
}

// How far into the light's volume a local position lies (0 at the origin,
// 1 at its edge); false when the shape does not reach it.
bool ShapeDistance(int32 shape, const qelVec3& local, float& distance) {
    switch (shape) {
    case SHAPE_POINT: {
        const float d2 = local.UnitSq();
        if (d2 > 1.0f) return false;
        // The double root makes the distance rise quickly near the centre: a d2 of 0.0625 gives
        // 0.5, not 0.25.
        distance = std::clamp(std::sqrt(std::sqrt(d2)), 0.0f, 1.0f);
        return true;
    }
    case SHAPE_BOX:
        // LightTexel has already tested the cube with InsideVolume, so there is nothing left to
        // reject for a box.
        distance = std::max({std::fabs(local.x), std::fabs(local.y), std::fabs(local.z)});
        return true;
    case SHAPE_SPOT: {
        // The spot opens along local +x. This test also keeps the division below away from zero.
        if (local.x <= 0.0f) return false;
        const float r2 = local.y * local.y + local.z * local.z;
        if (r2 > local.x * local.x) return false;
        // Measures how far off the axis the position lies, not how far along it: 0 on the axis and
        // 1 on the cone's edge, where the radius equals x. The position (0.5, 0.25, 0) gives 0.5.
        distance = std::clamp(std::sqrt(r2), 0.0f, 1.0f) / local.x;
        return true;
    }
    default:
        return false;
    }
}

// Boxes that only touch count as overlapping. Height is ignored, so a section's z range plays no
// part in Trace.
bool OverlapsXY(const qelBBox& a, const qelBBox& b) {
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y;
}

// Where the segment crosses the triangle's plane going from its front (or
// back) side to the other, and whether the crossing lies inside the triangle.
bool HitsTriangle(const qelVec3* p, const qelVec3& start, const qelVec3& end, float& t) {
    qelVec3 n = (p[1] - p[0]).Cross(p[2] - p[1]);
    n.Normalize();
    // The first pass tests the front side; the second turns the normal round and walks the edges
    // the other way, so triangles block from both sides.
    for (int32 side = 0; side < 2; side++) {
        const qelVec3 on = side == 0 ? p[0] : p[2];
        const float ds = n.Dot(start) - n.Dot(on);
        const float de = n.Dot(end) - n.Dot(on);
        // The segment must start on or before the plane and end on or behind it. The strict de <
        // ds leaves out segments parallel to the plane and keeps the divisor above zero.
        if (de < ds && ds >= 0.0f && de <= 0.0f) {
            // With ds = 3 and de = -1 the crossing lies at 3 / 4 = 0.75 of the segment.
            t = ds / (ds - de);
            if (t >= 0.0f && t <= 1.0f) {
                const qelVec3 h = start + (end - start) * t;
                const int32 order[2][3][2] = {{{0, 1}, {1, 2}, {2, 0}}, {{1, 0}, {2, 1}, {0, 2}}};
                for (const auto& edge : order[side]) {
                    // The crossing is inside when no edge sees it on the wrong side; a point
                    // exactly on an edge counts as a hit.
                    if (((p[edge[0]] - h).Cross(p[edge[1]] - h)).Dot(n) < 0.0f) return false;
                }
                return true;
            }
        }
        n = (p[1] - p[2]).Cross(p[0] - p[1]);
        n.Normalize();
    }
    return false;
}

}  // namespace

// The direction points towards the sun and is stored as given. It should have unit length, since
// ProcessTexel uses its dot product with the normal as a cosine.
void qelLightmapBuilder::SetSun(const float color[3], const qelVec3& direction, bool noLightmap) {
    for (int32 c = 0; c < 3; c++) m_sunColor[c] = color[c];
    m_sunDirection = direction;
    m_sunFlags = noLightmap ? 1 : 0;
}

// The lights are read as the game spawns them: a component block of the map
// is applied first and, its properties being parsed once, alone (absent keys
// take the property defaults); a light of the actor's definition that the
// map has no block of keeps the definition's values.
bool qelLightmapBuilder::LoadLights(const qelMapData& map) {
    // Sections come first; if they cannot be built, the light list is left as it was.
    if (!LoadSections(map)) return false;
    m_lights.Clear();
    for (const mapActorEntry_t& actor : map.actors) {
        const qelSharedPtr<qelActorDefinition> definition = g_pActorFactory->FindDefinition(actor.header.type);
        for (const char* className : {LIGHT_CLASS, SUN_CLASS}) {
            const mapComponentEntry_t* block = BlockOf(actor, className);
            // A map block without properties ends the matter for this class: the definition's
            // values are not used in its place.
            if (block && !block->hasProperties) continue;
            // Holds the map's dictionary until the end of this pass, as the plain pointer below
            // may refer to it.
            const qelSharedPtr<qelDict> fromMap = block ? MapData_PropertyDictionary(*block) : qelSharedPtr<qelDict>();
            const qelDict* properties = block ? fromMap.Get() : DefinitionBlock(definition, className);
            if (!properties) continue;
            // Tested only once a light or sun has been found, so other actors with bad numbers
            // cause no warning here.
            if (!LightIsFinite(actor.header)) {
                g_pSystem->Warning("lightmap: the light of actor type %d at TID %d has a non-finite origin, scale or "
                                   "angle; left out\n", actor.header.type, actor.header.tid);
                continue;
            }
            if (std::strcmp(className, LIGHT_CLASS) == 0) {
                ReadLight(actor, *properties);
            } else {
                ReadSun(actor, *properties);
            }
        }
    }
    return true;
}

void qelLightmapBuilder::ReadLight(const mapActorEntry_t& actor, const qelDict& properties) {
    lightmapLight_t light;
    const mapActor_t& header = actor.header;
    properties.GetFloat("falloff", light.falloff);
    properties.GetFloat("ambience", light.ambience);
    properties.GetFloat("brightness", light.brightness, light.brightness);
    properties.GetInt("shape", light.shape);
    ReadColor(properties, light.color);
    const char* keys[] = {"bVertex", "bDeferred", "bInverse", "bFlicker", "bLightmap"};
    const uint8 bits[] = {0x1, 0x2, LIGHT_INVERSE, 0x10, LIGHT_LIGHTMAP};
    // The flags start at 0, so a light without a "bLightmap" key does not have LIGHT_LIGHTMAP set;
    // it is still listed, but LightTexel passes it by.
    for (int32 i = 0; i < 5; i++) ReadFlag(properties, keys[i], bits[i], light.flags);
    if (light.shape < SHAPE_POINT || light.shape > SHAPE_SPOT) {
        g_pSystem->Warning("lightmap: the light of actor type %d at TID %d has shape %d, which is none of point (0), "
                           "box (1) or spot (2); left out\n", header.type, header.tid, light.shape);
        return;
    }
    light.origin = Vec3(header.origin);
    light.pitch = header.pitch;
    light.roll = header.roll;
    light.yaw = header.yaw;
    light.scale = Vec3(header.scale);
    qelMatrix forward;
    // The rows scale the unit cube to the light's size: a scale of 0.5 reaches 1024 units along
    // that axis. The turns follow, and the origin is added last so that it is not turned with
    // them.
    forward.SetRow(0, qelVec3(LIGHT_REACH * header.scale[0], 0.0f, 0.0f));
    forward.SetRow(1, qelVec3(0.0f, LIGHT_REACH * header.scale[1], 0.0f));
    forward.SetRow(2, qelVec3(0.0f, 0.0f, LIGHT_REACH * header.scale[2]));
    forward.SetTranslation(qelVec3());
    forward.RotateZ(header.yaw);
    forward.RotateY(header.roll);
    forward.RotateX(header.pitch);
    forward.SetTranslation(forward.GetTranslation() + light.origin);
    light.forward = forward;
    // Takes world positions into the cube that InsideVolume and ShapeDistance work in.
    light.inverse = forward.Inverse();
    // The world box around the turned cube, a cheap first test before a texel is transformed.
    light.bounds = qelBBox(qelVec3(-1.0f, -1.0f, -1.0f), qelVec3(1.0f, 1.0f, 1.0f)) * forward;
    m_lights.Push(light);
}

// There is one sun, so the last one read gives the colour and direction. The flag starts from its
// present value, so an absent "bNoLightmap" leaves it alone.
void qelLightmapBuilder::ReadSun(const mapActorEntry_t& actor, const qelDict& properties) {
    const mapActor_t& header = actor.header;
    ReadColor(properties, m_sunColor);
    uint8 flags = m_sunFlags;
    ReadFlag(properties, "bNoLightmap", 1, flags);
    m_sunFlags = flags;
    // The angles are in radians, and the height is weighted by 3 before normalizing, which lifts
    // the sun. A yaw of 0 with a pitch of 30 degrees gives (0, -0.866, 1.5), which becomes about
    // (0, -0.5, 0.866), or 60 degrees up.
    m_sunDirection = qelVec3(-std::cos(header.pitch) * std::sin(header.yaw),
                             -std::cos(header.pitch) * std::cos(header.yaw), 3.0f * std::sin(header.pitch));
    m_sunDirection.NormalizeExact();
}

void qelLightmapBuilder::LightTexel(lightmapTexel_t& texel) const {
    const qelVec3& p = texel.position;
    for (const lightmapLight_t& light : m_lights) {
        // The tests run from cheap to costly: flag, world box, shape, and the trace last.
        if (!(light.flags & LIGHT_LIGHTMAP) || !light.bounds.ContainsPoint(p)) continue;
        const qelVec3 local = p * light.inverse;
        float distance = 0.0f;
        if (!InsideVolume(local) || !ShapeDistance(light.shape, local, distance)) continue;
        float fraction = 1.0f;
        if (!Trace(p, light.origin, fraction)) continue;
        // Full strength until the remaining distance drops below the falloff, then a linear fade.
        // With falloff 0.5, a distance of 0.25 gives 1 and 0.75 gives 0.25 / 0.5 = 0.5. A falloff
        // of 0 means no fade.
        const float attenuation = light.falloff > 1.0f - distance ? (1.0f - distance) / light.falloff : 1.0f;
        qelVec3 n = light.inverse.TransformVector(texel.surface->normal);
        n.Normalize();
        qelVec3 l = local;
        l.Normalize();
        // The local position is also the direction from the light to the texel, hence the minus: a
        // surface facing the light gives 1, one facing away gives 0.
        const float lambert = std::max(0.0f, -l.Dot(n));
        // Ambience is the share that ignores the angle. A lambert of 0.5 with ambience 0.2 gives
        // 0.5 * 0.8 + 0.2 = 0.6, before attenuation.
        const float intensity = std::max(0.0f, (lambert * (1.0f - light.ambience) + light.ambience) * attenuation);
        for (int32 c = 0; c < 3; c++) {
            const float contribution = light.brightness * light.color[c] * intensity;
            // Clamped after each light, so the order of the lights matters. From 0.8, adding 0.5
            // and then taking 0.3 away gives 0.7; the other way round gives 1.
            texel.color[c] = (light.flags & LIGHT_INVERSE) ? std::max(texel.color[c] - contribution, 0.0f)
                                                           : std::min(texel.color[c] + contribution, 1.0f);
        }
    }
}

void qelLightmapBuilder::ProcessTexel(lightmapTexel_t& texel) const {
    LightTexel(texel);
    if (!SunCastsLight()) return;
    const float d = m_sunDirection.Dot(texel.surface->normal);
    float fraction = 1.0f;
    // Surfaces turned away from the sun are ruled out before the long trace is paid for.
    if (d > 0.0f && Trace(texel.position, texel.position + m_sunDirection * SUN_RAY_LENGTH, fraction)) {
        // The sun comes after the lights, so inverse lights do not darken it. The sum may pass 1
        // here; ChannelByte caps it when the texel is stored.
        for (int32 c = 0; c < 3; c++) texel.color[c] += std::clamp(std::clamp(d, 0.0f, 1.0f) * m_sunColor[c], 0.0f, 1.0f);
    }
}

// Goes through the triangles of the mesh's opaque parts whose boxes meet the search box and lowers
// best to the nearest hit. It returns true only if this mesh came nearer than best already was. As
// best starts at 1, a triangle met exactly at the segment's end does not block.
bool qelLightmapBuilder::Occluded(const lightmapMesh_t& mesh, const qelBBox& box, const qelVec3& start,
                                  const qelVec3& end, float& best) const {
    bool hit = false;
    const qelLightmapMeshFile& file = *mesh.mesh;
    for (uint32 p = 0; p < file.parts.Length(); p++) {
        if (!file.parts[p].opaque || !mesh.partBounds[p].Overlaps(box)) continue;
        for (const lightmapSurface_t& surface : mesh.surfaces[p]) {
            float t = 1.0f;
            if (HitsTriangle(surface.corners, start, end, t) && t < best) {
                best = t;
                hit = true;
            }
        }
    }
    return hit;
}

// Collects the meshes whose bounds the segment may enter, sorts them by where it enters, and tests
// their triangles nearest first. On return, fraction is the nearest hit, or 1 when the way is
// open.
bool qelLightmapBuilder::Trace(const qelVec3& start, const qelVec3& end, float& fraction) const {
    fraction = 1.0f;
    qelBBox box;
    for (int32 axis = 0; axis < 3; axis++) {
        const float margin = axis == 2 ? TRACE_MARGIN_Z : TRACE_MARGIN_XY;
        box.min[axis] = std::min(start[axis], end[axis]) - margin;
        box.max[axis] = std::max(start[axis], end[axis]) + margin;
    }
    qelStack<traceCandidate_t> candidates(128);
    for (const lightmapSection_t& section : m_sections) {
        if (!OverlapsXY(section.bounds, box)) continue;
        for (const lightmapMesh_t& mesh : section.meshes) {
            if (!mesh.mesh.IsValid()) continue;
            const qelBBox bounds(mesh.record.boundsMin, mesh.record.boundsMax);
            float entry = 0.0f;
            // Judged by x and y alone. Such a mesh gets fraction 0, so it sorts to the front and
            // is tested whatever its height.
            const bool startInside = start.x >= bounds.min.x && start.x <= bounds.max.x &&
                                     start.y >= bounds.min.y && start.y <= bounds.max.y;
            if (startInside) {
                candidates.Push({&mesh, 0.0f});
            } else if (OverlapsXY(bounds, box) && bounds.LineIntersect(start, end, entry) && entry >= 0.0f &&
                       entry <= 1.0f) {
                candidates.Push({&mesh, entry});
            }
        }
    }
    // Also keeps the code below from taking the address of the first entry of an empty stack.
    if (candidates.Count() == 0) return true;
    traceCandidate_t* first = &candidates[0];
    std::sort(first, first + candidates.Count(),
              [](const traceCandidate_t& a, const traceCandidate_t& b) { return a.fraction < b.fraction; });
    bool hit = false;
    for (uint32 i = 0; i < candidates.Count(); i++) {
        // A mesh entered beyond the nearest hit cannot hold a nearer one, and neither can those
        // sorted after it. After a hit at 0.3, a mesh entered at 0.4 ends the loop.
        if (fraction <= 0.0f || candidates[i].fraction > fraction) break;
        hit |= Occluded(*candidates[i].mesh, box, start, end, fraction);
    }
    return !hit && fraction == 1.0f;
}

// Writes one entry per section, even an empty one, so that the order matches the grid. Within a
// section the triangles are grouped by page into lookups. Without any page the block is marked as
// not present.
void qelLightmapBuilder::WriteLightmapBlock(qelBlockArchive& out) const {
    mapLightmaps_t lightmaps;
    lightmaps.present = m_pageCount > 0;
    if (lightmaps.present) {
        for (const lightmapSection_t& section : m_sections) {
            mapLightmapSection_t& written = *lightmaps.sections.PushNew();
            written.lookups.Clear();
            // Per page, the lookup entry its surfaces go into now.
            qelArray<int32> current;
            // -1 means that no lookup has been started for the page in this section.
            for (int32 page = 0; page < m_pageCount; page++) current.Push(-1);
            for (const lightmapMesh_t& mesh : section.meshes) {
                for (uint32 p = 0; p < mesh.surfaces.Length(); p++) {
                    const bool drawn = mesh.mesh->parts[p].opaque;
                    for (const lightmapSurface_t& surface : mesh.surfaces[p]) {
                        if (surface.page < 0) continue;  // never allocated: its section was not prepared
                        int32& entry = current[static_cast<uint32>(surface.page)];
                        // Vertices come in threes, so a lookup ends at 65,535: three more would
                        // make 65,538, past the limit.
                        const bool full =
                            entry >= 0 && written.lookups[static_cast<uint32>(entry)].vertices.Length() + 3 >
                                              MAX_LOOKUP_VERTICES;
                        // A surface that is not drawn can start the first lookup for its page, but
                        // it adds no vertices and so never needs a further one.
                        if (entry < 0 || (drawn && full)) {
                            mapLightmapLookup_t* lookup = written.lookups.PushNew();
                            *lookup = mapLightmapLookup_t();
                            lookup->page = surface.page;
                            // Grown in large steps: a lookup may take 65,536 vertices.
                            lookup->vertices = qelArray<mapLightmapVertex_t>(LOOKUP_GROWTH);
                            lookup->indices = qelArray<uint16>(LOOKUP_GROWTH);
                            entry = static_cast<int32>(written.lookups.Length()) - 1;
                        }
                        if (!drawn) continue;
                        // Fetched by index after a possible PushNew, since growing the array may
                        // move its entries.
                        mapLightmapLookup_t& lookup = written.lookups[static_cast<uint32>(entry)];
                        for (int32 c = 0; c < 3; c++) {
                            const qelVec3& corner = surface.corners[c];
                            // Taken before the push, so it is the position the new vertex is about
                            // to get. Corners are not shared between triangles.
                            lookup.indices.Push(static_cast<uint16>(lookup.vertices.Length()));
                            lookup.vertices.Push(mapLightmapVertex_t{corner.x, corner.y, corner.z,
                                                                     surface.texCoords[c][0], surface.texCoords[c][1]});
                        }
                    }
                }
            }
        }
        // Pages are written in the order they were made, which is the number that lookup->page
        // refers to.
        for (const uint8* page : m_pages) {
            if (!MapFile_CompressLightmapPage(page, *lightmaps.compressedPages.PushNew())) {
                g_pSystem->Error("lightmap: a page cannot be compressed");
            }
        }
    }
    MapFile_BuildLightmaps(lightmaps, out);
}

// Returns 0 even when the build was stopped, so a caller that needs to know must ask StopAsked.
int32 Lightmap_RunJobs(qelLightmapBuilder* builder, lightmapSectionDone_t done, void* user) {
    // Set before any job is submitted, as a job receives only its run and finds the builder here.
    s_pBuilder = builder;
    g_lightmapFinishedSections = 0;
    qelArray<lightmapSection_t>& sections = builder->Sections();
    const int32 count = static_cast<int32>(sections.Length());
    qelArray<texelRun_t> runs(1024);
    for (int32 i = 0; i < count && !builder->StopAsked(); i++) {
        builder->PrepareSection(sections[static_cast<uint32>(i)]);
        // Reset before the new total is stored, so a reader does not see the last section's count
        // against a smaller total.
        g_lightmapTracedTexels = 0;
        qelArray<lightmapTexel_t>& texels = builder->Texels();
        const int32 texelCount = static_cast<int32>(texels.Length());
        g_lightmapSectionTexels = texelCount;
        CutIntoRuns(texels, runs);
        const int32 jobs = static_cast<int32>(runs.Length());
        qelParallelJobList* list = g_pParallelJobManager->AllocJobList(0, JOB_PRIORITY_MEDIUM, jobs, 0);
        // Jobs get pointers to the entries of runs, which point on into texels; neither array may
        // change before Wait returns.
        for (texelRun_t& run : runs) list->AddJob(Job_ProcessTexel, &run);
        list->Submit(nullptr);
        list->Wait();
        g_pParallelJobManager->FreeJobList(list);
        // Runs on the calling thread after all jobs have ended, so the pages need no lock.
        for (const lightmapTexel_t& texel : texels) builder->StoreTexel(texel);
        g_lightmapFinishedSections.fetch_add(1);
        if (done) done(i, count, texelCount, user);
    }
    s_pBuilder = nullptr;
    return 0;
}
