/*
 * Turns a map on disk into the editor's live objects and back, and tells whether the level has
 * changed since it was last loaded or saved. Loading passes the disk data through a mapEditLevel_t
 * and then makes vertices before regions, since regions name their corners by index. Saving walks
 * the game's object list and fills a fresh mapEditLevel_t, so the objects decide what is written.
 * An actor's components are compared with a snapshot taken when the actor was made, which decides
 * which of them go into the map. A digest of the collected level stands for the saved state.
 */
#include "tools/editor/editor_mapFile.h"

#include "core/classRegistry.h"
#include "framework/dict.h"
#include "framework/sharedPtr.h"
#include "game/actors/actorFactory.h"
#include "game/components/component.h"
#include "game/components/staticMeshComponent.h"
#include "game/gameLoop.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapEdit.h"
#include "game/levelData/mapPlacement.h"
#include "renderer/renderResources.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"
#include "system/system.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_object.h"
#include "ui/uiWidgetViewport.h"

namespace {

// Handed to MapEdit_FromMapData as the way to look up a mesh's box by name. With no render
// resources, or when the mesh does not load, it returns false and leaves out untouched.
bool MeshBounds(const char* name, qelBBox& out) {
    const qelStaticMesh* mesh = g_pRenderResources ? g_pRenderResources->LoadStaticMesh(name, RBU_STATIC, false) : nullptr;
    if (!mesh) return false;
    out = qelBBox(qelVec3(mesh->m_mins[0], mesh->m_mins[1], mesh->m_mins[2]),
                  qelVec3(mesh->m_maxs[0], mesh->m_maxs[1], mesh->m_maxs[2]));
    return true;
}

// The editor's windows and the shape being drawn hold the old level's
// objects: they go before the objects do. The region modes end as at any
// mode switch, so no shape of the old level takes clicks in the new one.
void ClearLevel(const char* path) {
    qelEditor::CloseOwnWindows();
    qelEditor::EndRegionModes();
    qelEditor::shapeVertices.Clear();
    qelGame::cLocal->ResetPlayers();
    g_pRenderScene->Shutdown();
    // A level can be loaded with no editor running, so cLocal is tested here as it is in
    // LoadLightmaps and InitScene. The old lookups must go now because LoadLightmaps appends to
    // this list.
    if (qelEditor::cLocal) qelEditor::cLocal->m_lightmapLookups.Empty();
    qelEditor::mapPath = path;
}

// Makes one vertex object per point, in the level's order, so that index i in vertices is point i
// of the map. LoadRegions relies on that match.
void LoadPoints(const mapEditLevel_t& level, qelArray<qelVertexObject*>& vertices) {
    for (const mapPoint_t& point : level.points) {
        qelVertexObject* vertex = EditorObject_Construct<qelVertexObject>();
        vertex->m_point = point;
        // The object's height is the floor's. The ceiling height stays in m_point, and
        // CollectLevel takes it from there again.
        vertex->vOrigin = qelVec3(point.x, point.y, point.floorZ);
        vertices.Push(vertex);
    }
}

// True when each corner index lies in 0 to pointCount - 1. With 10 points, 9 passes while 10 and
// -1 fail; the sign is tested first because the cast would turn -1 into a huge number.
bool ValidPoints(const mapBuildRegion_t& read, uint32 pointCount) {
    for (int16 point : read.points) {
        if (point < 0 || static_cast<uint32>(point) >= pointCount) return false;
    }
    return true;
}

// Works in two passes: the first makes the regions, the second joins neighbours. A link may name a
// region further down the list, so links can't be set until all the regions exist.
void LoadRegions(const mapEditLevel_t& level, const qelArray<qelVertexObject*>& vertices,
                 qelArray<qelRegionObject*>& regions) {
    for (const mapBuildRegion_t& read : level.regions) {
        qelRegionObject* region = EditorObject_Construct<qelRegionObject>();
        if (!ValidPoints(read, vertices.Length())) {
            region->Remove();
            // The null keeps the place of a region with bad corners, so that later regions keep
            // their map index. If region 1 of 3 is dropped, a link to 2 still finds the right
            // object.
            regions.Push(nullptr);
            continue;
        }
        for (int32 v = 0; v < 3; v++) {
            region->m_vertices[v] = vertices[static_cast<uint32>(read.points[v])];
            // The corner's position is read through the vertex object, so the corner has to be
            // assigned before the bounds can grow around it.
            region->m_bounds.AddPoint(region->Vertex(v)->vOrigin);
        }
        region->m_record = read.record;
        region->m_drawOrder = read.drawOrder;
        for (int32 c = 0; c < 3; c++) {
            // Byte colours become fractions of one for editing: 255 gives 1.0 and 51 gives 0.2.
            region->m_landColor[c] = static_cast<float>(read.record.landColor[c] / 255.0);
            region->m_waterColor[c] = static_cast<float>(read.record.waterColor[c] / 255.0);
        }
        region->vOrigin = region->Centre();
        regions.Push(region);
    }
    for (uint32 r = 0; r < regions.Length(); r++) {
        if (!regions[r]) continue;
        for (int32 e = 0; e < 3; e++) {
            const int16 link = level.regions[r].links[e];
            // A negative or too large link leaves the edge as the constructor made it, and a link
            // to a dropped region stores null. Code that follows m_links must therefore expect
            // null.
            if (link >= 0 && static_cast<uint32>(link) < regions.Length()) regions[r]->m_links[e] = regions[link];
        }
    }
}

// Makes an object with a mesh component for each placement, and hands the components back so that
// MapFile_Load can light them once the scene has been started.
void LoadStaticMeshes(const mapEditLevel_t& level, qelArray<qelStaticMeshComponent*>& components) {
    for (const mapPlacementEntry_t& placement : level.placements) {
        const mapStaticMesh_t& record = placement.record;
        qelStaticMeshObject* object = EditorObject_Construct<qelStaticMeshObject>();
        // The whole record is kept because SavePlacements starts from it and overwrites just the
        // transform and the box. Fields the editor does not touch thus survive a load and a save.
        object->m_placement = record;
        object->vOrigin = record.origin;
        object->vScale = record.scale;
        object->yaw = record.yaw;
        object->pitch = record.pitch;
        object->roll = record.roll;
        auto* component =
            static_cast<qelStaticMeshComponent*>(object->AddComponent(&qelStaticMeshComponent::s_runtimeClass));
        // An object left without its component stays in the level, but SavePlacements passes over
        // it.
        if (!component) continue;
        component->SetMeshName(placement.meshName.c_str());
        component->Spawn();
        component->SetPlacement(MapPlacement_Matrix(record), qelBBox(record.boundsMin, record.boundsMax));
        component->AltTexture() = record.textureIndex;
        component->SetSunLightShadowClipPlane(record.shadowClipPlane);
        components.Push(component);
    }
}

// Builds each actor in layers: header fields, then the components of its definition, then the
// map's own blocks over them, then Spawn, and last the snapshot. Changing this order changes what
// a later save takes for an edit.
void LoadActors(const mapEditLevel_t& level) {
    for (uint32 i = 0; i < level.actors.Length(); i++) {
        const mapActorEntry_t& entry = level.actors[i];
        const mapActor_t& header = entry.header;
        qelActorObject* actor = EditorObject_Construct<qelActorObject>();
        actor->Type = header.type;
        actor->vOrigin = qelVec3(header.origin[0], header.origin[1], header.origin[2]);
        actor->vScale = qelVec3(header.scale[0], header.scale[1], header.scale[2]);
        actor->yaw = header.yaw;
        actor->pitch = header.pitch;
        actor->roll = header.roll;
        actor->TID = header.tid;
        // Cleared first so that the flags come from the map's bits alone.
        actor->Flags = 0;
        actor->ApplyMapFlags(header.mapFlags);
        // The index in the map's actor list, the same number the component warnings print.
        actor->actorID = static_cast<int32>(i);
        const qelSharedPtr<qelActorDefinition> definition = g_pActorFactory->FindDefinition(header.type);
        actor->definition = definition.IsValid() ? definition->dictionary.Get() : nullptr;
        g_pActorFactory->AddComponents(actor, header.type);
        // The result can be ignored here: MapFile_Load has already refused a map with a class this
        // would reject.
        ParseComponent(static_cast<int32>(i), *actor, entry);
        for (qelComponent* component : actor->m_pComponents) component->Spawn();
        // Taken after Spawn, so values that spawning itself sets belong to the starting state and
        // do not count as changes by the author.
        MapFile_RecordComponents(*actor, &entry);
    }
}

// Feeds two places: the vertex and index buffers go to the editor's lookup list, the compressed
// pages to the scene. The buffers need a running editor and a render state; the pages are passed
// on without either.
void LoadLightmaps(const qelMapData& map) {
    if (!map.lightmaps.present) return;
    if (qelEditor::cLocal && qelRHI::cState) {
        for (const mapLightmapSection_t& section : map.lightmaps.sections) {
            for (const mapLightmapLookup_t& lookup : section.lookups) {
                // A lookup with no vertices or no indices has nothing to draw, so no buffers are
                // made for it.
                if (lookup.vertices.Length() == 0 || lookup.indices.Length() == 0) continue;
                qelEditor::lightmapLookup_t* record = qelEditor::cLocal->m_lightmapLookups.PushNew();
                record->page = lookup.page;
                record->vertexBuffer = qelRHI::cState->CreateVertexBuffer(
                    lookup.vertices.begin(), lookup.vertices.Length(), sizeof(mapLightmapVertex_t), RBU_STATIC);
                record->indexBuffer = qelRHI::cState->CreateIndexBuffer(lookup.indices.begin(), lookup.indices.Length(),
                                                                        sizeof(uint16), RBU_STATIC);
            }
        }
    }
    qelBlockArchive pages(qelBlockArchive::NEW);
    for (const qelArray<uint8>& page : map.lightmaps.compressedPages) {
        pages.AddBlock(page.begin(), static_cast<int32>(page.Length()));
    }
    g_pRenderScene->LoadLightmaps(pages);
}

// Without an editor or a main viewport the scene starts from a default view, which lets a level
// load with no window to show it in.
void InitScene() {
    QelViewport* viewport = qelEditor::cLocal ? qelEditor::cLocal->MainViewport() : nullptr;
    if (viewport) {
        g_pRenderScene->Init(viewport->m_view);
        return;
    }
    qelRenderView view;
    g_pRenderScene->Init(view);
}

// ---------------------------------------------------------------------------
// Saving

template <typename T>
void CollectObjects(qelArray<T*>& out) {
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        // Removed objects can stay in the list until their last reference goes, so stale ones are
        // left out of the save. IsKindOf also accepts classes derived from T.
        if (!object->IsStale() && object->IsKindOf(T::s_runtimeClass)) out.Push(static_cast<T*>(object));
    }
}

