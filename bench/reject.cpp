// The reject builder against a plain all-pairs baseline (one segment from
// each region's centre to every other centre, tested against every boundary
// edge), on the built demo level and on a generated grid of 2,048 regions
// (32 by 32 squares, two triangles each). The builder runs with every job
// thread receiving work and with jobs_concurrentThreads 0 (the caller runs
// the list alone). One run each.

#include <benchmark/benchmark.h>

#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/levelData/mapReader.h"
#include "math/line.h"
#include "system/parallelJobManager.h"
#include "tools/reject/rejectBuilder.h"

namespace {

// Times three ways of working out which regions see each other, on a map that MakeMap either reads
// from the game package or generates. Builder serves both builder benchmarks and differs only in
// the thread setting it is given; the job manager lives from its Init to its Shutdown within one
// call. The baseline needs no job manager: it reduces the map to region centres and wall segments,
// then tests pairs in nested loops. Making the map stays outside the timed loop in all three.
constexpr int32 GRID_SIDE = 32;
constexpr float SQUARE = 100.0f;

// Returns false when the file is empty, missing or does not parse. The buffer is freed whether or
// not the parse succeeded, and the package is shut down on both outcomes, so the next benchmark
// can open it again.
bool ReadDemo(qelMapData& map) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile("levels/demo.map", &data, g_tagFile);
    mapReadReport_t report;
    const bool read = size > 0 && MapFile_Read(data, size, map, report);
    if (data) QEL_FREE(data);
    g_pPakFile->Shutdown();
    return read;
}

// Square (column, row) holds regions 2 (row * side + column) (lower right)
// and the next (upper left); neighbours are linked, the outer edges walls.
void MakeGrid(qelMapData& map) {
    const auto squareOf = [](int32 column, int32 row) { return row * GRID_SIDE + column; };
    // Both loops include GRID_SIDE, as 32 squares in a row need 33 points: 1,089 in all, stored
    // row by row. The point lambda counts in the same steps of 33, so (1, 2) is point 67.
    for (int32 row = 0; row <= GRID_SIDE; row++) {
        for (int32 column = 0; column <= GRID_SIDE; column++) {
            map.points.Push({static_cast<float>(column) * SQUARE, static_cast<float>(row) * SQUARE, 0.0f, 128.0f});
        }
    }
    const auto point = [](int32 column, int32 row) { return static_cast<int16>(row * (GRID_SIDE + 1) + column); };
    for (int32 row = 0; row < GRID_SIDE; row++) {
        for (int32 column = 0; column < GRID_SIDE; column++) {
            const int32 square = squareOf(column, row);
            // links[j] belongs to the edge from points[(j + 2) % 3] to points[j], so links[0] is
            // the edge from the last point to the first. Square (1, 0) is number 1 and holds
            // regions 2 and 3: region 2 links to 3, -1 (outer edge) and 5, region 3 to 0, 2 and
            // 66. Region 5 links back to 2 by its left edge; links have to agree like this from
            // both sides.
            mapRegion_t lower{};
            lower.points[0] = point(column, row);
            lower.points[1] = point(column + 1, row);
            lower.points[2] = point(column + 1, row + 1);
            // Diagonal, bottom, right.
            lower.links[0] = static_cast<int16>(2 * square + 1);
            lower.links[1] = static_cast<int16>(row > 0 ? 2 * squareOf(column, row - 1) + 1 : -1);
            lower.links[2] = static_cast<int16>(column + 1 < GRID_SIDE ? 2 * squareOf(column + 1, row) + 1 : -1);
            mapRegion_t upper{};
            upper.points[0] = point(column, row);
            upper.points[1] = point(column + 1, row + 1);
            upper.points[2] = point(column, row + 1);
            // Left, diagonal, top.
            upper.links[0] = static_cast<int16>(column > 0 ? 2 * squareOf(column - 1, row) : -1);
            upper.links[1] = static_cast<int16>(2 * square);
            upper.links[2] = static_cast<int16>(row + 1 < GRID_SIDE ? 2 * squareOf(column, row + 1) : -1);
            // Lower before upper: the links above count on region 2 * square being the lower
            // triangle.
            map.regions.Push(lower);
            map.regions.Push(upper);
        }
    }
}

