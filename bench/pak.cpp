// The package file system: lookups in a package of 10,000 entries against
// std::unordered_map of the same names, and reading a 64 MiB entry, stored
// against memcpy of the same bytes and deflated against zlib's uncompress
// (each baseline also into a freshly allocated block, as a read gets one).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memHeap.h"
#include "core/pakFileLocal.h"
#include "zipWriter.h"
#include "support/compressibleBytes.h"

namespace {

// Times name lookups and whole-entry reads through a mounted package file system, next to
// baselines that do the same work on the same data without it. PakBench builds and mounts the
// packages on first use and then serves every benchmark, which takes its names or its big block
// from there. The two package reads differ only in the entry name they pass to ReadEntry.
// Preparation stays ahead of the timed loops, so writing, mounting and compressing are not
// measured.
constexpr int ENTRY_COUNT = 10000;
// 67,108,864 bytes, shifted as size_t; the value still fits the int32 that ReadEntry compares
// sizes in.
constexpr size_t BIG_SIZE = size_t(64) << 20;

// Puts a hundred entries in each folder: 1234 gives "defs/group12/entry1234.def".
std::string EntryName(int i) {
    return "defs/group" + std::to_string(i / 100) + "/entry" + std::to_string(i) + ".def";
}

// One package folder for the whole run, mounted once.
class PakBench {
public:
    // The function-local static is built by the first caller and destroyed at program exit, which
    // is when the folder is removed. Callers fetch it before their timed loop, so the first one
    // does not time the setup.
    static PakBench& Get() {
        static PakBench bench;
        return bench;
    }

    qelPakFileLocal pak;
    std::vector<std::string> names;
    std::string big;

private:
    PakBench() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/qelbench-XXXXXX";
        m_folder = mkdtemp(pattern);
        ZipWriter lookups;
        for (int i = 0; i < ENTRY_COUNT; i++) {
            names.push_back(EntryName(i));
            lookups.Add(names.back(), "x");
        }
        big = CompressibleBytes(BIG_SIZE);
        ZipWriter stored;
        stored.Add("big/stored.bin", big);
        ZipWriter deflated;
        deflated.Add("big/deflated.bin", big, ZipEntrySpec::DEFLATED);
        pak.Init();
        Mount(lookups, "lookups.qpf");
        Mount(stored, "stored.qpf");
        Mount(deflated, "deflated.qpf");
    }
    ~PakBench() {
        // With an error_code, remove_all reports a failed removal there instead of throwing, which
        // would end the program when leaving a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    void Mount(const ZipWriter& zip, const char* name) {
        const std::string path = zip.WriteTo((m_folder / name).string());
        pak.LoadZipFile(path.c_str(), false);
    }

    std::filesystem::path m_folder;
};

void ReadEntry(benchmark::State& state, const char* name) {
    PakBench& bench = PakBench::Get();
    for (auto _ : state) {
        void* data = nullptr;
        // The block handed back through data is released with QEL_FREE in the same iteration, so
        // the timing covers allocation and release as well as the read, and blocks of 64 MiB do
        // not pile up.
        const int32 size = bench.pak.OpenFile(name, &data, g_tagFile);
        if (size != int32(BIG_SIZE)) state.SkipWithError("the entry did not read");
        benchmark::DoNotOptimize(data);
        if (data) QEL_FREE(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BIG_SIZE));
}

}  // namespace

static void BM_PakLookup(benchmark::State& state) {
    PakBench& bench = PakBench::Get();
    for (auto _ : state) {
        for (const std::string& name : bench.names) benchmark::DoNotOptimize(bench.pak.FileExists(name.c_str()));
    }
    // One iteration looks up all 10,000 names, so an item is a single lookup.
    state.SetItemsProcessed(int64_t(state.iterations()) * ENTRY_COUNT);
}
BENCHMARK(BM_PakLookup);

static void BM_UnorderedMapLookup(benchmark::State& state) {
    PakBench& bench = PakBench::Get();
    // Filled before the timing starts, from the names the package holds, so each find is a hit
    // just as in the package run.
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < ENTRY_COUNT; i++) map.emplace(bench.names[size_t(i)], i);
    for (auto _ : state) {
        for (const std::string& name : bench.names) benchmark::DoNotOptimize(map.find(name));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ENTRY_COUNT);
}
BENCHMARK(BM_UnorderedMapLookup);

static void BM_PakReadStored64MiB(benchmark::State& state) { ReadEntry(state, "big/stored.bin"); }
BENCHMARK(BM_PakReadStored64MiB)->Unit(benchmark::kMillisecond);

static void BM_Memcpy64MiB(benchmark::State& state) {
    const std::string& big = PakBench::Get().big;
    std::vector<char> target(BIG_SIZE);
    for (auto _ : state) {
        std::memcpy(target.data(), big.data(), BIG_SIZE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BIG_SIZE));
}
BENCHMARK(BM_Memcpy64MiB)->Unit(benchmark::kMillisecond);

// The same copy into a block allocated for it, as every read of an entry
// gets: first-touch page faults of 64 MiB are part of any read's cost.
static void BM_MallocMemcpy64MiB(benchmark::State& state) {
    const std::string& big = PakBench::Get().big;
    for (auto _ : state) {
        void* block = QEL_MALLOC(BIG_SIZE + 1, g_tagFile);
        std::memcpy(block, big.data(), BIG_SIZE);
        // DoNotOptimize lets the block's address escape and ClobberMemory makes its contents count
        // as used. Without them the compiler could drop a copy that is freed unread.
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        QEL_FREE(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BIG_SIZE));
}
BENCHMARK(BM_MallocMemcpy64MiB)->Unit(benchmark::kMillisecond);

static void BM_PakReadDeflated64MiB(benchmark::State& state) { ReadEntry(state, "big/deflated.bin"); }
BENCHMARK(BM_PakReadDeflated64MiB)->Unit(benchmark::kMillisecond);

static void BM_ZlibUncompress64MiB(benchmark::State& state) {
    const std::string& big = PakBench::Get().big;
    // compressBound gives the worst-case packed size, so compress2 has room whatever the input.
    // packedSize goes in as the capacity and comes out as the real length, which uncompress needs
    // below.
    std::vector<Bytef> packed(compressBound(uLong(big.size())));
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(big.data()), uLong(big.size()), 6);
    std::vector<Bytef> target(BIG_SIZE);
    const bool fresh = state.range(0) != 0;
    for (auto _ : state) {
        Bytef* out = fresh ? static_cast<Bytef*>(QEL_MALLOC(BIG_SIZE + 1, g_tagFile)) : target.data();
        // Goes in as the room available and comes out as the bytes produced, so it is set anew for
        // each call.
        uLongf size = uLongf(BIG_SIZE);
        if (uncompress(out, &size, packed.data(), packedSize) != Z_OK) state.SkipWithError("uncompress");
        benchmark::ClobberMemory();
        if (fresh) QEL_FREE(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BIG_SIZE));
}
// Argument 0: into a buffer in use already; 1: into a freshly allocated block.
BENCHMARK(BM_ZlibUncompress64MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
