// The real game with the online service: signed in through the broker at a
// private socket, its service log in its working folder, an achievement a
// cinema gives reaching the service; joining a lobby named on the command
// line, and connecting to its owner over the service's packets once the
// lobby's game runs; players named by the service in a network match and on
// one machine; a clean end by SIGTERM and by the menu; a refused sign-in;
// no credentials.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "online/brokerProcesses.h"
#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/levelPresence.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/sessionWaits.h"

namespace gameProgramTest {

// A cinema that gives its achievement when it ends: one short path.
const char* const ACHIEVEMENT_CINEMA =
    "type = 500\n"
    "data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 { 100 0 0 } 1 } } } }\n";

class OnlineGameProgram : public BrokerTest {
protected:
    std::string Output(const TempDir& dir) const { return dir.Read("stdout.txt") + dir.Read("stderr.txt"); }
};

TEST_F(OnlineGameProgram, SignsInAndUnlocksWhatACinemaGives) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    ScopedEnv name("QEL_ONLINE_NAME", "Ann");
    TempDir dir;
    dir.Write("cinemas/achievement.txt", ACHIEVEMENT_CINEMA);
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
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
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    // The lobby join ends the settings before it: it is no setting's name.
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "0", "+connect_lobby", id});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Set rich presence connect string to '+connect_lobby " + id + "'") && !game.Ended())
        << Output(dir);
    const std::string output = Output(dir);
    EXPECT_EQ(output.find("Cvar_Set: variable"), std::string::npos) << output;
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
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    Start({"as", "Ann", "create", "2", "set", "name", "Ann's lobby", "set", "game_running", "1", "wait", "600"},
          "ann.txt");
    const uint64 lobby = NumberAfter(WaitForOutput("ann.txt", "lobby "), "lobby");
    ASSERT_NE(lobby, 0u) << Dir().Read("ann.txt");
    const std::string id = std::to_string(lobby);
    ScopedEnv name("QEL_ONLINE_NAME", "Bob");
    TempDir dir;
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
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

// A signed-in game ends as one without the service: the service, shut down
// last, still finds its own objects after the system has purged its heap.
// Once from a level by SIGTERM, once from the title by the main menu's Quit
// and Yes.
TEST_F(OnlineGameProgram, ASignedInGameEndsCleanlyBySigtermAndByTheMenu) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    ScopedEnv name("QEL_ONLINE_NAME", "Ann");
    const auto checkClean = [this](const TempDir& dir) {
        const std::string errors = dir.Read("stderr.txt");
        EXPECT_EQ(errors.find("Error - "), std::string::npos) << errors;
        EXPECT_EQ(errors.find("AddressSanitizer"), std::string::npos) << errors;
        EXPECT_EQ(dir.Read("stdout.txt").find("Error - "), std::string::npos) << Output(dir);
    };
    {
        TempDir dir;
        dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
        RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
        ASSERT_TRUE(game.WaitForLog("Online service: Successfully signed in as 'Ann'") && !game.Ended())
            << Output(dir);
        ASSERT_TRUE(TypeAndWaitForLog(game, "map levels/demo.map", "qelWorld::LinkSectorBridges: ")) << Output(dir);
        game.Terminate();
        EXPECT_EQ(game.WaitForExit(), 0) << game.HowItEnded() << Output(dir);
        checkClean(dir);
    }
    TempDir dir;
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.WaitForLog("Online service: Successfully signed in as 'Ann'") && !game.Ended()) << Output(dir);
    // Enter opens the main menu once the title takes keys: pressed until it does.
    const char* const mainMenu = "qelUIMenuManager::Open: built \"qelUIMainMenuInstance\"";
    for (int press = 0; press < 12 && !consoletyping::Logged(dir, mainMenu) && !game.Ended(); press++) {
        ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
        for (int poll = 0; poll < 200 && !consoletyping::Logged(dir, mainMenu); poll++) {
            std::this_thread::sleep_for(consoletyping::POLL);
        }
    }
    ASSERT_TRUE(consoletyping::Logged(dir, mainMenu)) << Output(dir);
    std::string keys;
    for (int i = 0; i < 8; i++) keys += " key Down";
    ASSERT_TRUE(consoletyping::SendKeys(game, keys + " key Return"));
    // Yes goes to the question only once it is up: a console line between
    // shows frames were drawn with it.
    ASSERT_TRUE(TypeConfirmed(game, "developer")) << Output(dir);
    ASSERT_TRUE(consoletyping::SendKeys(game, "key Return"));
    EXPECT_EQ(game.WaitForExit(), 0) << game.HowItEnded() << Output(dir);
    EXPECT_NE(dir.Read("stdout.txt").find("Shutting down SDL"), std::string::npos) << Output(dir);
    checkClean(dir);
}

