// The HUD drawn into a real window and read back: the message lines inside
// each local view, the bars and the message log once over the window, and
// the cases that draw nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/pakFile.h"
#include "game/hud/sorvanHud.h"
#include "game/gameDefs.h"
#include "game/gameMode.h"
#include "game/hud/hudObjectiveWidget.h"
#include "game/hud/hudWidgets.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "support/gameRecorders.h"
#include "support/idleCinemaPlayer.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

#ifdef QEL_GAME_PACKAGE

using namespace gltest;
using namespace rendertest;

namespace {

constexpr const char* TRUETYPE_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class AnsweringNetwork : public recorders::NetworkRecorder {
public:
    explicit AnsweringNetwork(recorders::Log& log) : NetworkRecorder(log) {}
    bool IsHostResponsive() override { return responsive; }
    bool responsive = true;
};

struct pixels_t {
    int width = 0;
    int height = 0;
    std::vector<uint8> rgba;  // bottom row first
    // Row counted from the top.
    const uint8* At(int x, int y) const { return &rgba[static_cast<size_t>(((height - 1 - y) * width + x) * 4)]; }
};

// Near the line from (86, 71, 47) to (200, 200, 138): the inside of a
// message line's glyph.
bool GradientLike(const uint8* p) {
    const float top[3] = {86.0f, 71.0f, 47.0f};
    const float span[3] = {114.0f, 129.0f, 91.0f};
    float along = 0.0f;
    float length = 0.0f;
    for (int c = 0; c < 3; c++) {
        along += (float(p[c]) - top[c]) * span[c];
        length += span[c] * span[c];
    }
    const float t = std::clamp(along / length, 0.0f, 1.0f);
    for (int c = 0; c < 3; c++) {
        if (std::fabs(float(p[c]) - (top[c] + t * span[c])) > 16.0f) return false;
    }
    return p[0] > 20;
}

bool Reddish(const uint8* p) { return p[0] > 100 && p[1] < 60 && p[2] < 60; }
bool Orangeish(const uint8* p) { return p[0] > 120 && p[1] > 50 && p[1] < 140 && p[2] < 40; }
bool Lit(const uint8* p) { return p[0] + p[1] + p[2] > 30; }

template <typename Test>
int Count(const pixels_t& pixels, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) n += test(pixels.At(x, y)) ? 1 : 0;
    }
    return n;
}

class HudDrawGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        std::string face = ReadWholeFile(TRUETYPE_FACE);
        if (face.empty()) GTEST_SKIP() << "needs fonts-dejavu-core";
        m_baseDir.Write("ui/zerothre.ttf", face);
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->SetLocalPlayer(1, 1);
        m_game->SetLocalPlayerActive(1, false);
        // Two views: the top half and the bottom half (y from the bottom).
        const int w = TestGLWindow::WIDTH;
        const int h = TestGLWindow::HEIGHT;
        m_game->GetPlayer(0)->m_viewport = {0, h / 2, w, h / 2};
        m_game->GetPlayer(1)->m_viewport = {0, 0, w, h / 2};
        m_hud.Init();
        m_hud.Reset();
    }
    void TearDown() override {
        m_hud.ReleasePictures();
        qelFont::Clear();
        g_pRenderResources->Shutdown();
        g_pPakFile->Shutdown();
    }

    pixels_t DrawAndRead() {
        Clear(0.0f, 0.0f, 0.0f);
        m_hud.Draw();
        pixels_t pixels;
        pixels.width = TestGLWindow::WIDTH;
        pixels.height = TestGLWindow::HEIGHT;
        pixels.rgba = ReadViewport();
        return pixels;
    }

    // Rows of a view's message band: canvas rows 312 to 360 of its half.
    int BandTop(int view) const { return view * TestGLWindow::HEIGHT / 2 + TestGLWindow::HEIGHT / 2 * 312 / 480; }
    int BandBottom(int view) const { return view * TestGLWindow::HEIGHT / 2 + TestGLWindow::HEIGHT / 2 * 360 / 480; }

    recorders::Log m_log;
    AnsweringNetwork m_network{m_log};
    IdleCinemaPlayer m_cinema;
    qelCinemaPlayer* m_pSavedCinema = std::exchange(g_pCinemaPlayer, &m_cinema);
    ScopedGame<> m_game;
    qelSorvanHud m_hud;