// Linear search by identity. An object that is not in the list gives -1, which ValidPoints refuses
// when such a map is read back.
template <typename T>
int16 IndexOf(const qelArray<T*>& list, const qelGameObject* object) {
    for (uint32 i = 0; i < list.Length(); i++) {
        if (list[i] == object) return static_cast<int16>(i);
    }
    return -1;
}

// Corners are written as indices into vertices. This must be the same array CollectLevel wrote the
// points from, in the same order, or regions would name the wrong points.
void SaveRegions(const qelArray<qelVertexObject*>& vertices, mapEditLevel_t& level) {
    qelArray<qelRegionObject*> regions;
    CollectObjects(regions);
    for (const qelRegionObject* region : regions) {
        mapBuildRegion_t* out = level.regions.PushNew();
        *out = mapBuildRegion_t();
        out->record = region->m_record;
        for (int32 v = 0; v < 3; v++) out->points[v] = IndexOf(vertices, region->Vertex(v));
        out->drawOrder = region->m_drawOrder;
    }
}

// Starts from the record kept at load and lays the object's present transform over it, so a mesh
// that was moved or scaled is saved where it now stands.
void SavePlacements(mapEditLevel_t& level) {
    qelArray<qelStaticMeshObject*> objects;
    CollectObjects(objects);
    for (const qelStaticMeshObject* object : objects) {
        const qelStaticMeshComponent* component = object->StaticMeshComponent();
        if (!component) continue;
        mapPlacementEntry_t* out = level.placements.PushNew();
        out->record = object->m_placement;
        out->record.origin = object->vOrigin;
        out->record.scale = object->vScale;
        out->record.yaw = object->yaw;
        out->record.pitch = object->pitch;
        out->record.roll = object->roll;
        // The grid is laid over these: an inserted mesh's empty box would
        // put it nowhere.
        out->record.boundsMin = component->Bounds().min;
        out->record.boundsMax = component->Bounds().max;
        // A mesh that did not load has no Mesh(), so the name given to the component is written
        // instead and the placement keeps its reference.
        out->meshName = component->Mesh() ? component->Mesh()->GetName() : component->MeshName().c_str();
    }
}

