// The campaign's mission objectives and secret areas: each hub lists its
// objectives by number, the mission definitions give them texts and counts,
// level events advance them; a secret set counts once per map and index.

#include <bit>

#include "core/defManager.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hud.h"
#include "game/hud/hudObjectiveWidget.h"
#include "game/levelData/mapData.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/regionFlags.h"
#include "game/world/regionSet.h"
#include "social/socialAchievements.h"
#include "system/system.h"

namespace {

// Builds the current hub's objective list at the first request and keeps it in m_objectiveTables
// under the hub's index, so later calls find the progress made since. AdvanceObjective raises one
// entry of that list and AllObjectivesComplete goes through the whole of it. Found secrets live as
// one bit mask per map id in m_secretMasks: OnUpdateSecret sets the bits and CountSecrets counts
// them, while the totals come from reading the level files again.
constexpr const char* MISSION_DEFS_FILE = "defs/missionDefs.txt";
constexpr const char* SECRET_MESSAGE = "$secret_area";
constexpr uint32 OBJECTIVE_GROWTH = 64;

qelGameLocal& Game() { return *qelGame::cLocal; }

void FillObjective(qelMissionObjective& objective, int32 number, const qelDict& definition) {
    objective.objectiveID = number;
    definition.GetString("title", objective.title);
    definition.GetString("verb", objective.verb);
    definition.GetInt("count", objective.required, 0);
    objective.progress = 0;
}

// Pushes one entry for each number the hub lists, even where no definition is found; such an entry
// keeps its default values apart from the index. List positions therefore match the hub's order.
void BuildObjectives(const hubInfo_t& hub, qelArray<qelMissionObjective>& list) {
    qelIndexDefManager definitions;
    definitions.LoadFile(MISSION_DEFS_FILE);
    const bool defined = definitions.EntryCount() > 0;
    for (uint32 i = 0; i < hub.objectives.Length(); i++) {
        qelMissionObjective& objective = *list.PushNew();
        objective = qelMissionObjective();
        const qelDict* definition = defined ? definitions.GetEntry(hub.objectives[i]) : nullptr;
        if (definition) FillObjective(objective, hub.objectives[i], *definition);
        objective.index = static_cast<int32>(i);
    }
}

// Returns a reference into the table, so a caller changes the stored value directly. A plain
// lookup also adds the missing key with the initial value.
template <typename V>
V& FindOrAdd(qelHashMap<int32, V>& table, int32 key, const V& initial) {
    auto* node = table.Find(key);
    if (!node) node = table.Add(key, initial);
    return node->value;
}

// The secret sets of a level file, read through the checking map reader; 0
// for a file that does not open or that the reader refuses.
int32 SecretSetsInLevel(const char* levelFile) {
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(levelFile, &data, g_tagFile);
    // The buffer may be set even when the size reports failure, so it is released on this path
    // too.
    if (size <= 0) {
        if (data) QEL_FREE(data);
        return 0;
    }
    qelBlockArchive file(data, size);
    qelMapData map;
    qelStr error;
    int32 count = 0;
    if (MapFile_CheckBlockCount(file, error) && MapFile_ReadRegionSets(file, map, error)) {
        for (const mapRegionSet_t& set : map.regionSets) count += (set.flags3 & RSF3_SECRET) ? 1 : 0;
    } else {
        g_pSystem->Warning("qelGameModeSP::CountSecrets: %s: %s\n", levelFile, error.c_str());
    }
    QEL_FREE(data);
    return count;
}

}  // namespace

qelArray<qelMissionObjective>* qelGameModeSP::GetMissionObjectives() {
    const int32 hubIndex = CurrentHubIndex();
    if (hubIndex < 0) return nullptr;
    const hubInfo_t& hub = *Game().m_pCurrentHub;
    if (hub.objectives.Length() == 0) return nullptr;
    qelArray<qelMissionObjective>& list =
        FindOrAdd(m_objectiveTables, hubIndex, qelArray<qelMissionObjective>(OBJECTIVE_GROWTH));
    // An empty list means it was not built yet. Building only then keeps the progress of a list
    // already in use or restored from a save.
    if (list.Length() == 0) BuildObjectives(hub, list);
    return &list;
}