public:
    ~HudDrawGL() override { g_pCinemaPlayer = m_pSavedCinema; }
};
INSTANTIATE_TEST_SUITE_P(Emulated, HudDrawGL, testing::Values(false), ModeName);

TEST_P(HudDrawGL, EachViewHasItsLinesWhileBarsAndTheLogShowOnce) {
    m_game->SetLocalPlayerActive(1, true);
    m_hud.Message(m_game->GetPlayer(0), "TOP LINE", 600);
    m_hud.Message(m_game->GetPlayer(1), "LOWER", 600);
    m_hud.ShowBar(0, qelColor4b{255, 0, 0, 255}, 100);
    m_hud.AddMessage(qelStr("LOGGED"), qelColor4b{255, 0, 0, 255});
    for (int i = 0; i < 61; i++) m_hud.Tick();
    const pixels_t pixels = DrawAndRead();
    const int w = pixels.width;
    const int half = pixels.height / 2;
    for (int view : {0, 1}) {
        const int inBand = Count(pixels, 0, BandTop(view), w, BandBottom(view), GradientLike);
        EXPECT_GE(inBand, 20) << "view " << view;
        // The gradient's top rows are the darker ones.
        float upper = 0.0f, lower = 0.0f;
        int nu = 0, nl = 0;
        const int middle = (BandTop(view) + BandBottom(view)) / 2;
        for (int y = BandTop(view); y < BandBottom(view); y++) {
            for (int x = 0; x < w; x++) {
                const uint8* p = pixels.At(x, y);
                if (!GradientLike(p)) continue;
                (y < middle ? upper : lower) += float(p[0] + p[1] + p[2]);
                (y < middle ? nu : nl)++;
            }
        }
        ASSERT_GT(nu, 0);
        ASSERT_GT(nl, 0);
        EXPECT_LT(upper / float(nu), lower / float(nl)) << "view " << view;
    }
    // The bar and the log: at the top of the window only.
    EXPECT_GT(Count(pixels, 0, 0, w, half / 2, Reddish), 20);
    EXPECT_EQ(Count(pixels, 0, half, w, half + half / 2, Reddish), 0);
}

TEST_P(HudDrawGL, NothingIsDrawnWhileHiddenOffOrDuringACinema) {
    m_hud.Message(m_game->GetPlayer(0), "SHOWN", 600);
    m_hud.ShowBar(0, qelColor4b{255, 0, 0, 255}, 100);
    for (int i = 0; i < 61; i++) m_hud.Tick();
    const pixels_t shown = DrawAndRead();
    ASSERT_GT(Count(shown, 0, 0, shown.width, shown.height, Lit), 50);
    {
        ScopedCvar off(hud_show, "0");
        const pixels_t pixels = DrawAndRead();
        EXPECT_EQ(Count(pixels, 0, 0, pixels.width, pixels.height, Lit), 0) << "hud_show 0";
    }
    m_hud.SetHidden(true);
    const pixels_t hidden = DrawAndRead();
    EXPECT_EQ(Count(hidden, 0, 0, hidden.width, hidden.height, Lit), 0) << "hidden";
    m_hud.SetHidden(false);
    m_cinema.SetPlaying(true);
    const pixels_t cinema = DrawAndRead();
    EXPECT_EQ(Count(cinema, 0, 0, cinema.width, cinema.height, Lit), 0) << "cinema";
    m_cinema.SetPlaying(false);
}

TEST_P(HudDrawGL, ZeroOpacityKeepsTheMessageLines) {
    ScopedCvar clear(hud_opacity, "0");
    m_hud.Message(m_game->GetPlayer(0), "STILL HERE", 600);
    for (int i = 0; i < 20; i++) m_hud.Tick();
    const pixels_t pixels = DrawAndRead();
    EXPECT_GE(Count(pixels, 0, BandTop(0), pixels.width, BandBottom(0), GradientLike), 20);
    EXPECT_EQ(m_hud.Opacity(), 0);
}