// Meshes, vertices and regions are actors too, but they are saved in lists of their own. Without
// these exclusions they would be written a second time as map actors.
bool IsPlacedActor(const qelGameObject& object) {
    return object.IsKindOf(qelActor::s_runtimeClass) && !object.IsKindOf(qelStaticMeshObject::s_runtimeClass) &&
           !object.IsKindOf(qelVertexObject::s_runtimeClass) && !object.IsKindOf(qelRegionObject::s_runtimeClass);
}

// Every key and value the component would write, in turn.
void CollectPairs(qelComponent& component, qelArray<qelStr>& pairs) {
    qelDict dict;
    component.CollectMapProperties(dict);
    dict.GetMap().ForEach([&pairs](const qelDict::node_t& node) {
        pairs.Push(node.key);
        pairs.Push(node.value);
    });
}

// The value of the key among the pairs, or null.
const qelStr* ValueOf(const qelArray<qelStr>& pairs, const qelStr& key) {
    for (uint32 i = 0; i + 1 < pairs.Length(); i += 2) {
        if (pairs[i] == key) return &pairs[i + 1];
    }
    return nullptr;
}

// The record of the actor's first component of that class (or one derived
// from it, as the map's blocks are matched) not yet taken.
qelActorObject::componentRecord_t* RecordOf(qelActorObject& actor, const qelRuntimeClass* record,
                                            qelArray<bool>& taken) {
    if (!record) return nullptr;
    for (uint32 i = 0; i < actor.m_componentRecords.Length(); i++) {
        if (taken[i] || !actor.m_componentRecords[i].record->IsKindOf(*record)) continue;
        taken[i] = true;
        return &actor.m_componentRecords[i];
    }
    return nullptr;
}

