// The objective widget drawn into a real window and read back: its bars,
// colours, check marks and outline, the slide's timing in single precision,
// and a hub without objectives drawing nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/pakFile.h"
#include "core/session.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hudObjectiveWidget.h"
#include "game/hud/sorvanHud.h"
#include "game/player/player.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "support/gameRecorders.h"
#include "support/idleCinemaPlayer.h"
#include "support/neededTools.h"
#include "support/standInGame.h"

#ifdef QEL_GAME_PACKAGE

using namespace gltest;
using namespace rendertest;

namespace hudObjectiveWidgetTest {

constexpr const char* TRUETYPE_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The window is half the canvas: one pixel is two canvas units.
constexpr int CANVAS_PER_PIXEL = 2;

struct pixels_t {
    int width = 0;
    int height = 0;
    std::vector<uint8> rgba;  // bottom row first
    const uint8* At(int x, int y) const { return &rgba[static_cast<size_t>(((height - 1 - y) * width + x) * 4)]; }
};

// The bar's (32, 32, 32) at alpha 192 over black.
bool BarGrey(const uint8* p) { return p[0] >= 18 && p[0] <= 34 && p[0] == p[1] && p[1] == p[2]; }
bool Green(const uint8* p) { return p[1] > 150 && p[0] < 90 && p[2] < 90; }
bool White(const uint8* p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; }
bool Lit(const uint8* p) { return p[0] + p[1] + p[2] > 30; }

template <typename Test>
int Count(const pixels_t& pixels, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) n += test(pixels.At(x, y)) ? 1 : 0;
    }
    return n;
}

// Ticks until a value counted in single precision from `from` by `step`
// passes `to` (upwards with a positive step, downwards with a negative one).
int32 FloatTicks(float from, float step, float to) {
    float t = from;
    int32 ticks = 0;
    while (step > 0.0f ? t < to : t > to) {
        t += step;
        ticks++;
    }
    return ticks;
}

class ObjectiveWidgetGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        std::string face = ReadWholeFile(TRUETYPE_FACE);
        REQUIRE_OR_SKIP(face.empty() ? "fonts-dejavu-core" : "");
        m_baseDir.Write("ui/zerothre.ttf", face);
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->GetPlayer(0)->m_viewport = {0, 0, TestGLWindow::WIDTH, TestGLWindow::HEIGHT};
        m_game->CreateSinglePlayerMode();
        m_mode = m_game->SinglePlayerMode();
        m_hud.Init();
        m_hud.Reset();
        ASSERT_EQ(std::cos(1420.0f * 0.25f), -1.0f) << "single precision rounds cos 355 to -1";
        g_pSession->m_tics = 1420;
    }
    void TearDown() override {
        g_pSession->m_tics = m_savedTics;
        if (m_mode) m_mode->m_pObjectiveWidget = {};
        m_hud.Reset();
        m_game->m_pCurrentHub = nullptr;
        m_game->m_hubInfoList.Resize(0);
        m_hud.ReleasePictures();
        qelFont::Clear();
        g_pRenderResources->Shutdown();
        g_pPakFile->Shutdown();
    }

    // Hub 0, current, with objectives of those progress and required counts,
    // already built; a widget for it in view 0.
    qelHudObjectiveWidget* WidgetFor(const std::vector<std::pair<int32, int32>>& objectives) {
        hubInfo_t& hub = *m_game->m_hubInfoList.PushNew();
        qelArray<qelMissionObjective> list;
        for (uint32 i = 0; i < objectives.size(); i++) {
            hub.objectives.Push(static_cast<int32>(i) + 1);
            qelMissionObjective* objective = list.PushNew();
            objective->title = "Go";
            objective->progress = objectives[i].first;
            objective->required = objectives[i].second;
            objective->objectiveID = static_cast<int32>(i) + 1;
            objective->index = static_cast<int32>(i);
        }
        if (!objectives.empty()) m_mode->m_objectiveTables.Add(0, list);
        m_game->m_pCurrentHub = &hub;
        m_mode->m_pObjectiveWidget = qelSharedPtr<qelHudObjectiveWidget>(new qelHudObjectiveWidget());
        m_hud.AddWidget(0, m_mode->m_pObjectiveWidget);
        return m_mode->m_pObjectiveWidget.Get();
    }
    void Ticks(int32 n) {
        for (int32 i = 0; i < n; i++) m_hud.Tick();
    }
    // Shown and holding at (384, 128).
    void SlideIn(qelHudObjectiveWidget& widget, int32 highlighted) {
        widget.Show(highlighted);
        Ticks(FloatTicks(0.0f, 1.0f / 15.0f, 1.0f));
        ASSERT_EQ(widget.m_slide.state, qelHudSlide::HOLDING);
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
    // Lit pixels where the widget draws: canvas x 360..640, y 100..200.
    static int WidgetArea(const pixels_t& pixels) {
        return Count(pixels, 360 / CANVAS_PER_PIXEL, 100 / CANVAS_PER_PIXEL, pixels.width, 200 / CANVAS_PER_PIXEL, Lit);
    }
    // Rows where the strip x 500..540 is the outline's grey at tick 1420 (the
    // first is the outlined bar's top edge; its bottom edge may lie under the
    // next bar, which depends on the font's height):
    // 63 x cos 355 - 64 = -127 in single precision, the byte 129.
    static std::vector<int> OutlineTops(const pixels_t& pixels) {
        std::vector<int> rows;
        auto outline = [](const uint8* p) { return std::abs(p[0] - 129) <= 3 && p[0] == p[1] && p[1] == p[2]; };
        for (int y = 0; y < pixels.height; y++) {
            if (Count(pixels, 500 / CANVAS_PER_PIXEL, y, 540 / CANVAS_PER_PIXEL, y + 1, outline) >= 15) rows.push_back(y);
        }
        return rows;
    }
    // Window rows of a bar: the rows of the strip x 400..540 (between the
    // title and the progress) that hold the bar's grey.
    static std::vector<int> BarRows(const pixels_t& pixels) {
        std::vector<int> rows;
        for (int y = 0; y < pixels.height; y++) {
            if (Count(pixels, 500 / CANVAS_PER_PIXEL, y, 540 / CANVAS_PER_PIXEL, y + 1, BarGrey) >= 15) rows.push_back(y);
        }
        return rows;
    }
    // The first row of each run of rows.
    static std::vector<int> RunStarts(const std::vector<int>& rows) {
        std::vector<int> starts;
        for (size_t i = 0; i < rows.size(); i++) {
            if (i == 0 || rows[i] != rows[i - 1] + 1) starts.push_back(rows[i]);
        }
        return starts;
    }

    recorders::Log m_log;
    IdleCinemaPlayer m_cinema;
    qelCinemaPlayer* m_pSavedCinema = std::exchange(g_pCinemaPlayer, &m_cinema);
    ScopedGame<> m_game;
    qelSorvanHud m_hud;
    qelGameModeSP* m_mode = nullptr;
    int32 m_savedTics = g_pSession->m_tics;

public:
    ~ObjectiveWidgetGL() override { g_pCinemaPlayer = m_pSavedCinema; }
};
INSTANTIATE_TEST_SUITE_P(Emulated, ObjectiveWidgetGL, testing::Values(false), ModeName);

