#pragma once
// Map files with a chosen number of placed actors and regions, written by the
// map writer into a temporary base folder that developer mode reads, each
// with a map entry of its own in the game's hub list. The guard puts the
// base path, developer mode and the hub list back.

#include <string>

#include "core/blockArchive.h"
#include "core/cvar.h"
#include "game/gameLoop.h"
#include "game/levelData/mapWriter.h"
#include "map/mapFixtures.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"

class WrittenMaps {
public:
    WrittenMaps()
        : m_basePath(qf_basepath, m_dir.Path().c_str()),
          m_developer(developer, "1"),
          m_hubCount(qelGame::cLocal->m_hubInfoList.Length()) {}
    ~WrittenMaps() { qelGame::cLocal->m_hubInfoList.Resize(m_hubCount); }
    WrittenMaps(const WrittenMaps&) = delete;
    WrittenMaps& operator=(const WrittenMaps&) = delete;

    // The tiny map with that many actors and regions (at least one each).
    static qelMapData MapWith(int32 actors, int32 regions) {
        qelMapData map = mapfixture::TinyMap();
        const mapActorEntry_t actor = map.actors[0];
        const mapRegion_t region = mapfixture::Region(0, 0, 1, 2, -1, -1, -1);
        map.regions.Clear();
        for (int32 i = 0; i < regions; i++) map.regions.Push(region);
        for (int32 i = 1; i < actors; i++) map.actors.Push(actor);
        return map;
    }

    void WriteFile(const std::string& name, const std::string& bytes) const { m_dir.Write(name, bytes); }
    void WriteMap(const std::string& name, const qelMapData& map) const {
        qelBlockArchive archive(qelBlockArchive::NEW);
        MapFile_Build(map, archive);
        void* data = nullptr;
        int32 size = 0;
        archive.GetData(&data, &size);
        WriteFile(name, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
    }
    // A hub of its own holding one entry for the file.
    mapInfo_t* AddEntry(const char* file, uint16 id) {
        hubInfo_t* hub = qelGame::cLocal->m_hubInfoList.PushNew();
        mapInfo_t* entry = hub->maps.PushNew();
        entry->levelFile = file;
        entry->id = id;
        return entry;
    }
    mapInfo_t* AddMap(const char* file, uint16 id, int32 actors, int32 regions) {
        WriteMap(file, MapWith(actors, regions));
        return AddEntry(file, id);
    }
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    ScopedCvar m_basePath;
    ScopedCvar m_developer;
    uint32 m_hubCount;
};
