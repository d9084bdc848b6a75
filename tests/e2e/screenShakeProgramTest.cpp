// A screen shake in the real program: a script run by "callfile" starts the
// strongest shake over the whole demo level; the picture moves from one frame
// to the next, and once the shake has run its 531 ticks it is still again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace {

constexpr auto FRAME_GAP = std::chrono::milliseconds(333);

// The lower half of the window: the floor and walls in front of the player,
// below the sky whose clouds drift on their own.
bool SameGround(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = a.height / 2; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            const uint8* p = a.At(x, y);
            const uint8* q = b.At(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) return false;
        }
    }
    return true;
}

class ScreenShakeProgram : public testing::Test {
protected:
    bool Take(Picture& picture) {
        return TakePicture(*m_game, m_dir.File("frame" + std::to_string(m_frames++) + ".png"), picture);
    }
    // Frames a third of a second apart until two in a row are alike; false
    // when none are within the limit.
    bool WaitForStillPicture(std::chrono::seconds limit, int& moving) {
        const auto end = std::chrono::steady_clock::now() + limit;
        Picture before;
        if (!Take(before)) return false;
        moving = 0;
        while (std::chrono::steady_clock::now() < end && !m_game->Ended()) {
            std::this_thread::sleep_for(FRAME_GAP);
            Picture now;
            if (!Take(now)) return false;
            if (SameGround(before, now)) return true;
            moving++;
            before = std::move(now);
        }
        return false;
    }

    TempDir m_dir;
    std::unique_ptr<RunningGame> m_game;
    int m_frames = 0;
};

TEST_F(ScreenShakeProgram, TheStrongestShakeMovesThePictureUntilItSettles) {
    if (!CanTypeIntoTheGame() || !CanCaptureWindows()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    m_dir.Write("autoexec.cfg", "map levels/demo.map\n");
    m_dir.Write("shake.txt",
                "void shake(void)\n{\n"
                "\tSpawnShake(qVec3(1000, 1000, 1000), qVec3(400, 400, 0), 1000000.0f, true);\n"
                "\tSys.Print(\"shake: started\\n\");\n}\n");
    m_game = std::make_unique<RunningGame>(m_dir, std::vector<std::string>{"-skipintromovies", "-setvar",
                                                                           "developer", "1"});
    ASSERT_TRUE(m_game->Spawned());
    ASSERT_TRUE(m_game->WaitForLog("qelWorld::LinkSectorBridges: ") && !m_game->Ended()) << m_dir.Read("stdout.txt");
    ASSERT_TRUE(demofigure::Remove(*m_game, m_dir)) << m_dir.Read("stdout.txt");
    ASSERT_TRUE(CloseConsole(*m_game));
    int moving = 0;
    ASSERT_TRUE(WaitForStillPicture(std::chrono::seconds(60), moving)) << "the level never stood still";

    ASSERT_TRUE(TypeAndWaitForLog(*m_game, "callfile shake.txt shake", "shake: started")) << m_dir.Read("stdout.txt");
    ASSERT_TRUE(CloseConsole(*m_game));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForStillPicture(std::chrono::seconds(120), moving)) << "the picture never settled";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The shake lasts 531 ticks, a little under 9 seconds at 60 a second; a
    // picture of the window takes seconds of its own on a busy machine, so
    // the frames compared are as far apart as the captures allow.
    EXPECT_GE(moving, 1) << "the picture never moved in " << seconds << " s";
    std::printf("the picture moved over %d frame pairs, %.1f s\n", moving, seconds);

    m_game->Terminate();
    EXPECT_EQ(m_game->WaitForExit(), 0) << m_dir.Read("stderr.txt");
}

}  // namespace
