// Baking vertex lights: 100,000 vertices under 8 vertex lights against a
// loop that only places the same vertices and writes the base colour.

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/actors/actor.h"
#include "game/components/lightComponent.h"
#include "renderer/scene/renderSceneLocal.h"

namespace {

// Times LightVertices on a flat sheet of vertices while eight light actors exist, then a plain
// loop over an identical sheet as the floor for that cost. Sheets, colour buffers and lights are
// all made before timing starts. Both report vertices as items, so the difference in rate is the
// price of the lighting.
constexpr int32 VERTICES = 100000;
constexpr int32 LIGHTS = 8;

// A 1000 x 100 sheet of vertices 1 unit apart, normals up.
std::vector<qelMeshFormat::staticVertex_t> Sheet() {
    std::vector<qelMeshFormat::staticVertex_t> vertices(VERTICES);
    for (int32 i = 0; i < VERTICES; i++) {
        // Index 2345 lands at x = 345, y = 2; the last group is the normal.
        vertices[i] = {{static_cast<float>(i % 1000), static_cast<float>(i / 1000), 0.0f}, {0, 0}, {0, 0, 1}};
    }
    return vertices;
}

// The last vertex, 99999, sits at (999, 99), so these bounds must change with the sheet's layout.
const qelBBox SHEET_BOUNDS(qelVec3(0, 0, 0), qelVec3(999, 99, 0));

// Eight lights, each reaching the whole sheet.
class SceneLights {
public:
    SceneLights() {
        for (int32 i = 0; i < LIGHTS; i++) {
            auto* actor = new qelActor;
            // The lights stand 100 units above the sheet's middle line, from x = 0 to 125 * 7 =
            // 875.
            actor->vOrigin = qelVec3(125.0f * i, 50.0f, 100.0f);
            actor->vScale = qelVec3(1, 1, 1);
            auto* light = static_cast<qelLightComponent*>(actor->AddComponent("qelLightComponent", false));
            light->color = qelVec3(0.2f, 0.15f, 0.1f);
            light->falloff = 0.5f;
            // Called once the colour, falloff and actor origin are set, so the component spawns
            // with its final values.
            light->Spawn();
            m_actors.push_back(actor);
        }
    }
    // The actors are owned here through raw pointers; each releases its components and is unlinked
    // before it is deleted.
    ~SceneLights() {
        for (qelActor* actor : m_actors) {
            actor->ReleaseComponents();
            actor->Unlink();
            delete actor;
        }
    }

private:
    std::vector<qelActor*> m_actors;
};

void BM_BuildVertexLighting(benchmark::State& state) {
    const std::vector<qelMeshFormat::staticVertex_t> sheet = Sheet();
    std::vector<uint32> colors(VERTICES);
    // LightVertices is passed no lights, so this object must stay alive throughout the loop.
    SceneLights lights;
    for (auto _ : state) {
        g_renderSceneLocal.LightVertices(sheet.data(), VERTICES, SHEET_BOUNDS, qelMatrix(), colors.data());
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(state.iterations() * VERTICES);
}
BENCHMARK(BM_BuildVertexLighting)->Unit(benchmark::kMillisecond);

void BM_TransformAndBaseColour(benchmark::State& state) {
    const std::vector<qelMeshFormat::staticVertex_t> sheet = Sheet();
    std::vector<uint32> colors(VERTICES);
    const qelMatrix transform;
    for (auto _ : state) {
        for (int32 v = 0; v < VERTICES; v++) {
            const qelVec3 p = transform.TransformPoint(qelVec3(sheet[v].xyz[0], sheet[v].xyz[1], sheet[v].xyz[2]));
            // Using p.x keeps the transform from being optimised away. A finite x adds 0 and
            // leaves 0xFF191919.
            colors[v] = 0xFF191919u + (std::isfinite(p.x) ? 0u : 1u);
        }
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(state.iterations() * VERTICES);
}
BENCHMARK(BM_TransformAndBaseColour)->Unit(benchmark::kMillisecond);

}  // namespace
