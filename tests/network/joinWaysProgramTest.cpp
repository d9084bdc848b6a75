// Ways into and out of a network game as players take them: two real
// programs on 127.0.0.1, each under its own X server, inside a network
// namespace of the test's own (the host's port is fixed), developer mode off.
// - A host and a client each started with its session's line in
//   "autoexec.cfg" play a match of one frag through and end cleanly.
// - A client joins by the Multiplayer menu's address page: once in the level
//   no menu is left over it, and the movement keys move the player.
// - The host kicks the client from its in-game menu: the client is told so,
//   and its rejoin (from a new port, as every connect opens one) is refused.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/levelPresence.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/sessionWaits.h"
#include "support/tempDir.h"
#include "support/titleScreen.h"

namespace joinWaysProgramTest {

using Clock = std::chrono::steady_clock;
using sessionwaits::CheckBothEndCleanly;
using sessionwaits::WaitLong;

constexpr const char* NETMAP = "netmap levels/demo.map";
constexpr const char* CONNECT = "connectip 127.0.0.1";
constexpr const char* FRAG = "mp_testfrag 0 1";
constexpr const char* WHERE = "callfile where.txt where";
// Where the client's own puppet stands. "LocalPlayer" would not name it: it
// is the record of local slot 0 as bound at start-up, player 0, which on a
// client is the host's. The client plays player 1 (its log says so before
// this runs), and a player's puppet has the player's number as its NETID.
constexpr const char* WHERE_SCRIPT = R"(void where(void)
{
	qActor @me = Network.GetNetActor(1);
	if (me is null)
	{
		Sys.Print("at: none\n");
		return;
	}
	qVec3 at = me.Origin();
	Sys.Print(qStr("at: ") + at.x + " " + at.y + "\n");
}
)";
// Lines that no session of these tests may print.
constexpr const char* ERROR_LINES[] = {"incomplete framework", "Server timed out", "Disconnected from Server",
                                       "Server shutdown", "Failed to connect", "Unknown ID", "Error"};
constexpr auto PLAY_TIME = std::chrono::minutes(3);

const BoundLines HOST_LINES({levelpresence::LINE, FRAG, "freezeobjects"});
const BoundLines CLIENT_LINES({levelpresence::LINE, WHERE});

std::string Output(const char* who, const TempDir& dir) { return sessionwaits::LogAndErrors(who, dir); }

// The program with the tests' bindings and scripts, and the further lines
// of its "autoexec.cfg".
RunningGame Start(TempDir& dir, const BoundLines& lines, const std::string& autoexec,
                  std::vector<std::string> args) {
    levelpresence::WriteScript(dir);
    dir.Write("where.txt", WHERE_SCRIPT);
    dir.Write("autoexec.cfg", lines.Binds() + autoexec);
    std::vector<std::string> all = {"-skipintromovies", "-setvar", "developer", "0", "sv_fraglimit", "1",
                                    "sv_timelimit", "0"};
    all.insert(all.end(), args.begin(), args.end());
    return RunningGame(dir, all);
}

std::string ErrorLine(const TempDir& dir) {
    const std::string log = dir.Read("stdout.txt") + dir.Read("stderr.txt");
    for (const char* error : ERROR_LINES) {
        if (log.find(error) != std::string::npos) return error;
    }
    return "";
}

// The host frags the client's player (the host's is player 0, the client's
// player 1) until it is logged: a press before the client's puppet stands
// in the level is refused.
bool FragTheClient(RunningGame& host) {
    const auto deadline = Clock::now() + PLAY_TIME;
    while (Clock::now() < deadline && !host.Ended()) {
        if (!HOST_LINES.Send(host, FRAG)) return false;
        if (consoletyping::Logged(host.Dir(), " fragged player ")) return true;
        std::this_thread::sleep_for(consoletyping::POLL);
    }
    return false;
}

