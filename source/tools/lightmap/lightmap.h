#pragma once
// The lightmap builder: bakes the static light of a level map file (its
// lights and its sun, each tested for occlusion against the lit static
// meshes) into 2048 x 2048 pages and the map's lightmap block. The map is
// outside input: it is read by the checking map reader, and a placement or
// light that cannot be used is left out with a warning, never trusted.

#include <atomic>

#include "core/memHeap.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/levelData/mapData.h"
#include "math/bounds.h"
#include "math/matrix.h"
#include "math/vector.h"

class qelBlockArchive;

namespace qelLightmap {

// Placement flags the builder reads.
constexpr uint32 PLACEMENT_IGNORE_LIGHTMAP = 0x10;
constexpr uint32 PLACEMENT_LIGHTMAP_X2 = 0x20;
constexpr uint32 PLACEMENT_LIGHTMAP_X4 = 0x40;

// Light flags the builder reads.
constexpr uint8 LIGHT_INVERSE = 0x8;
constexpr uint8 LIGHT_LIGHTMAP = 0x20;

enum lightShape_t : int32 { SHAPE_POINT = 0, SHAPE_BOX = 1, SHAPE_SPOT = 2 };

// A part of a mesh file: a run of its indices drawn with one material.
struct lightmapMeshPart_t {
    int32 firstIndex = 0;
    int32 indexCount = 0;
    // Parts whose material sorts as masked, translucent or water are lit
    // but neither occlude nor go into the drawn vertex lists.
    bool opaque = true;
    qelBBox bounds;  // of the part's vertices, in mesh space
};

// The geometry of one mesh file, shared by every placement of it.
class qelLightmapMeshFile : public qelRefCountObject {
public:
    qelStr name;
    qelArray<qelVec3> vertices;
    qelArray<uint16> indices;
    qelArray<lightmapMeshPart_t> parts;
    qelBBox bounds;
};

struct lightmapSurface_t {
    qelVec3 normal;
    float distance = 0.0f;
    int32 page = -1;
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
    qelVec3 origin;
    qelVec3 sStep;
    qelVec3 tStep;
    qelVec3 sAxis;
    qelVec3 tAxis;
    qelBBox bounds;
    float texCoords[3][2] = {};
    uint16 indices[3] = {0, 0, 0};
    int32 triangle = 0;
    int32 part = 0;
    int32 placement = 0;
    int32 section = 0;
    qelVec3 corners[3];
};

struct lightmapMesh_t {
    mapStaticMesh_t record{};
    qelRefCountPtr<qelLightmapMeshFile> mesh;
    qelMatrix transform;
    int32 section = 0;
    int32 placement = 0;
    int32 texelSize = 16;
    // Each part's bounds widened by the texel size, then placed in the world.
    qelArray<qelBBox> partBounds;
    qelArray<qelArray<lightmapSurface_t>> surfaces;  // per part, in part order
};

struct lightmapSection_t {
    qelBBox bounds;
    qelArray<lightmapMesh_t> meshes{64};
};

struct lightmapTexel_t {
    qelVec3 position;
    float color[3] = {0.0f, 0.0f, 0.0f};
    const lightmapSurface_t* surface = nullptr;
    int32 x = 0;
    int32 y = 0;
};

struct lightmapLight_t {
    qelVec3 origin;
    float pitch = 0.0f;
    float roll = 0.0f;
    float yaw = 0.0f;
    qelVec3 scale;
    float falloff = 0.0f;
    float ambience = 0.0f;
    int32 shape = SHAPE_POINT;
    float color[3] = {0.0f, 0.0f, 0.0f};
    qelBBox bounds;
    uint8 flags = 0;
    // The game's light takes brightness 1 where its block has none.
    float brightness = 1.0f;
    qelMatrix inverse;
    qelMatrix forward;
};

}  // namespace qelLightmap

class qelLightmapBuilder : public qelHeapObject {
public:
    static constexpr int32 DEFAULT_TEXEL_SIZE = 16;
    static constexpr int32 PAGE_SIDE = 2048;
    // How far a sun ray reaches from a texel.
    static constexpr float SUN_RAY_LENGTH = 32768.0f;

    // An empty builder, for a map already in memory.
    qelLightmapBuilder();
    // Reads the map file from disk with the checking reader; IsLoaded says
    // whether it could, and LoadError why not.
    explicit qelLightmapBuilder(const char* mapPath);
    ~qelLightmapBuilder() override;
    qelLightmapBuilder(const qelLightmapBuilder&) = delete;
    qelLightmapBuilder& operator=(const qelLightmapBuilder&) = delete;

    bool IsLoaded() const { return m_loaded; }
    const qelStr& LoadError() const { return m_loadError; }
    const qelStr& MapPath() const { return m_mapPath; }
    const qelMapData& Map() const { return m_map; }

