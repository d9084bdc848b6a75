// A lobby game hosted from the menus with the keyboard alone, as a pad
// player would: the real game signed in as Ann through the broker at a
// private socket, developer mode off (it would end the session). Title,
// main menu, Multiplayer, "new lobby", the public online mode, then the
// lobby page's start entry chosen with the select key: the lobby is made,
// the server spawns on the service's transport and the level loads.

#include <gtest/gtest.h>

#include <string>

#include "online/brokerProcesses.h"
#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/levelPresence.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/sessionWaits.h"
#include "support/titleScreen.h"

namespace lobbyMenuProgramTest {

const BoundLines LINES({levelpresence::LINE});

class LobbyMenuProgram : public BrokerTest {};

TEST_F(LobbyMenuProgram, KeysAloneHostALobbyGame) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    ScopedEnv name("QEL_ONLINE_NAME", "Ann");
    TempDir dir;
    levelpresence::WriteScript(dir);
    dir.Write("autoexec.cfg", LINES.Binds());
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "0"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Online service: Successfully signed in as 'Ann'") && titlescreen::WaitShown(game))
        << sessionwaits::LogAndErrors("game", dir);
    // Each group of keys taken before the next (a key that opens a menu has
    // it shown only after its frame); an open menu takes every key but the
    // console's, so a line typed there shows that the keys before it were
    // taken. The lobby page starts on its second row of nine settings; the
    // start entry is the tenth.
    for (const char* keys : {"key Return", "key Down key Return", "key Return", "key Return",
                             "key Down key Down key Down key Down key Down key Down key Down key Down"}) {
        ASSERT_TRUE(consoletyping::SendKeys(game, keys) && TypeConfirmed(game, "developer")) << keys;
    }
    // The start entry: the lobby, the server and the level's load follow.
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    EXPECT_TRUE(sessionwaits::WaitLong(game, "Server spawned on managed socket"))
        << sessionwaits::LogAndErrors("game", dir);
    EXPECT_TRUE(levelpresence::WaitInLevel(game, LINES)) << sessionwaits::LogAndErrors("game", dir);
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << sessionwaits::LogAndErrors("game", dir);
}

}  // namespace lobbyMenuProgramTest