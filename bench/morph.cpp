// Morphing a mesh of 10,000 vertices once (positions and normals blended
// between two frames into the mapped vertex memory) against copying the same
// vertex bytes into it. The morph runs once a game tick per shown mesh; the
// copy is the least any update of the buffer costs.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/components/morpherComponent.h"

namespace {

constexpr int32 VERTICES = 10000;

using vertex_t = qelMeshFormat::staticVertex_t;

std::vector<vertex_t> Frame(float phase) {
    std::vector<vertex_t> frame(VERTICES);
    for (int32 i = 0; i < VERTICES; i++) {
        const float x = static_cast<float>(i % 100), z = static_cast<float>(i / 100);
        frame[static_cast<size_t>(i)] = {{x, phase * x, z}, {x / 100.0f, z / 100.0f}, {0.0f, -1.0f, phase}};
    }
    return frame;
}

void BM_MorphOnce(benchmark::State& state) {
    const std::vector<vertex_t> a = Frame(0.0f), b = Frame(1.0f);
    std::vector<vertex_t> mapped = a;
    float blend = 0.0f;
    for (auto _ : state) {
        qelMorpherComponent::BlendVertices(mapped.data(), a.data(), b.data(), VERTICES, blend);
        benchmark::DoNotOptimize(mapped.data());
        benchmark::ClobberMemory();
        blend = blend >= 0.75f ? 0.0f : blend + 0.25f;
    }
    state.SetBytesProcessed(state.iterations() * VERTICES * static_cast<int64_t>(sizeof(vertex_t)));
}
BENCHMARK(BM_MorphOnce);

void BM_CopyVertexBytes(benchmark::State& state) {
    const std::vector<vertex_t> a = Frame(0.0f);
    std::vector<vertex_t> mapped(VERTICES);
    for (auto _ : state) {
        std::memcpy(mapped.data(), a.data(), a.size() * sizeof(vertex_t));
        benchmark::DoNotOptimize(mapped.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * VERTICES * static_cast<int64_t>(sizeof(vertex_t)));
}
BENCHMARK(BM_CopyVertexBytes);

}  // namespace
