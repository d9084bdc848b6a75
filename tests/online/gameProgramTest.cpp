// The real game with the online service: signed in through the broker at a
// private socket, its service log in its working folder, an achievement a
// cinema gives reaching the service; joining a lobby named on the command
// line, and connecting to its owner over the service's packets once the
// lobby's game runs; a refused sign-in; no credentials.

#include <gtest/gtest.h>

#include "online/brokerProcesses.h"
#include "support/consoleTyping.h"
#include "support/runningGame.h"

namespace {

// A cinema that gives its achievement when it ends: one short path.
const char* const ACHIEVEMENT_CINEMA =
    "type = 500\n"
    "data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 { 100 0 0 } 1 } } } }\n";

class OnlineGameProgram : public BrokerTest {
protected:
    std::string Output(const TempDir& dir) const { return dir.Read("stdout.txt") + dir.Read("stderr.txt"); }
};

TEST_F(OnlineGameProgram, SignsInAndUnlocksWhatACinemaGives) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    ScopedEnv name("QEL_ONLINE_NAME", "Ann");
    TempDir dir;
    dir.Write("cinemas/achievement.txt", ACHIEVEMENT_CINEMA);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Online service: Successfully signed in as 'Ann'") && !game.Ended()) << Output(dir);
    ASSERT_TRUE(consoletyping::WaitForLogged(game, "Successfully retrieved user stats and achievements"))
        << Output(dir);
    const std::string log = dir.Read("qelMirelOnline.log");
    EXPECT_NE(log.find("Online service: Successfully signed in as 'Ann'\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Successfully retrieved user stats and achievements\n"), std::string::npos) << log;
    int exitStatus = -1;
    const std::string status = Status(exitStatus);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_NE(NumberAfter(status, "user"), 0u) << status;
    EXPECT_NE(status.find(" Ann\n"), std::string::npos) << status;

    // A new game, on the demo level ("map" would turn achievements off).
    ASSERT_TRUE(TypeAndWaitForLog(game, "newGame", "qelWorld::LinkSectorBridges: ")) << Output(dir);
    ASSERT_TRUE(TypeAndWaitForLog(game, "testcinematic cinemas/achievement.txt",
                                  "Successfully stored Online service achievements"))
        << Output(dir);
    EXPECT_TRUE(consoletyping::Logged(dir, "Unlocked achievement: ACH_NULLMARK")) << Output(dir);
    EXPECT_NE(dir.Read("qelMirelOnline.log").find("Unlocked achievement: ACH_NULLMARK\n"), std::string::npos);
    EXPECT_EQ(Output(dir).find(TEST_CLIENT_SECRET), std::string::npos);
    EXPECT_EQ(dir.Read("qelMirelOnline.log").find(TEST_CLIENT_SECRET), std::string::npos);
    game.Terminate();
}

// Ann hosts a lobby from the broker's command line; the game, as Bob, is
// started with it and waits there with its presence naming it. Ann stays far
// longer than the test needs (the fixture stops her at its end), so a game
// slow to start on a busy machine still finds her lobby open.
TEST_F(OnlineGameProgram, JoinsTheLobbyNamedOnTheCommandLine) {
    Start({"as", "Ann", "create", "2", "set", "name", "Ann's lobby", "wait", "600"}, "ann.txt");
    const uint64 lobby = NumberAfter(WaitForOutput("ann.txt", "lobby "), "lobby");
    ASSERT_NE(lobby, 0u) << Dir().Read("ann.txt");
    const std::string id = std::to_string(lobby);
    ScopedEnv name("QEL_ONLINE_NAME", "Bob");
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "+connect_lobby", id});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Set rich presence connect string to '+connect_lobby " + id + "'") && !game.Ended())
        << Output(dir);
    const std::string output = Output(dir);
    const size_t joining = output.find("Joining lobby " + id + "\n");
    const size_t joined = output.find("Successfully joined lobby " + id + "\n");
    EXPECT_NE(joining, std::string::npos) << output;
    EXPECT_NE(joined, std::string::npos) << output;
    EXPECT_LT(joining, joined);
    int exitStatus = -1;
    const std::string status = Status(exitStatus);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_NE(status.find("lobby " + id + " owner "), std::string::npos) << status;
    EXPECT_NE(status.find(" members 2/32\n"), std::string::npos) << status;
    const size_t bobEnd = status.find(" Bob\n");
    const size_t bobLine = status.rfind("user ", bobEnd);
    ASSERT_TRUE(bobEnd != std::string::npos && bobLine != std::string::npos) << status;
    const std::string bob = status.substr(bobLine + 5, bobEnd - bobLine - 5);
    EXPECT_NE(status.find("presence " + bob + " connect=+connect_lobby " + id + "\n"), std::string::npos) << status;
    game.Terminate();
}

// Ann's lobby says its game runs from the start: the game, as Bob, joins it
// from the command line and connects to its owner over the service's
// peer-to-peer packets, which Ann prints as they come ("p2p <from> <size>").
TEST_F(OnlineGameProgram, AMemberConnectsToTheOwnerOnceTheLobbysGameRuns) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    Start({"as", "Ann", "create", "2", "set", "name", "Ann's lobby", "set", "game_running", "1", "wait", "600"},
          "ann.txt");
    const uint64 lobby = NumberAfter(WaitForOutput("ann.txt", "lobby "), "lobby");
    ASSERT_NE(lobby, 0u) << Dir().Read("ann.txt");
    const std::string id = std::to_string(lobby);
    ScopedEnv name("QEL_ONLINE_NAME", "Bob");
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies", "+connect_lobby", id});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Successfully joined lobby " + id) && !game.Ended()) << Output(dir);
    int exitStatus = -1;
    const std::string status = Status(exitStatus);
    const size_t bobEnd = status.find(" Bob\n");
    const size_t bobLine = status.rfind("user ", bobEnd);
    ASSERT_TRUE(bobEnd != std::string::npos && bobLine != std::string::npos) << status;
    const std::string bob = status.substr(bobLine + 5, bobEnd - bobLine - 5);
    const std::string ann = WaitForOutput("ann.txt", "p2p " + bob + " ", 120000);
    EXPECT_NE(ann.find("p2p " + bob + " "), std::string::npos) << ann << Output(dir);
    EXPECT_TRUE(consoletyping::Logged(dir, "Connecting...")) << Output(dir);
    game.Terminate();
}

TEST_F(OnlineGameProgram, ARefusedSignInIsReported) {
    ScopedEnv faults("QEL_ONLINE_FAULTS", "auth=5");
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies"});
    ASSERT_TRUE(game.Spawned());
    EXPECT_TRUE(game.WaitForLog("Online service: Failed to authorize with Online service client: Username, "
                                "password or session token is invalid.") &&
                !game.Ended())
        << Output(dir);
    game.Terminate();
}

TEST_F(OnlineGameProgram, WithoutCredentialsTheGameRunsOffline) {
    ScopedEnv id("QEL_ONLINE_CLIENT_ID", "");
    ScopedEnv secret("QEL_ONLINE_CLIENT_SECRET", "");
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << Output(dir);
    const std::string log = dir.Read("qelMirelOnline.log");
    EXPECT_EQ(log.rfind("Online service exception caught at ", 0), 0u) << log;
    EXPECT_NE(log.find("(Init): Invalid argument\n"), std::string::npos) << log;
    int exitStatus = -1;
    Status(exitStatus);
    EXPECT_EQ(exitStatus, 1) << "no broker was started";
    game.Terminate();
}

}  // namespace
