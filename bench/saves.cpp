// Save files of the demo level with 1,000 crates: writing the whole 13-block
// file against writing the object list alone, and the whole-file check made
// before a load against reading the file.

#include <benchmark/benchmark.h>

#include "core/blockArchive.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/kstring.h"
#include "game/actors/actorFactory.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "game/saves/saveManager.h"
#include "game/world/world.h"
#include "gamePackageBench.h"

// Builds one game state on the first call of Level and lets all four benchmarks work on it.
// SavedLevel sets up a hub, a map, a game mode and one local player by hand, adds the crates and
// writes a first save file. The write benchmarks then save that state again under other names, and
// BM_ReadSaveFile reads the first file back. If the level does not load or the first save fails,
// ready stays false and the benchmarks skip.
extern qelCvar g_desiredlocalplayers;

namespace {

constexpr int32 CRATES = 1000;
constexpr int32 CRATE_TYPE = 1002;

struct SavedLevel {
    SavedLevel() {
        if (!bench.opened || !g_pWorld->LoadMap("levels/demo.map")) return;
        qelSorvanGame& game = bench.game.Game();
        hubInfo_t& hub = *game.m_hubInfoList.PushNew();
        hub.title = "Demo";
        mapInfo_t& map = *hub.maps.PushNew();
        map.id = 3;
        map.levelFile = "levels/demo.map";
        // The addresses are taken after both pushes, so a list that moves its entries while
        // growing cannot leave these pointers behind.
        game.m_pCurrentHub = &game.m_hubInfoList[0];
        game.m_pCurrentMap = &hub.maps[0];
        game.m_currentMapID = 3;
        game.m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeSP);
        g_desiredlocalplayers.Set("1");
        game.SetupLocalPlayers();
        game.GetLocalPlayer(0)->m_currentWeapon = -1;
        for (int32 i = 0; i < CRATES; i++) {
            // Crates stand 8 units apart in 25 rows of 40: number 85 is in column 5 of row 2, at x
            // 440 and y 116.
            g_pActorFactory->Spawn(CRATE_TYPE, qelVec3(400.0f + float(i % 40) * 8.0f, 100.0f + float(i / 40) * 8.0f, 0.0f),
                                   0.0f, 0.0f, 0.0f, true, -1);
        }
        g_pSaveManager->Init();
        ready = Saves().WriteSaveFile("saves/save_00.sav");
        // Counts the whole object list, not just the crates, so the reported number can differ
        // from CRATES.
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) objects++;
    }
    static qelSaveManagerLocal& Saves() { return *static_cast<qelSaveManagerLocal*>(g_pSaveManager); }

    GamePackageBench bench;
    bool ready = false;
    int32 objects = 0;
};

SavedLevel& Level() {
    static SavedLevel level;
    return level;
}

void BM_WriteSaveFile(benchmark::State& state) {
    if (!Level().ready) return state.SkipWithError("the demo level did not load");
    // Writes save_01.sav so that the constructor's save_00.sav stays as it was for the reading
    // benchmark.
    for (auto _ : state) benchmark::DoNotOptimize(SavedLevel::Saves().WriteSaveFile("saves/save_01.sav"));
    state.counters["objects"] = Level().objects;
}
BENCHMARK(BM_WriteSaveFile)->Unit(benchmark::kMillisecond);

void BM_WriteObjectListAlone(benchmark::State& state) {
    if (!Level().ready) return state.SkipWithError("the demo level did not load");
    for (auto _ : state) {
        // A new archive for each round, so that no round adds to the objects of the one before;
        // building it is part of the time.
        qelBlockArchive objects(qelBlockArchive::NEW);
        qelSaveManager::WriteGameObjects(objects);
        benchmark::DoNotOptimize(objects.WriteToFile("saves/objects.bin", true));
    }
}
BENCHMARK(BM_WriteObjectListAlone)->Unit(benchmark::kMillisecond);

void BM_VerifySaveFile(benchmark::State& state) {
    if (!Level().ready) return state.SkipWithError("the demo level did not load");
    qelStr reason;
    for (auto _ : state) benchmark::DoNotOptimize(g_pSaveManager->VerifySaveFile(0, reason));
}
BENCHMARK(BM_VerifySaveFile)->Unit(benchmark::kMillisecond);

void BM_ReadSaveFile(benchmark::State& state) {
    if (!Level().ready) return state.SkipWithError("the demo level did not load");
    for (auto _ : state) {
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFileFromDisk("saves/save_00.sav", &data);
        benchmark::DoNotOptimize(size);
        // The buffer of each round is freed here, inside the timed part; without this the loop
        // would pile up one copy of the file per round.
        if (data) QEL_FREE(data);
    }
}
BENCHMARK(BM_ReadSaveFile)->Unit(benchmark::kMillisecond);

}  // namespace
