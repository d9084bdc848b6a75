// The save manager's marks: per map, which placed actors and which regions
// have been flagged during a campaign. A map's mask is sized from its file
// on the first mark; later marks and tests are a lookup and a bit.

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/levelData/mapReader.h"
#include "game/saves/saveManager.h"
#include "game/world/world.h"
#include "system/system.h"

namespace {

using countReader_t = bool (*)(const void* bytes, int32 size, int32& count, qelStr& error);

// The file's element count; false (with a warning naming the map) when the
// file cannot be read or the map module refuses it.
bool ReadMapCount(const char* operation, const char* mapFile, countReader_t read, int32& count) {
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(mapFile, &data, g_tagFile);
    // A size of zero or less counts as a failed read, yet a buffer may still have been handed
    // over, so it is released here before leaving.
    if (size <= 0) {
        if (data) QEL_FREE(data);
        g_pSystem->Warning("qelSaveManagerLocal::%s: cannot read %s\n", operation, mapFile);
        return false;
    }
    qelStr error;
    // A reader that succeeds but reports a negative count is refused too, so callers that get true
    // can size a mask from the count without checking its sign.
    const bool readOk = read(data, size, count, error) && count >= 0;
    QEL_FREE(data);
    if (!readOk) g_pSystem->Warning("qelSaveManagerLocal::%s: %s: %s\n", operation, mapFile, error.c_str());
    return readOk;
}

// n bits rounded up to whole 64-bit words; no storage for none.
void SizeMask(qelBitMask& mask, int32 count) {
    // With a count of 0 the mask keeps size 0, which the mark methods take as not yet sized, so
    // the next mark on that map reads the file again.
    if (count > 0) mask = qelBitMask(count);
}

bool IsSaveHub(int32 mapID) { return mapID == qelGame::cLocal->m_gameInfo.saveHubMap; }

// Adds an empty mask for a map seen for the first time and returns the stored one, so changes
// through the reference land in the table.
qelBitMask& EntryOf(qelHashMap<int32, qelBitMask>& table, int32 mapID) {
    auto* node = table.Find(mapID);
    if (!node) node = table.Add(mapID, qelBitMask());
    return node->value;
}

// Unlike EntryOf this never adds an entry, so asking about a map leaves the table as it was.
const qelBitMask* FindMask(const qelHashMap<int32, qelBitMask>& table, int32 mapID) {
    const auto* node = table.Find(mapID);
    return node ? &node->value : nullptr;
}

// The size is in bytes, hence the shift by 3. The bound is the rounded storage, not the file's
// count: 70 elements take 128 bits or 16 bytes, so id 127 (127 >> 3 = 15) passes and 128 does not.
// The sign is tested first because -1 >> 3 is -1, which is below any size.
bool InMask(const qelBitMask& mask, int32 id) { return id >= 0 && (id >> 3) < mask.GetSize(); }

void SetOrClear(qelBitMask& mask, int32 id, bool set) {
    if (set) {
        mask.SetBit(id);
    } else {
        mask.ClearBit(id);
    }
}

// The single-player mode counts the regions reached; it looks before the bit changes.
void TellSinglePlayerMode(const qelRegion* region) {
    qelGameLocal* game = qelGame::cLocal;
    if (game->m_gameMode != GM_SINGLEPLAYER || !game->m_pGameModeObject.IsValid()) return;
    // The static_cast below is valid only for this class or one derived from it.
    if (!game->m_pGameModeObject->IsKindOf(qelGameModeSP::s_runtimeClass)) return;
    static_cast<qelGameModeSP*>(game->m_pGameModeObject.Get())->AddWarpPoint(region);
}

}  // namespace

