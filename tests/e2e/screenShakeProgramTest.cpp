// A screen shake in the real program: a script run by "callfile" starts the
// strongest shake over the whole demo level; the picture leaves the calm view,
// and once the shake has run its 531 ticks it shows the calm view again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace screenShakeProgramTest {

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
    bool WaitForStillPicture(std::chrono::seconds limit, Picture& still) {
        const auto end = std::chrono::steady_clock::now() + limit;
        Picture before;
        if (!Take(before)) return false;
        while (std::chrono::steady_clock::now() < end && !m_game->Ended()) {
            std::this_thread::sleep_for(FRAME_GAP);
            if (!Take(still)) return false;
            if (SameGround(before, still)) return true;
            before = std::move(still);
        }
        return false;
    }
    // Frames until one's ground is (or is not) the calm view's; false when
    // none is within the limit. `frames` counts the frames taken.
    bool WaitForGround(const Picture& calm, bool same, std::chrono::seconds limit, int& frames) {
        const auto end = std::chrono::steady_clock::now() + limit;
        frames = 0;
        while (std::chrono::steady_clock::now() < end && !m_game->Ended()) {
            Picture now;
            if (!Take(now)) return false;
            frames++;
            if (SameGround(calm, now) == same) return true;
            std::this_thread::sleep_for(FRAME_GAP);
        }
        return false;
    }

    TempDir m_dir;
    std::unique_ptr<RunningGame> m_game;
    int m_frames = 0;
};

TEST_F(ScreenShakeProgram, TheStrongestShakeMovesThePictureUntilItSettles) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    // At most four ticks a frame, so that on a slow machine the shake's 531
    // ticks still span many frames rather than a few caught-up ones.
    // The shake starts from a bound key, so no console crosses the pictures.
    m_dir.Write("autoexec.cfg", "cl_maxlatetics 4\nbind F9 \"callfile shake.txt shake\"\nmap levels/demo.map\n");
    m_dir.Write("shake.txt",
                "void shake(void)\n{\n"
                "\tSpawnShake(qVec3(1000, 1000, 1000), qVec3(400, 400, 0), 1000000.0f, true);\n"
                "\tSys.Print(\"shake: started\\n\");\n}\n");
    m_game = std::make_unique<RunningGame>(m_dir, std::vector<std::string>{"-skipintromovies", "-setvar",
                                                                           "developer", "1"});
    ASSERT_TRUE(m_game->Spawned());
    ASSERT_TRUE(m_game->WaitForLog("qelWorld::LinkSectorBridges: ") && !m_game->Ended()) << m_dir.Read("stdout.txt");
    // Two captures of one frame look still however far the fade from black
    // has come: the calm view is looked for once the fade is over.
    ASSERT_TRUE(consoletyping::WaitForLogged(*m_game, "Level faded in")) << m_dir.Read("stdout.txt");
    ASSERT_TRUE(demofigure::Remove(*m_game, m_dir)) << m_dir.Read("stdout.txt");
    // The level's actors move on their own (the pickups ahead of the start,
    // the lift), and so does the vent's smoke; hidden, only the shake moves
    // the picture. They still tick, so does the shake.
    ASSERT_TRUE(TypeConfirmed(*m_game, "hidedrawactors;hidedrawfx")) << m_dir.Read("stdout.txt");
    ASSERT_TRUE(CloseConsole(*m_game));
    Picture calm;
    ASSERT_TRUE(WaitForStillPicture(slowmachine::ALLOWANCE, calm)) << "the level never stood still";

    ASSERT_TRUE(consoletyping::SendKeys(*m_game, "key F9"));
    ASSERT_TRUE(consoletyping::WaitForLogged(*m_game, "shake: started")) << m_dir.Read("stdout.txt");
    const auto started = std::chrono::steady_clock::now();
    int framesToMove = 0;
    EXPECT_TRUE(WaitForGround(calm, false, slowmachine::ALLOWANCE, framesToMove)) << "the picture never moved";
    // The shake lasts 531 ticks; once over, the view is the calm one again.
    // The limit only guards against a hang: at four ticks a frame, a machine
    // drawing two frames a second takes over a minute for those ticks.
    int framesToSettle = 0;
    EXPECT_TRUE(WaitForGround(calm, true, std::chrono::seconds(400), framesToSettle)) << "the picture never settled";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("the picture moved after %d frames and settled after %d more, %.1f s\n", framesToMove, framesToSettle,
                seconds);

    m_game->Terminate();
    EXPECT_EQ(m_game->WaitForExit(), 0) << m_dir.Read("stderr.txt");
}

}  // namespace screenShakeProgramTest