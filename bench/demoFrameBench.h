#pragma once
// The demo level loaded from the built package and drawn from its player
// start by the render world, as the game draws it: what the frame
// benchmarks start from. Real OpenGL in the tests' hidden window.

#include <benchmark/benchmark.h>

#include "gamePackageBench.h"
#include "game/levelData/mapReader.h"
#include "game/player/player.h"
#include "game/world/worldLocal.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "renderer/matrixStack.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/render.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/uniformBlocks.h"
#include "rhi/opengl/glFunctions.h"
#include "support/packedMap.h"

namespace demoframe {

inline constexpr const char* DEMO = "levels/demo.map";
inline constexpr int32 PLAYER_START = 100;
// The eye over the puppet's feet until its postures say otherwise.
inline constexpr float EYE_HEIGHT = 51.2f;

class DemoFrameBench {
public:
    static DemoFrameBench& Get() {
        static DemoFrameBench bench;
        return bench;
    }

    // Sets the eye up as the puppet would before each frame.
    void SetUpEye() {
        view.m_origin = m_start;
        view.m_yaw = m_yaw;
        view.m_pitch = view.m_roll = 0.0f;
        view.m_orientation = qelQuat(0.0f, 0.0f, qelAngle::Wrap(m_yaw + qelMath::PI));
        view.SetViewSize();
        view.m_zNear = 1.0f;
        view.SetFov(90.0f);
        view.Setup();
        view.BuildFrustum();
    }

    // One view of the render world from the start, as the game draws it.
    void DrawFrame() {
        SetUpEye();
        renderWorld->Draw(*player);
    }

    const qelVec3& Start() const { return m_start; }
    float Yaw() const { return m_yaw; }

    bool ready = false;
    qelRenderView view;
    qelPlayer* player = nullptr;
    qelRenderWorld* renderWorld = nullptr;

private:
    DemoFrameBench() {
        if (!m_package.opened || !ReadStart()) return;
        // What the renderer's start adds to the package's resources.
        qelRender::InitUniformBlocks();
        g_pMatrixStack->Init();
        g_pRenderPostProcess->Init();
        g_renderSceneLocal.Init(view);
        if (!g_pWorld->LoadMap(DEMO)) return;
        renderWorld = new qelRenderWorld;
        m_package.game->m_localPlayers = 1;
        player = m_package.game->GetPlayer(0);
        player->m_pView = &view;
        player->m_viewport = {0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT};
        SetUpEye();
        view.m_previous = view.m_current;
        ready = true;
    }

    bool ReadStart() {
        qelMapData map;
        if (!ReadPackedMap(DEMO, map)) return false;
        const mapActorEntry_t* start = FindMapActorOfType(map, PLAYER_START);
        if (!start) return false;
        const float* o = start->header.origin;
        m_start = qelVec3(o[0], o[1], o[2] + EYE_HEIGHT);
        m_yaw = start->header.yaw;
        return true;
    }

    GamePackageBench m_package;
    qelVec3 m_start;
    float m_yaw = 0.0f;
};

// Frames settle the caches before the timed ones; each waits for the GPU.
template <typename Frame>
inline void TimeFrames(benchmark::State& state, Frame&& frame, int32 settlingFrames) {
    for (int32 i = 0; i < settlingFrames; i++) frame();
    qglFinish();
    for (auto _ : state) {
        frame();
        qglFinish();
    }
}

}  // namespace demoframe
