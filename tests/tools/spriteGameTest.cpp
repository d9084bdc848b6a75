// "makesprite" in the real game program, quit as a modder quits while the
// sheet of large pictures is being written: the write stops, its temporary
// goes, and the game ends as an orderly quit does.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "renderer/image.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/writerTemporaries.h"

namespace spriteGameTest {

constexpr const char* MAKE = "makesprite spr/strips s 8192 8192";
constexpr const char* QUIT = "quit";
constexpr auto POLL = std::chrono::milliseconds(20);

// A strip of one colour below the base folder.
void WriteStrip(const TempDir& base, const char* name, int32 width, int32 height) {
    qelImage strip;
    strip.AllocateExact(width, height, true);
    std::memset(strip.m_pData, 0x80, strip.SizeInBytes());
    const std::string path = base.File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(strip.WritePNGFile(path.c_str())) << path;
}

// Waits until the output's temporary is there, while the game runs.
bool WaitForTemporary(RunningGame& game, const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (HasWriterTemporary(path)) return true;
        std::this_thread::sleep_for(POLL);
    }
    return false;
}

TEST(SpriteGame, QuittingWhileTheSheetIsWrittenStopsTheWriteAndLeavesNothingBehind) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    // Two strips across the whole sheet: it stays 8192 x 8192, mostly
    // empty, which takes long enough to write for a quit to come during it.
    WriteStrip(base, "spr/strips/across.png", 8000, 4);
    WriteStrip(base, "spr/strips/down.png", 4, 8000);
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << base.Read("stdout.txt");

    // Typed at the console, which stays open: the build's modal window
    // keeps the keys bound in the game from their commands.
    ASSERT_TRUE(consoletyping::SubmitInConsole(game, MAKE));
    // The sheet is being written while its temporary is there.
    ASSERT_TRUE(WaitForTemporary(game, base.File("s.png"))) << base.Read("stdout.txt");
    ASSERT_TRUE(consoletyping::SendKeys(game, std::string("type --delay 12 '") + QUIT + "'"));
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    const int status = game.WaitForExit();
    EXPECT_EQ(status, 0) << game.HowItEnded() << "\n" << base.Read("stderr.txt");

    const std::string log = base.Read("stdout.txt");
    EXPECT_NE(log.find("makesprite: stopped before s.png was written; nothing written\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Shutting down SDL"), std::string::npos) << log;
    for (const char* left : {"s.png", "s_sprite.txt", "CRASHLOG.TXT"}) {
        EXPECT_FALSE(std::filesystem::exists(base.File(left))) << left;
    }
    EXPECT_EQ(WriterTemporaries(base.Path()), "");
}

}  // namespace spriteGameTest
