// Actor marks: ActorMarked over 10,000 ids of a marked map against the same
// tests on a std::vector<bool>, and a map's first mark, which reads the map
// file from disk to size the mask.

#include <benchmark/benchmark.h>

#include <vector>

#include "game/saves/saveManager.h"
#include "support/standInGame.h"
#include "support/writtenMaps.h"

namespace {

constexpr int32 ACTOR_COUNT = 10000;
constexpr int32 MAP_ID = 5;

// A map of 10,000 placed actors with every third one marked.
struct MarkedMap {
    MarkedMap() {
        maps.AddMap("levels/marks.map", MAP_ID, ACTOR_COUNT, 1);
        g_pSaveManager->ClearMarks();
        for (int32 id = 0; id < ACTOR_COUNT; id += 3) g_pSaveManager->MarkActor(MAP_ID, id, true);
    }
    ~MarkedMap() { g_pSaveManager->ClearMarks(); }

    ScopedGame<> game;
    WrittenMaps maps;
};

void BM_ActorMarked(benchmark::State& state) {
    MarkedMap map;
    for (auto _ : state) {
        int32 marked = 0;
        for (int32 id = 0; id < ACTOR_COUNT; id++) marked += g_pSaveManager->ActorMarked(MAP_ID, id) ? 1 : 0;
        benchmark::DoNotOptimize(marked);
    }
    state.SetItemsProcessed(state.iterations() * ACTOR_COUNT);
}
BENCHMARK(BM_ActorMarked);

void BM_VectorBoolTest(benchmark::State& state) {
    std::vector<bool> bits(ACTOR_COUNT);
    for (int32 id = 0; id < ACTOR_COUNT; id += 3) bits[static_cast<size_t>(id)] = true;
    for (auto _ : state) {
        int32 marked = 0;
        for (int32 id = 0; id < ACTOR_COUNT; id++) marked += bits[static_cast<size_t>(id)] ? 1 : 0;
        benchmark::DoNotOptimize(marked);
    }
    state.SetItemsProcessed(state.iterations() * ACTOR_COUNT);
}
BENCHMARK(BM_VectorBoolTest);

// Each iteration empties the tables, so the mark reads and counts the file.
void BM_FirstMarkReadsTheFile(benchmark::State& state) {
    MarkedMap map;
    for (auto _ : state) {
        g_pSaveManager->ClearMarks();
        g_pSaveManager->MarkActor(MAP_ID, ACTOR_COUNT - 1, true);
    }
}
BENCHMARK(BM_FirstMarkReadsTheFile);

}  // namespace