    // Sections, meshes and surfaces from the grid and the placements; false
    // (nothing built) when the grid's lists or sections do not agree.
    bool LoadSections(const qelMapData& map);
    // The sections, then, when they could be built, the lights and the sun.
    bool LoadLights(const qelMapData& map);
    void BuildMeshSurfaces(qelLightmap::lightmapMesh_t& mesh, const char* meshName);
    void PrepareSection(qelLightmap::lightmapSection_t& section);
    void BuildSurfaceParams(qelLightmap::lightmapSurface_t& surface, int32 texelSize) const;
    void NewPage();
    bool AllocBlock(int32 width, int32 height, int32& x, int32& y, int32& page);
    void AllocateSurface(qelLightmap::lightmapSurface_t& surface);
    void StoreTexel(const qelLightmap::lightmapTexel_t& texel);

    // The light of the map's lights at a texel (the sun's is added by ProcessTexel).
    void LightTexel(qelLightmap::lightmapTexel_t& texel) const;
    // Lights and sun: one texel job's work.
    void ProcessTexel(qelLightmap::lightmapTexel_t& texel) const;
    // True when no lit opaque triangle lies between start and end.
    bool Trace(const qelVec3& start, const qelVec3& end, float& fraction) const;

    // Block 7 of the map: the empty archive when no page was made.
    void WriteLightmapBlock(qelBlockArchive& out) const;
    // The build's output, once its jobs have ended: the map at its path
    // rewritten with the new block 7 (blocks 0 to 6 and 8 as they were read
    // when the build began, whatever the disk holds by now; later ones
    // dropped) through a temporary name, so a failed write
    // leaves the old map; then "lightmap%02d.png" per page in the working
    // folder; then, when the map was rewritten and the editor runs, the map
    // reloaded into it. Each
    // file that cannot be written is named in a warning; the others are
    // still written.
    void WriteMap() const;

    // From any thread while Lightmap_RunJobs runs: the build is to end as
    // soon as it can (its jobs return at once and no further section is
    // begun); what it made is then incomplete and must not be written.
    void AskToStop() { m_stop.store(1); }
    bool StopAsked() const { return m_stop.load(std::memory_order_relaxed) != 0; }

    const qelArray<uint8*>& Textures() const { return m_pages; }
    int32 PageCount() const { return m_pageCount; }
    qelArray<qelLightmap::lightmapSection_t>& Sections() { return m_sections; }
    qelArray<qelLightmap::lightmapTexel_t>& Texels() { return m_texels; }
    qelArray<qelLightmap::lightmapLight_t>& Lights() { return m_lights; }
    const float* SunColor() const { return m_sunColor; }
    const qelVec3& SunDirection() const { return m_sunDirection; }
    bool SunCastsLight() const { return (m_sunFlags & 1) == 0; }
    void SetSun(const float color[3], const qelVec3& direction, bool noLightmap);

private:
    void ReadLight(const mapActorEntry_t& actor, const qelDict& properties);
    void ReadSun(const mapActorEntry_t& actor, const qelDict& properties);
    qelRefCountPtr<qelLightmap::qelLightmapMeshFile> FindMesh(const char* name);
    bool Occluded(const qelLightmap::lightmapMesh_t& mesh, const qelBBox& box, const qelVec3& start,
                  const qelVec3& end, float& best) const;

    std::atomic<uint8> m_stop{0};
    int32 m_texelSize = DEFAULT_TEXEL_SIZE;
    int32 m_pageWidth = PAGE_SIDE;
    int32 m_pageHeight = PAGE_SIDE;
    qelArray<uint8*> m_pages{64};
    int32** m_columnHeights = nullptr;
    int32 m_pageCount = 0;
    qelArray<qelLightmap::lightmapTexel_t> m_texels{1024};
    qelArray<qelLightmap::lightmapSection_t> m_sections{64};
    qelArray<qelLightmap::lightmapLight_t> m_lights{64};
    float m_sunColor[3] = {0.0f, 0.0f, 0.0f};
    qelVec3 m_sunDirection;
    uint8 m_sunFlags = 0;
    bool m_loaded = false;
    qelStr m_loadError;
    qelMapData m_map;
    // The map file as it was read: the output keeps its other blocks.
    qelArray<uint8> m_mapBytes;
    qelStr m_mapPath;
    // Mesh files loaded so far, by name; a missing one is held as null.
    qelArray<qelStr> m_meshNames;
    qelArray<qelRefCountPtr<qelLightmap::qelLightmapMeshFile>> m_meshFiles;
};

// Progress of the build that runs: texels traced in the current section (of
// the section's texels) and sections finished. Written by the jobs and the
// build's thread, read by any.
extern std::atomic<int32> g_lightmapTracedTexels;
extern std::atomic<int32> g_lightmapSectionTexels;
extern std::atomic<int32> g_lightmapFinishedSections;

// Called after each section is stored: its index, the section count and its texels.
using lightmapSectionDone_t = void (*)(int32 section, int32 sections, int32 texels, void* user);

// The build's section loop: each section prepared, its texels traced by the
// job manager (one job per run of consecutive texels, list id 0, priority
// 2) and stored in order, until every section is done or the builder is
// asked to stop. Runs on the thread that calls it; the command's thread or
// a tool.
int32 Lightmap_RunJobs(qelLightmapBuilder* builder, lightmapSectionDone_t done = nullptr, void* user = nullptr);