// Ann hosts the demo level, Bob joins it by address, each a game signed in
// to the service on the test's private broker: the host names Bob by the
// name his connect brings, so Bob's frag of Ann wins the match (frag limit
// 1) under his name and the rows printed as the next match begins name
// both. (The host's "Player Bob connected" goes to its HUD and console, not
// to its log.) Both programs run inside a
// network namespace of the test's own, so the host's fixed port meets
// nothing else on the machine.
const BoundLines MATCH_LINES({"netmap levels/demo.map", "mp_testfrag 1 0", levelpresence::LINE});

RunningGame StartSignedIn(TempDir& dir, const char* name, std::vector<std::string> more) {
    ScopedEnv persona("QEL_ONLINE_NAME", name);
    levelpresence::WriteScript(dir);
    dir.Write("autoexec.cfg", MATCH_LINES.Binds() + QUARTER_SCENE_LINE);
    std::vector<std::string> args = {"-skipintromovies", "-setvar", "developer", "0", "sv_fraglimit", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return RunningGame(dir, args);
}

std::string NamedPlayersPlayAMatch() {
    using sessionwaits::LogAndErrors;
    using sessionwaits::WaitLong;
    Findings found;
    TempDir hostDir, clientDir;
    RunningGame host = StartSignedIn(hostDir, "Ann", {"-mptest"});
    if (!found.Check(host.Spawned() && WaitLong(host, "Successfully signed in as 'Ann'") &&
                         levelpresence::AtTitle(host, MATCH_LINES) && MATCH_LINES.Send(host, "netmap levels/demo.map") &&
                         WaitLong(host, "Server spawned on port 5029") && levelpresence::WaitInLevel(host, MATCH_LINES),
                     "the host's level" + LogAndErrors("host", hostDir))) {
        return found.Text();
    }
    RunningGame client = StartSignedIn(clientDir, "Bob", {"-connect", "127.0.0.1"});
    if (!found.Check(client.Spawned() && WaitLong(client, "I am player 1") &&
                         levelpresence::WaitInLevel(client, MATCH_LINES),
                     "Bob's join" + LogAndErrors("client", clientDir) + LogAndErrors("host", hostDir))) {
        return found.Text();
    }
    // Pressed until both puppets play and the frag is dealt.
    bool fragged = false;
    for (int i = 0; i < 40 && !fragged && !host.Ended(); i++) {
        fragged = MATCH_LINES.Send(host, "mp_testfrag 1 0") &&
                  consoletyping::Logged(hostDir, "mp_testfrag: player 1 fragged player 0");
    }
    found.Check(fragged && WaitLong(host, "Bob claims victory"), "no victory for Bob" + LogAndErrors("host", hostDir));
    found.Check(WaitLong(host, "Score: Bob ") && WaitLong(host, "Score: Ann "),
                "the rows" + LogAndErrors("host", hostDir));
    const std::string log = hostDir.Read("stdout.txt");
    found.Check(log.find("Score: Ann 0 frags 1 deaths") != std::string::npos &&
                    log.find("Score: Bob 1 frags 0 deaths") != std::string::npos,
                "the rows' numbers" + LogAndErrors("host", hostDir));
    found.Check(log.find("0-length name placeholder") == std::string::npos, "a nameless player" + log);
    sessionwaits::CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

TEST_F(OnlineGameProgram, PlayersSignedInPlayUnderTheirNames) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run(NamedPlayersPlayAMatch);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

// Two players of one machine in a split-screen match: the user and the
// user numbered. The second frags the first (frag limit 1) and wins. The
// end comes while the next match's level has loaded and its loop is not yet
// entered: the program must still end cleanly.
TEST_F(OnlineGameProgram, TheSecondPlayerOfAMachineIsTheUserNumbered) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    ScopedEnv name("QEL_ONLINE_NAME", "Ann");
    TempDir dir;
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1", "sv_gamemode", "1", "sv_fraglimit", "1",
                           "-mptest"});
    ASSERT_TRUE(game.WaitForLog("Online service: Successfully signed in as 'Ann'") && !game.Ended()) << Output(dir);
    ASSERT_TRUE(TypeAndWaitForLog(game, "testsplitscreen 2", "qelWorld::LinkSectorBridges: ")) << Output(dir);
    bool fragged = false;
    for (int i = 0; i < 20 && !fragged && !game.Ended(); i++) {
        ASSERT_TRUE(TypeConfirmed(game, "mp_testfrag 1 0")) << Output(dir);
        fragged = consoletyping::Logged(dir, "mp_testfrag: player 1 fragged player 0");
    }
    ASSERT_TRUE(fragged) << Output(dir);
    EXPECT_TRUE(sessionwaits::WaitLong(game, "Ann<1> claims victory")) << Output(dir);
    EXPECT_TRUE(sessionwaits::WaitLong(game, "Score: Ann<1> 1 frags 0 deaths")) << Output(dir);
    EXPECT_TRUE(consoletyping::Logged(dir, "Score: Ann 0 frags 1 deaths")) << Output(dir);
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << game.HowItEnded();
}