// Rows at canvas y 128 + 16 i - 4: window rows 62, 70 and 78. Each bar in
// turn outlined shows its top edge; the bars are grey below it.
TEST_P(ObjectiveWidgetGL, ThreeObjectivesDrawThreeBarsSixteenApart) {
    qelHudObjectiveWidget* widget = WidgetFor({{0, 1}, {0, 1}, {0, 1}});
    ASSERT_NE(widget->m_pObjectives, nullptr);
    EXPECT_EQ(WidgetArea(DrawAndRead()), 0) << "idle";
    SlideIn(*widget, -1);
    const pixels_t plain = DrawAndRead();
    const std::vector<int> grey = BarRows(plain);
    ASSERT_FALSE(grey.empty());
    EXPECT_NEAR(grey.front(), (128 - 4) / CANVAS_PER_PIXEL, 1);
    EXPECT_EQ(RunStarts(grey).size(), 1u) << "the three bars meet: one band";
    EXPECT_TRUE(OutlineTops(plain).empty()) << "none highlighted";
    for (int32 i = 0; i < 3; i++) {
        widget->Show(i);
        const pixels_t pixels = DrawAndRead();
        const std::vector<int> tops = OutlineTops(pixels);
        ASSERT_FALSE(tops.empty()) << i;
        EXPECT_NEAR(tops[0], (128 + 16 * i - 4) / CANVAS_PER_PIXEL, 1) << i;
        EXPECT_GE(Count(pixels, 500 / CANVAS_PER_PIXEL, tops[0] + 1, 540 / CANVAS_PER_PIXEL, tops[0] + 3, BarGrey), 30)
            << "its bar below the edge";
    }
    // The bars span canvas x 384..608: nothing of them right of it.
    EXPECT_EQ(Count(plain, 612 / CANVAS_PER_PIXEL, 100 / CANVAS_PER_PIXEL, plain.width, 200 / CANVAS_PER_PIXEL, Lit), 0);
}

// Objective 0 at 2 of 2, objective 1 at 1 of 2: the progress text (canvas
// x 560..600) green and white, and the marks left of the bars (x 368..384).
TEST_P(ObjectiveWidgetGL, ACompleteObjectiveIsGreenWithTheCompleteMark) {
    qelHudObjectiveWidget* widget = WidgetFor({{2, 2}, {1, 2}});
    SlideIn(*widget, -1);
    const pixels_t pixels = DrawAndRead();
    const int text0 = 560 / CANVAS_PER_PIXEL, text1 = 604 / CANVAS_PER_PIXEL;
    const int mark0 = 368 / CANVAS_PER_PIXEL, mark1 = 384 / CANVAS_PER_PIXEL;
    const int row0 = 124 / CANVAS_PER_PIXEL, row1 = 140 / CANVAS_PER_PIXEL, row2 = 156 / CANVAS_PER_PIXEL;
    EXPECT_GT(Count(pixels, text0, row0, text1, row1, Green), 4) << "2/2 green";
    EXPECT_EQ(Count(pixels, text0, row0, text1, row1, White), 0);
    EXPECT_GT(Count(pixels, text0, row1, text1, row2, White), 4) << "1/2 white";
    EXPECT_EQ(Count(pixels, text0, row1, text1, row2, Green), 0);
    EXPECT_GT(Count(pixels, mark0, row0, mark1, row1, Green), 4) << "the complete mark";
    EXPECT_EQ(Count(pixels, mark0, row1, mark1, row2, Green), 0);
    EXPECT_GT(Count(pixels, mark0, row1, mark1, row2, Lit), 4) << "the incomplete mark";
}

TEST_P(ObjectiveWidgetGL, TheOutlineFollowsTheLastAdvancedObjective) {
    WidgetFor({{0, 3}, {0, 3}, {0, 3}});
    qelArray<qelMissionObjective>& list = *m_mode->GetMissionObjectives();
    EXPECT_FALSE(m_mode->AdvanceObjective(list[2]));
    Ticks(FloatTicks(0.0f, 1.0f / 15.0f, 1.0f));
    std::vector<int> tops = OutlineTops(DrawAndRead());
    ASSERT_FALSE(tops.empty());
    EXPECT_NEAR(tops[0], (128 + 32 - 4) / CANVAS_PER_PIXEL, 1);
    m_mode->AdvanceObjective(list[0]);
    tops = OutlineTops(DrawAndRead());
    ASSERT_FALSE(tops.empty());
    EXPECT_NEAR(tops[0], (128 - 4) / CANVAS_PER_PIXEL, 1);
    EXPECT_EQ(list[0].progress, 1);
    EXPECT_EQ(list[2].progress, 1);
}

