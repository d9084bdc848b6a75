// The level's content beyond its geometry: the placed actors spawned through
// the actor factory, the visibility and reject rows, and the lightmapped
// surfaces of the grid sections with their pages for the scene. Unloading
// lets go of all of it again.

#include <cmath>
#include <cstring>

#include "core/classRegistry.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/component.h"
#include "game/gameLoop.h"
#include "game/world/worldLoad.h"
#include "game/world/worldLocal.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"
#include "system/system.h"

namespace {

constexpr int32 MAX_DIFFICULTY = 3;

// The origin, scale and angles of an actor record: nine floats from offset 4.
bool ActorValuesFinite(const mapActor_t& header) {
    const float values[9] = {header.origin[0], header.origin[1], header.origin[2], header.scale[0], header.scale[1],
                             header.scale[2], header.yaw, header.pitch, header.roll};
    for (float value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// In single player an actor stands only on the difficulties its map flags
// name; the network modes, and a game without a difficulty, take them all.
bool SpawnsOnThisDifficulty(const mapActor_t& header) {
    if (qelGame::cLocal->GameMode() != GM_SINGLEPLAYER) return true;
    const int32 difficulty = qelGame::cLocal->GetDifficulty();
    if (difficulty < 0 || difficulty > MAX_DIFFICULTY) return true;
    return (header.mapFlags & (1 << difficulty)) != 0;
}

// The owned copy of a table: every row of the reader's bytes.
qelChunkArchive* CopyRows(const mapBitTable_t& table) {
    auto* rows = new qelChunkArchive(table.rowBytes, table.rowCount);
    std::memcpy(rows->GetChunks(), table.bytes.begin(), static_cast<size_t>(table.rowBytes) * table.rowCount);
    return rows;
}

// A table is kept when it has a row per region, each long enough for every
// bit a query may ask for; rows of 0 bytes mean no table. Any other row
// count, none included, is reported and the level runs without the table.
bool LoadBitTable(const mapBitTable_t& table, int32 regionCount, int32 bitsPerRow, const char* mismatch,
                  qelChunkArchive*& out, qelStr& error) {
    delete out;
    out = nullptr;
    if (table.rowBytes == 0) return true;
    if (table.rowCount != regionCount) {
        qelGame::cLocal->Warning(mismatch, table.rowCount, regionCount);
        return true;
    }
    if (static_cast<int64>(table.rowBytes) * 8 < bitsPerRow) {
        error = qelStr::Format("rows of %d bytes cannot hold %d bits", table.rowBytes, bitsPerRow);
        return false;
    }
    out = CopyRows(table);
    return true;
}

// Block 7's page archive as the file holds it, owned.
qelBlockArchive LightmapPages(qelBlockArchive& file) {
    qelBlockArchive block;
    qelBlockArchive pages;
    if (file.GetArchive(mapFile::BLOCK_LIGHTMAPS, block) && block.GetArchive(1, pages) && pages.IsValid()) {
        return qelBlockArchive(pages);
    }
    return qelBlockArchive(qelBlockArchive::NEW);
}

}  // namespace

bool qelWorldLocal::LoadActors(worldLoad_t& load) {
    if (!MapFile_ReadActors(load.file, load.map, load.report)) return false;
    for (uint32 i = 0; i < load.map.actors.Length(); i++) {
        const mapActorEntry_t& entry = load.map.actors[i];
        const mapActor_t& header = entry.header;
        if (!ActorValuesFinite(header)) {
            load.report.error = qelStr::Format("actor %u holds a value that is not a number", i);
            return false;
        }
        if (!SpawnsOnThisDifficulty(header)) continue;
        qelActor* actor = g_pActorFactory->Spawn(header.type, qelVec3(header.origin[0], header.origin[1], header.origin[2]),
                                                 header.yaw, header.pitch, header.roll, false, -1);
        if (!actor) {
            load.report.error = qelStr::Format("actor %u of type %d could not be spawned", i, header.type);
            return false;
        }
        actor->vScale = qelVec3(header.scale[0], header.scale[1], header.scale[2]);
        actor->TID = header.tid;
        actor->actorID = static_cast<int32>(i);
        actor->ApplyMapFlags(header.mapFlags);
        if (entry.hasComponentList) LoadComponents(*actor, static_cast<int32>(i), entry);
    }
    return true;
}

// A class that is no component would be made as something else entirely:
// it is refused like an unknown one, before anything is constructed.
void qelWorldLocal::LoadComponents(qelActor& actor, int32 actorIndex, const mapActorEntry_t& entry) {
    for (const mapComponentEntry_t& component : entry.components) {
        const qelRuntimeClass* record = qelRuntimeClass::Find(component.className.c_str());
        if (!record || !record->IsKindOf(qelComponent::s_runtimeClass)) {
            g_pSystem->Error("qelWorldLocal::LoadActors: Actor #%i contains unknown or invalid component class: %s\n",
                             actorIndex, component.className.c_str());
        }
        qelComponent* added = actor.AddComponent(record);
        if (!added || !component.hasProperties) continue;
        const qelSharedPtr<qelDict> dict = MapData_PropertyDictionary(component);
        added->LoadProperties(dict.Get());
    }
}

bool qelWorldLocal::LoadVisibilitySet(worldLoad_t& load) {
    if (!MapFile_ReadVisibility(load.file, load.map, load.report)) return false;
    return LoadBitTable(load.map.visibility, static_cast<int32>(m_regions.Length()),
                        MapData_PlacementCount(load.map),
                        "qelWorldLocal::LoadVisibilitySet: Vis Set / Region # mismatched (%i / %i)\n", m_pVisibility,
                        load.report.error);
}

bool qelWorldLocal::LoadReject(worldLoad_t& load) {
    if (!MapFile_ReadReject(load.file, load.map, load.report)) return false;
    const int32 regions = static_cast<int32>(m_regions.Length());
    return LoadBitTable(load.map.reject, regions, regions,
                        "qelWorldLocal::LoadReject: Rejects / Region # mismatched (%i / %i)\n", m_pReject,
                        load.report.error);
}

bool qelWorldLocal::LoadLightmaps(worldLoad_t& load) {
    if (!MapFile_ReadLightmaps(load.file, load.map, load.report.error)) return false;
    const mapLightmaps_t& lightmaps = load.map.lightmaps;
    if (!lightmaps.present) return true;
    if (lightmaps.sections.Length() != m_gridBounds.Length()) {
        load.report.error = "the lightmap sections do not match the grid";
        return false;
    }
    for (uint32 i = 0; i < m_gridBounds.Length(); i++) LoadLightmapSection(m_gridBounds[i], lightmaps.sections[i]);
    g_pRenderScene->LoadLightmaps(LightmapPages(load.file));
    return true;
}

// A surface without vertices or triangles stays without buffers: the
// lightmap pass skips it.
void qelWorldLocal::LoadLightmapSection(qelGridSection& section, const mapLightmapSection_t& records) {
    const uint32 count = records.lookups.Length();
    if (count == 0) return;
    section.lightmapSurfaces.Empty();
    section.lightmapSurfaces.Resize(count + 1);
    for (const mapLightmapLookup_t& lookup : records.lookups) {
        lightmapSurface_t* surface = section.lightmapSurfaces.PushNew();
        *surface = lightmapSurface_t();
        if (lookup.vertices.Length() == 0 || lookup.indices.Length() == 0 || !qelRHI::cState) continue;
        surface->page = lookup.page;
        surface->vertexBuffer = qelRHI::cState->CreateVertexBuffer(
            lookup.vertices.begin(), lookup.vertices.Length(), sizeof(mapLightmapVertex_t), RBU_STATIC);
        surface->indexBuffer =
            qelRHI::cState->CreateIndexBuffer(lookup.indices.begin(), lookup.indices.Length(), sizeof(uint16), RBU_STATIC);
    }
}

void qelWorldLocal::Unload() {
    m_ambienceID = -1;
    const bool loaded = m_bLoaded;
    if (!loaded && !HoldsLevelData()) return;
    if (loaded) qelGame::cLocal->ResetPlayers();
    ReleaseLevelData();
    m_bLoaded = false;
}

bool qelWorldLocal::HoldsLevelData() const {
    return m_points.Length() > 0 || m_regionSets.Length() > 0 || m_regions.Length() > 0 || m_gridBounds.Length() > 0 ||
           m_pVisibility || m_pReject || m_regionMarks.GetSize() > 0 || m_regionNodes.m_pPool || m_actorNodes.m_pPool;
}

// The trees go before the regions: their rings run through the regions'
// links, and a ring left over freed regions would be walked later.
void qelWorldLocal::ReleaseLevelData() {
    delete m_pVisibility;
    m_pVisibility = nullptr;
    delete m_pReject;
    m_pReject = nullptr;
    m_regionMarks.Release();
    m_regionNodes.Reset();
    m_regionNodes.Free();
    m_actorNodes.Free();
    m_regions.Empty();
    m_regionSets.Empty();
    m_points.Empty();
    m_gridBounds.Empty();
}