TEST_F(OnlineGameProgram, ARefusedSignInIsReported) {
    ScopedEnv faults("QEL_ONLINE_FAULTS", "auth=5");
    TempDir dir;
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies"});
    ASSERT_TRUE(game.Spawned());
    EXPECT_TRUE(game.WaitForLog("Online service: Failed to authorize with Online service client: Username, "
                                "password or session token is invalid.") &&
                !game.Ended())
        << Output(dir);
    game.Terminate();
}

// A broker out of descriptors takes the game's connection and never
// answers: the game gives up by its sign-in deadline, starts no broker
// beside it, logs why and plays offline.
TEST_F(OnlineGameProgram, ABrokerThatNeverAnswersIsNamedAndLeftAlone) {
    NeverAcceptingListener broker(SocketPath(), false);
    ASSERT_TRUE(broker.Listening());
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << Output(dir);
    const std::string log = dir.Read("qelMirelOnline.log");
    EXPECT_EQ(log.rfind("Online service exception caught at ", 0), 0u) << log;
    const std::string reason = "(Init): the online service broker at " + SocketPath() +
                               " takes no more clients (it did not answer within 2 s)\n";
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    // Signed in before stdout.txt opened: repeated there once it did.
    EXPECT_NE(dir.Read("stdout.txt").find(reason), std::string::npos) << Output(dir);
    EXPECT_FALSE(std::filesystem::exists(SocketPath() + ".lock")) << "a second broker was started";
    game.Terminate();
}

TEST_F(OnlineGameProgram, WithoutCredentialsTheGameRunsOffline) {
    const std::string NOT_SIGNED_IN =
        "Online service: not signed in (QEL_ONLINE_CLIENT_ID and QEL_ONLINE_CLIENT_SECRET are not both set); "
        "playing offline\n";
    ScopedEnv id("QEL_ONLINE_CLIENT_ID", "");
    ScopedEnv secret("QEL_ONLINE_CLIENT_SECRET", "");
    TempDir dir;
    RunningGame game(dir, {"-skipintromovies"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << Output(dir);
    // One plain line says so; the service reports no fault of its own.
    const std::string log = dir.Read("qelMirelOnline.log");
    EXPECT_EQ(log, NOT_SIGNED_IN);
    EXPECT_EQ(Output(dir).find("exception"), std::string::npos) << Output(dir);
    int exitStatus = -1;
    Status(exitStatus);
    EXPECT_EQ(exitStatus, 1) << "no broker was started";
    game.Terminate();
}

}  // namespace gameProgramTest