TEST(ObjectiveWidgetPulse, StaysBetween129And255) {
    EXPECT_EQ(qelHudObjectiveWidget::OutlineGrey(0), 255) << "cos 0: 63 - 64";
    EXPECT_EQ(qelHudObjectiveWidget::OutlineGrey(1420), 129);
    int32 low = 255, high = 0;
    for (int32 tick = 0; tick < 20000; tick++) {
        const int32 grey = qelHudObjectiveWidget::OutlineGrey(tick);
        low = std::min(low, grey);
        high = std::max(high, grey);
    }
    EXPECT_EQ(low, 129);
    EXPECT_EQ(high, 255);
}

TEST_P(ObjectiveWidgetGL, AHubWithoutObjectivesDrawsNothingEvenWhenRestarted) {
    qelHudObjectiveWidget* widget = WidgetFor({});
    EXPECT_EQ(widget->m_pObjectives, nullptr);
    SlideIn(*widget, 0);
    EXPECT_EQ(WidgetArea(DrawAndRead()), 0);
}

// In: 15 ticks of 1/15; the hold: 1/360 summed in single precision reaches 1
// on its 361st tick; out: 16 ticks of -1/15 from 1.
TEST_P(ObjectiveWidgetGL, TheSlideTimesItsStepsInSinglePrecision) {
    qelHudObjectiveWidget* widget = WidgetFor({{0, 1}});
    const int32 in = FloatTicks(0.0f, 1.0f / 15.0f, 1.0f);
    const int32 hold = FloatTicks(0.0f, 1.0f / 360.0f, 1.0f);
    const int32 out = FloatTicks(1.0f, -1.0f / 15.0f, 0.0f);
    EXPECT_EQ(in, 15);
    EXPECT_EQ(hold, 361);
    EXPECT_EQ(out, 16);
    widget->Show(0);
    EXPECT_EQ(widget->m_slide.x, 800.0f);
    Ticks(in - 1);
    EXPECT_EQ(widget->m_slide.state, qelHudSlide::SLIDING_IN);
    Ticks(1);
    EXPECT_EQ(widget->m_slide.state, qelHudSlide::HOLDING);
    EXPECT_NEAR(widget->m_slide.x, 384.0f, 0.01f);
    Ticks(hold - 1);
    EXPECT_EQ(widget->m_slide.state, qelHudSlide::HOLDING);
    Ticks(1);
    EXPECT_EQ(widget->m_slide.state, qelHudSlide::SLIDING_OUT);
    Ticks(out - 1);
    EXPECT_EQ(widget->m_slide.state, qelHudSlide::SLIDING_OUT);
    Ticks(1);
    EXPECT_EQ(widget->m_slide.state, qelHudSlide::IDLE);
    EXPECT_EQ(widget->m_slide.x, 800.0f);
}

TEST_P(ObjectiveWidgetGL, AnAdvanceWhileSlidingOutSlidesBackFromWhereItIs) {
    qelHudObjectiveWidget* widget = WidgetFor({{0, 1}, {0, 1}});
    SlideIn(*widget, 0);
    Ticks(FloatTicks(0.0f, 1.0f / 360.0f, 1.0f) + 5);
    ASSERT_EQ(widget->m_slide.state, qelHudSlide::SLIDING_OUT);
    const float where = widget->m_slide.x;
    EXPECT_GT(where, 384.0f);
    EXPECT_LT(where, 800.0f);
    widget->Show(1);
    EXPECT_EQ(widget->m_slide.state, qelHudSlide::SLIDING_IN);
    EXPECT_EQ(widget->m_slide.x, where);
    EXPECT_EQ(widget->m_highlighted, 1);
    Ticks(1);
    EXPECT_LT(widget->m_slide.x, where) << "back toward 384";
    Ticks(5);
    EXPECT_EQ(widget->m_slide.state, qelHudSlide::HOLDING);
}

}  // namespace hudObjectiveWidgetTest
#endif