// Returns whether the count is reached, and stays true on further calls: with 3 required, the
// calls return false, false, true, true.
bool qelGameModeSP::AdvanceObjective(qelMissionObjective& objective) {
    if (m_pObjectiveWidget.IsValid()) m_pObjectiveWidget->Show(objective.index);
    objective.progress++;
    return objective.progress >= objective.required;
}

bool qelGameModeSP::AllObjectivesComplete() {
    const qelArray<qelMissionObjective>* objectives = GetMissionObjectives();
    if (!objectives) return true;
    for (const qelMissionObjective& objective : *objectives) {
        if (objective.progress < objective.required) return false;
    }
    // Asking for completion has this side effect in the final hub; the IsUnlocked test keeps
    // repeated calls from unlocking again.
    if (CurrentHubIndex() == FINAL_HUB && g_pAchievements && !g_pAchievements->IsUnlocked(FINAL_HUB_ACHIEVEMENT)) {
        g_pAchievements->Unlock(FINAL_HUB_ACHIEVEMENT);
    }
    return true;
}

// Opens and parses each level file of the hub on every call, so it is costly. Without a hub both
// results are 0.
void qelGameModeSP::CountSecrets(uint16& found, int16& total) {
    found = 0;
    total = 0;
    const hubInfo_t* hub = Game().m_pCurrentHub;
    if (!hub) return;
    for (const mapInfo_t& map : hub->maps) {
        // A mask of binary 101 adds 2; a map without a mask gets a zero one and adds nothing.
        found = static_cast<uint16>(found + std::popcount(FindOrAdd(m_secretMasks, map.id, uint16{0})));
        total = static_cast<int16>(total + SecretSetsInLevel(map.levelFile.c_str()));
    }
}

// The index is a byte of level data: one past the mask's 16 bits has no bit
// to remember it by, and counting it at every entry would inflate the count,
// so such a secret counts nothing.
void qelGameModeSP::OnUpdateSecret(void* regionSet) {
    auto* set = static_cast<qelRegionSet*>(regionSet);
    if (!set || !(set->flags3 & RSF3_SECRET)) return;
    const mapInfo_t* map = Game().m_pCurrentMap;
    if (!Game().m_pCurrentHub || !map) {
        // Clearing the flag makes the next trigger of this set return at the test above, so the
        // warning is not repeated.
        set->flags3 &= static_cast<uint16>(~RSF3_SECRET);
        Game().Warning("Secret area triggered but no map is associated with this hub.\n");
        return;
    }
    // The cast to an unsigned byte turns a negative argument into a large index, -1 into 255,
    // which the range check below refuses before the shift.
    const int32 index = static_cast<uint8>(set->args[qelRegionSet::SECRET_ARG]);
    uint16& mask = FindOrAdd(m_secretMasks, map->id, uint16{0});
    if (index >= SECRET_BITS) {
        g_pSystem->DPrintf("qelGameModeSP::OnUpdateSecret: secret %i of map %i has no bit\n", index, map->id);
        return;
    }
    // Index 3 gives bit 8, which turns a mask of 5 into 13.
    const uint16 bit = static_cast<uint16>(1u << index);
    if (mask & bit) {
        g_pSystem->DPrintf("qelGameModeSP::OnUpdateSecret: secret %i of map %i was found before\n", index, map->id);
        return;
    }
    g_pSystem->DPrintf("qelGameModeSP::OnUpdateSecret: secret %i of map %i found\n", index, map->id);
    mask |= bit;
    m_secretsFound++;
    s_secretsCounter.count++;
    if (g_pAchievements) {
        g_pAchievements->SetProgress(s_secretsCounter.achievement, s_secretsCounter.count, s_secretsCounter.target);
    }
    if (g_pHud) g_pHud->MessageToAll(SECRET_MESSAGE, SECRET_MESSAGE_TICKS);
}
