// The lightmap builder's input and layout: grid sections and their lit
// placements turned into triangles (surfaces), each surface's texel grid
// and texture axes, and the packing of the grids into pages.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/binFile.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapPlacement.h"
#include "math/mathlib.h"
#include "renderer/material.h"
#include "renderer/meshFormat.h"
#include "system/system.h"
#include "tools/lightmap/lightmap.h"

using namespace qelLightmap;

namespace {

// Turns the map's grid and placements into world-space triangles, then takes one section at a time
// to texels and page rectangles. LoadSections fills m_sections through BuildMeshSurfaces, which
// takes its geometry from FindMesh's cache. PrepareSection computes the surfaces' grids, fills
// m_texels with entries that point at those surfaces, and reserves page space through
// AllocateSurface. StoreTexel finds its pixel through that pointer, so it may run only after
// PrepareSection for the same section. Pages and their column heights grow over the whole build,
// while m_texels holds one section.
constexpr int32 MAX_MATERIAL_NAME = 512;
// A section's texels are held to what eight full pages take: a map's
// placement scales are outside input, and a texel array sized from them
// unchecked could ask for any amount of memory.
constexpr int64 MAX_SECTION_PAGES = 8;
// The material sort of parts that occlude and are drawn with their lightmap.
constexpr uint32 SORT_DEFAULT = 0;

int64 BytesLeft(qelBinFile& file) { return file.BufferLength() - file.Position(); }

// Appends the indices of all parts to one shared array and lets a part remember its run in it. The
// counts are compared with the bytes left before anything is sized from them, so a damaged count
// fails here instead of asking for memory. On failure the mesh stays half filled and LoadMeshFile
// drops it.
bool ReadParts(qelBinFile& file, qelLightmapMeshFile& mesh) {
    const int32 count = static_cast<int32>(file.Read32());
    // Each part takes at least its name's terminator and its count.
    if (file.HasError() || count < 0 || count * int64{5} > BytesLeft(file)) return false;
    for (int32 p = 0; p < count; p++) {
        char material[MAX_MATERIAL_NAME];
        if (!qelMeshFormat::ReadName(file, material, sizeof(material))) return false;
        const int32 triangles = static_cast<int32>(file.Read32());
        // Widened before the multiplication, as a large triangle count times 3 would not fit 32
        // bits. An index takes two bytes: 1000 triangles make 3000 indices and need 6000 bytes in
        // the file.
        const int64 indexCount = 3 * static_cast<int64>(triangles);
        if (file.HasError() || triangles < 0 || indexCount * 2 > BytesLeft(file)) return false;
        lightmapMeshPart_t* part = mesh.parts.PushNew();
        *part = lightmapMeshPart_t();
        qelRefCountPtr<qelMaterial> holder;
        g_materialManager.LoadMaterial(holder, material);
        // A part whose material gives no valid holder counts as opaque, so it still occludes and
        // is still drawn.
        part->opaque = !holder.IsValid() || holder->m_sort == SORT_DEFAULT;
        // Taken before this part's indices are pushed: the length so far is where its run begins.
        part->firstIndex = static_cast<int32>(mesh.indices.Length());
        part->indexCount = static_cast<int32>(indexCount);
        mesh.indices.Resize(mesh.indices.Length() + static_cast<uint32>(indexCount) + 1);
        for (int64 i = 0; i < indexCount; i++) mesh.indices.Push(file.Read16());
    }
    return !file.HasError();
}

// Must follow ReadParts, as it checks the indices and fills the part bounds that ReadParts set up.
// One non-finite position or one index out of range rejects the whole file.
bool ReadVertices(qelBinFile& file, qelLightmapMeshFile& mesh) {
    const int32 count = static_cast<int32>(file.Read32());
    if (file.HasError() || count <= 0 || count * qelMeshFormat::STATIC_VERTEX_BYTES > BytesLeft(file)) return false;
    // Checked once here, so that later lookups of a vertex by index need no test of their own.
    // With 4 vertices, index 3 passes and index 4 fails the file.
    for (uint16 index : mesh.indices) {
        if (index >= count) return false;
    }
    mesh.vertices.Resize(static_cast<uint32>(count) + 1);
    mesh.bounds.Clear();
    for (int32 i = 0; i < count; i++) {
        qelMeshFormat::staticVertex_t v;
        qelMeshFormat::ReadStaticVertex(file, v);
        const qelVec3 position(v.xyz[0], v.xyz[1], v.xyz[2]);
        if (!position.IsFinite()) return false;
        mesh.vertices.Push(position);
        mesh.bounds.AddPoint(position);
    }
    // A part's box covers the vertices its own indices name, not the whole file's; a vertex used
    // by two parts widens both boxes.
    for (lightmapMeshPart_t& part : mesh.parts) {
        part.bounds.Clear();
        for (int32 i = 0; i < part.indexCount; i++) part.bounds.AddPoint(mesh.vertices[mesh.indices[part.firstIndex + i]]);
    }
    return !file.HasError();
}

// A static mesh file read through the package file system with the mesh
// format's readers, as the loader reads it but without any GPU buffer;
// null when it is missing, damaged or has no triangles.
qelRefCountPtr<qelLightmapMeshFile> LoadMeshFile(const char* name) {
    qelRefCountPtr<qelLightmapMeshFile> none;
    void* data = nullptr;
    const int32 size = g_pPakFile ? g_pPakFile->OpenFile(name, &data, g_tagFile) : 0;
    if (size <= 0 || !data) return none;
    qelBinFile file;
    file.Attach(data, size, true);
    qelRefCountPtr<qelLightmapMeshFile> mesh(new qelLightmapMeshFile);
    mesh->name = name;
    file.Read32();  // the version: every one is read alike
    for (int32 i = 0; i < 6; i++) file.ReadFloat();  // stored bounds: computed from the vertices instead
    // The order of the tests matters: the indices are read first, an empty list ends the load, and
    // the vertices are then checked against them.
    if (!ReadParts(file, *mesh) || mesh->indices.Length() == 0 || !ReadVertices(file, *mesh)) return none;
    return mesh;
}

bool PlacementIsFinite(const mapStaticMesh_t& record) {
    return record.origin.IsFinite() && record.scale.IsFinite() && std::isfinite(record.yaw) &&
           std::isfinite(record.pitch) && std::isfinite(record.roll);
}

// The major axis of a normal; ties go to the lower axis.
int32 MajorAxis(const qelVec3& normal) {
    const float x = std::fabs(normal.x), y = std::fabs(normal.y), z = std::fabs(normal.z);
    // A zero normal ties on all axes and gives 0, so a caller that divides by the major component
    // must test it for zero first, as BuildSurfaceParams does.
    if (x >= y && x >= z) return 0;
    if (y >= x && y >= z) return 1;
    return 2;
}

// The texel grid's columns or rows along one axis: truncated to whole
// texels, and held to the page by shrinking the axis that maps onto it.
int32 FitToPage(float size, int32 page, qelVec3& axis) {
    // Written as a negated test so that NaN takes this branch too and never reaches the cast
    // below. A size of 2048 on a 2048 page stays as it is; 4096 halves the axis and returns 2048.
    if (!(size <= static_cast<float>(page))) {
        axis *= static_cast<float>(page) / size;
        return page;
    }
    return static_cast<int32>(size);
}

// An axis of the texel grid moved into the surface's plane, one texel long.
qelVec3 StepInPlane(qelVec3 axis, const qelVec3& normal, int32 major, float texelSize) {
    axis.Normalize();
    // Shifting along the major axis makes the step perpendicular to the normal. For normal (0.6,
    // 0, 0.8) and the x axis the dot product is 0.6, so z becomes -0.75; at texel size 16 the step
    // is (16, 0, -12). It measures one texel along the grid axis, not along the slope. The
    // normal's major component must not be zero.
    axis[major] -= axis.Dot(normal) / normal[major];
    return axis * texelSize;
}

uint8 ChannelByte(float value) {
    if (!(value > 0.0f)) return 0;  // NaN as well
    // Truncates rather than rounds: 0.5 gives 127, and only values of 1 or more give 255. Sums
    // above 1 are capped here.
    return static_cast<uint8>(std::min(value, 1.0f) * 255.0f);
}

}  // namespace

