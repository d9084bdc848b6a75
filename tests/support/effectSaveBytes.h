#pragma once
// The game's objects and the live trails as a save writes them: the object
// block (serial counter and records) followed by the trail block, as bytes.

#include <string>

#include "core/blockArchive.h"
#include "game/particles/effectSaves.h"
#include "game/saves/saveManager.h"

inline std::string SaveEffectBytes() {
    qelBlockArchive archive(qelBlockArchive::NEW);
    qelSaveManager::WriteGameObjects(archive);
    g_pEffectSaves->SerializeTrails(archive);
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}
