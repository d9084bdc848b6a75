#pragma once
// The scene as the post-processing passes find it, made by the test: the
// scene targets at the test window's size holding a known picture, a depth
// step and a velocity field, with every pass initialised from the shipped
// programs (copied from data/progs into the test's base folder) and a view
// set up for the window. Helpers read a target back and save the scene
// before and after a pass as PNGs.
//
// The picture (rows counted from the bottom, as GL stores them):
//   background (64, 96, 128); a white square over x 120..199, y 80..159;
//   a black vertical bar over x 40..47.
// Depth: 100 units left of x = W / 2, 1000 units from there on.
// Velocity: (0.05, 0) texture units inside the white square, 0 elsewhere;
// with it every normal faces the eye (0.5, 0.5 in the attachment's ba).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "renderer/postprocess/postProcess.h"
#include "renderer/renderResources.h"
#include "renderer/renderTargetCache.h"
#include "renderer/renderView.h"
#include "renderer/rendererGL.h"
#include "renderer/scene/renderScene.h"
#include "support/standInGame.h"

namespace scenetest {

using gltest::H;
using gltest::Pixel;
using gltest::W;
using rendertest::UniformFloat;
using rendertest::UniformFloats;
using rendertest::UniformInt;

constexpr Pixel BACKGROUND = {64, 96, 128, 255};
constexpr Pixel SQUARE = {255, 255, 255, 255};
constexpr Pixel BAR = {0, 0, 0, 255};
constexpr int SQUARE_X0 = 120, SQUARE_X1 = 200, SQUARE_Y0 = 80, SQUARE_Y1 = 160;
constexpr int BAR_X0 = 40, BAR_X1 = 48;
constexpr float NEAR_DEPTH = 100.0f, FAR_DEPTH = 1000.0f;
constexpr float SQUARE_VELOCITY = 0.05f;

inline bool InSquare(int x, int y) { return x >= SQUARE_X0 && x < SQUARE_X1 && y >= SQUARE_Y0 && y < SQUARE_Y1; }

inline Pixel ScenePixel(int x, int y) {
    if (InSquare(x, y)) return SQUARE;
    if (x >= BAR_X0 && x < BAR_X1) return BAR;
    return BACKGROUND;
}

inline float SceneDepth(int x) { return x < W / 2 ? NEAR_DEPTH : FAR_DEPTH; }

// A texture's level 0 as bytes (RGBA8 textures: rows bottom first).
inline std::vector<uint8> ReadTexture(qelRHITexture* texture, size_t bytes) {
    std::vector<uint8> data(bytes);
    void* out = data.data();
    texture->ReadBack(&out);
    return data;
}

// A game with a fixed number of active local players for the life of the guard.
class ScopedLocalPlayers : public ScopedGame<> {
public:
    explicit ScopedLocalPlayers(int32 count) { (*this)->m_localPlayers = count; }
};

class SceneStandInTest : public rendertest::RendererGLTest {
protected:
    // Before the passes look their programs up, so that none falls back to
    // the default program.
    SceneStandInTest() {
        const std::filesystem::path data(QEL_DATA_DIR);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "progs")) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().lexically_relative(data).generic_string();
            m_baseDir.Write(name, ReadDataFile(name));
        }
    }

    void SetUp() override {
        rendertest::RendererGLTest::SetUp();
        // A program an earlier case left registered may have been built again
        // from a folder that lacks it: this case reads every one from its own.
        gltest::ForgetShaders("progs/");
        g_pRenderResources->Init();
        g_pRenderPostProcess->Init();
        g_pRenderScene->CreateTargets(W, H);
        FillScene();
        // The window has its size only now.
        m_view.SetViewSize();
        m_view.SetFov(90.0f);
        m_view.Setup();
        m_view.UploadViewBlock();
    }

    void TearDown() override {
        g_pRenderScene->FreeTargets();
        g_pRenderPostProcess->Shutdown();
        qelRenderTargetCache::Clear();
        g_pRenderResources->Shutdown();
        // The programs go with the folder they were read from: a later case
        // in the other uniform block mode would build them again from its own
        // folder, which lacks them, and leave them drawing as the default
        // program for whatever scene case comes next.
        gltest::ForgetShaders("progs/");
        g_sceneRenderSize = {0, 0};
    }

    static void FillScene() {
        std::vector<uint8> colour(static_cast<size_t>(W * H * 4));
        std::vector<float> depth(static_cast<size_t>(W * H));
        std::vector<float> velocity(static_cast<size_t>(W * H * 4), 0.0f);
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                const size_t at = static_cast<size_t>(y * W + x);
                const Pixel p = ScenePixel(x, y);
                for (int c = 0; c < 4; c++) colour[at * 4 + c] = p[c];
                depth[at] = SceneDepth(x);
                if (InSquare(x, y)) velocity[at * 4] = SQUARE_VELOCITY;
                velocity[at * 4 + 2] = velocity[at * 4 + 3] = 0.5f;
            }
        }
        std::vector<float> halfDepth(static_cast<size_t>((W / 2) * (H / 2)));
        for (int y = 0; y < H / 2; y++) {
            for (int x = 0; x < W / 2; x++) halfDepth[static_cast<size_t>(y * (W / 2) + x)] = SceneDepth(x * 2);
        }
        Upload(g_pRenderScene->SceneColorTexture(), colour.data(), W, H);
        Upload(g_pRenderScene->GBufferTexture(GBUFFER_DEPTH), depth.data(), W, H);
        Upload(g_pRenderScene->GBufferTexture(GBUFFER_VELOCITY), velocity.data(), W, H);
        Upload(g_pRenderScene->HalfDepthTexture(), halfDepth.data(), W / 2, H / 2);
    }

    static void Upload(qelRHITexture* texture, const void* data, int width, int height) {
        ASSERT_NE(texture, nullptr);
        texture->Get2DTexture()->Upload(data, 0, 0, width, height);
    }

    // The scene colour as RGBA rows, bottom first.
    static std::vector<uint8> SceneColor() {
        return ReadTexture(g_pRenderScene->SceneColorTexture(), static_cast<size_t>(W * H * 4));
    }

    static Pixel At(const std::vector<uint8>& pixels, int x, int y) { return gltest::At(pixels, W, x, y); }

    static void Save(const std::vector<uint8>& pixels, const std::string& name) {
        rendertest::SaveReadback(pixels, W, H, name);
    }

    qelRenderView m_view;
};

}  // namespace scenetest