qelLightmapBuilder::qelLightmapBuilder() = default;

qelLightmapBuilder::qelLightmapBuilder(const char* mapPath) : m_mapPath(mapPath) {
    mapReadReport_t report;
    m_loaded = MapFile_ReadDiskCopy(mapPath, m_mapBytes, m_map, report);
    if (!m_loaded) m_loadError = report.error;
}

qelLightmapBuilder::~qelLightmapBuilder() {
    // The per-page arrays go before the table that holds their pointers. Without a page the loop
    // does nothing and the table is null.
    for (int32 i = 0; i < m_pageCount; i++) QEL_FREE(m_columnHeights[i]);
    if (m_columnHeights) QEL_FREE(m_columnHeights);
    for (uint8* page : m_pages) QEL_FREE(page);
}

// Names and files are pushed together, so one index serves both arrays. A failed load is
// remembered as well, which keeps a missing file from being opened again for each of its
// placements.
qelRefCountPtr<qelLightmapMeshFile> qelLightmapBuilder::FindMesh(const char* name) {
    for (uint32 i = 0; i < m_meshNames.Length(); i++) {
        if (m_meshNames[i] == name) return m_meshFiles[i];
    }
    m_meshNames.Push(qelStr(name));
    m_meshFiles.Push(LoadMeshFile(name));
    return m_meshFiles.Last();
}

