#pragma once
// A map read from the loaded package by the checking reader, and the first
// of its actors of a type (the player start, say).

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/levelData/mapReader.h"

inline bool ReadPackedMap(const char* path, qelMapData& map) {
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(path, &data, g_tagFile);
    mapReadReport_t report;
    const bool read = size > 0 && MapFile_Read(data, size, map, report);
    if (data) QEL_FREE(data);
    return read;
}

inline const mapActorEntry_t* FindMapActorOfType(const qelMapData& map, int32 type) {
    for (const mapActorEntry_t& entry : map.actors) {
        if (entry.header.type == type) return &entry;
    }
    return nullptr;
}
