// The scene's opaque passes: 10,000 records of one mesh under 20 materials
// gathered, sorted by material, drawn in the depth pre-pass and into the
// G-buffer, against the same draws in a plain loop that binds each record's
// program and material anew. Real OpenGL in a hidden window: run under
// xvfb-run when there is no display. Both wait for the GPU.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "renderer/material.h"
#include "renderer/render.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneResolution.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "renderer/sceneTestView.h"
#include "support/glContext.h"

namespace {

// Draws the same prepared records in two ways: through the scene's own gather, sort and draw
// calls, and in a hand-written loop. SceneBench is built on the first call of Get and holds
// everything the two share: the window's system, a temporary game directory with copied shaders
// and generated materials, the mesh buffers, the view and the records. Neither benchmark changes
// the records, so both start from the same order. If no window opens, ready stays false and both
// skip with the window's error text.
constexpr int RECORDS = 10000;
constexpr int MATERIALS = 20;
constexpr int SCENE_SIZE = 256;

class SceneBench {
public:
    static SceneBench& Get() {
        static SceneBench bench;
        return bench;
    }

    bool ready = false;
    qelRenderView view;
    std::vector<sceneSurface_t> records;

private:
    SceneBench() {
        if (!TestGLWindow::Open()) return;
        // The temporary directory becomes the base path first; the shader and material files
        // written below must be in place before the renderer starts and MakeMesh loads the
        // materials.
        qf_basepath.Set(m_dir.Path().c_str());
        developer.Set("1");
        const std::filesystem::path data(QEL_DATA_DIR);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "progs")) {
            if (!entry.is_regular_file()) continue;
            // The path is taken relative to the data directory, so it keeps its leading progs/ and
            // the copy has the same layout as the source.
            const std::string name = entry.path().lexically_relative(data).generic_string();
            m_dir.Write(name, ReadGameDataFile(name));
        }
        std::string materials;
        for (int i = 0; i < MATERIALS; i++) {
            // Even numbers sample _default and odd ones _white, and uBench carries the number
            // itself, so no two of the materials are alike. For i = 3 the text names m3 with
            // _white and uBench 3.
            materials += "material m" + std::to_string(i) + " { sort default sampler \"diffuse\" 0 \"" +
                         (i % 2 ? "_white" : "_default") + "\" { filter nearest wrap clamp } param \"uBench\" 0 \"" +
                         std::to_string(i) + "\" }\n";
        }
        m_dir.Write("materials/bench.qmat", materials);
        qelRHI::Init();
        qelRender::InitUniformBlocks();
        qelRender::Init();
        MakeMesh();
        SceneTest_SetUpView(view, SCENE_SIZE);
        g_resolutionScale.baseWidth = g_resolutionScale.baseHeight = SCENE_SIZE;
        g_renderSceneLocal.Init(view);
        ready = true;
    }

    // One quad 8 units wide facing the eye, repeated over a grid in front of it.
    void MakeMesh() {
        const float vertices[4][8] = {{4, 0, 4, 0, 0, 0, 1, 0},
                                      {-4, 0, 4, 1, 0, 0, 1, 0},
                                      {-4, 0, -4, 1, 1, 0, 1, 0},
                                      {4, 0, -4, 0, 1, 0, 1, 0}};
        const uint16 indices[6] = {0, 1, 2, 0, 2, 3};
        const uint8 colors[16] = {64, 64, 64, 255, 64, 64, 64, 255, 64, 64, 64, 255, 64, 64, 64, 255};
        // The numbers after the data are count and size of one element: 4 vertices of eight floats
        // are 32 bytes each, the 6 indices 2 bytes each, the 4 colours 4 bytes each.
        m_vertices = qelRHI::cState->CreateVertexBuffer(vertices, 4, 32, RBU_STATIC);
        m_indices = qelRHI::cState->CreateIndexBuffer(indices, 6, 2, RBU_STATIC);
        m_colors = qelRHI::cState->CreateVertexBuffer(colors, 4, 4, RBU_STATIC);
        for (int i = 0; i < MATERIALS; i++) {
            // LoadMaterial fills the new entry through the reference, which is used up before the
            // next emplace_back can move the vector.
            g_materialManager.LoadMaterial(m_materials.emplace_back(), ("materials/bench/m" + std::to_string(i)).c_str());
        }
        for (int i = 0; i < RECORDS; i++) {
            sceneSurface_t& surf = records.emplace_back();
            // Since 7 and 20 share no factor, the materials come as 0, 7, 14, 1, 8 and so on, and
            // 20 records in a row use all 20. Neighbouring records thus never share a material in
            // gathering order, while sorting can bring together 500 of each. The record keeps a
            // bare pointer; m_materials holds the reference.
            surf.material = m_materials[static_cast<size_t>((i * 7) % MATERIALS)].Get();
            surf.pVertexBuffer = m_vertices.Get();
            surf.pIndiceBuffer = m_indices.Get();
            surf.pVertexColorBuffer = m_colors.Get();
            surf.nVerts = 4;
            surf.nTris = 6;
            // Elements 12 to 14 are the translation. Each hundred records share one depth, and the
            // next hundred lies one unit further along negative y. Record 250 lands at x 0, y
            // -202, z 40. Steps of 4 with quads 8 wide make them overlap, so there is hidden
            // surface for the depth pass to sort out.
            surf.worldTransform.m[12] = static_cast<float>(i % 100 - 50) * 4.0f;
            surf.worldTransform.m[13] = -200.0f - static_cast<float>(i / 100);
            surf.worldTransform.m[14] = static_cast<float>(i % 37 - 18) * 4.0f;
            // Equal transforms mean that the records have not moved since the previous frame.
            surf.prevWorldTransform = surf.worldTransform;
            surf.view = &view;
        }
    }

    // Declared before the buffers and materials and so destroyed after them: these are released
    // while the system and the directory still exist.
    GLTestSystem m_system;
    TempDir m_dir;
    qelRefCountPtr<qelRHIBuffer> m_vertices;
    qelRefCountPtr<qelRHIBuffer> m_indices;
    qelRefCountPtr<qelRHIBuffer> m_colors;
    std::vector<qelRefCountPtr<qelMaterial>> m_materials;
};

