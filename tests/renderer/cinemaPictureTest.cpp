// What a playing cinema draws over the frame, read back from the window:
// its letterbox bars at 2:1 and at the window's own ratio, an invisible
// full-window quad without fade keys, and a skip darkening the picture.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/cinema/cinemaPlayerLocal.h"
#include "core/statsOverlay.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "rendererGL.h"
#include "support/standInGame.h"
#include "system/input.h"

using namespace gltest;
using namespace rendertest;

namespace cinemaPictureTest {

class CinemaPictureGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        m_game->m_gameState = GAMESTATE_PLAY;
    }
    void TearDown() override {
        g_batchedVertices.Reset();
        g_pRenderResources->Shutdown();
    }
    // A loose cinema file in the test's base folder, then started.
    void Start(const std::string& text) {
        std::filesystem::create_directories(m_baseDir.Path() / "cinemas");
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before StartCinema reads it.
        std::ofstream(m_baseDir.Path() / "cinemas" / "p.txt") << text << "\n";
        // Ends the cinema of an earlier call, so that one test can start several in turn.
        m_player.StopCinema();
        m_player.StartCinema("cinemas/p.txt");
        // A failure here leaves only this helper, not the test that called it.
        ASSERT_TRUE(m_player.Playing());
    }
    // Clears to blue before drawing, so that black bars, a darkened picture and untouched pixels
    // can be told apart.
    std::vector<uint8> Drawn() {
        Clear(0.0f, 0.0f, 1.0f);
        m_player.Draw();
        return ReadViewport();
    }
    // Rows [from, to) of the read-back (bottom row first) all in the colour.
    static bool Rows(const std::vector<uint8>& pixels, int from, int to, Pixel colour) {
        // Looks at every seventh column only, which is enough for bars that span the window. An
        // empty range of rows counts as a match.
        for (int y = from; y < to; y++) {
            for (int x = 0; x < TestGLWindow::WIDTH; x += 7) {
                if (At(pixels, TestGLWindow::WIDTH, x, y) != colour) return false;
            }
        }
        return true;
    }

    ScopedGame<> m_game;
    // Declared after m_game, so the player is constructed when the game already exists and
    // destroyed before it.
    qelCinemaPlayerLocal m_player;
};
INSTANTIATE_TEST_SUITE_P(Emulated, CinemaPictureGL, testing::Values(false), ModeName);

// A path of 4 seconds, so that the clock stays inside it.
const std::string PATH = "data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 { 10 0 0 } 4 } } } }";

TEST_P(CinemaPictureGL, LetterboxBarsAtTwoToOneAndNoneAtTheWindowsRatio) {
    constexpr int H = TestGLWindow::HEIGHT;
    // A 2:1 picture is half as many rows high as the window is wide. The rows left over are shared
    // equally by the two bars.
    constexpr int BAR = (H - TestGLWindow::WIDTH / 2) / 2;  // 20 rows on 320 x 240
    Start("letterboxRatio = 2.0\n" + PATH);
    std::vector<uint8> pixels = Drawn();
    EXPECT_TRUE(Rows(pixels, 0, BAR, BLACK));
    EXPECT_TRUE(Rows(pixels, H - BAR, H, BLACK));
    EXPECT_TRUE(Rows(pixels, BAR, H - BAR, BLUE)) << "no fade keys: the full-window quad is invisible";

    Start("letterboxRatio = 1.3333334\n" + PATH);
    pixels = Drawn();
    EXPECT_TRUE(Rows(pixels, 0, H, BLUE)) << "the window's own ratio: no bars";
}

