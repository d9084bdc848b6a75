// Actors in the frame, on the demo level of the built game.qpf:
// - AddActors over 1,000 demo figures seen from above the start floor,
//   against pushing the surface records it makes straight onto their lists
//   in a plain loop (what the list choice, the bounds tests and the lighting
//   cost per figure);
// - the frame from the player start with 50 figures casting flat shadows
//   ("r_shadowmaps" 0) against the same frame with "r_shadowmaps" 1. The
//   occlusion queries are off in both, so that no figure's shadow is left
//   out for being hidden behind another.
// Real OpenGL in the tests' hidden window: run under xvfb-run when there is
// no display.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "demoFrameBench.h"
#include "core/cvar.h"
#include "core/jobTask.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/renderMeshComponent.h"
#include "renderer/material.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/skinnedMesh.h"

namespace {

using namespace demoframe;

constexpr int32 FIGURE = 2000;
constexpr int32 CROWD = 1000;
constexpr int32 SHADOW_CASTERS = 50;
// Ticks that leave every figure standing posed on the floor: the drawn pose
// is always the one of the tick before.
constexpr int32 SETTLING_TICKS = 3;
constexpr int32 SETTLING_FRAMES = 30;
constexpr int32 TIMED_FRAMES = 200;

// The start floor: a flat square from (0, 0) to (800, 800) at height 0.
constexpr float FLOOR_SIZE = 800.0f;
constexpr int32 CROWD_COLUMNS = 32;
// High enough above the floor's centre that, looking straight down, the
// whole floor is in view and its corners within the draw distance.
constexpr float CROWD_EYE_HEIGHT = 720.0f;

// Shadow casters stand in rows ahead of the player start, each row spread
// over 0.6 of its distance either side of the line of sight.
constexpr int32 CASTER_ROWS = 10;
constexpr int32 CASTER_COLUMNS = SHADOW_CASTERS / CASTER_ROWS;
constexpr float FIRST_ROW = 105.0f;
constexpr float ROW_STEP = 25.0f;
constexpr float SPREAD = 0.6f;

struct pushedRecord_t {
    qelRenderSceneLocal::surfaceList_t list;
    sceneSurface_t surf;
};

class ActorDrawBench {
public:
    static ActorDrawBench& Get() {
        static ActorDrawBench bench;
        return bench;
    }

    DemoFrameBench& frame = DemoFrameBench::Get();
    std::vector<qelActor*> figures;
    qelRenderView crowdView;

    // A thousand figures in a grid over the start floor, and the eye above
    // its centre looking down.
    void SpawnCrowd() {
        std::vector<qelVec3> places;
        const float step = FLOOR_SIZE / CROWD_COLUMNS;
        for (int32 i = 0; i < CROWD; i++) {
            places.emplace_back(step * (0.5f + static_cast<float>(i % CROWD_COLUMNS)),
                                step * (0.5f + static_cast<float>(i / CROWD_COLUMNS)), 0.0f);
        }
        Spawn(places);
        crowdView = frame.view;
        crowdView.m_origin = qelVec3(FLOOR_SIZE / 2.0f, FLOOR_SIZE / 2.0f, CROWD_EYE_HEIGHT);
        crowdView.m_yaw = 0.0f;
        // A positive pitch looks down, as the puppet's does.
        crowdView.m_pitch = qelMath::HALF_PI;
        crowdView.m_orientation = qelQuat(-crowdView.m_pitch, 0.0f, qelAngle::Wrap(qelMath::PI));
        crowdView.Setup();
        crowdView.BuildFrustum();
        crowdView.m_previous = crowdView.m_current;
    }

    // Fifty figures in rows on the start floor ahead of the player start.
    void SpawnShadowCasters() {
        std::vector<qelVec3> places;
        const qelVec3& start = frame.Start();
        // Yaw 0 looks along +y.
        const float forwardX = std::sin(frame.Yaw()), forwardY = std::cos(frame.Yaw());
        for (int32 row = 0; row < CASTER_ROWS; row++) {
            const float distance = FIRST_ROW + ROW_STEP * static_cast<float>(row);
            for (int32 column = 0; column < CASTER_COLUMNS; column++) {
                const float across = SPREAD * distance *
                                     (2.0f * static_cast<float>(column) / (CASTER_COLUMNS - 1) - 1.0f);
                places.emplace_back(start.x + forwardX * distance + forwardY * across,
                                    start.y + forwardY * distance - forwardX * across, 0.0f);
            }
        }
        Spawn(places);
    }

    // The surface records one AddActors pass over the figures pushes, with
    // the list each went to.
    std::vector<pushedRecord_t> RecordsOfOnePass() {
        qelRenderSceneLocal& scene = g_renderSceneLocal;
        AddFigures();
        std::vector<pushedRecord_t> records;
        for (int32 list = 0; list < qelRenderSceneLocal::SL_COUNT; list++) {
            qelStack<sceneSurface_t>& surfaces = scene.m_surfaces[list];
            for (sceneSurface_t* surf = surfaces.Begin(); surf != surfaces.End(); surf++) {
                records.push_back({static_cast<qelRenderSceneLocal::surfaceList_t>(list), *surf});
            }
        }
        return records;
    }

    void AddFigures() {
        qelRenderSceneLocal& scene = g_renderSceneLocal;
        EmptyLists();
        for (qelActor* figure : figures) scene.AddActors(crowdView, figure);
    }

    static void EmptyLists() {
        qelRenderSceneLocal& scene = g_renderSceneLocal;
        for (qelStack<sceneSurface_t>& list : scene.m_surfaces) list.Clear();
        for (qelStack<qelActor*>& list : scene.m_actors) list.Clear();
    }

