// Reading an animation file of 10 animations, 40 nodes and 200 frames (every
// node moving, so every node has tracks) through ReadAnimFile from a
// package, and parsing the same bytes from memory, against copying them
// into a freshly allocated block.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/animation/animManager.h"
#include "zipWriter.h"

namespace {

// Generates animation data, writes it out with WriteAnimFile and keeps the resulting bytes both in
// memory and in a mounted package. AnimBench does this once, on the first call to Get, and each
// benchmark makes that call ahead of its loop, so the setup is not timed. All three report
// throughput over the same byte count, which makes their rates directly comparable.
constexpr uint32 ANIMS = 10;
constexpr uint32 NODES = 40;
constexpr uint32 FRAMES = 200;
// The path inside the package; packing and reading must use the same one.
constexpr const char* NAME = "anims/bench.anim";

// Fills frames with one key array per node and one key per frame, so the array lengths agree with
// numNodes and numFrames.
animBlock_s MovingBlock() {
    animBlock_s block;
    for (uint32 a = 0; a < ANIMS; a++) {
        anim_s* anim = block.anims.PushNew();
        anim->id = static_cast<int32>(a);
        anim->numFrames = FRAMES;
        anim->numNodes = NODES;
        anim->frameRate = 30.0f;
        for (uint32 n = 0; n < NODES; n++) {
            qelArray<animKey_s>* keys = anim->frames.PushNew();
            for (uint32 f = 0; f < FRAMES; f++) {
                animKey_s* key = keys->PushNew();
                // Grows with every frame, so no key equals the one before it. Animation 1, node 2,
                // frame 5 gives (7 + 6 + 5) * 0.01 = 0.18; the largest value is 3.79.
                const float t = static_cast<float>(a * 7 + n * 3 + f) * 0.01f;
                key->translation = qelVec3(std::sin(t), std::cos(t), t);
                // Half angles, so this is a unit quaternion turning by t about z.
                key->rotation = qelQuat(0.0f, 0.0f, std::sin(t * 0.5f), std::cos(t * 0.5f));
            }
        }
        for (uint32 f = 0; f < FRAMES; f++) anim->yaw.Push(0.0f);
        // Pushed in step with anims, so both arrays have the same order and length.
        block.ids.Push(anim->id);
    }
    return block;
}

class AnimBench {
public:
    static AnimBench& Get() {
        static AnimBench bench;
        return bench;
    }
    std::string bytes;

private:
    AnimBench() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/qelbench-XXXXXX";
        m_folder = mkdtemp(pattern);
        const animBlock_s block = MovingBlock();
        const std::string file = (m_folder / "bench.anim").string();
        qelAnimManager::WriteAnimFile(&block, file.c_str());
        // Reads back what WriteAnimFile produced, so the in-memory bytes and the packed entry are
        // identical.
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ZipWriter zip;
        zip.Add(NAME, bytes);
        const std::string package = zip.WriteTo((m_folder / "anim.qpf").string());
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(package.c_str(), false);
    }
    ~AnimBench() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which matters in a destructor
        // that runs at program exit.
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::filesystem::path m_folder;
};

}  // namespace

static void BM_ReadAnimFile(benchmark::State& state) {
    AnimBench& bench = AnimBench::Get();
    for (auto _ : state) {
        // Built afresh on each pass, so allocating and freeing the block's arrays is part of the
        // time.
        animBlock_s block;
        if (!qelAnimManager::ReadAnimFile(&block, NAME)) state.SkipWithError("the file did not read");
        benchmark::DoNotOptimize(block.anims.begin());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
}
BENCHMARK(BM_ReadAnimFile)->Unit(benchmark::kMillisecond);

static void BM_ParseAnimFileFromMemory(benchmark::State& state) {
    AnimBench& bench = AnimBench::Get();
    for (auto _ : state) {
        animBlock_s block;
        qelStr error;
        // Skips the package altogether; the gap to BM_ReadAnimFile is the cost of getting the
        // bytes out of it.
        qelAnimManager::ParseAnimFile(&block, reinterpret_cast<const uint8*>(bench.bytes.data()), bench.bytes.size(),
                                      error);
        benchmark::DoNotOptimize(block.anims.begin());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
}
BENCHMARK(BM_ParseAnimFileFromMemory)->Unit(benchmark::kMillisecond);

static void BM_MallocMemcpyAnimBytes(benchmark::State& state) {
    AnimBench& bench = AnimBench::Get();
    for (auto _ : state) {
        void* block = QEL_MALLOC(bench.bytes.size() + 1, g_tagFile);
        std::memcpy(block, bench.bytes.data(), bench.bytes.size());
        // Lets the pointer escape, so that together with ClobberMemory the copy counts as observed
        // and can't be dropped before the free.
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        QEL_FREE(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
}
BENCHMARK(BM_MallocMemcpyAnimBytes)->Unit(benchmark::kMillisecond);
