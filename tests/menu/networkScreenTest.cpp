// The connecting screen: its picture chosen by the second it starts in and
// drawn over the cleared window, its music, and the input handed back to the
// game when it (or the title screen) stops.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "menuFixture.h"
#include "core/session.h"
#include "game/screens/networkScreen.h"
#include "game/screens/titleScreen.h"
#include "renderer/texture.h"
#include "support/craftedPNG.h"
#include "system/input.h"
#include "system/music.h"

using namespace gltest;

namespace networkScreenTest {

class MusicRecordingGame : public StandInGame {
public:
    void PlayMusic(int32 musicID) override { music.push_back(musicID); }
    std::vector<int32> music;
};

class StopCountingMusic : public qelMusic {
public:
    // The exchange installs this object and keeps the former pointer in one step; the destructor
    // puts that pointer back, so the former object has to outlive this one.
    StopCountingMusic() : m_saved(std::exchange(g_pMusic, this)) {}
    ~StopCountingMusic() override { g_pMusic = m_saved; }
    void Stop() override { stops++; }
    int32 stops = 0;

private:
    qelMusic* m_saved;
};

// Pictures a tenth of the screen's 1920 x 1440 canvas, each in one colour.
constexpr int32 PICTURE_WIDTH = 192;
constexpr int32 PICTURE_HEIGHT = 144;
const std::pair<const char*, Pixel> PICTURES[] = {
    {"gfx/loadback.png", RED}, {"gfx/loadback2.png", GREEN}, {"gfx/loadback3.png", BLUE}};

class NetworkScreen : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        std::filesystem::create_directories(m_baseDir.Path() / "gfx");
        for (const auto& [name, colour] : PICTURES) {
            std::vector<uint8> raw;
            for (int32 y = 0; y < PICTURE_HEIGHT; y++) {
                // PNG wants a filter byte before each row, and 0 means unfiltered. The 144 rows of
                // 1 + 192 * 3 bytes make 83088 bytes.
                raw.push_back(0);
                for (int32 x = 0; x < PICTURE_WIDTH; x++) raw.insert(raw.end(), colour.begin(), colour.begin() + 3);
            }
            const std::vector<uint8> png = CraftedPNG(PICTURE_WIDTH, PICTURE_HEIGHT, 8, 2, false, raw);
            // The stream is a temporary that closes at the end of the statement, so the file is
            // complete before a screen loads it.
            std::ofstream(m_baseDir.Path() / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
        m_system.windowWidth = W;
        m_system.windowHeight = H;
    }
    void TearDown() override {
        qelNetworkScreen::ReleaseBackground();
        qelTitleScreen::ReleaseTextures();
        MenuTest::TearDown();
    }

    ScopedGame<MusicRecordingGame> m_recorder;
    qelNetworkScreen m_screen;
};
INSTANTIATE_TEST_SUITE_P(Emulated, NetworkScreen, testing::Values(false), ModeName);

TEST_P(NetworkScreen, ThePictureFollowsTheSecondModuloThree) {
    // 31 is 30 + 1 and 59 is 57 + 2, hence pictures 1 and 2. Neighbouring cases never share a
    // picture, so one kept from the previous start would fail.
    const std::pair<int32, int32> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {31, 1}, {59, 2}, {58, 1}};
    for (const auto& [second, picture] : cases) {
        SCOPED_TRACE(second);
        m_system.dateSeconds = second;
        // Paused beforehand, so that the 0 expected below can only come from Start.
        m_recorder->m_bPaused = 1;
        m_screen.Start();
        ASSERT_NE(qelNetworkScreen::Background(), nullptr);
        EXPECT_STREQ(qelNetworkScreen::Background()->GetName(), PICTURES[picture].first);
        EXPECT_EQ(m_recorder->music.back(), 17);
        EXPECT_EQ(m_recorder->m_bPaused, 0);

        // The window is cleared, then the picture laid at the canvas's
        // top left at its own size: a tenth of the window each way.
        Clear(1.0f, 1.0f, 1.0f);
        // The window is white at this point, so a black centre shows that Draw itself cleared it.
        State().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        m_screen.Draw();
        g_batchedVertices.DrawTriangles();
        const std::vector<uint8> pixels = ReadViewport();
        // Row 0 of the pixels is the bottom one, hence the subtraction. A twentieth of the window
        // is the middle of a picture that covers a tenth.
        EXPECT_EQ(At(pixels, W, W / 20, H - 1 - H / 20), PICTURES[picture].second);
        EXPECT_EQ(At(pixels, W, W / 2, H / 2), BLACK);
    }
}

TEST_P(NetworkScreen, StoppingHandsTheInputToTheGame) {
    StopCountingMusic music;
    const bool grabbed = g_pInput->m_bGrabMouse;
    const bool uiActive = g_pSession->m_bUIActive;
    qelTitleScreen title;
    const std::pair<const char*, qelGameLoop*> loops[] = {{"network", &m_screen}, {"title", &title}};
    for (const auto& [name, loop] : loops) {
        SCOPED_TRACE(name);
        // Both flags are set to the opposite of what is expected on each pass, because the first
        // screen leaves them changed.
        g_pInput->m_bGrabMouse = false;
        g_pSession->m_bUIActive = true;
        loop->Start();
        loop->Stop();
        EXPECT_TRUE(g_pInput->m_bGrabMouse);
        EXPECT_FALSE(g_pSession->m_bUIActive);
    }
    // The count runs over both screens, so 1 also means that the title screen adds no stop.
    EXPECT_EQ(music.stops, 1) << "the network screen stops its music";
    g_pInput->m_bGrabMouse = grabbed;
    g_pSession->m_bUIActive = uiActive;
}

}  // namespace networkScreenTest