    // The sections of one figure that make a surface record: with a
    // material that is drawn, and an index buffer.
    int32 DrawnSectionsPerFigure() const {
        const qelRenderMeshComponent* component = RenderMeshOf(*figures.front());
        if (!component || !component->Mesh()) return 0;
        int32 drawn = 0;
        for (const qelSkinnedMesh::section_t& section : component->Mesh()->m_sections) {
            const qelMaterial* material = section.material.Get();
            if (material && !(material->m_flags & MTF_NODRAW) && section.indexBuffer.IsValid()) drawn++;
        }
        return drawn;
    }

    // How many figures the last frame's flat shadow pass drew, judged as it
    // judges them (no extended draw distance in the stand-in game).
    int32 ShadowsDrawn() const {
        qelRenderSceneLocal& scene = g_renderSceneLocal;
        qelStack<qelActor*>& visible = scene.m_actors[qelRenderSceneLocal::AL_VISIBLE];
        int32 drawn = 0;
        for (qelActor* figure : figures) {
            bool listed = false;
            for (qelActor** it = visible.Begin(); it != visible.End(); it++) listed = listed || *it == figure;
            qelBBox bounds;
            if (!listed || !scene.GetActorShadowBounds(*figure, bounds)) continue;
            float box[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
            const qelRHIOcclusionQuery* query = RenderMeshOf(*figure)->OcclusionQuery();
            const bool near = scene.WithinDrawDistance(frame.view, *figure);
            // The pass lays a shadow only on a floor not far above the figure.
            qelMatrix flattening;
            const bool onFloor = scene.FlatShadowMatrix(*figure, flattening);
            if (frame.view.TestBoundingBox(box) && !(query && query->m_bLastOccluded) && near && onFloor) drawn++;
        }
        return drawn;
    }

private:
    static const qelRenderMeshComponent* RenderMeshOf(const qelActor& actor) {
        return static_cast<const qelRenderMeshComponent*>(actor.m_pRenderMeshComponent);
    }

    // Replaces the last set of figures with one at each place, posed.
    void Spawn(const std::vector<qelVec3>& places) {
        for (qelActor* figure : figures) figure->Remove();
        figures.clear();
        for (const qelVec3& place : places) {
            qelActor* figure = g_pActorFactory->Spawn(FIGURE, place, 0.0f, 0.0f, 0.0f, true, -1);
            if (figure) figures.push_back(figure);
        }
        // Poses computed at once, without the job threads.
        jobs_useTasks.Set("0");
        JobTask_WaitAndFree();
        for (int32 i = 0; i < SETTLING_TICKS; i++) qelGame::cLocal->TickGameObjects();
    }
};

void BM_AddActorsThousandFigures(benchmark::State& state) {
    ActorDrawBench& bench = ActorDrawBench::Get();
    if (!bench.frame.ready) return state.SkipWithError("the demo level did not load");
    bench.SpawnCrowd();
    const size_t expected = static_cast<size_t>(CROWD * bench.DrawnSectionsPerFigure());
    if (bench.figures.size() != CROWD || expected == 0 || bench.RecordsOfOnePass().size() != expected) {
        return state.SkipWithError("not every figure was spawned and in view");
    }
    for (auto _ : state) bench.AddFigures();
    state.SetItemsProcessed(state.iterations() * CROWD);
    state.counters["records"] = static_cast<double>(expected);
}
BENCHMARK(BM_AddActorsThousandFigures)->Unit(benchmark::kMicrosecond);

// The same records pushed onto the same lists in a plain loop.
void BM_PushRecordsOfThousandFigures(benchmark::State& state) {
    ActorDrawBench& bench = ActorDrawBench::Get();
    if (!bench.frame.ready) return state.SkipWithError("the demo level did not load");
    bench.SpawnCrowd();
    const std::vector<pushedRecord_t> records = bench.RecordsOfOnePass();
    qelRenderSceneLocal& scene = g_renderSceneLocal;
    for (auto _ : state) {
        ActorDrawBench::EmptyLists();
        for (const pushedRecord_t& record : records) scene.m_surfaces[record.list].Push(record.surf);
    }
    state.SetItemsProcessed(state.iterations() * CROWD);
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_PushRecordsOfThousandFigures)->Unit(benchmark::kMicrosecond);

// The frame from the start with 50 shadow-casting figures in view, flat
// shadows (0) or shadow maps (1).
void BM_FrameWithFiftyFiguresShadowMaps(benchmark::State& state) {
    ActorDrawBench& bench = ActorDrawBench::Get();
    if (!bench.frame.ready) return state.SkipWithError("the demo level did not load");
    const qelStr keptShadows(r_shadowmaps.GetValue());
    const qelStr keptQueries(r_useocclusionquery.GetValue());
    r_shadowmaps.Set(state.range(0) ? "1" : "0");
    r_useocclusionquery.Set("0");
    bench.SpawnShadowCasters();
    bench.frame.DrawFrame();
    const int32 shadows = bench.ShadowsDrawn();
    if (shadows != SHADOW_CASTERS) {
        state.SkipWithError(("only " + std::to_string(shadows) + " figures cast a shadow").c_str());
    } else {
        TimeFrames(state, [&bench] { bench.frame.DrawFrame(); }, SETTLING_FRAMES);
    }
    r_shadowmaps.Set(keptShadows.c_str());
    r_useocclusionquery.Set(keptQueries.c_str());
}
BENCHMARK(BM_FrameWithFiftyFiguresShadowMaps)->Arg(0)->Arg(1)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

}  // namespace