bool qelLightmapBuilder::LoadSections(const qelMapData& map) {
    m_sections.Clear();
    // A cell has two numbers, x and y, in each list: 6 values make 3 cells. An odd length or lists
    // of different lengths are refused before anything is indexed.
    const uint32 cells = map.cellMins.Length() / 2;
    if (cells == 0 || map.cellMins.Length() != map.cellMaxs.Length() || map.cellMins.Length() % 2 != 0) return false;
    m_sections.Resize(cells + 1);
    for (uint32 i = 0; i < cells; i++) {
        lightmapSection_t* section = m_sections.PushNew();
        section->meshes.Clear();
        // The height range is a stand-by for cells without placements; where there are placements
        // it is replaced below by the range of their meshes.
        section->bounds = qelBBox(qelVec3(map.cellMins[2 * i], map.cellMins[2 * i + 1], -1000.0f),
                                  qelVec3(map.cellMaxs[2 * i], map.cellMaxs[2 * i + 1], 1000.0f));
    }
    if (map.sections.Length() != cells) return false;
    for (uint32 i = 0; i < cells; i++) {
        const qelArray<mapPlacementEntry_t>& placements = map.sections[i].placements;
        if (placements.Length() == 0) continue;
        lightmapSection_t& section = m_sections[i];
        // Starts inside out, so that the first mesh's bounds replace both values.
        section.bounds.min.z = 1e30f;
        section.bounds.max.z = -1e30f;
        for (uint32 p = 0; p < placements.Length(); p++) {
            const mapPlacementEntry_t& placement = placements[p];
            if (placement.record.flags & PLACEMENT_IGNORE_LIGHTMAP) continue;
            if (!PlacementIsFinite(placement.record)) {
                g_pSystem->Warning("lightmap: placement %u of section %u (%s) has a non-finite origin, scale or angle; "
                                   "left out\n", p, i, placement.meshName.c_str());
                continue;
            }
            lightmapMesh_t* mesh = section.meshes.PushNew();
            *mesh = lightmapMesh_t();
            // A copy, so BuildMeshSurfaces can rewrite its bounds while the map stays unchanged.
            mesh->record = placement.record;
            mesh->section = static_cast<int32>(i);
            mesh->placement = static_cast<int32>(p);
            BuildMeshSurfaces(*mesh, placement.meshName.c_str());
            // Read after BuildMeshSurfaces, which has by then put the computed bounds into the
            // record. A mesh that could not be loaded still has the map's own bounds here.
            section.bounds.min.z = std::min(section.bounds.min.z, mesh->record.boundsMin.z);
            section.bounds.max.z = std::max(section.bounds.max.z, mesh->record.boundsMax.z);
        }
    }
    return true;
}

