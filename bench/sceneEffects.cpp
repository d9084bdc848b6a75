// The scene's effect passes on the demo level from its player start:
// 2,000 particles of one sprite sheet through the particle pass against
// the same quads queued as one batch with the same program and sheet; the
// whole frame with 64 deferred decals on the floor ahead against none; the
// whole frame with shadow maps against without, and the frame that captures
// every map afresh against one that finds them cached. Each draw waits for
// the GPU. Real OpenGL in the tests' hidden window: run under xvfb-run when
// there is no display.

#include <benchmark/benchmark.h>

#include <vector>

#include "demoFrameBench.h"
#include "game/decals/bloodDecals.h"
#include "game/particles/particle.h"
#include "math/matrix.h"
#include "renderer/batchedVertices.h"
#include "renderer/matrixStack.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/sprite.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

using namespace demoframe;

constexpr int32 SETTLING_FRAMES = 60;
constexpr int32 TIMED_FRAMES = 300;
constexpr int32 PARTICLES = 2000;
constexpr int32 PARTICLE_COLUMNS = 50;
constexpr int32 DECALS = 64;
constexpr const char* SHEET = "sprites/fx_glow";
constexpr const char* PROGRAM = "progs/particle";
constexpr const char* DECAL_TEXTURE = "textures/decals/decal_blood_splat01.png";

// The start view's forward and right in the world: the eye looks along
// its -z with x to the right.
void Axes(DemoFrameBench& bench, qelVec3& forward, qelVec3& right) {
    bench.SetUpEye();
    const qelMatrix eyeToWorld = bench.view.m_current.modelView.Inverse();
    forward = eyeToWorld.TransformVector(qelVec3(0.0f, 0.0f, -1.0f));
    right = eyeToWorld.TransformVector(qelVec3(1.0f, 0.0f, 0.0f));
}

// A grid of particles 300 units ahead of the start, facing it.
class ParticleField {
public:
    explicit ParticleField(DemoFrameBench& bench) {
        info.shader = PROGRAM;
        info.sprite = SHEET;
        info.visibilityType = 4;
        info.extraScale = 1.0f;
        info.whiteColor2 = qelVec3(1.0f, 0.5f, 0.25f);
        qelVec3 forward, right;
        Axes(bench, forward, right);
        const qelVec3 centre = bench.Start() + forward * 300.0f;
        for (int32 i = 0; i < PARTICLES; i++) {
            auto* particle = qelObject::ConstructObject<qelParticle>();
            const float column = static_cast<float>(i % PARTICLE_COLUMNS) - PARTICLE_COLUMNS / 2;
            const float row = static_cast<float>(i / PARTICLE_COLUMNS) - PARTICLES / PARTICLE_COLUMNS / 2;
            particle->vOrigin = centre + right * (column * 8.0f) + qelVec3(0.0f, 0.0f, row * 6.0f);
            particle->vScale = qelVec3(1.0f, 1.0f, 1.0f);
            particle->m_pInfo = &info;
            particle->m_life = 10.0f;
            particle->m_delay = -1.0f;
            for (float& c : particle->m_white) c = 1.0f;
            particle->LinkLiveBefore(qelParticle::LiveListHead());
            particles.push_back(particle);
        }
    }
    ~ParticleField() {
        for (qelParticle* particle : particles) {
            particle->UnlinkLive();
            particle->m_pInfo = nullptr;
        }
    }

    particleInfo_s info;
    std::vector<qelParticle*> particles;
};

// The scene colour of a drawn frame as the target, with the view's matrices.
void PrepareEffectsTarget(DemoFrameBench& bench) {
    bench.DrawFrame();
    qelRHI::cState->BindRenderTarget(g_renderSceneLocal.m_sceneColor.Get());
    qelRenderScene_SetSceneViewport();
    bench.view.UploadViewBlock();
    g_pMatrixStack->Load(0, bench.view.m_current.projection);
    g_pMatrixStack->Load(1, bench.view.m_current.modelView);
}

void BM_ParticlePass2000(benchmark::State& state) {
    DemoFrameBench& bench = DemoFrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    ParticleField field(bench);
    PrepareEffectsTarget(bench);
    TimeFrames(state, [&bench] { g_renderSceneLocal.DrawParticles(bench.view); }, 1);
    state.SetItemsProcessed(state.iterations() * PARTICLES);
    int32 inView = 0;
    for (const qelParticle* particle : field.particles) inView += bench.view.PointInFrontOfNear(particle->vOrigin);
    state.counters["ahead"] = inView;
}
BENCHMARK(BM_ParticlePass2000)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMicrosecond);