TEST_P(HudDrawGL, TheConnectionWarningOnlyWhileTheHostDoesNotAnswer) {
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    const pixels_t answering = DrawAndRead();
    EXPECT_EQ(Count(answering, 0, 0, w, h, Orangeish), 0);
    m_network.responsive = false;
    const pixels_t silent = DrawAndRead();
    EXPECT_GT(Count(silent, w / 4, h / 2 - h / 8, w * 3 / 4, h / 2 + h / 8, Orangeish), 20);
}

TEST_P(HudDrawGL, OutOfPlayHidesTheIconAndAmmoWidgets) {
    qelPlayer* player = m_game->GetPlayer(0);
    player->m_viewport = {0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT};
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    player->AttachPuppet(puppet, 0);
    player->m_health = 100.0f;
    ammoInfo_t bullets;
    bullets.icon = "gfx/hud/h_ammo_bullets.png";
    bullets.icon_width = 32.0f;
    bullets.icon_height = 32.0f;
    playerAmmo_t ammo;
    ammo.amount = 25;
    ammo.info = &bullets;
    playerWeaponEntry_t weapon;
    weapon.pAmmo = &ammo;
    player->m_weapons.Push(weapon);
    player->m_currentWeapon = 0;
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudIconWidget(&player->m_health, 48.0f, 452.0f, 32.0f, 32.0f)));
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudAmmoWidget(player, 136.0f, 452.0f)));

    // Canvas x 0..110 holds the health icon and its number, 110..240 the ammo.
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    const int top = h * 420 / 480;
    const int split = w * 110 / 640;
    const int right = w * 240 / 640;
    const pixels_t playing = DrawAndRead();
    EXPECT_GT(Count(playing, 0, top, split, h, Lit), 20) << "health";
    EXPECT_GT(Count(playing, split, top, right, h, Lit), 20) << "ammo";

    puppet->PlayerFlags |= PF_RESPAWNWAIT;
    const pixels_t out = DrawAndRead();
    EXPECT_EQ(Count(out, 0, top, right, h, Lit), 0);

    m_hud.Reset();
    player->m_weapons.Clear();
    player->AttachPuppet(nullptr, 0);
    m_game->RemoveAllGameObjects();
}

TEST_P(HudDrawGL, RestartingACounterDuringItsHoldKeepsItShownForAnotherHold) {
    const uint8 value = 7;
    auto* counter = new qelHudSlideIconWidget<uint8>("gfx/hud/h_health.png", &value, 800.0f, 32.0f, 560.0f, 32.0f,
                                                     1.0f, 120.0f, 0.0f, 16.0f, 1.0f);
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(counter));
    const int w = TestGLWindow::WIDTH;
    const int h = TestGLWindow::HEIGHT;
    // The counter's corner of the canvas once it is in: x 500..640, y 24..96.
    auto shown = [&] {
        const pixels_t pixels = DrawAndRead();
        return Count(pixels, w * 500 / 640, h * 24 / 480, w, h * 96 / 480, Lit);
    };
    EXPECT_EQ(shown(), 0) << "idle";
    counter->Restart();
    m_hud.Tick();  // one slide tick: in
    ASSERT_EQ(counter->m_slide.state, qelHudSlide::HOLDING);
    for (int i = 0; i < 100; i++) m_hud.Tick();
    EXPECT_GT(shown(), 20);
    counter->Restart();
    // Without the restart the hold would end 21 ticks later and the slide
    // out take one more: 100 more ticks are still inside the new hold.
    for (int i = 0; i < 100; i++) m_hud.Tick();
    EXPECT_EQ(counter->m_slide.state, qelHudSlide::HOLDING);
    EXPECT_GT(shown(), 20);
    for (int i = 0; i < 23; i++) m_hud.Tick();
    EXPECT_EQ(counter->m_slide.state, qelHudSlide::IDLE);
    EXPECT_EQ(shown(), 0);
}

// The single-player mode's level start fills view 0 of the game's HUD.
class SecretListener : public qelBindable {
public:
    void Heard(void*) { heard++; }
    int heard = 0;
};