// Places one mesh file in the world: bounds, part boxes and one surface per triangle, all in part
// order so that one part index serves the file and the placement. If the file is missing, the mesh
// pointer stays null and Trace passes the placement by.
void qelLightmapBuilder::BuildMeshSurfaces(lightmapMesh_t& mesh, const char* meshName) {
    mesh.mesh = FindMesh(meshName);
    if (!mesh.mesh.IsValid() || mesh.mesh->parts.Length() == 0) return;
    const qelLightmapMeshFile& file = *mesh.mesh;
    qelMatrix turn = MapPlacement_Matrix(mesh.record);
    // The translation is taken out so that the box is only turned and scaled; the origin is added
    // separately and put back into mesh.transform below.
    turn.SetTranslation(qelVec3());

    int32 texelSize = m_texelSize;
    if (mesh.record.flags & PLACEMENT_LIGHTMAP_X2) texelSize >>= 1;
    // The two flags add up. From a default of 16, X2 gives 8, X4 gives 4 and both give 2. The
    // floor of 2 below keeps the size from reaching zero, by which BuildSurfaceParams divides.
    if (mesh.record.flags & PLACEMENT_LIGHTMAP_X4) texelSize >>= 2;
    mesh.texelSize = std::max(texelSize, 2);
    const float widen = static_cast<float>(mesh.texelSize);

    const qelBBox bounds = file.bounds * turn + mesh.record.origin;
    // Finite origins and scales can still overflow when multiplied. Dropping the mesh pointer here
    // keeps the placement out of both the surfaces and the trace.
    if (!bounds.min.IsFinite() || !bounds.max.IsFinite()) {
        g_pSystem->Warning("lightmap: placement %d of section %d (%s) reaches past any finite bounds; left out\n",
                           mesh.placement, mesh.section, meshName);
        mesh.mesh = qelRefCountPtr<qelLightmapMeshFile>();
        return;
    }
    // Widening gives flat meshes some thickness: a floor at height 0 with texel size 16 gets a box
    // from -16 to 16.
    mesh.record.boundsMin = bounds.min - qelVec3(widen, widen, widen);
    mesh.record.boundsMax = bounds.max + qelVec3(widen, widen, widen);
    mesh.transform = turn;
    mesh.transform.SetTranslation(mesh.record.origin);

    mesh.partBounds.Clear();
    mesh.surfaces.Clear();
    for (uint32 p = 0; p < file.parts.Length(); p++) {
        const lightmapMeshPart_t& part = file.parts[p];
        const qelBBox widened(part.bounds.min - qelVec3(widen, widen, widen), part.bounds.max + qelVec3(widen, widen, widen));
        mesh.partBounds.Push(widened * mesh.transform);
        qelArray<lightmapSurface_t>& surfaces = *mesh.surfaces.PushNew();
        surfaces.Clear();
        surfaces.Resize(static_cast<uint32>(part.indexCount / 3) + 1);
        for (int32 t = 0; t < part.indexCount / 3; t++) {
            lightmapSurface_t* surface = surfaces.PushNew();
            *surface = lightmapSurface_t();
            for (int32 c = 0; c < 3; c++) {
                surface->indices[c] = file.indices[part.firstIndex + 3 * t + c];
                surface->corners[c] = file.vertices[surface->indices[c]] * mesh.transform;
                surface->bounds.AddPoint(surface->corners[c]);
            }
            const qelVec3* p3 = surface->corners;
            // Corners (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1). HitsTriangle forms its
            // normal from the same edges, so the front side agrees in both.
            surface->normal = (p3[1] - p3[0]).Cross(p3[2] - p3[1]);
            surface->normal.NormalizeExact();
            // The plane's distance from the world origin; BuildSurfaceParams uses it to put the
            // grid on the triangle.
            surface->distance = surface->normal.Dot(p3[0]);
            surface->triangle = t;
            surface->part = static_cast<int32>(p);
            surface->placement = mesh.placement;
            surface->section = mesh.section;
        }
    }
}

