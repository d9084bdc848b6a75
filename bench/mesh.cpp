// Mesh loading: static and skinned meshes of 20,000 and 400,000 triangles
// (one vertex for every eight triangles, four sections) loaded through the
// registry from a loose file, against reading the same file's bytes alone.
// The time per triangle is the counter "s/tri": loading must grow with the
// size of the mesh, not faster. No GPU: the loader skips the buffers.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/cvar.h"
#include "framework/binFile.h"
#include "meshWriter.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "support/manyTriangles.h"

namespace {

constexpr int SECTIONS = 4;

// The four meshes in a folder of their own, which becomes the base path.
class MeshFiles {
public:
    static MeshFiles& Get() {
        static MeshFiles files;
        return files;
    }

    static std::string Name(int triangles, bool skinned) {
        return "models/bench" + std::to_string(triangles) + (skinned ? ".skinnedmesh" : ".staticmesh");
    }

private:
    MeshFiles() {
        char pattern[] = "/tmp/qelmeshbench-XXXXXX";
        m_folder = mkdtemp(pattern);
        std::filesystem::create_directories(m_folder / "models");
        for (int triangles : {20000, 400000}) {
            for (bool skinned : {false, true}) {
                const std::string path = (m_folder / Name(triangles, skinned)).string();
                WriteMeshFile(ManyTriangles(triangles, SECTIONS, skinned), path.c_str());
            }
        }
        qf_basepath.Set(m_folder.c_str());
    }
    ~MeshFiles() { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
};

void SecondsPerTriangle(benchmark::State& state) {
    state.counters["s/tri"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_LoadStaticMesh(benchmark::State& state) {
    MeshFiles::Get();
    const std::string name = MeshFiles::Name(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        qelStaticMesh* mesh = g_pRenderResources->LoadStaticMesh(name.c_str(), RBU_STATIC, true);
        if (!mesh || mesh->m_indexCount != state.range(0) * 3) state.SkipWithError("the mesh did not load");
        delete mesh;
    }
    SecondsPerTriangle(state);
}
BENCHMARK(BM_LoadStaticMesh)->Arg(20000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_LoadSkinnedMesh(benchmark::State& state) {
    MeshFiles::Get();
    const std::string name = MeshFiles::Name(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        qelSkinnedMesh* mesh = g_pRenderResources->LoadSkinnedMesh(name.c_str(), true);
        if (!mesh || mesh->m_sections.Length() != SECTIONS) state.SkipWithError("the mesh did not load");
        delete mesh;
    }
    SecondsPerTriangle(state);
}
BENCHMARK(BM_LoadSkinnedMesh)->Arg(20000)->Arg(400000)->Unit(benchmark::kMillisecond);

// The same file read whole, as the loader reads it, and nothing more.
void BM_ReadStaticMeshBytes(benchmark::State& state) {
    MeshFiles::Get();
    const std::string name = MeshFiles::Name(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        qelBinFile file;
        if (!file.OpenFromDisk(name.c_str())) state.SkipWithError("the file cannot be read");
        benchmark::DoNotOptimize(file.GetBuffer());
    }
    SecondsPerTriangle(state);
}
BENCHMARK(BM_ReadStaticMeshBytes)->Arg(20000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_ReadSkinnedMeshBytes(benchmark::State& state) {
    MeshFiles::Get();
    const std::string name = MeshFiles::Name(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        qelBinFile file;
        if (!file.OpenFromDisk(name.c_str())) state.SkipWithError("the file cannot be read");
        benchmark::DoNotOptimize(file.GetBuffer());
    }
    SecondsPerTriangle(state);
}
BENCHMARK(BM_ReadSkinnedMeshBytes)->Arg(20000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace
