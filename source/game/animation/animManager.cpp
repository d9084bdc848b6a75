#include "game/animation/animManager.h"

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/hashList.h"
#include "system/system.h"

namespace {

// Entries live in the tag "animation", so one purge releases them all.
qelHashList<animBlock_s> s_blocks(g_tagAnimation);
uint64 s_loadedKeys = 0;
uint64 s_loadedKeyLimit = qelAnimManager::MAX_LOADED_KEYS;

uint64 ExpandedKeys(const animBlock_s& block) {
    uint64 keys = 0;
    for (const anim_s& anim : block.anims) keys += static_cast<uint64>(anim.numNodes) * anim.numFrames;
    return keys;
}

}  // namespace

void qelAnimManager::Init() {
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, FOLDER, 1);
    for (const qelStr& name : files) Load(name.c_str());
}

animBlock_s* qelAnimManager::Load(const char* name) {
    if (!name) return nullptr;
    // A name asked for before answers with its block whatever became of the
    // read: a missing file is looked for once only.
    if (animBlock_s* known = s_blocks.Find(name)) return known;
    animBlock_s* block = s_blocks.Add(name);
    block->anims.Empty();
    block->ids.Empty();
    block->name = name;
    if (qelStr::IndexOf(name, ".anim") != -1) return ReadAnimFile(block, name) ? block : nullptr;
    g_pSystem->Warning("qelAnimManager::Load(%s) - Unknown file format\n", name);
    return nullptr;
}

bool qelAnimManager::ReadAnimFile(animBlock_s* block, const char* name) {
    void* data = nullptr;
    const int32 length = g_pPakFile->OpenFile(name, &data, g_tagFile);
    if (length <= 0) {
        if (data) QEL_FREE(data);
        return false;
    }
    qelStr error;
    const uint64 budget = s_loadedKeys < s_loadedKeyLimit ? s_loadedKeyLimit - s_loadedKeys : 0;
    const bool ok =
        ParseAnimFile(block, static_cast<const uint8*>(data), static_cast<uint64>(length), error, budget);
    QEL_FREE(data);
    if (!ok) g_pSystem->Warning("qelAnimManager::ReadAnimFile(%s) - %s\n", name, error.c_str());
    if (ok) s_loadedKeys += ExpandedKeys(*block);
    return ok;
}

uint64 qelAnimManager::LoadedKeys() { return s_loadedKeys; }

uint64 qelAnimManager::LoadedKeyLimit() { return s_loadedKeyLimit; }

void qelAnimManager::SetLoadedKeyLimit(uint64 limit) { s_loadedKeyLimit = limit; }

void qelAnimManager::Shutdown() {
    // The entries' arrays live outside the tag: deleting the entries frees
    // them, and the purge takes whatever else the tag still holds.
    s_blocks.Clear();
    s_loadedKeys = 0;
    QEL_PURGE(g_tagAnimation);
}