void qelLightmapBuilder::BuildSurfaceParams(lightmapSurface_t& surface, int32 texelSize) const {
    const float T = static_cast<float>(texelSize);
    qelVec3 size;
    for (int32 axis = 0; axis < 3; axis++) {
        // Snapped outward to whole texels, and the +1 counts both ends. With a texel size of 16,
        // an extent from 5 to 37 becomes 0 to 48, which takes 4 samples: 0, 16, 32 and 48.
        surface.bounds.min[axis] = T * std::floor(surface.bounds.min[axis] / T);
        surface.bounds.max[axis] = T * std::ceil(surface.bounds.max[axis] / T);
        size[axis] = (surface.bounds.max[axis] - surface.bounds.min[axis]) / T + 1.0f;
    }
    // The grid is laid along the two axes other than the major one: y and z for x, x and z for y,
    // x and y for z. Seen along its major axis the triangle shows its largest area.
    const int32 major = MajorAxis(surface.normal);
    const int32 sIndex = major == 0 ? 1 : 0;
    const int32 tIndex = major == 2 ? 1 : 2;
    surface.sAxis = qelVec3();
    surface.tAxis = qelVec3();
    surface.sAxis[sIndex] = 1.0f / T;
    surface.tAxis[tIndex] = 1.0f / T;
    surface.width = FitToPage(size[sIndex], m_pageWidth, surface.sAxis);
    surface.height = FitToPage(size[tIndex], m_pageHeight, surface.tAxis);

    surface.origin = surface.bounds.min;
    if (surface.normal[major] != 0.0f) {
        // Slides the corner of the box along the major axis onto the plane. With normal (0,0,1),
        // distance 10 and a corner at height 0, the height becomes 10.
        surface.origin[major] -= (surface.normal.Dot(surface.bounds.min) - surface.distance) / surface.normal[major];
        surface.sStep = StepInPlane(surface.sAxis, surface.normal, major, T);
        surface.tStep = StepInPlane(surface.tAxis, surface.normal, major, T);
    } else {
        // A triangle without area: its texels stay at the grid's corner.
        surface.sStep = qelVec3();
        surface.tStep = qelVec3();
    }
}

// Works in passes: grids are computed and counted, the texels are made, then page space is
// reserved. The count comes first so that the limit is tested before the texel array is sized.
void qelLightmapBuilder::PrepareSection(lightmapSection_t& section) {
    int64 total = 0;
    for (lightmapMesh_t& mesh : section.meshes) {
        for (qelArray<lightmapSurface_t>& part : mesh.surfaces) {
            for (lightmapSurface_t& surface : part) {
                BuildSurfaceParams(surface, mesh.texelSize);
                total += static_cast<int64>(surface.width) * surface.height;
            }
        }
    }
    m_texels.Clear();
    // With 2048 x 2048 pages this is 33,554,432 texels.
    const int64 limit = MAX_SECTION_PAGES * m_pageWidth * m_pageHeight;
    if (total > limit) {
        g_pSystem->Warning("lightmap: section %d needs %lld texels, more than the %lld of %lld pages; its surfaces are "
                           "left without lightmaps\n", section.meshes.Length() > 0 ? section.meshes[0].section : -1,
                           static_cast<long long>(total), static_cast<long long>(limit),
                           static_cast<long long>(MAX_SECTION_PAGES));
        for (lightmapMesh_t& mesh : section.meshes) mesh.surfaces.Clear();
        return;
    }
    if (total > 0) m_texels.Resize(static_cast<uint32>(total) + 1);
    for (const lightmapMesh_t& mesh : section.meshes) {
        for (const qelArray<lightmapSurface_t>& part : mesh.surfaces) {
            for (const lightmapSurface_t& surface : part) {
                for (int32 y = 0; y < surface.height; y++) {
                    for (int32 x = 0; x < surface.width; x++) {
                        lightmapTexel_t* texel = m_texels.PushNew();
                        *texel = lightmapTexel_t();
                        // Lifted 0.01 along the normal, so a ray that leaves from the front side
                        // starts clear of the texel's own triangle.
                        texel->position = surface.origin + surface.sStep * static_cast<float>(x) +
                                          surface.tStep * static_cast<float>(y) + surface.normal * 0.01f;
                        // Points into the mesh's surface array, which must therefore not change
                        // until the section's texels are stored. The page and position that the
                        // surface receives below are seen through this pointer.
                        texel->surface = &surface;
                        texel->x = x;
                        texel->y = y;
                    }
                }
            }
        }
    }
    for (lightmapMesh_t& mesh : section.meshes) {
        for (qelArray<lightmapSurface_t>& part : mesh.surfaces) {
            for (lightmapSurface_t& surface : part) AllocateSurface(surface);
        }
    }
}

