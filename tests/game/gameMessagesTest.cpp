// The game's on-screen messages: formatting, ageing newest first, the bound
// on their number, errors that drop a running game to the title screen, and
// the rows they are drawn in; and the resolution statistics the game's draw
// shows with them.

#include <gtest/gtest.h>

#include <string>

#include "core/pakFile.h"
#include "game/gameLoopTestSupport.h"
#include "renderer/draw2D.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/statsLine.h"
#include "support/scopedCvar.h"

using namespace looptest;

namespace gameMessagesTest {

// Reads the game's message stack directly. Index 0 is the oldest message and Top() the newest, so
// the indexes of the older messages stay the same while the newest ones expire. Ticks runs whole
// game ticks, since ageing is one of their steps.
class MessagesTest : public LoopTest {
protected:
    std::string Text(uint32 index) { return Game().m_messages[index].text; }
    uint32 Count() { return Game().m_messages.Count(); }
    void Ticks(int count) {
        for (int i = 0; i < count; i++) Game().Tick();
    }
};

TEST_F(MessagesTest, OnlyTheNewestAgesAndEachStaysItsOwn150Ticks) {
    Game().Warning("first");
    Game().Printf({0, 255, 0, 255}, "second %d", 2);
    Game().Warning("third");
    EXPECT_EQ(Game().m_messages.Top().color.g, 255);
    // Ticks run as 149 + 1 to pin the removal to the 150th. Third uses up its ticks first, then
    // second, then first, which comes to 3 * 150 = 450 in all.
    Ticks(149);
    EXPECT_EQ(Count(), 3u);
    EXPECT_EQ(Game().m_messages[0].ticks, 150) << "the older ones wait";
    Ticks(1);
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(Text(1), "second 2");
    Ticks(149);
    EXPECT_EQ(Count(), 2u);
    Ticks(1);
    EXPECT_EQ(Count(), 1u);
    Ticks(150);
    EXPECT_EQ(Count(), 0u) << "gone after 450 ticks";
}

TEST_F(MessagesTest, TextIsCutTo1023CharactersAndPrintedAsItStands) {
    const std::string longText(2000, 'x');
    Game().Warning("%s", longText.c_str());
    EXPECT_EQ(Text(0), std::string(1023, 'x'));
    // The text is formatted once, and the %s inside the argument must survive. Were the result
    // used as a format again on its way to the console, that %s would ask for an argument nobody
    // passed.
    Game().Printf({1, 2, 3, 4}, "%s", "100%s done");
    EXPECT_EQ(Text(1), "100%s done");
    const auto warnings = m_messages.Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1], "100%s done") << "the console gets the text, not a second format";
    EXPECT_EQ(Game().m_messages[1].color.b, 3);
    EXPECT_EQ(Game().m_messages[1].ticks, 150);
}

TEST_F(MessagesTest, TheStorageGrowsBy128AndKeepsWhatItHeld) {
    // Length() is the room in the storage and Count() the messages in it: 128 messages fill the
    // first block exactly, and one more makes it 256.
    for (int i = 0; i < 128; i++) Game().Warning("%d", i);
    EXPECT_EQ(Game().m_messages.Length(), 128u);
    Game().Warning("129th");
    EXPECT_EQ(Game().m_messages.Length(), 256u);
    for (uint32 i = 0; i < 128; i++) ASSERT_EQ(Text(i), std::to_string(i));
    EXPECT_EQ(Text(128), "129th");
}

// A message printed every tick would otherwise grow the stack for ever.
TEST_F(MessagesTest, AtMost1024AreKeptAndTheOldestGoFirst) {
    for (int i = 1; i <= 5000; i++) Game().Warning("%d", i);
    ASSERT_EQ(Count(), 1024u);
    EXPECT_EQ(Game().m_messages.Length(), 1024u) << "growth stops at the bound";
    // 5000 messages with room for 1024 push out the oldest 3976, so the first one left is 3977.
    EXPECT_EQ(Text(0), "3977");
    EXPECT_EQ(Text(1023), "5000");
    EXPECT_EQ(Game().m_messages.Top().ticks, 150);
}

