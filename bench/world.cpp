// The region lookup over the floor of 4,000 regions: the walk down the
// region tree against a scan that tests every region by the same rule.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "support/worldBuilder.h"

namespace {

struct Floor {
    Floor() {
        BuildFloor(world, 40, 50, 100.0f);
        std::mt19937 random(20261213);
        std::uniform_real_distribution<float> x(0.0f, 4000.0f);
        std::uniform_real_distribution<float> y(0.0f, 5000.0f);
        std::uniform_real_distribution<float> z(0.0f, 200.0f);
        for (int i = 0; i < 4096; i++) points.emplace_back(x(random), y(random), z(random));
    }
    qelWorldLocal world;
    std::vector<qelVec3> points;
};

Floor& TheFloor() {
    static Floor floor;
    return floor;
}

void BM_FindRegionAtPoint(benchmark::State& state) {
    Floor& floor = TheFloor();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor.world.FindRegionAtPoint(nullptr, floor.points[i++ & 4095]));
    }
}
BENCHMARK(BM_FindRegionAtPoint);

void BM_ScanEveryRegion(benchmark::State& state) {
    Floor& floor = TheFloor();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ScanRegionAtPoint(floor.world, floor.points[i++ & 4095]));
}
BENCHMARK(BM_ScanEveryRegion);

}  // namespace
