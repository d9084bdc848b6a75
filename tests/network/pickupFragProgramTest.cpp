// Pickups decided by the host, in two real programs on 127.0.0.1 each under
// its own X server: the host types "netmap levels/demo.map" (frag limit 1),
// the client is started with "-connect 127.0.0.1". The client walks over the
// blaster and the box of bullets behind the start as a player would (the
// forward key held): the host gives them to the client's player and tells
// the client, whose player then holds the blaster with its ammunition and
// whose floor no longer shows the blaster. The
// host's player is made frail by a script and stands at a corner of the
// start floor; the client, put at the opposite corner facing it, holds the
// attack button until the host names the client the winner. Both programs
// run inside a network namespace of the test's own, so the host's fixed port
// meets nothing else on the machine.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/levelPresence.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/pickupWalk.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/scopedEnv.h"
#include "support/sessionWaits.h"
#include "support/tempDir.h"

namespace pickupFragProgramTest {

using sessionwaits::CheckBothEndCleanly;
using sessionwaits::LogAndErrors;
using sessionwaits::WaitLong;

// "weapons" runs on the client. There "LocalPlayer" is no help: it is the
// record of local slot 0 as bound at start-up, player 0, which a client's
// host plays. The client plays player 1 (its log says so before the test
// asks), and a player's puppet has the player's number as its NETID.
constexpr const char* SCRIPT = R"script(void weapons(void)
{
	qPlayer @me = Network.GetNetActor(1).CastToPuppet().PlayerOwner();
	Sys.Print(qStr("weapons: ") + (me.HasWeapon(1) ? "true " : "false ") + me.GetAmmo(1) + " " +
	          me.CurrentWeaponID() + "\n");
}

// The blaster pickups this machine has in its level.
void pickups(void)
{
	qActorIterator actors;
	int n = 0;
	qActor@ actor = actors.GetNext();
	while (actor !is null)
	{
		if (actor.Type() == 1100 && !actor.IsStale()) n++;
		@actor = actors.GetNext();
	}
	Sys.Print(qStr("blasters: ") + n + "\n");
}

void frail(void)
{
	LocalPlayer.Actor().Health() = 5.0f;
	Sys.Print("host made frail\n");
}
)script";

// Two corners of the start floor that see each other along y = 50: the
// host stands at the east one, the client looks east from the west one
// (yaw 0 looks along +y and turns toward +x).
constexpr const char* HOST_CORNER = "bugitgo 750 50 0 0 0 0 0";
constexpr const char* CLIENT_CORNER = "bugitgo 50 50 0 0 1.5708 0 0";
constexpr const char* WEAPONS = "callfile net.txt weapons";
constexpr const char* PICKUPS = "callfile net.txt pickups";
constexpr const char* FRAIL = "callfile net.txt frail";
const BoundLines LINES({"netmap levels/demo.map", levelpresence::LINE, WEAPONS, PICKUPS, FRAIL, HOST_CORNER, CLIENT_CORNER,
                        pickupwalk::BEHIND_THE_START, pickupwalk::WHERE});

RunningGame Start(TempDir& dir, const char* name, std::initializer_list<std::string> more) {
    // Without the online service the login names the players.
    ScopedEnv userName("USERNAME", name);
    dir.Write("net.txt", SCRIPT);
    levelpresence::WriteScript(dir);
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE);
    std::vector<std::string> args = {"-skipintromovies", "-setvar", "developer", "0", "sv_fraglimit", "1"};
    args.insert(args.end(), more);
    return RunningGame(dir, args);
}

// The last line starting with the prefix printed after pressing the line.
std::string Ask(RunningGame& game, const char* line, const char* prefix) {
    const TempDir& dir = game.Dir();
    const int before = consoletyping::CountLogged(dir, prefix);
    if (!LINES.Send(game, line) || consoletyping::CountLogged(dir, prefix) == before) return "";
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind(prefix);
    return log.substr(at, log.find('\n', at) - at);
}