// An actor the editor did not make (none is, but for safety) writes every
// component whole.
mapComponentEntry_t WholeEntry(qelComponent& component) {
    mapComponentEntry_t entry;
    entry.className = component.GetClassName();
    entry.hasProperties = true;
    CollectPairs(component, entry.properties);
    return entry;
}

// Both arrays hold key, value, key, value. A key that is new counts as a change, but one that has
// gone does not: from a=1, b=2 to a=1 gives false, to a=1, b=3 gives true.
bool AnyValueChanged(const qelArray<qelStr>& now, const qelArray<qelStr>& was) {
    for (uint32 i = 0; i + 1 < now.Length(); i += 2) {
        const qelStr* before = ValueOf(was, now[i]);
        if (!before || *before != now[i + 1]) return true;
    }
    return false;
}

// The map's keys with their values now (a key the component no longer
// reports keeps the map's text), then every other value changed since the
// editor made the actor. A component the map had no block of is written
// whole once anything in it changed: the game applies a block in place of
// the definition, so a block of the changed keys alone would lose the
// definition's other values. False when the component has nothing to
// write: the map had no block of it and nothing changed, or the editor
// added it later.
bool ChangedEntry(qelComponent& component, const qelActorObject::componentRecord_t* made, mapComponentEntry_t& entry) {
    if (!made) return false;
    entry.className = component.GetClassName();
    qelArray<qelStr> now;
    CollectPairs(component, now);
    if (!made->listed) {
        if (!AnyValueChanged(now, made->madeWith)) return false;
        entry.properties = now;
        entry.hasProperties = true;
        return true;
    }
    // Say the map listed speed=5 and the component was made with speed=5, size=2, color=1. If size
    // is now 3, the block becomes speed=5, size=3: the listed key is kept first, size is added
    // because it changed, and color is left out.
    const qelArray<qelStr>& listed = made->listedProperties;
    for (uint32 i = 0; i + 1 < listed.Length(); i += 2) {
        const qelStr* value = ValueOf(now, listed[i]);
        entry.properties.Push(listed[i]);
        entry.properties.Push(value ? *value : listed[i + 1]);
    }
    for (uint32 i = 0; i + 1 < now.Length(); i += 2) {
        if (ValueOf(listed, now[i])) continue;
        const qelStr* was = ValueOf(made->madeWith, now[i]);
        if (was && *was == now[i + 1]) continue;
        entry.properties.Push(now[i]);
        entry.properties.Push(now[i + 1]);
    }
    // A block that came with a property section keeps it even when empty, and one that came
    // without gains it once there is a value to write.
    entry.hasProperties = made->listedWithProperties || entry.properties.Length() > 0;
    return made->listed || entry.properties.Length() > 0;
}

