// The warp screen's length: the blue grows by a sixtieth a tick and the
// start of the next level is asked for on the tick it passes full (the
// 61st in single precision), or on the first with "g_fastwarp"; and its
// picture: the level's last frame under the growing blue.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "menuFixture.h"
#include "core/cvar.h"
#include "game/screens/warpScreen.h"
#include "renderer/renderTargetCache.h"
#include "renderer/scene/renderScene.h"
#include "support/hudStandIn.h"
#include "support/scopedCvar.h"
#include "support/soundShaderLog.h"
#include "support/standInGame.h"

namespace warpScreenTest {

// Ticks until a sum of sixtieths first passes 1, as floats add them.
int32 TicksToPassOne() {
    float sum = 0.0f;
    int32 ticks = 0;
    while (!(sum > 1.0f)) {
        sum += 1.0f / 60.0f;
        ticks++;
    }
    return ticks;
}

TEST(WarpScreen, TheNextLevelIsAskedForAfterSixtyOneTicksOrOneWhenFast) {
    ASSERT_EQ(TicksToPassOne(), 61);
    for (const char* fast : {"0", "1"}) {
        SCOPED_TRACE(fast);
        ScopedCvar fastWarp(g_fastwarp, fast);
        ScopedGame<StandInGame> game;
        qelWarpScreen warp;
        qelWarpScreen::ResetProgress();
        int32 ticks = 0;
        while (game->m_pendingGameState == GAMESTATE_NONE && ticks < 100) {
            warp.Tick();
            ticks++;
        }
        EXPECT_EQ(ticks, fast[0] == '1' ? 1 : 61);
        EXPECT_EQ(game->m_pendingGameState, GAMESTATE_STARTGAME);
        EXPECT_FLOAT_EQ(qelWarpScreen::Progress(), 1.0f);
    }
}

class SoundNameLog : public recorders::SoundShaderLog {
public:
    void PlaySoundByName(const qelStr& name, float, qelActor* actor, const qelVec3& position, bool, bool,
                         bool) override {
        played.push_back(name.c_str());
        actors.push_back(actor);
        positions.push_back(position);
    }
    std::vector<std::string> played;
    std::vector<qelActor*> actors;
    std::vector<qelVec3> positions;
};

class FlashHud : public HudStandIn {
public:
    FlashHud() : m_pSaved(std::exchange(g_pHud, this)) {}
    ~FlashHud() override { g_pHud = m_pSaved; }
    void FlashToAll(const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeSpeed) override {
        flashes.push_back({color.r, color.g, color.b, color.a, fadeIn, hold, fadeSpeed});
    }
    std::vector<std::array<int32, 7>> flashes;

private:
    qelHud* m_pSaved;
};

// The warp screen in the test window: it keeps what the window showed when
// it started and tints that blue.
class WarpScreenPicture : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        m_system.windowWidth = gltest::W;
        m_system.windowHeight = gltest::H;
    }
    void TearDown() override {
        g_pRenderScene->m_lastFrame = nullptr;
        qelRenderTargetCache::Clear();
        MenuTest::TearDown();
    }
    // The middle of the lower and of the upper half.
    static gltest::Pixel Low() { return At(gltest::H / 4); }
    static gltest::Pixel High() { return At(gltest::H * 3 / 4); }
    static gltest::Pixel At(int32 rowFromBottom) {
        const std::vector<uint8> pixels = ReadViewport();
        return gltest::At(pixels, gltest::W, gltest::W / 2, rowFromBottom);
    }
    // The level's last frame: the lower half red at that level, the upper black.
    // (The state's clear opens the scissor: the upper half is cleared by
    // GL itself, and the state's scissor put back.)
    void DrawLevel(float red) {
        Clear(red, 0.0f, 0.0f);
        qglEnable(GL_SCISSOR_TEST);
        qglScissor(0, gltest::H / 2, gltest::W, gltest::H / 2);
        qglClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        qglClear(GL_COLOR_BUFFER_BIT);
        qglClearColor(red, 0.0f, 0.0f, 1.0f);
        const qelRHIViewport& scissor = State().m_scissor;
        qglScissor(scissor.x, scissor.y, scissor.width, scissor.height);
        if (!State().m_bScissor) qglDisable(GL_SCISSOR_TEST);
    }

    SoundNameLog m_sounds;
    FlashHud m_hud;
    qelWarpScreen m_warp;
};
INSTANTIATE_TEST_SUITE_P(Emulated, WarpScreenPicture, testing::Values(false), gltest::ModeName);

TEST_P(WarpScreenPicture, TheLevelsLastPictureTurnsBlueAndTheNextWarpTakesItsOwn) {
    ScopedCvar fastWarp(g_fastwarp, "0");
    for (const float red : {1.0f, 0.5f}) {
        SCOPED_TRACE(red);
        DrawLevel(red);
        m_warp.Start();
        EXPECT_EQ(m_sounds.played, std::vector<std::string>{"sounds/shaders/Warp Between Levels.qsnd"});
        EXPECT_EQ(m_sounds.actors, std::vector<qelActor*>{nullptr});
        m_sounds.played.clear();
        m_sounds.actors.clear();
        ASSERT_TRUE(g_pRenderScene->m_lastFrame.IsValid());

        // Whatever the window holds now, the warp draws the kept picture,
        // the right way up.
        const auto level = static_cast<uint8>(red * 255.0f + 0.5f);
        Clear(0.0f, 1.0f, 0.0f);
        m_warp.Draw();
        EXPECT_EQ(Low(), (gltest::Pixel{level, 0, 0, 255}));
        EXPECT_EQ(High(), gltest::BLACK);

        // Half way: the blue's alpha is the progress, over the picture.
        for (int32 tick = 0; tick < 30; tick++) m_warp.Tick();
        Clear(0.0f, 1.0f, 0.0f);
        m_warp.Draw();
        const float alpha = static_cast<float>(static_cast<uint8>(qelWarpScreen::Progress() * 255.0f)) / 255.0f;
        const gltest::Pixel tinted = Low();
        EXPECT_NEAR(tinted[0], level * (1.0f - alpha), 2.0f);
        EXPECT_EQ(tinted[1], 0);
        EXPECT_NEAR(tinted[2], 255.0f * alpha, 2.0f);

        // Stop clears the window blue, flashes every HUD blue and lets the
        // picture go.
        m_warp.Stop();
        EXPECT_EQ(Low(), gltest::BLUE);
        ASSERT_EQ(m_hud.flashes.size(), 1u);
        EXPECT_EQ(m_hud.flashes[0], (std::array<int32, 7>{0, 0, 255, 255, 0, 0, 20}));
        m_hud.flashes.clear();
        EXPECT_FALSE(g_pRenderScene->m_lastFrame.IsValid());
    }
}

}  // namespace warpScreenTest