std::string PlayAFragStartedByAutoexec() {
    Findings found;
    TempDir hostDir, clientDir;
    RunningGame host = Start(hostDir, HOST_LINES, std::string(QUARTER_SCENE_LINE) + NETMAP + "\n", {"-mptest"});
    if (!found.Check(host.Spawned() && WaitLong(host, "Server spawned on port 5029") &&
                         levelpresence::WaitInLevel(host, HOST_LINES),
                     "the host's level" + Output("host", hostDir))) {
        return found.Text();
    }
    RunningGame client = Start(clientDir, CLIENT_LINES, std::string(QUARTER_SCENE_LINE) + CONNECT + "\n", {});
    if (!found.Check(client.Spawned() && WaitLong(client, "I am player 1") &&
                         levelpresence::WaitInLevel(client, CLIENT_LINES),
                     "the client's level" + Output("client", clientDir) + Output("host", hostDir))) {
        return found.Text();
    }
    found.Check(FragTheClient(host), "no frag" + Output("host", hostDir));
    found.Check(WaitLong(host, "claims victory"), "no winner" + Output("host", hostDir));
    found.Check(ErrorLine(hostDir).empty(), "the host logged \"" + ErrorLine(hostDir) + "\"" + Output("host", hostDir));
    found.Check(ErrorLine(clientDir).empty(),
                "the client logged \"" + ErrorLine(clientDir) + "\"" + Output("client", clientDir));
    CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

// The host in the demo level, the figure stilled; empty when it got there.
std::string HostInLevel(RunningGame& host, const TempDir& hostDir) {
    if (host.Spawned() && host.WaitForLog("Running game session") &&
        TypeAndWaitForLog(host, NETMAP, "Server spawned on port 5029") &&
        levelpresence::WaitInLevel(host, HOST_LINES) && HOST_LINES.Send(host, "freezeobjects")) {
        return "";
    }
    return "the host's level" + Output("host", hostDir);
}

// The player's last position the client's script printed; false before any.
bool LastPosition(const TempDir& dir, float& x, float& y) {
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind("at: ");
    return at != std::string::npos && std::sscanf(log.c_str() + at, "at: %f %f", &x, &y) == 2;
}

// The player's place once two readings in a row agree: the host places a
// joining player after the level has loaded, and a reading taken before
// that would count the placing as a step.
bool RestingPosition(RunningGame& client, float& x, float& y) {
    float lastX = 0, lastY = 0;
    bool have = false;
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < deadline && !client.Ended()) {
        if (!CLIENT_LINES.Send(client, WHERE) || !LastPosition(client.Dir(), x, y)) return false;
        if (have && std::abs(x - lastX) < 1.0f && std::abs(y - lastY) < 1.0f) return true;
        lastX = x;
        lastY = y;
        have = true;
    }
    return false;
}

// Holds the forward key until the player has gone 32 units, or the time passes.
bool WalksForward(RunningGame& client) {
    float x0 = 0, y0 = 0;
    if (!RestingPosition(client, x0, y0)) return false;
    if (!consoletyping::SendKeys(client, "keydown w")) return false;
    bool moved = false;
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (!moved && Clock::now() < deadline && !client.Ended()) {
        float x = 0, y = 0;
        moved = CLIENT_LINES.Send(client, WHERE) && LastPosition(client.Dir(), x, y) &&
                (x - x0) * (x - x0) + (y - y0) * (y - y0) > 32.0f * 32.0f;
    }
    consoletyping::SendKeys(client, "keyup w");
    return moved;
}

// Keys for the menus, each group taken before the next is sent: a key that
// opens a menu has it shown only after its frame. An open menu takes every
// key but the console's, so a line typed at the console shows when the
// keys before it were taken.
bool MenuKeys(RunningGame& game, std::initializer_list<const char*> steps) {
    for (const char* step : steps) {
        if (!consoletyping::SendKeys(game, step) || !TypeConfirmed(game, "developer")) return false;
    }
    return true;
}