// Goes through the components the actor has now, so a block whose component was removed is not
// written again. Each one is paired with its snapshot and ChangedEntry decides whether it needs a
// block.
void SaveComponents(qelActor& actor, mapActorEntry_t& out) {
    auto* made = dynamic_cast<qelActorObject*>(&actor);
    if (!made || !made->m_recorded) {
        for (qelComponent* component : actor.m_pComponents) out.components.Push(WholeEntry(*component));
        return;
    }
    // Runs parallel to m_componentRecords. With two components of one class, the first takes the
    // earlier record and the second the next, so both are not compared with the same snapshot.
    qelArray<bool> taken;
    for (uint32 i = 0; i < made->m_componentRecords.Length(); i++) taken.Push(false);
    for (qelComponent* component : actor.m_pComponents) {
        mapComponentEntry_t entry;
        if (ChangedEntry(*component, RecordOf(*made, component->GetClass(), taken), entry)) out.components.Push(entry);
    }
    // An actor whose map entry had a component list keeps one even if it is empty; an actor
    // without one gains it when some component has something to write.
    out.hasComponentList = made->m_hadComponentList || out.components.Length() > 0;
}

void SaveActors(mapEditLevel_t& level) {
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (object->IsStale() || !IsPlacedActor(*object)) continue;
        qelActor& actor = *static_cast<qelActor*>(object);
        mapActorEntry_t* out = level.actors.PushNew();
        *out = mapActorEntry_t();
        mapActor_t& header = out->header;
        header.type = actor.Type;
        for (int32 axis = 0; axis < 3; axis++) {
            header.origin[axis] = actor.vOrigin[axis];
            header.scale[axis] = actor.vScale[axis];
        }
        header.yaw = actor.yaw;
        header.pitch = actor.pitch;
        header.roll = actor.roll;
        header.tid = actor.TID;
        header.mapFlags = static_cast<uint16>(actor.GetMapFlags());
        SaveComponents(actor, *out);
    }
}

// The level as a save writes it, from the editor's objects.
void CollectLevel(mapEditLevel_t& level) {
    qelArray<qelVertexObject*> vertices;
    CollectObjects(vertices);
    for (const qelVertexObject* vertex : vertices) {
        // Position and floor height come from vOrigin, which follows the object when it is moved;
        // the ceiling height has no place there and comes from the point record.
        level.points.Push(mapPoint_t{vertex->vOrigin.x, vertex->vOrigin.y, vertex->vOrigin.z, vertex->m_point.ceilingZ});
    }
    SaveRegions(vertices, level);
    SavePlacements(level);
    SaveActors(level);
    g_pRenderScene->GetSky(level.sky);
}

// The level as last loaded or saved, to tell whether it changed since.
qelHash s_savedDigest;

}  // namespace

// Stops at the first class that is unknown or is not a component, warns, and fills error if the
// caller gave one. It changes no object, which is why it can run before the old level is cleared.
bool MapFile_CheckComponentClasses(const qelMapData& map, qelStr* error) {
    for (uint32 i = 0; i < map.actors.Length(); i++) {
        for (const mapComponentEntry_t& component : map.actors[i].components) {
            const qelRuntimeClass* record = qelRuntimeClass::Find(component.className.c_str());
            if (record && record->IsKindOf(qelComponent::s_runtimeClass)) continue;
            g_pSystem->Warning("ParseComponent: Actor #%i contains unknown or invalid component class: %s\n",
                               static_cast<int32>(i), component.className.c_str());
            if (error) {
                *error = qelStr::Format("actor #%i names the unknown component class \"%s\"", static_cast<int32>(i),
                                        component.className.c_str());
            }
            return false;
        }
    }
    return true;
}

// Applies the map's blocks to an actor that already has its definition's components. On a bad
// class it returns false at once, and the blocks before it stay applied.
bool ParseComponent(int32 actorIndex, qelActor& actor, const mapActorEntry_t& entry) {
    if (!entry.hasComponentList) return true;
    for (const mapComponentEntry_t& component : entry.components) {
        const qelRuntimeClass* record = qelRuntimeClass::Find(component.className.c_str());
        // A class that is no component would be made as something else entirely.
        if (!record || !record->IsKindOf(qelComponent::s_runtimeClass)) {
            g_pSystem->Warning("ParseComponent: Actor #%i contains unknown or invalid component class: %s\n",
                               actorIndex, component.className.c_str());
            return false;
        }
        // A component the definition already gave the actor is reused; one is added just when the
        // actor has none of that class.
        qelComponent* target = actor.FindComponent(record);
        if (!target) target = actor.AddComponent(record);
        // A block without properties still does its work, since the component it names now exists.
        if (!target || !component.hasProperties) continue;
        const qelSharedPtr<qelDict> dict = MapData_PropertyDictionary(component);
        target->LoadProperties(dict.Get());
    }
    return true;
}