// The same quads, already in place, queued and drawn in one batch.
void BM_Particle2000QuadsOneBatch(benchmark::State& state) {
    DemoFrameBench& bench = DemoFrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    ParticleField field(bench);
    PrepareEffectsTarget(bench);
    const qelSprite* sheet = qelSprite::Get(SHEET);
    const qelSprite::frame_t& frame = sheet->m_frames[0];
    qelVec3 forward, right;
    Axes(bench, forward, right);
    const float half = static_cast<float>(frame.width) * 0.1f;
    qelRHIState* rhi = qelRHI::cState;
    TimeFrames(state, [&] {
        qelRHI::cShaderManager->FindShader(PROGRAM)->Bind();
        rhi->SetBlend(true);
        rhi->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ONE);
        rhi->SetDepthMask(0);
        rhi->SetActiveTextureUnit(0);
        if (sheet->m_texture.IsValid() && sheet->m_texture->m_pTexture.IsValid()) {
            rhi->BindTexture(sheet->m_texture->m_pTexture.Get());
        }
        const qelColor4b color = {255, 255, 255, 255};
        for (const qelParticle* particle : field.particles) {
            const qelVec3& o = particle->vOrigin;
            const qelVec3 corners[4] = {o + right * half - qelVec3(0, 0, half), o - right * half - qelVec3(0, 0, half),
                                        o + right * half + qelVec3(0, 0, half), o - right * half + qelVec3(0, 0, half)};
            const uint16 base = static_cast<uint16>(g_batchedVertices.m_drawVertices.Count());
            g_batchedVertices.AddVertexVec(corners[0], frame.u1, frame.v1, color);
            g_batchedVertices.AddVertexVec(corners[1], frame.u0, frame.v1, color);
            g_batchedVertices.AddVertexVec(corners[2], frame.u1, frame.v0, color);
            g_batchedVertices.AddVertexVec(corners[3], frame.u0, frame.v0, color);
            for (uint16 index : {0, 1, 2, 2, 1, 3}) g_batchedVertices.m_indices.Push(static_cast<uint16>(base + index));
        }
        g_batchedVertices.DrawTriangles();
        rhi->SetDepthMask(1);
    }, 1);
    state.SetItemsProcessed(state.iterations() * PARTICLES);
}
BENCHMARK(BM_Particle2000QuadsOneBatch)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMicrosecond);

// The whole frame with 0 or 64 decals projected down onto the floor ahead.
void BM_DemoFrameDeferredDecals(benchmark::State& state) {
    DemoFrameBench& bench = DemoFrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    g_renderSceneLocal.FreeDecals();
    qelVec3 forward, right;
    Axes(bench, forward, right);
    const qelVec3 floorAhead = bench.Start() - qelVec3(0.0f, 0.0f, EYE_HEIGHT);
    float yaw = 0.0f, pitch = 0.0f;
    Decals_FacingAngles(qelVec3(0.0f, 0.0f, -1.0f), yaw, pitch);
    for (int32 i = 0; i < state.range(0); i++) {
        const qelVec3 at = floorAhead + forward * (150.0f + 40.0f * static_cast<float>(i / 8)) +
                           right * (40.0f * static_cast<float>(i % 8) - 140.0f) + qelVec3(0.0f, 0.0f, 16.0f);
        g_renderSceneLocal.AddDeferredDecal(at, yaw, pitch, 0.3f * static_cast<float>(i), 48.0f, 48.0f,
                                            64.0f, DECAL_TEXTURE, false, false, 0.0f, false);
    }
    if (g_renderSceneLocal.m_decals.Length() != static_cast<uint32>(state.range(0))) {
        return state.SkipWithError("the decals were not all added");
    }
    // The software rasteriser is slow enough that the pass would fade the
    // oldest decals away for its speed: all 64 are kept for the measure.
    const qelStr keptFade(r_fadeDeferredDecalsOnBadPerformance.GetValue());
    r_fadeDeferredDecalsOnBadPerformance.Set("0");
    TimeFrames(state, [&bench] { bench.DrawFrame(); }, SETTLING_FRAMES);
    state.counters["visible"] = static_cast<double>(g_renderSceneLocal.m_visibleDecals.Count());
    r_fadeDeferredDecalsOnBadPerformance.Set(keptFade.c_str());
    g_renderSceneLocal.FreeDecals();
}
BENCHMARK(BM_DemoFrameDeferredDecals)->Arg(0)->Arg(DECALS)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

// The whole frame with r_shadowmaps 0 and 1.
void BM_DemoFrameShadowMaps(benchmark::State& state) {
    DemoFrameBench& bench = DemoFrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    const qelStr kept(r_shadowmaps.GetValue());
    r_shadowmaps.Set(state.range(0) ? "1" : "0");
    TimeFrames(state, [&bench] { bench.DrawFrame(); }, SETTLING_FRAMES);
    r_shadowmaps.Set(kept.c_str());
}
BENCHMARK(BM_DemoFrameShadowMaps)->Arg(0)->Arg(1)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

// The first frame of a level, which captures every static map, against
// the 61st, which finds them cached: the cache is emptied before each
// first frame (untimed).
void BM_DemoFrameShadowMapsFirstAndSixtyFirst(benchmark::State& state) {
    DemoFrameBench& bench = DemoFrameBench::Get();
    if (!bench.ready) return state.SkipWithError("the demo level did not load");
    const qelStr kept(r_shadowmaps.GetValue());
    r_shadowmaps.Set("1");
    const bool first = state.range(0) == 1;
    if (first) {
        for (auto _ : state) {
            state.PauseTiming();
            g_renderSceneLocal.m_shadowCache.Clear();
            g_renderSceneLocal.m_shadowCacheBytes = 0;
            qglFinish();
            state.ResumeTiming();
            bench.DrawFrame();
            qglFinish();
        }
    } else {
        TimeFrames(state, [&bench] { bench.DrawFrame(); }, SETTLING_FRAMES);
    }
    state.counters["cached"] = static_cast<double>(g_renderSceneLocal.m_shadowCache.Count());
    r_shadowmaps.Set(kept.c_str());
}
BENCHMARK(BM_DemoFrameShadowMapsFirstAndSixtyFirst)
    ->Arg(1)
    ->Arg(61)
    ->Iterations(TIMED_FRAMES)
    ->Unit(benchmark::kMillisecond);

}  // namespace