std::string JoinByTheAddressPage() {
    Findings found;
    TempDir hostDir, clientDir;
    RunningGame host = Start(hostDir, HOST_LINES, "", {});
    const std::string hostLevel = HostInLevel(host, hostDir);
    if (!found.Check(hostLevel.empty(), hostLevel)) return found.Text();
    RunningGame client = Start(clientDir, CLIENT_LINES, "", {});
    if (!found.Check(client.Spawned() && client.WaitForLog("Running game session") &&
                         titlescreen::WaitShown(client),
                     "the client's title" + Output("client", clientDir))) {
        return found.Text();
    }
    // Main menu, Multiplayer, its fourth row "Join by Address", the address.
    // The last key starts the join: the loading that follows is no time
    // to confirm it at the console.
    found.Check(MenuKeys(client, {"key Return", "key Down key Return", "key Down key Down key Down key Return",
                                  "type 127.0.0.1"}) &&
                    consoletyping::SendKeys(client, "key Return"),
                "the menus' keys" + Output("client", clientDir));
    if (!found.Check(WaitLong(client, "I am player 1") && levelpresence::WaitInLevel(client, CLIENT_LINES),
                     "the client's level" + Output("client", clientDir) + Output("host", hostDir))) {
        return found.Text();
    }
    // A page left open would take the key as a letter of the address.
    found.Check(WalksForward(client), "the forward key moved nobody" + Output("client", clientDir));
    found.Check(ErrorLine(clientDir).empty(),
                "the client logged \"" + ErrorLine(clientDir) + "\"" + Output("client", clientDir));
    CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

std::string KickAndRefuseTheRejoin() {
    Findings found;
    TempDir hostDir, clientDir;
    RunningGame host = Start(hostDir, HOST_LINES, QUARTER_SCENE_LINE, {});
    const std::string hostLevel = HostInLevel(host, hostDir);
    if (!found.Check(hostLevel.empty(), hostLevel)) return found.Text();
    RunningGame client = Start(clientDir, CLIENT_LINES, QUARTER_SCENE_LINE, {"-connect", "127.0.0.1"});
    if (!found.Check(client.Spawned() && WaitLong(client, "I am player 1") &&
                         levelpresence::WaitInLevel(client, CLIENT_LINES),
                     "the client's level" + Output("client", clientDir) + Output("host", hostDir))) {
        return found.Text();
    }
    // The in-game menu, its third row (kick), the client's row, "Yes".
    found.Check(MenuKeys(host, {"key Escape", "key Down key Down key Return", "key Return"}) &&
                    consoletyping::SendKeys(host, "key Return"),
                "the host's menu keys" + Output("host", hostDir));
    found.Check(WaitLong(client, "Disconnected from Server: Kicked from the game"),
                "the client was not told" + Output("client", clientDir) + Output("host", hostDir));
    // The kick leaves the client at the title under a box that says why. The
    // box takes every key but the console's, so the rejoin is typed there.
    found.Check(TypeAndWaitForLog(client, CONNECT, "Failed to connect: Banned"),
                "the rejoin was not refused" + Output("client", clientDir) + Output("host", hostDir));
    found.Check(consoletyping::CountLogged(hostDir, "Got new connect, node ") == 1,
                "the host took the kicked client back" + Output("host", hostDir));
    found.Check(clientDir.Read("stdout.txt").find("Failed to connect: Banned : You have been kicked from this session "
                                                  "previously and cannot rejoin\n") != std::string::npos,
                "the refusal's line is not a line of its own" + Output("client", clientDir));
    // The kicked client's last datagrams are a leaving peer's, not an attack.
    found.Check(!consoletyping::Logged(hostDir, "hostile datagrams dropped"),
                "the host took the kicked client's datagrams for hostile" + Output("host", hostDir));
    CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

void RunInNamespace(std::string (*body)()) {
    const std::string answer = netnamespace::Run(body);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

TEST(JoinWaysProgram, AHostAndAClientStartedByAutoexecPlayAFragThrough) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    RunInNamespace(PlayAFragStartedByAutoexec);
}

TEST(JoinWaysProgram, AJoinByTheAddressPageLeavesNoMenuOverThePlay) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    RunInNamespace(JoinByTheAddressPage);
}

TEST(JoinWaysProgram, AKickedClientIsToldAndItsRejoinRefused) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    RunInNamespace(KickAndRefuseTheRejoin);
}

}  // namespace joinWaysProgramTest