void BM_SceneSortPrepassAndGBuffer(benchmark::State& state) {
    SceneBench& bench = SceneBench::Get();
    if (!bench.ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    qelRenderSceneLocal& scene = g_renderSceneLocal;
    for (auto _ : state) {
        scene.BeginFrame(bench.view);
        // Gathering is timed too, and the order of calls matters: the sort needs the filled list,
        // and both draws come after it.
        for (const sceneSurface_t& surf : bench.records) scene.m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT].Push(surf);
        scene.SortVisibleLists();
        scene.DrawStaticSurfaces(bench.view);
        scene.DrawSurfacesAndDecals(bench.view);
        // Waits until the GPU is done; otherwise the clock would mostly see the commands being
        // queued.
        qglFinish();
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_SceneSortPrepassAndGBuffer)->Unit(benchmark::kMillisecond);

// The same two draws per record in gathering order, the program and the
// material bound for each.
void BM_PlainLoopOneBindEach(benchmark::State& state) {
    SceneBench& bench = SceneBench::Get();
    if (!bench.ready) return state.SkipWithError(TestGLWindow::LastError().c_str());
    qelRenderSceneLocal& scene = g_renderSceneLocal;
    // Both programs are looked up once, outside the loop, so the search by name does not count
    // against the plain loop.
    qelRHIShader* preDepth = qelRHI::cShaderManager->FindShader("progs/world_preDepth");
    qelRHIShader* deferred = qelRHI::cShaderManager->FindShader("progs/world_deferred");
    for (auto _ : state) {
        scene.BeginFrame(bench.view);
        // This benchmark pushes nothing into m_surfaces; the records are drawn by the loop below,
        // after this call.
        scene.DrawStaticSurfaces(bench.view);
        for (const sceneSurface_t& surf : bench.records) {
            // Depth program and G-buffer program alternate within each record, which makes 20,000
            // draws per round, each with its own program bind, material bind and parameter update.
            for (qelRHIShader* program : {preDepth, deferred}) {
                program->Bind();
                surf.material->Bind(surf.textureIndex);
                staticParams_t params = {surf.worldTransform};
                g_staticParamsBlock->Update(&params, 0, sizeof(params));
                qelRHIBuffer* streams[2] = {surf.pVertexBuffer, surf.pVertexColorBuffer};
                // The mesh and its colours are two separate streams, each with its own layout. The
                // sets point into the local streams array, which therefore has to outlive the draw
                // call.
                const qelRHIVertexLayoutSet sets[2] = {
                    {g_staticSurfaceLayout.elements, &streams[0], g_staticSurfaceLayout.elementCount, 0},
                    {g_vertexColorLayout.elements, &streams[1], g_vertexColorLayout.elementCount, 0},
                };
                qelRHI::cState->DrawVertexLayoutSet(RPT_TRIANGLES, sets, 2, surf.pIndiceBuffer, 0, 0);
            }
        }
        qglFinish();
    }
    // Counts records, not draws, as the sorted benchmark does, so that the two rates can be
    // compared.
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_PlainLoopOneBindEach)->Unit(benchmark::kMillisecond);

}  // namespace
