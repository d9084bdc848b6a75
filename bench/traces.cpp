// Collision traces: 10,000 level traces of 1,000 units across the demo
// level (the region walk, edge clipping and the actor pass), against the
// same segments tested in a plain loop against every region's floor plane
// and three edge planes; and 1,000 character moves along the demo walk
// (tests/support/demoWalk.h) against traces of the same segments; and the
// 10,000 segments as polygon traces against every triangle of every static
// mesh they could touch, tested in a plain loop. Real
// OpenGL in a hidden window (the level's meshes): run under xvfb-run when
// there is no display.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gamePackageBench.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/worldComponent.h"
#include "game/world/worldLocal.h"
#include "math/mathlib.h"
#include "support/demoWalk.h"

namespace {

constexpr const char* DEMO = "levels/demo.map";
constexpr int32 TRACES = 10000;
constexpr float LENGTH = 1000.0f;
constexpr float EYE_HEIGHT = 32.0f;

struct segment_t {
    qelRegion* region;
    qelVec3 start;
    qelVec3 end;
};

class TraceBench {
public:
    static TraceBench& Get() {
        static TraceBench bench;
        return bench;
    }

    bool ready = false;
    std::vector<segment_t> segments;
    // The demo walk's first moves: where each began, and its displacement.
    static constexpr int32 MOVES = 1000;
    std::vector<segment_t> walk;
    qelWorldComponent* walker = nullptr;

private:
    TraceBench() {
        if (!m_package.opened) return;
        if (!g_pWorld->LoadMap(DEMO)) return;
        // From the centroids of the regions in turn, 32 up, in directions
        // spread by the golden angle.
        const uint32 regions = g_pWorld->m_regions.Length();
        for (int32 i = 0; i < TRACES; i++) {
            qelRegion& region = g_pWorld->m_regions[static_cast<uint32>(i) % regions];
            const qelVec3 start = region.Centroid() + qelVec3(0.0f, 0.0f, EYE_HEIGHT);
            const float yaw = static_cast<float>(i) * 2.3999632f;
            segments.push_back({&region, start, start + qelVec3(std::sin(yaw), std::cos(yaw), 0.0f) * LENGTH});
        }
        RecordWalk();
        ready = true;
    }
    void RecordWalk() {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->vOrigin = demowalk::Start();
        walker = static_cast<qelWorldComponent*>(actor->AddComponent(&qelWorldComponent::s_runtimeClass));
        walker->radius = walker->wallRadius = demowalk::RADIUS;
        walker->height = demowalk::HEIGHT;
        walker->SetRegion(g_pWorld->FindRegionAtPoint(nullptr, actor->vOrigin + qelVec3(0.0f, 0.0f, 1.0f)), false);
        walker->Tick();
        const std::vector<qelVec3> moves = demowalk::Displacements();
        qelClipInfo clip;
        for (int32 i = 0; i < MOVES; i++) {
            const qelVec3 d = moves[static_cast<size_t>(i)];
            walk.push_back({walker->Region(), actor->vOrigin, actor->vOrigin + d});
            walker->MoveAndCollide(clip, d, CF_CHARACTER);
            actor->gameTicks++;
            walker->Tick();
        }
    }

    GamePackageBench m_package;
};

// Traces every segment; the fractions' sum keeps the work from being
// optimised away.
float TraceAll(qelCModelTrace& trace, const std::vector<segment_t>& segments, uint32 flags, qelActor* mover) {
    qelClipInfo clip;
    float sum = 0.0f;
    for (const segment_t& s : segments) {
        trace.Trace(clip, s.region, s.start, s.end, flags, mover, 0.0f);
        sum += clip.fraction;
    }
    return sum;
}

void BM_DemoLevelTraces(benchmark::State& state) {
    TraceBench& bench = TraceBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    qelCModelTrace trace;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TraceAll(trace, bench.segments, CF_RAYCAST | CF_COLLIDEFLOOR, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * TRACES);
}
BENCHMARK(BM_DemoLevelTraces)->Unit(benchmark::kMillisecond);

// Every segment against every region's floor plane and edge planes: the
// nearest crossing, without the walk, the crossing rules or the actors.
void BM_PlainPlaneLoop(benchmark::State& state) {
    TraceBench& bench = TraceBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    for (auto _ : state) {
        float sum = 0.0f;
        for (const segment_t& s : bench.segments) {
            float nearest = 1.0f;
            for (qelRegion& region : g_pWorld->m_regions) {
                float fraction = 1.0f;
                if (region.m_floorPlane.LineIntersect(s.start, s.end, fraction, 0.0f, false) && fraction < nearest) {
                    nearest = fraction;
                }
                for (const qelPlane& plane : region.m_edgePlanes) {
                    if (plane.LineIntersect(s.start, s.end, fraction, 0.0f, false) && fraction < nearest) {
                        nearest = fraction;
                    }
                }
            }
            sum += nearest;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * TRACES);
}
BENCHMARK(BM_PlainPlaneLoop)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The walk's 1,000 moves again, each from where it began.
void BM_DemoWalkMoves(benchmark::State& state) {
    TraceBench& bench = TraceBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    qelWorldComponent* walker = bench.walker;
    qelClipInfo clip;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const segment_t& s : bench.walk) {
            walker->GetOwner()->vOrigin = s.start;
            walker->SetRegion(s.region, false);
            walker->MoveAndCollide(clip, s.end - s.start, CF_CHARACTER);
            sum += clip.fraction;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * TraceBench::MOVES);
}
BENCHMARK(BM_DemoWalkMoves)->Unit(benchmark::kMillisecond);

void BM_DemoWalkTraces(benchmark::State& state) {
    TraceBench& bench = TraceBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    qelCModelTrace trace;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TraceAll(trace, bench.walk, CF_CHARACTER, bench.walker->GetOwner()));
    }
    state.SetItemsProcessed(state.iterations() * TraceBench::MOVES);
}
BENCHMARK(BM_DemoWalkTraces)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The same 10,000 segments as polygon traces: the static meshes' triangles,
// candidates gathered by their boxes and tested nearest box first.
void BM_DemoLevelPolyTraces(benchmark::State& state) {
    TraceBench& bench = TraceBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    qelCModelTrace trace;
    for (auto _ : state) benchmark::DoNotOptimize(TraceAll(trace, bench.segments, CF_POLYCOLLISION, nullptr));
    state.SetItemsProcessed(state.iterations() * TRACES);
}
BENCHMARK(BM_DemoLevelPolyTraces)->Unit(benchmark::kMillisecond);

// The nearest front-facing crossing of the segment with the triangle.
bool CrossTriangle(const qelVec3& a, const qelVec3& b, const qelVec3& c, const qelVec3& start, const qelVec3& end,
                   float& fraction) {
    qelVec3 n = (b - a).Cross(c - b);
    n.NormalizeExact();
    if (!qelPlane(n, n.Dot(a)).LineIntersect(start, end, fraction, 0.0f, false)) return false;
    const qelVec3 x = start + (end - start) * fraction;
    return n.Dot((a - x).Cross(b - x)) >= 0.0f && n.Dot((b - x).Cross(c - x)) >= 0.0f &&
           n.Dot((c - x).Cross(a - x)) >= 0.0f;
}

// Every triangle of every static mesh in the grid sections a segment's
// bounds reach, with no candidate boxes, no sort and no early stop.
void BM_PlainTriangleLoop(benchmark::State& state) {
    TraceBench& bench = TraceBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    for (auto _ : state) {
        float sum = 0.0f;
        for (const segment_t& s : bench.segments) {
            qelBBox reach;
            reach.AddPoint(s.start);
            reach.AddPoint(s.end);
            reach += 64.0f;
            float nearest = 1.0f;
            for (qelGridSection& section : g_pWorld->m_gridBounds) {
                const qelBBox& cell = section.bounds;
                if (cell.min.x > reach.max.x || reach.min.x > cell.max.x || cell.min.y > reach.max.y ||
                    reach.min.y > cell.max.y) {
                    continue;
                }
                for (qelStaticMeshPlacement& placement : section.placements) {
                    const qelStaticMesh* mesh = placement.mesh.Get();
                    if (!mesh) continue;
                    const qelMatrix& m = placement.modelMatrix;
                    for (uint32 i = 0; i + 3 <= mesh->m_indices.Length(); i += 3) {
                        const qelVec3 a = m.TransformPoint(reinterpret_cast<const qelVec3&>(mesh->m_vertices[mesh->m_indices[i]].xyz));
                        const qelVec3 b = m.TransformPoint(reinterpret_cast<const qelVec3&>(mesh->m_vertices[mesh->m_indices[i + 1]].xyz));
                        const qelVec3 c = m.TransformPoint(reinterpret_cast<const qelVec3&>(mesh->m_vertices[mesh->m_indices[i + 2]].xyz));
                        float fraction = 1.0f;
                        if (CrossTriangle(a, b, c, s.start, s.end, fraction) && fraction < nearest) nearest = fraction;
                    }
                }
            }
            sum += nearest;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * TRACES);
}
BENCHMARK(BM_PlainTriangleLoop)->Unit(benchmark::kMillisecond);

}  // namespace
