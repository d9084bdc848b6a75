// The automap's region lines over a floor of 4,000 regions with map-all on,
// every region in view: the automap's pass (box test, colour, alpha and the
// shared-edge rule per region) against pushing the same edge lines into the
// batch in a plain loop. Both leave the batch empty again without drawing,
// so the difference is the automap's own work per frame.

#include <benchmark/benchmark.h>

#include <utility>

#include "game/extras/automap.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderView.h"
#include "support/worldBuilder.h"

namespace {

struct MapFloor {
    MapFloor() {
        BuildFloor(world, 40, 50, 100.0f);
        g_pWorld = &world;
        automap.m_bMapAll = true;
        automap.m_fade = 1.0f;
        automap.m_zoom = qelAutomap::MAX_ZOOM;
        qelRenderView view;
        view.m_width = 1280.0f;
        view.m_height = 720.0f;
        view.m_aspect = view.m_width / view.m_height;
        view.m_fov = 90.0f;
        view.m_origin = qelVec3(2000.0f, 2500.0f, 0.0f);
        automap.BuildMapCamera(camera, view);
    }
    qelWorldLocal world;
    qelAutomap automap;
    qelRenderView camera;
};

MapFloor& TheFloor() {
    static MapFloor floor;
    return floor;
}

void BM_AutomapRegionLines(benchmark::State& state) {
    MapFloor& floor = TheFloor();
    for (auto _ : state) {
        floor.automap.AddRegionLines(floor.camera, 0.0f);
        benchmark::DoNotOptimize(g_batchedVertices.m_drawVertices.CurrentLength());
        g_batchedVertices.Reset();
    }
    state.SetItemsProcessed(state.iterations() * floor.world.m_regions.Length());
}
BENCHMARK(BM_AutomapRegionLines)->Unit(benchmark::kMicrosecond);

void BM_PlainEdgeLines(benchmark::State& state) {
    MapFloor& floor = TheFloor();
    const qelColor4b grey{128, 128, 128, 255};
    for (auto _ : state) {
        for (const qelRegion& region : floor.world.m_regions) {
            for (const regionEdge_t& edge : region.m_edges) {
                g_batchedVertices.AddLineColor(edge.start.x, edge.start.y, 0.0f, edge.end.x, edge.end.y, 0.0f, grey);
            }
        }
        benchmark::DoNotOptimize(g_batchedVertices.m_drawVertices.CurrentLength());
        g_batchedVertices.Reset();
    }
    state.SetItemsProcessed(state.iterations() * floor.world.m_regions.Length());
}
BENCHMARK(BM_PlainEdgeLines)->Unit(benchmark::kMicrosecond);

}  // namespace