TEST_F(MessagesTest, AnErrorInALoopDropsTheGameToTheTitleScreen) {
    // The error needs a loop to drop out of: before the first switch it would end the program
    // instead.
    SwitchTo(GS_LEVEL);
    m_network.SetRole(NETROLE_HOST);
    Game().Error("lost %s", "contact");
    EXPECT_TRUE(Game().ErrorRaised());
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_TITLE);
    EXPECT_TRUE(Contains(TheLog(), "net:Shutdown"));
    const gameMessage_t& message = Game().m_messages.Top();
    EXPECT_EQ(std::string(message.text), "lost contact");
    EXPECT_EQ(message.ticks, 150);
    EXPECT_EQ(message.color.r, 255);
    EXPECT_EQ(message.color.g, 0);
    ASSERT_FALSE(m_messages.messages.empty());
    const auto& printed = m_messages.messages.back();
    EXPECT_EQ(printed.text, "lost contact");
    EXPECT_EQ(printed.color.r, 255);
    EXPECT_EQ(printed.color.g, 0) << "printed in red";
    // Error itself only files the request for the title screen; the switch is made by the next
    // tick, so the raised flag can be seen until then.
    Game().Tick();
    EXPECT_FALSE(Game().ErrorRaised()) << "the switch clears the flag";
    EXPECT_EQ(Game().m_gameState, GAMESTATE_TITLE);
}

TEST(MessagesDeathTest, AnErrorBeforeTheFirstSwitchEndsTheProgram) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            ScopedGame<LoopGame> game;
            game->Error("no loop yet: %d", 7);
        },
        testing::ExitedWithCode(1), "no loop yet: 7");
}

class MessagesGL : public rendertest::RendererGLTest {
protected:
    // The fonts, render resources and pak file are global, so what one case loads is released here
    // before the next one runs.
    void TearDown() override {
        qelFont::Clear();
        g_pRenderResources->Shutdown();
        g_pPakFile->Shutdown();
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, MessagesGL, testing::Values(false), gltest::ModeName);

TEST_P(MessagesGL, DrawBeforeAnySwitchDrawsTheMessagesAndOverlaysInOrder) {
    ScopedGame<LoopGame> game;
    RecordingNetwork network(game->log);
    game->Warning("a");
    game->Warning("b");
    game->Warning("c");
    game->Draw();
    // The newest message takes the first row at y 16 and each older one is 16 lower. No loop entry
    // appears, since no loop has been started, yet the overlays and messages are drawn all the
    // same.
    EXPECT_EQ(game->log, (Log{"draw:cinema", "draw:particles", "draw:trails", "draw:scripts",
                              "draw:message c at 32,16", "draw:message b at 32,32", "draw:message a at 32,48",
                              "draw:resolution", "draw:objects"}));
}

TEST_P(MessagesGL, OnlyRowsInsideTheWindowAreDrawn) {
    ScopedGame<LoopGame> game;
    for (int i = 0; i < 100; i++) game->Warning("%d", i);
    game->Draw();
    int rows = 0;
    for (const std::string& entry : game->log) rows += entry.rfind("draw:message", 0) == 0 ? 1 : 0;
    // Rows start at 16 and go on while they are below the height, so the division rounds up. For a
    // height of 600 it gives 599 / 16 = 37, the last row being at 16 * 37 = 592. The 100 messages
    // are more than enough rows for heights up to 1600.
    EXPECT_EQ(rows, (gltest::H - 16 + 15) / 16) << "rows at y 16, 32, ... below the height of " << gltest::H;
    // The four overlays drawn before the messages take the indexes 0 to 3.
    EXPECT_EQ(game->log[4], "draw:message 99 at 32,16");
}

#ifdef QEL_GAME_PACKAGE
// The real drawing with the game's console font: the newest (a warning) on
// the first row in yellow, the error below it in red.
TEST_P(MessagesGL, AWarningAndAnErrorAppearInTheirColoursAtTheTopLeft) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    ScopedGame<StandInGame> game;
    Log log;
    RecordingNetwork network(log);
    // Set by hand in place of a switch: without a current loop id the error below would end the
    // program.
    game->m_gameState = GAMESTATE_TITLE;
    game->Error("ERROR MESSAGE");
    game->Warning("WARNING MESSAGE");
    Clear(0.0f, 0.0f, 0.0f);
    game->qelSorvanGame::Draw();
    const std::vector<uint8> pixels = ReadViewport();
    rendertest::SaveReadback(pixels, gltest::W, gltest::H, "gameMessages");

