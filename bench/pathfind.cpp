// The enemy's path finder between 1,000 seeded pairs of the demo level's
// regions, against a plain breadth-first search over the same regions'
// neighbour links with the same pairs.

#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <vector>

#include "gamePackageBench.h"
#include "game/actors/actor.h"
#include "game/ai/pathFinder.h"
#include "game/collision/clipFlags.h"
#include "game/components/worldComponent.h"
#include "game/world/region.h"
#include "game/world/worldLocal.h"

namespace {

// Times the game's path finder on pairs of regions from a loaded level, next to a bare search over
// the same region links. PathBench loads the level, draws the pairs and makes the one actor that
// FindPath is asked about; the bare search needs only the regions. Both benchmarks must check
// ready before touching the rest.
constexpr const char* DEMO = "levels/demo.map";
constexpr int32 PAIRS = 1000;
// A fixed seed repeats the same pairs from run to run, as long as the level and the standard
// library stay the same.
constexpr uint32 SEED = 88;

class PathBench {
public:
    static PathBench& Get() {
        static PathBench bench;
        return bench;
    }

    // Set as the constructor's last step. If the package or the level fails to load it stays
    // false, with walker and world still null.
    bool ready = false;
    std::vector<std::pair<qelRegion*, qelRegion*>> pairs;
    qelActor* walker = nullptr;
    qelWorldComponent* world = nullptr;

private:
    PathBench() {
        if (!m_package.opened || !g_pWorld->LoadMap(DEMO)) return;
        const uint32 count = g_pWorld->m_regions.Length();
        std::mt19937 random(SEED);
        // Both bounds are inclusive, hence count - 1: 200 regions give indices 0 to 199.
        std::uniform_int_distribution<uint32> pick(0, count - 1);
        // The two ends are drawn independently, so a pair may name one region twice. The pointers
        // go into the world's own array and hold only while this level stays loaded.
        for (int32 i = 0; i < PAIRS; i++) pairs.push_back({&g_pWorld->m_regions[pick(random)], &g_pWorld->m_regions[pick(random)]});
        walker = qelObject::ConstructObject<qelActor>();
        world = static_cast<qelWorldComponent*>(walker->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->radius = world->wallRadius = 16.0f;
        world->height = 72.0f;
        ready = true;
    }

    GamePackageBench m_package;
};

void BM_FindPathDemoPairs(benchmark::State& state) {
    PathBench& bench = PathBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    qelPathFinder finder;
    int64 found = 0;
    for (auto _ : state) {
        for (const auto& [from, to] : bench.pairs) {
            // Origin and region are written together so that they agree on where the walker stands
            // for this pair.
            bench.walker->vOrigin = from->Centroid();
            bench.world->m_pRegion = from;
            found += finder.FindPath(bench.walker, to->Centroid(), to, CF_CHARACTER);
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * PAIRS);
}
BENCHMARK(BM_FindPathDemoPairs);

// Steps from the goal's region to the start's, or -1.
int32 BreadthFirst(qelRegion* start, qelRegion* goal, std::vector<uint8>& seen, std::deque<std::pair<qelRegion*, int32>>& queue) {
    // The caller owns both buffers and reuses them between searches, so old marks must be wiped
    // here. seen needs one entry per region.
    std::fill(seen.begin(), seen.end(), 0);
    queue.clear();
    queue.push_back({goal, 0});
    seen[static_cast<size_t>(g_pWorld->RegionIndex(goal))] = 1;
    while (!queue.empty()) {
        const auto [region, depth] = queue.front();
        queue.pop_front();
        // The queue yields regions in order of depth, so the first arrival at start has the fewest
        // links: 0 when start is the goal, 1 for a region the goal links to.
        if (region == start) return depth;
        for (qelRegion* next : region->m_pLinks) {
            if (!next) continue;
            uint8& mark = seen[static_cast<size_t>(g_pWorld->RegionIndex(next))];
            if (mark) continue;
            // Marked on entering the queue, not on leaving it, so a region reached through several
            // neighbours is queued once.
            mark = 1;
            queue.push_back({next, depth + 1});
        }
    }
    return -1;
}

void BM_BreadthFirstDemoPairs(benchmark::State& state) {
    PathBench& bench = PathBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    std::vector<uint8> seen(g_pWorld->m_regions.Length());
    std::deque<std::pair<qelRegion*, int32>> queue;
    int64 steps = 0;
    for (auto _ : state) {
        for (const auto& [from, to] : bench.pairs) steps += BreadthFirst(from, to, seen, queue);
    }
    benchmark::DoNotOptimize(steps);
    state.SetItemsProcessed(state.iterations() * PAIRS);
}
BENCHMARK(BM_BreadthFirstDemoPairs);

}  // namespace
