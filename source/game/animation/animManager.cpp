#include "game/animation/animManager.h"

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/hashList.h"
#include "system/system.h"

namespace {

// Entries live in the tag "animation", so one purge releases them all.
qelHashList<animBlock_s> s_blocks(g_tagAnimation);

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
    const bool ok = ParseAnimFile(block, static_cast<const uint8*>(data), static_cast<uint64>(length), error);
    QEL_FREE(data);
    if (!ok) g_pSystem->Warning("qelAnimManager::ReadAnimFile(%s) - %s\n", name, error.c_str());
    return ok;
}

void qelAnimManager::Shutdown() {
    // The entries' arrays live outside the tag: deleting the entries frees
    // them, and the purge takes whatever else the tag still holds.
    s_blocks.Clear();
    QEL_PURGE(g_tagAnimation);
}