void qelSaveManagerLocal::MarkActor(int32 mapID, int32 actorID, bool set) {
    if (mapID < 0 || actorID < 0 || IsSaveHub(mapID)) return;
    qelBitMask& mask = EntryOf(m_actorMarks, mapID);
    // Size 0 means either a first mark or an earlier attempt that could not size the mask. Each
    // failure below leaves the empty entry behind, so a later mark tries again.
    if (mask.GetSize() == 0) {
        const mapInfo_t* map = qelGame::cLocal->FindMapByID(mapID);
        int32 count = 0;
        if (!map || !ReadMapCount("MarkActor", map->levelFile.c_str(), MapFile_CountActors, count)) return;
        // Tested against the exact count, before sizing: with 70 actors, a first mark of id 100
        // ends here and the mask stays empty, although 100 would fit in the rounded 128 bits.
        if (actorID >= count) return;
        SizeMask(mask, count);
    }
    if (!InMask(mask, actorID)) {
        g_pSystem->Warning("qelSaveManagerLocal::MarkActor: actorID (%i) out of range (mask size=%i)\n", actorID,
                           mask.GetSize());
        return;
    }
    SetOrClear(mask, actorID, set);
}

void qelSaveManagerLocal::MarkActorInCurrentMap(int32 actorID, bool set) {
    MarkActor(qelGame::cLocal->m_currentMapID, actorID, set);
}

bool qelSaveManagerLocal::ActorMarked(int32 mapID, int32 actorID) const {
    if (mapID < 0 || actorID < 0) return false;
    const qelBitMask* mask = FindMask(m_actorMarks, mapID);
    // A map without an entry, or with one never sized, has nothing marked; that is a normal answer
    // and gives no warning.
    if (!mask || mask->GetSize() == 0) return false;
    if (!InMask(*mask, actorID)) {
        g_pSystem->Warning("qelSaveManagerLocal::ActorMarked: actorID (%i) out of range (mask size=%i)\n", actorID,
                           mask->GetSize());
        return false;
    }
    return mask->TestBit(actorID);
}

void qelSaveManagerLocal::MarkRegion(const qelRegion* region, bool set) {
    qelGameLocal* game = qelGame::cLocal;
    if (!game->m_pCurrentMap || IsSaveHub(game->m_currentMapID)) return;
    qelBitMask& mask = EntryOf(m_regionMarks, game->m_currentMapID);
    if (mask.GetSize() == 0) {
        int32 count = 0;
        if (!ReadMapCount("MarkRegion", game->m_pCurrentMap->levelFile.c_str(), MapFile_CountRegions, count)) return;
        SizeMask(mask, count);
    }
    // The index comes from the loaded world, while the mask was sized from the current map's file,
    // so the two must describe the same map. An index of -1 is turned away by InMask.
    const int32 regionID = g_pWorld->RegionIndex(region);
    if (!InMask(mask, regionID)) {
        g_pSystem->Warning("qelSaveManagerLocal::MarkRegion: regionID (%i) out of range (mask size=%i)\n", regionID,
                           mask.GetSize());
        return;
    }
    // Placed after the range check, so the mode hears only of regions whose index fits the mask.
    TellSinglePlayerMode(region);
    SetOrClear(mask, regionID, set);
}

bool qelSaveManagerLocal::RegionMarked(const qelRegion* region) const {
    return RegionMarked(g_pWorld->RegionIndex(region));
}

bool qelSaveManagerLocal::RegionMarked(int32 regionID) const {
    const qelGameLocal* game = qelGame::cLocal;
    if (!game->m_pCurrentMap) return false;
    const qelBitMask* mask = FindMask(m_regionMarks, game->m_currentMapID);
    if (!mask || mask->GetSize() == 0) return false;
    if (!InMask(*mask, regionID)) {
        g_pSystem->Warning("qelSaveManagerLocal::RegionMarked: regionID (%i) out of range (mask size=%i)\n", regionID,
                           mask->GetSize());
        return false;
    }
    return mask->TestBit(regionID);
}

// The masks go along with their bits, so the next mark on each map reads its count from the file
// again.
void qelSaveManagerLocal::ClearMarks() {
    m_actorMarks.Clear();
    m_regionMarks.Clear();
}

// The pointer refers to the table's own mask and does not outlast ClearMarks. A non-null result
// can still have size 0, when a mark was tried but the mask was never sized.
const qelBitMask* qelSaveManagerLocal::ActorMask(int32 mapID) const { return FindMask(m_actorMarks, mapID); }

const qelBitMask* qelSaveManagerLocal::RegionMask(int32 mapID) const { return FindMask(m_regionMarks, mapID); }