// Both arrays start zeroed: a column height of 0 means an empty column, and pixels that no surface
// covers stay 0 in all four channels.
void qelLightmapBuilder::NewPage() {
    m_pageCount++;
    m_columnHeights = static_cast<int32**>(
        QEL_REALLOC(m_columnHeights, sizeof(int32*) * static_cast<uint64>(m_pageCount), g_tagStatic));
    m_columnHeights[m_pageCount - 1] =
        static_cast<int32*>(QEL_CALLOC(sizeof(int32) * static_cast<uint64>(m_pageWidth), g_tagStatic));
    m_pages.Push(static_cast<uint8*>(
        QEL_CALLOC(static_cast<uint64>(m_pageWidth) * static_cast<uint64>(m_pageHeight) * 4, g_tagStatic)));
}

// Keeps, for each page column, the first free row, and puts the block where its highest column is
// lowest. With heights 5, 5, 3, 3 and a width of 2, x = 0 gives row 5, x = 1 is given up, and x =
// 2 wins with row 3. Ties go to the leftmost place, and the first page with room is used.
bool qelLightmapBuilder::AllocBlock(int32 width, int32 height, int32& outX, int32& outY, int32& outPage) {
    for (int32 page = 0; page < m_pageCount; page++) {
        const int32* columns = m_columnHeights[page];
        int32 best = m_pageHeight;
        int32 bestX = 0;
        for (int32 x = 0; x <= m_pageWidth - width; x++) {
            int32 highest = 0;
            int32 i = 0;
            for (; i < width; i++) {
                // A column as high as the best so far cannot improve on it, so this position is
                // given up early.
                if (columns[x + i] >= best) break;
                highest = std::max(highest, columns[x + i]);
            }
            if (i == width) {
                bestX = x;
                best = highest;
            }
        }
        // If no position was found, best is still the page height, and a block of at least one row
        // fails here too.
        if (best + height > m_pageHeight) continue;
        for (int32 i = 0; i < width; i++) m_columnHeights[page][bestX + i] = best + height;
        outX = bestX;
        outY = best;
        outPage = page;
        return true;
    }
    return false;
}

void qelLightmapBuilder::AllocateSurface(lightmapSurface_t& surface) {
    surface.page = -1;
    int32 x = 0, y = 0, page = -1;
    bool placed = m_pageCount > 0 && AllocBlock(surface.width, surface.height, x, y, page);
    if (!placed) {
        // FitToPage held both sides to the page, so an empty page has room for the block.
        NewPage();
        placed = AllocBlock(surface.width, surface.height, x, y, page);
    }
    if (!placed) g_pSystem->Error("Lightmap allocation failed\n");
    surface.page = page;
    surface.x = x;
    surface.y = y;
    for (int32 c = 0; c < 3; c++) {
        const qelVec3 offset = surface.corners[c] - surface.bounds.min;
        // The offset in texels, plus the rectangle's place, plus half a texel to hit the pixel's
        // centre. An offset of 32 at texel size 16 in a rectangle at x = 100 gives 102.5 / 2048,
        // about 0.05.
        surface.texCoords[c][0] = (offset.Dot(surface.sAxis) + static_cast<float>(x) + 0.5f) / static_cast<float>(m_pageWidth);
        surface.texCoords[c][1] = (offset.Dot(surface.tAxis) + static_cast<float>(y) + 0.5f) / static_cast<float>(m_pageHeight);
    }
}

void qelLightmapBuilder::StoreTexel(const lightmapTexel_t& texel) {
    const lightmapSurface_t& surface = *texel.surface;
    // Row times page width plus column, at 4 bytes a pixel. A surface at (10, 3) and its texel (2,
    // 1) give (4 * 2048 + 12) * 4 = 32816.
    const int64 offset =
        (static_cast<int64>(surface.y + texel.y) * m_pageWidth + surface.x + texel.x) * 4;
    uint8* pixel = m_pages[static_cast<uint32>(surface.page)] + offset;
    for (int32 c = 0; c < 3; c++) pixel[c] = ChannelByte(texel.color[c]);
    pixel[3] = 255;
}