bool MakeMap(int64 which, qelMapData& map) {
    if (which == 0) return ReadDemo(map);
    MakeGrid(map);
    return true;
}

void Builder(benchmark::State& state, const char* concurrentThreads) {
    qelMapData map;
    if (!MakeMap(state.range(0), map)) {
        state.SkipWithError("the built package has no readable levels/demo.map");
        return;
    }
    // Set before Init, and only once the map is there: the early return above leaves no job
    // manager to shut down.
    Cvar_Set(jobs_concurrentThreads.name, concurrentThreads);
    g_pParallelJobManager->Init();
    for (auto _ : state) {
        // Preparing the regions and freeing the list are timed along with the jobs.
        Reject_PrepareRegions(map);
        qelParallelJobList* list = Reject_AllocJobList();
        Reject_RunJobs(list);
        g_pParallelJobManager->FreeJobList(list);
    }
    state.counters["regions"] = static_cast<double>(map.regions.Length());
    // Has to be read before Shutdown; it shows the manager's own count, whatever number was asked
    // for.
    state.counters["threads"] = g_pParallelJobManager->GetNumThreads();
    g_pParallelJobManager->Shutdown();
}

void BM_RejectEveryJobThread(benchmark::State& state) { Builder(state, "32"); }
void BM_RejectOneThread(benchmark::State& state) { Builder(state, "0"); }

void BM_RejectAllPairsBaseline(benchmark::State& state) {
    qelMapData map;
    if (!MakeMap(state.range(0), map)) {
        state.SkipWithError("the built package has no readable levels/demo.map");
        return;
    }
    const int32 count = static_cast<int32>(map.regions.Length());
    qelArray<qelVec2> centres;
    qelArray<qelLine> walls;
    for (const mapRegion_t& region : map.regions) {
        qelVec2 corners[3];
        for (int32 j = 0; j < 3; j++) {
            const mapPoint_t& p = map.points[static_cast<uint32>(region.points[j])];
            corners[j] = qelVec2(p.x, p.y);
        }
        centres.Push((corners[0] + corners[1] + corners[2]) / 3.0f);
        for (int32 j = 0; j < 3; j++) {
            // Only unlinked edges become walls, so sight passes freely between linked regions. The
            // index pairs follow the link order: j = 0 gives corner 2 to corner 0. The grid yields
            // 128 walls, 32 on each side.
            if (region.links[j] < 0) walls.Push(qelLine(corners[(j + 2) % 3], corners[j]));
        }
    }
    int64 visible = 0;
    for (auto _ : state) {
        for (int32 a = 0; a < count; a++) {
            // Pairs are tested in both directions and a region also against itself, 4,194,304
            // pairs on the grid. The grid is one open square, where no line between two different
            // centres meets a wall, so the early break does not help and such a pair goes through
            // all 128.
            for (int32 b = 0; b < count; b++) {
                const qelLine sight(centres[static_cast<uint32>(a)], centres[static_cast<uint32>(b)]);
                bool blocked = false;
                for (const qelLine& wall : walls) {
                    if (sight.IntersectSegments(wall, nullptr)) {
                        blocked = true;
                        break;
                    }
                }
                visible += blocked ? 0 : 1;
            }
        }
    }
    benchmark::DoNotOptimize(visible);
    state.counters["regions"] = count;
}

// Argument 0: the demo level; 1: the generated grid.
BENCHMARK(BM_RejectEveryJobThread)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// Measured by wall clock, as the default CPU time is that of the calling thread and would leave
// out work done on job threads.
BENCHMARK(BM_RejectOneThread)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RejectAllPairsBaseline)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