    // Counts the matching pixels in the rows from top up to but not including bottom and returns
    // them with the smallest x among them. Without a match the x is the full width, which fails
    // the check against 40 below.
    auto count = [&](int top, int bottom, auto isColour) {
        int found = 0;
        int leftmost = gltest::W;
        for (int y = top; y < bottom; y++) {
            for (int x = 0; x < gltest::W; x++) {
                // The pixels read back start with the bottom row, while the game counts y from the
                // top, hence the flip: y 16 is read from row H - 17.
                if (!isColour(gltest::At(pixels, gltest::W, x, gltest::H - 1 - y))) continue;
                found++;
                leftmost = std::min(leftmost, x);
            }
        }
        return std::pair(found, leftmost);
    };
    // The two colours differ in green, and a green value from 64 to 128 counts as neither, so a
    // half-lit glyph edge is not taken for the wrong colour.
    auto yellow = [](const gltest::Pixel& p) { return p[0] > 128 && p[1] > 128 && p[2] < 64; };
    auto red = [](const gltest::Pixel& p) { return p[0] > 128 && p[1] < 64 && p[2] < 64; };
    const auto [yellowInFirstRow, yellowLeft] = count(16, 32, yellow);
    const auto [redInSecondRow, redLeft] = count(32, 48, red);
    EXPECT_GT(yellowInFirstRow, 20);
    EXPECT_GT(redInSecondRow, 20);
    EXPECT_GE(yellowLeft, 32);
    EXPECT_GE(redLeft, 32);
    EXPECT_LT(yellowLeft, 40) << "the text starts at x 32";
    // The remaining checks cover the other rows: each colour is missing from the other's row, and
    // nothing coloured lies above y 16 or from y 48 down.
    EXPECT_EQ(count(16, 32, red).first, 0);
    EXPECT_EQ(count(32, 48, yellow).first, 0);
    EXPECT_EQ(count(0, 16, yellow).first + count(0, 16, red).first, 0);
    EXPECT_EQ(count(48, gltest::H, yellow).first + count(48, gltest::H, red).first, 0);
}

// "r_resolutionscale_showstats 1" puts the scale's five statistics lines,
// green titles from x 32, on the statistics rows from y 32 down; off, the
// game's draw leaves those rows dark.
TEST_P(MessagesGL, TheResolutionStatisticsShowWhileTheirCvarIsOn) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    ScopedGame<StandInGame> game;
    Log log;
    RecordingNetwork network(log);
    game->m_gameState = GAMESTATE_TITLE;
    auto greenRows = [this, &game](const char* showStats) {
        ScopedCvar cvar(r_resolutionscale_showstats, showStats);
        Clear(0.0f, 0.0f, 0.0f);
        g_statsLineY = STATS_LINE_TOP;
        game->qelSorvanGame::Draw();
        g_statsLineY = STATS_LINE_TOP;
        const std::vector<uint8> pixels = ReadViewport();
        rendertest::SaveReadback(pixels, gltest::W, gltest::H, std::string("resolutionStats_") + showStats);
        std::vector<int> rows(6, 0);
        for (int line = 0; line < 6; line++) {
            for (int y = 32 + 16 * line; y < 48 + 16 * line; y++) {
                for (int x = 0; x < gltest::W; x++) {
                    const gltest::Pixel p = gltest::At(pixels, gltest::W, x, gltest::H - 1 - y);
                    rows[line] += (p[1] > 128 && p[0] < 64 && p[2] < 64) ? 1 : 0;
                }
            }
        }
        return rows;
    };
    // The run with the cvar off shows that these rows hold no green of their own, so the green
    // found in the next run comes from the statistics.
    for (int lit : greenRows("0")) EXPECT_EQ(lit, 0);
    const std::vector<int> on = greenRows("1");
    for (int line = 0; line < 5; line++) EXPECT_GT(on[line], 20) << "line " << line;
    EXPECT_EQ(on[5], 0) << "five lines only";
}
#endif

}  // namespace gameMessagesTest