TEST_P(HudDrawGL, TheSinglePlayerLevelStartAddsItsWidgetsInOrder) {
    m_game->CreateSinglePlayerMode();
    qelGameModeSP* mode = m_game->SinglePlayerMode();
    ASSERT_NE(mode, nullptr);
    auto* puppet = qelObject::ConstructObject<qelPuppet>();
    m_game->GetPlayer(0)->AttachPuppet(puppet, 0);
    SecretListener earlier;
    puppet->m_events.Add(qelMakeDelegate("UpdateSecret", &earlier, &SecretListener::Heard));
    g_sorvanHud.Reset();
    g_sorvanHud.m_views[0].player = nullptr;

    mode->BeginLevel();
    EXPECT_EQ(g_sorvanHud.m_views[0].player, m_game->GetLocalPlayer(0)) << "view 0 bound";
    const auto& widgets = g_sorvanHud.m_views[0].widgets;
    ASSERT_EQ(widgets.Length(), 5u);
    EXPECT_EQ(widgets[0].Get(), mode->m_pLifeForceWidget.Get());
    EXPECT_EQ(widgets[1].Get(), mode->m_pLivesWidget.Get());
    EXPECT_EQ(widgets[2].Get(), static_cast<qelHudWidget*>(mode->m_pObjectiveWidget.Get()));
    EXPECT_NE(widgets[2].Get(), nullptr);
    EXPECT_NE(dynamic_cast<qelHudIconWidget*>(widgets[3].Get()), nullptr);
    EXPECT_NE(dynamic_cast<qelHudAmmoWidget*>(widgets[4].Get()), nullptr);
    struct slide_t {
        const qelHudSlideIconWidget<uint8>* widget;
        const uint8* value;
        float startX, endX, numberX, numberY;
    };
    const slide_t slides[] = {{mode->m_pLifeForceWidget.Get(), &mode->m_lifeForce, 800.0f, 560.0f, 0.0f, 16.0f},
                              {mode->m_pLivesWidget.Get(), &mode->m_lives, -200.0f, 32.0f, 64.0f, 48.0f}};
    for (const slide_t& slide : slides) {
        EXPECT_EQ(slide.widget->m_pValue, slide.value);
        EXPECT_EQ(slide.widget->m_slide.startX, slide.startX);
        EXPECT_EQ(slide.widget->m_slide.endX, slide.endX);
        EXPECT_EQ(slide.widget->m_slide.startY, 32.0f);
        EXPECT_EQ(slide.widget->m_slide.endY, 32.0f);
        EXPECT_EQ(slide.widget->m_slide.slideTicks, 20.0f);
        EXPECT_EQ(slide.widget->m_slide.holdTicks, 120.0f);
        EXPECT_EQ(slide.widget->m_numberX, slide.numberX);
        EXPECT_EQ(slide.widget->m_numberY, slide.numberY);
        EXPECT_EQ(slide.widget->m_scale, 0.5f);
        EXPECT_EQ(slide.widget->m_slide.state, qelHudSlide::SLIDING_IN) << "both counters show themselves";
    }
    // The secret event joins the puppet's existing chain.
    puppet->m_events.InvokePointer("UpdateSecret", nullptr);
    EXPECT_EQ(earlier.heard, 1);
    const qelDelegateCallbackBase* chain = puppet->m_events.Find("UpdateSecret");
    ASSERT_NE(chain, nullptr);
    EXPECT_NE(chain->next.Get(), nullptr);

    g_sorvanHud.Reset();
    mode->m_pLifeForceWidget = {};
    mode->m_pLivesWidget = {};
    mode->m_pObjectiveWidget = {};
    m_game->GetPlayer(0)->AttachPuppet(nullptr, 0);
    m_game->RemoveAllGameObjects();
}

TEST_P(HudDrawGL, TheMessageLinesStillShowOverTheWidgets) {
    qelPlayer* player = m_game->GetPlayer(0);
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudIconWidget(&player->m_health, 48.0f, 452.0f, 32.0f, 32.0f)));
    m_hud.AddWidget(0, qelSharedPtr<qelHudWidget>(new qelHudAmmoWidget(player, 136.0f, 452.0f)));
    m_hud.Message(player, "OVER WIDGETS", 600);
    for (int i = 0; i < 20; i++) m_hud.Tick();
    const pixels_t pixels = DrawAndRead();
    EXPECT_GE(Count(pixels, 0, BandTop(0), pixels.width, BandBottom(0), GradientLike), 20);
    m_hud.Reset();
}

}  // namespace

#endif
