// Level loading: the map file is read whole, checked block by block through
// the map reader, and turned into the world's points, region sets, regions
// with their bridges, grid sections with their placements, the level's
// actors, the visibility and reject rows and the lightmap surfaces. Each
// step is timed for the developer.

#include "game/world/worldLoad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/gameLoop.h"
#include "game/gameObject.h"
#include "game/levelData/mapPlacement.h"
#include "game/saves/saveManager.h"
#include "game/world/bridgeIndex.h"
#include "game/world/worldLocal.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderScene.h"
#include "renderer/staticMesh.h"
#include "system/system.h"
#include "system/timer.h"

namespace {

// The world keeps the size of the map's grid in this many units per cell
// scale step.
constexpr float GRID_SCALE_UNITS = 20480.0f;

// What linking a level's bridges may take, per region of the level: links
// (a region under a bridge rarely lies under more than a few candidates)
// and steps of the candidate index (cells visited, candidates looked at).
constexpr int64 BRIDGE_LINKS_PER_REGION = 64;
constexpr int64 BRIDGE_STEPS_PER_REGION = 1024;

struct loadStep_t {
    const char* name;
    bool (qelWorldLocal::*run)(worldLoad_t&);
    const char* failure;
};

bool AllFinite(const float* values, int32 count) {
    for (int32 i = 0; i < count; i++) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// Whether any point of the region has a ceiling above the floor at the point.
bool CeilingAbove(const qelRegion& region, const mapPoint_t& point) {
    for (const mapPoint_t* own : region.m_pPoints) {
        if (own->ceilingZ > point.floorZ) return true;
    }
    return false;
}

bool SharesPointOrLink(const qelRegion& region, const qelRegion& candidate) {
    for (int32 i = 0; i < 3; i++) {
        if (region.m_pLinks[i] == &candidate) return true;
        for (const mapPoint_t* point : candidate.m_pPoints) {
            if (region.m_pPoints[i] == point) return true;
        }
    }
    return false;
}

// A mesh without vertices has no extent of its own: it is placed as a
// missing one is.
bool MeshBounds(const qelStaticMesh* mesh, qelBBox& out) {
    if (!mesh || mesh->m_vertexCount <= 0) return false;
    out = qelBBox(qelVec3(mesh->m_mins[0], mesh->m_mins[1], mesh->m_mins[2]),
                  qelVec3(mesh->m_maxs[0], mesh->m_maxs[1], mesh->m_maxs[2]));
    return true;
}

bool OverlapsXY(const qelBBox& a, const qelBBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// An edge of the candidate crosses the line of an edge of the region, or
// lies inside the region.
bool EdgesMeet(const qelRegion& region, const qelRegion& candidate) {
    for (const regionEdge_t& own : region.m_edges) {
        for (const regionEdge_t& other : candidate.m_edges) {
            const float den = own.normal.x * other.delta.x + own.normal.y * other.delta.y;
            if (den != 0.0f) {
                const qelVec2 offset = other.start - own.start;
                const float t = -((offset.x * own.normal.x + offset.y * own.normal.y) / den);
                if (t >= 0.0f && t <= 1.0f) return true;
            }
            if (region.PointInside(qelVec3(other.start, 0.0f)) && region.PointInside(qelVec3(other.end, 0.0f))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool qelWorldLocal::BridgesRegion(const qelRegion& region, const qelRegion& candidate) {
    if (!(candidate.m_flags & RSF_BRIDGE)) return false;
    if (region.m_flags & RSF_CEILING) {
        for (const mapPoint_t* point : candidate.m_pPoints) {
            if (!CeilingAbove(region, *point)) return false;
        }
    }
    if (candidate.m_pRegionSet->flags3 & RSF3_ONEWAYBRIDGE) return false;
    if (!OverlapsXY(region.m_bounds, candidate.m_bounds)) return false;
    if (SharesPointOrLink(region, candidate)) return false;
    return EdgesMeet(region, candidate);
}

// The candidates near each region come from an index of their bounds, in
// list order, so the links are those of asking every candidate. A map whose
// bridges overlap out of proportion to its regions is refused before its
// links could take the memory and time of every pair.
bool qelWorldLocal::LinkSectorBridges(const qelArray<qelRegion*>& candidates, qelStr& error) {
    const int64 regions = m_regions.Length();
    const int64 maxLinks = BRIDGE_LINKS_PER_REGION * regions;
    const int64 budget = BRIDGE_STEPS_PER_REGION * regions;
    int64 steps = 0;
    int64 linked = 0;
    qelBridgeIndex index;
    qelArray<int32> near;
    bool fits = index.Build(candidates, steps, budget);
    for (uint32 r = 0; fits && r < m_regions.Length(); r++) {
        qelRegion& region = m_regions[r];
        fits = index.Query(region.m_bounds, near, steps, budget);
        for (uint32 n = 0; fits && n < near.Length(); n++) {
            qelRegion* candidate = candidates[static_cast<uint32>(near[n])];
            if (!BridgesRegion(region, *candidate)) continue;
            region.m_bridges.Push(candidate);
            fits = ++linked <= maxLinks;
        }
    }
    if (!fits) {
        error = qelStr::Format(
            "its %u bridge regions overlap out of proportion to its %u regions (more than %lld links or %lld steps)",
            candidates.Length(), m_regions.Length(), static_cast<long long>(maxLinks), static_cast<long long>(budget));
        return false;
    }
    g_pSystem->DPrintf("qelWorld::LinkSectorBridges: %i bridges linked\n", static_cast<int32>(linked));
    return true;
}

bool qelWorldLocal::LoadMap(const char* name) {
    // A world that still holds a level (or what a failed load left) lets go
    // of it first: the arrays below are filled from empty.
    ReleaseLevelData();
    m_bLoaded = false;
    m_ambienceID = -1;
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(name, &data, g_tagStatic);
    if (size <= 0) {
        if (data) QEL_FREE(data);
        qelGame::cLocal->Error("qelWorld::LoadMap - %s not found\n", name);
        return false;
    }
    worldLoad_t load;
    load.name = name;
    load.file = qelBlockArchive(data, size);
    // A refused map leaves nothing of itself: the game objects its actors
    // brought stay linked after this mark until they are taken out again,
    // and its sky reaches the scene only once every step has passed.
    qelGameObjectNode* const lastBefore = qelGameObject::List().prev;
    const bool loaded = RunLoadSteps(load);
    if (loaded) LoadSky(load);
    load.file = qelBlockArchive();
    QEL_FREE(data);
    if (!loaded) {
        RemoveObjectsAfter(*lastBefore);
        ReleaseLevelData();
        return false;
    }
    BuildRegionNodes();
    BuildActorNodes();
    AllocateRegionMarks();
    m_bLoaded = true;
    m_mapName = name;
    return true;
}

// Their regions are still there: each leaves its region's member list as it
// goes, before the regions are released.
void qelWorldLocal::RemoveObjectsAfter(qelGameObjectNode& mark) {
    qelArray<qelGameObject*> objects(64);
    for (qelGameObjectNode* node = mark.next; node != &qelGameObject::List(); node = node->next) {
        node->owner->target.Release();
        objects.Push(node->owner);
    }
    for (qelGameObject* object : objects) qelGame::cLocal->RemoveGameObject(object);
}

bool qelWorldLocal::RunLoadSteps(worldLoad_t& load) {
    static const loadStep_t STEPS[] = {
        {"LoadPoints", &qelWorldLocal::LoadPoints, "invalid vertices"},
        {"LoadRegionSets", &qelWorldLocal::LoadRegionSets, "invalid areas"},
        {"LoadRegions", &qelWorldLocal::LoadRegions, "invalid sectors"},
        {"LoadGridBounds", &qelWorldLocal::LoadGridBounds, "invalid grid bounds"},
        {"LoadGridSections", &qelWorldLocal::LoadGridSections, "invalid static meshes"},
        {"LoadActors", &qelWorldLocal::LoadActors, "invalid actors"},
        {"LoadVisibilitySet", &qelWorldLocal::LoadVisibilitySet, "invalid visibility set"},
        {"LoadReject", &qelWorldLocal::LoadReject, "invalid reject table"},
        {"LoadLightmaps", &qelWorldLocal::LoadLightmaps, "invalid lightmaps"},
    };
    for (const loadStep_t& step : STEPS) {
        const uint64 start = g_pTimer->GetPerformanceCounter();
        if (!(this->*step.run)(load)) {
            // The rule goes to the log for whoever made the map; the message
            // the player sees names only the step.
            g_pSystem->Warning("%s: %s\n", load.name, load.report.error.c_str());
            qelGame::cLocal->Error("qelWorld::LoadMap - %s\n", step.failure);
            return false;
        }
        const double elapsed = g_pTimer->CounterToTime(g_pTimer->GetPerformanceCounter() - start);
        g_pSystem->DPrintf("%s: %fms\n", step.name, elapsed);
    }
    return true;
}

// A sky the reader refuses would be read past its lists: the scene keeps the
// sky it has, as it does for a map without one.
void qelWorldLocal::LoadSky(worldLoad_t& load) {
    mapSky_t sky;
    qelStr error;
    if (!MapFile_ReadSky(load.file, sky, error)) {
        g_pSystem->Warning("qelWorld::LoadMap - %s: the sky is not loaded: %s\n", load.name, error.c_str());
        return;
    }
    g_pRenderScene->LoadSky(qelBlockArchive(load.file), load.name);
}

bool qelWorldLocal::LoadPoints(worldLoad_t& load) {
    if (!MapFile_ReadPoints(load.file, load.map, load.report.error)) return false;
    m_points = load.map.points;
    return true;
}

bool qelWorldLocal::LoadRegionSets(worldLoad_t& load) {
    static_assert(sizeof(qelRegionSet) == sizeof(mapRegionSet_t), "a set is kept as the map stores it");
    if (!MapFile_ReadRegionSets(load.file, load.map, load.report.error)) return false;
    const uint32 count = load.map.regionSets.Length();
    m_regionSets.Resize(count + 1);
    int16 secrets = 0;
    for (const mapRegionSet_t& record : load.map.regionSets) {
        qelRegionSet* set = m_regionSets.PushNew();
        std::memcpy(static_cast<void*>(set), &record, qelRegionSet::MAP_RECORD_SIZE);
        if (set->flags3 & RSF3_SECRET) set->args[qelRegionSet::SECRET_ARG] = secrets++;
    }
    return true;
}

bool qelWorldLocal::LoadRegions(worldLoad_t& load) {
    if (!MapFile_ReadRegions(load.file, load.map, load.report.error)) return false;
    // Regions point at each other: the array is sized once and never moves.
    const uint32 count = load.map.regions.Length();
    m_regions.Resize(count + 1);
    for (const mapRegion_t& record : load.map.regions) m_regions.PushNew()->m_map = record;
    qelArray<qelRegion*> candidates;
    for (uint32 i = 0; i < count; i++) {
        qelRegion& region = m_regions[i];
        if (!SetupRegion(region)) {
            load.report.error = qelStr::Format("region %u names a set, point or region that does not exist", i);
            return false;
        }
        if ((region.m_pRegionSet->flags1 & RSF_BRIDGE) && (region.m_flags & RSF_BRIDGE)) candidates.Push(&region);
        if (g_pSaveManager->RegionMarked(static_cast<int32>(i))) region.m_flags |= REGION_AUTOMAP_SEEN;
    }
    return LinkSectorBridges(candidates, load.report.error);
}

bool qelWorldLocal::LoadGridBounds(worldLoad_t& load) {
    qelMapData& map = load.map;
    if (!MapFile_ReadGridBounds(load.file, map, load.report.error)) return false;
    const uint32 cells = map.cellMins.Length() / 2;
    if (!AllFinite(map.cellMins.begin(), static_cast<int32>(map.cellMins.Length())) ||
        !AllFinite(map.cellMaxs.begin(), static_cast<int32>(map.cellMaxs.Length()))) {
        load.report.error = "a cell corner is not a number";
        return false;
    }
    m_gridInfo = gridInfo_t();
    m_gridInfo.blockSize[0] = map.columns;
    m_gridInfo.blockSize[1] = map.rows;
    m_gridBounds.Resize(cells + 1);
    for (uint32 i = 0; i < cells; i++) {
        qelGridSection* section = m_gridBounds.PushNew();
        section->bounds.min = qelVec3(map.cellMins[2 * i], map.cellMins[2 * i + 1], qelGridSection::EMPTY_MIN_Z);
        section->bounds.max = qelVec3(map.cellMaxs[2 * i], map.cellMaxs[2 * i + 1], qelGridSection::EMPTY_MAX_Z);
    }
    return true;
}

bool qelWorldLocal::LoadGridSections(worldLoad_t& load) {
    if (!MapFile_ReadGridSections(load.file, load.map, load.report.error)) return false;
    if (load.map.sections.Length() != m_gridBounds.Length()) {
        load.report.error = "the sections do not match the grid";
        return false;
    }
    qelBBox overall;
    int32 placementIndex = 0;
    for (uint32 i = 0; i < m_gridBounds.Length(); i++) {
        LoadSection(m_gridBounds[i], load.map.sections[i], placementIndex, overall);
    }
    m_gridInfo.min = qelVec2(overall.min.x, overall.min.y);
    m_gridInfo.max = qelVec2(overall.max.x, overall.max.y);
    m_gridInfo.size = m_gridInfo.max - m_gridInfo.min;
    m_gridInfo.scale = m_gridInfo.size * (1.0f / GRID_SCALE_UNITS);
    return true;
}

// A section without placements keeps the height of an empty cell.
void qelWorldLocal::LoadSection(qelGridSection& section, const mapGridSection_t& records, int32& placementIndex,
                                qelBBox& overall) {
    section.placements.Empty();
    const uint32 count = records.placements.Length();
    if (count == 0) return;
    section.placements.Resize(count + 1);
    section.bounds.min.z = 1e30f;
    section.bounds.max.z = -1e30f;
    section.renderMark = 0;
    for (const mapPlacementEntry_t& record : records.placements) {
        qelStaticMeshPlacement* placement = section.placements.PushNew();
        placement->map = record.record;
        placement->mesh = g_pRenderResources->LoadStaticMesh(record.meshName.c_str(), RBU_STATIC, false);
        qelBBox meshBounds;
        const bool hasBounds = MeshBounds(placement->mesh.Get(), meshBounds);
        placement->modelMatrix = MapPlacement_Matrix(placement->map);
        const qelBBox bounds = MapPlacement_Bounds(placement->map, hasBounds ? &meshBounds : nullptr);
        placement->map.boundsMin = bounds.min;
        placement->map.boundsMax = bounds.max;
        placement->index = placementIndex++;
        overall.AddBox(bounds);
        section.bounds.min.z = std::min(section.bounds.min.z, bounds.min.z);
        section.bounds.max.z = std::max(section.bounds.max.z, bounds.max.z);
    }
}