TEST_P(CinemaPictureGL, ASkipDarkensThePictureByItsTime) {
    // The cinema has to be marked skippable, and the loop below lets the delay before a skip run
    // out, so that the key press is accepted.
    Start("bSkippable = 1\n" + PATH);
    while (m_player.AllowSkipDelay() > 0.0f) m_player.Tick();
    ASSERT_TRUE(m_player.TrySkip(qelInputEvent{IEV_KEYDOWN, 32}));
    for (int i = 0; i < 30; i++) m_player.Tick();
    const float skip = m_player.SkipTime();
    // Makes sure the skip has gone far enough for the darkening to show clearly in the pixel.
    ASSERT_GT(skip, 0.4f);
    const Pixel centre = At(Drawn(), TestGLWindow::WIDTH, TestGLWindow::WIDTH / 2, TestGLWindow::HEIGHT / 2);
    // The skip time becomes an alpha cut down to a whole number of 255ths, and the blue keeps the
    // rest. A skip time of 0.5 gives 127, which leaves about 128 of 255.
    const int expected = static_cast<int>(255.0f * (1.0f - static_cast<float>(static_cast<int>(skip * 255.0f)) / 255.0f));
    // The tolerance of 2 allows for rounding in the blend and in the conversion above.
    EXPECT_NEAR(centre[2], expected, 2);
    EXPECT_EQ(centre[0], 0);
}

// Writes each overlay row's label and value, and "-" for a gap.
class OverlayRecorder : public qelStatsOverlay {
public:
    // Puts itself in place of the global overlay and keeps the former one, which the destructor
    // restores. Recorders that overlap must therefore end in the reverse order of their creation.
    OverlayRecorder() : m_saved(std::exchange(g_pStatsOverlay, this)) {}
    ~OverlayRecorder() override { g_pStatsOverlay = m_saved; }
    void DrawLine(const qelStatsLine& line) override {
        rows.push_back(std::string(line.label) + "=" + line.value.c_str());
    }
    // Recording gaps as rows lets the expected list check where the groups of lines are divided.
    void Skip() override { rows.push_back("-"); }

    std::vector<std::string> rows;

private:
    qelStatsOverlay* m_saved;
};

TEST_P(CinemaPictureGL, TheDebugOverlayListsItsLabelsInOrder) {
    // The type and the next cinema given here must come back in the rows "Cinema type ID" and
    // "Force next cinematic".
    Start("type = 7 nextCinematic = \"cinemas/n.txt\"\n" + PATH);
    OverlayRecorder overlay;
    m_player.Draw();
    EXPECT_TRUE(overlay.rows.empty()) << "off until \"debugcinemas\"";
    // The switch is static and outlives this test, so it is turned off again right after the one
    // draw that needs it.
    qelCinemaPlayerLocal::s_bDebugCinemas = true;
    m_player.Draw();
    qelCinemaPlayerLocal::s_bDebugCinemas = false;
    // No Tick runs between the start and the draw, so the current time is still 0. "End time"
    // occurs twice: the first reads 0, the second the 4 seconds of the path. Comparing the whole
    // list also checks the order, which separate lookups by label would miss.
    const std::vector<std::string> expected = {
        "Current cinema=cinemas/p.txt", "Player centered=0", "Target centered=0", "Credits started=0",
        "Skippable=0", "Send player back=0", "Begin time=0.000000", "End time=0.000000", "Cinema type ID=7",
        "Desired level=", "Force next cinematic=cinemas/n.txt", "Skip to cinematic=", "-",
        "Current time=0.000000", "Last time=0.000000", "Begin time=0.000000", "End time=4.000000",
        "Path begin time=0.000000", "Path end time=4.000000", "Skip time=0.000000",
        "Allow skip delay time=1.000000", "Stay in cinema mode time=0.000000", "-", "Playing=1", "Enabled=0",
        "Path started=0", "Path ended=0", "Cinema ended=0", "Skipping=0", "Request new cinema=1",
        "Move player back=0", "Do move players back=0", "Cinema started=1", "Desired map ID=-1", "-",
        "Path track playing=1", "Current map is valid=1"};
    EXPECT_EQ(overlay.rows, expected);
}

}  // namespace cinemaPictureTest