std::string AskWeapons(RunningGame& game) { return Ask(game, WEAPONS, "weapons: "); }

// Asks until the machine counts the blaster pickups wanted, for at most a
// minute (a busy machine runs the game slowly).
bool BlastersCounted(RunningGame& game, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline && !game.Ended()) {
        if (Ask(game, PICKUPS, "blasters: ") == wanted) return true;
    }
    return false;
}

// Holds the attack button in bursts until the host names the winner.
bool FireUntilTheHostFalls(RunningGame& client, RunningGame& host) {
    for (int burst = 0; burst < 20 && !client.Ended() && !host.Ended(); burst++) {
        if (!consoletyping::SendKeys(client, "mousedown 1 sleep 1 mouseup 1")) return false;
        if (consoletyping::Logged(host.Dir(), "Walker claims victory")) return true;
    }
    return WaitLong(host, "Walker claims victory");
}

std::string ClientPicksUpTheBlasterAndFragsTheHost() {
    Findings found;
    TempDir hostDir, clientDir;
    RunningGame host = Start(hostDir, "Hoster", {});
    if (!found.Check(host.Spawned() && host.WaitForLog("Running game session") &&
                         levelpresence::AtTitle(host, LINES) && LINES.Send(host, "netmap levels/demo.map") &&
                         WaitLong(host, "Server spawned on port 5029") && levelpresence::WaitInLevel(host, LINES),
                     "the host's level" + LogAndErrors("host", hostDir))) {
        return found.Text();
    }
    RunningGame client = Start(clientDir, "Walker", {"-connect", "127.0.0.1"});
    if (!found.Check(client.Spawned() && WaitLong(client, "I am player 1") && levelpresence::WaitInLevel(client, LINES),
                     "the client's level" + LogAndErrors("client", clientDir) + LogAndErrors("host", hostDir))) {
        return found.Text();
    }

    found.Check(AskWeapons(client) == "weapons: false 0 0", "the client starts armed" + LogAndErrors("client", clientDir));
    found.Check(BlastersCounted(client, "blasters: 1"), "no blaster on the client's floor" + LogAndErrors("client", clientDir));
    found.Check(pickupwalk::WalkPastThePickups(client, clientDir, LINES),
                "the client's walk" + LogAndErrors("client", clientDir));
    // The host's word reaches the client a moment after the walk: the
    // blaster leaves the client's floor as it leaves the host's.
    found.Check(BlastersCounted(client, "blasters: 0"),
                "the collected blaster still lies on the client's floor" + LogAndErrors("client", clientDir));
    std::string weapons;
    for (int ask = 0; ask < 20 && weapons != "weapons: true 30 1"; ask++) weapons = AskWeapons(client);
    if (!found.Check(weapons == "weapons: true 30 1",
                     "the client's weapons: " + weapons + LogAndErrors("client", clientDir) +
                         LogAndErrors("host", hostDir))) {
        CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
        return found.Text();
    }

    found.Check(LINES.Send(host, FRAIL) && consoletyping::Logged(hostDir, "host made frail") &&
                    LINES.Send(host, HOST_CORNER) && LINES.Send(client, CLIENT_CORNER),
                "the corners" + LogAndErrors("host", hostDir) + LogAndErrors("client", clientDir));
    found.Check(FireUntilTheHostFalls(client, host),
                "no frag by the client" + LogAndErrors("host", hostDir) + LogAndErrors("client", clientDir));
    found.Check(!consoletyping::Logged(hostDir, "Hoster claims victory"), "the host won" + LogAndErrors("host", hostDir));

    CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

TEST(PickupFragProgram, AClientCollectsTheBlasterByWalkingAndFragsTheHostWithIt) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run(ClientPicksUpTheBlasterAndFragsTheHost);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

}  // namespace pickupFragProgramTest