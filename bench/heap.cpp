// The tagged heap against the runtime's allocator, 64-byte blocks.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/memHeap.h"

static void BM_HeapMallocFree64(benchmark::State& state) {
    for (auto _ : state) {
        void* p = QEL_MALLOC(64, g_tagStatic);
        benchmark::DoNotOptimize(p);
        QEL_FREE(p);
    }
}
BENCHMARK(BM_HeapMallocFree64);

static void BM_RuntimeMallocFree64(benchmark::State& state) {
    for (auto _ : state) {
        void* p = std::malloc(64);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_RuntimeMallocFree64);

// A batch of live blocks, freed in allocation order, as a frame's scratch data is.
static void BM_HeapBatch1000(benchmark::State& state) {
    void* blocks[1000];
    for (auto _ : state) {
        for (void*& p : blocks) p = QEL_MALLOC(64, g_tagAuto);
        for (void* p : blocks) QEL_FREE(p);
    }
}
BENCHMARK(BM_HeapBatch1000);

static void BM_RuntimeBatch1000(benchmark::State& state) {
    void* blocks[1000];
    for (auto _ : state) {
        for (void*& p : blocks) p = std::malloc(64);
        for (void* p : blocks) std::free(p);
    }
}
BENCHMARK(BM_RuntimeBatch1000);