// Takes the snapshot that ChangedEntry compares with at save time. Call it once the components
// have their starting values; a later call would make the edits so far part of the starting state.
// A null entry means the actor does not come from a map, so no component is marked as listed.
void MapFile_RecordComponents(qelActorObject& actor, const mapActorEntry_t* entry) {
    actor.m_componentRecords.Empty();
    for (qelComponent* component : actor.m_pComponents) {
        qelActorObject::componentRecord_t* made = actor.m_componentRecords.PushNew();
        *made = qelActorObject::componentRecord_t();
        made->record = component->GetClass();
        CollectPairs(*component, made->madeWith);
    }
    actor.m_hadComponentList = entry && entry->hasComponentList;
    actor.m_recorded = true;
    // This also protects the loop below from a null entry, because m_hadComponentList is false
    // then.
    if (!actor.m_hadComponentList) return;
    qelArray<bool> taken;
    for (uint32 i = 0; i < actor.m_componentRecords.Length(); i++) taken.Push(false);
    for (const mapComponentEntry_t& block : entry->components) {
        qelActorObject::componentRecord_t* made =
            RecordOf(actor, qelRuntimeClass::Find(block.className.c_str()), taken);
        if (!made) continue;
        made->listed = true;
        made->listedWithProperties = block.hasProperties;
        // The map's own text is kept in its order, as a save writes these keys first and falls
        // back on this text for a key the component no longer reports.
        made->listedProperties = block.properties;
    }
}

// Reads and checks first, then replaces the level. A false return leaves the level being edited as
// it was; after ClearLevel there is no further failure exit.
bool MapFile_Load(const char* path, qelStr* error) {
    qelMapData map;
    mapReadReport_t report;
    if (!MapFile_ReadDisk(path, map, report)) {
        g_pSystem->Warning("MapFile_Load: %s\n", report.error.c_str());
        if (error) *error = report.error;
        return false;
    }
    // Nothing is cleared before the whole file is known to load.
    if (!MapFile_CheckComponentClasses(map, error)) return false;
    ClearLevel(path);
    if (map.sky.present) g_pRenderScene->SetSky(map.sky);
    mapEditLevel_t level;
    MapEdit_FromMapData(map, MeshBounds, level);
    qelArray<qelVertexObject*> vertices;
    LoadPoints(level, vertices);
    qelArray<qelRegionObject*> regions;
    LoadRegions(level, vertices, regions);
    qelArray<qelStaticMeshComponent*> components;
    LoadStaticMeshes(level, components);
    LoadActors(level);
    LoadLightmaps(map);
    InitScene();
    for (qelStaticMeshComponent* component : components) {
        // A placement whose mesh did not load has no vertices to light.
        if (!component->Mesh()) continue;
        g_pRenderScene->BuildVertexLighting(component->Mesh(), component->ColorBuffer(), component->Bounds(),
                                            component->Transform());
    }
    qelEditor::NoteVertexLights();
    // The digest is taken from the new objects, not from the data read. A region dropped for bad
    // corners is thus no unsaved change right after loading.
    MapFile_MarkSaved();
    return true;
}

// Writes the level to path and hands over mapPath, the map it was loaded from, as well. mapPath
// itself is not changed here, so a caller saving under another name has to see to it.
bool MapFile_Save(const char* path, qelStr* error) {
    mapEditLevel_t level;
    CollectLevel(level);
    if (!MapEdit_Save(level, path, qelEditor::mapPath.c_str(), error)) return false;
    // Reached just after a successful write, so a failed save still counts as unsaved. The level
    // already collected is used again, which ties the digest to what was written.
    s_savedDigest = MapEdit_LevelDigest(level);
    return true;
}

// Makes the present objects the state to compare with, without writing anything.
void MapFile_MarkSaved() {
    mapEditLevel_t level;
    CollectLevel(level);
    s_savedDigest = MapEdit_LevelDigest(level);
}

// Collects the whole level on each call, so it is too heavy to run every tick. Contents are
// compared, not actions: an actor moved and put back exactly where it was is no change.
bool MapFile_HasUnsavedChanges() {
    mapEditLevel_t level;
    CollectLevel(level);
    return MapEdit_LevelDigest(level) != s_savedDigest;
}
