// A script message between two real programs on 127.0.0.1, each under its
// own X server: the host types "netmap levels/demo.map", the client is
// started with "-connect 127.0.0.1" and loads the level. Then the host runs a
// script file through "callfile" that sends the game's echo ("void
// NetEcho(void)" with 1002 and -2), and the client prints what it read. The
// same file run on the client sends nothing and says why. Then the host
// sends an echo one field short (the client's function reads past it) and a
// whole one: the short one reads 0 with a warning naming the function, and
// the whole one arrives intact. Both programs run
// inside a network namespace of the test's own, so the host's fixed port
// meets nothing else on the machine.

#include <gtest/gtest.h>

#include <string>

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

namespace netEchoProgramTest {

using sessionwaits::CheckBothEndCleanly;
using sessionwaits::WaitLong;

constexpr const char* SCRIPT = R"script(void send(void)
{
	Sys.Print(qStr("netecho host ") + Network.IsServer() + " " + Network.IsNetgame());
	NetSend::Clear();
	NetSend::WriteScriptHeader("void NetEcho(void)");
	NetSend::WriteInt32(1002);
	NetSend::WriteInt16(-2);
	Network.TransmitToAll();
}

void sendShortThenWhole(void)
{
	NetSend::Clear();
	NetSend::WriteScriptHeader("void NetEcho(void)");
	NetSend::WriteInt32(7);
	NetSend::WriteScriptHeader("void NetEcho(void)");
	NetSend::WriteInt32(8);
	NetSend::WriteInt16(9);
	Network.TransmitToAll();
}
)script";

const BoundLines LINES({"callfile echo.txt send", "callfile echo.txt sendShortThenWhole", levelpresence::LINE});

std::string Output(const char* who, const TempDir& dir) { return sessionwaits::LogAndErrors(who, dir); }

// Developer mode off in both, as a player runs the game.
RunningGame Start(TempDir& dir, std::initializer_list<std::string> more) {
    dir.Write("echo.txt", SCRIPT);
    levelpresence::WriteScript(dir);
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE);
    std::vector<std::string> args = {"-skipintromovies", "-setvar", "developer", "0"};
    args.insert(args.end(), more);
    return RunningGame(dir, args);
}

std::string EchoFromHostToClient() {
    Findings found;
    TempDir hostDir, clientDir;
    RunningGame host = Start(hostDir, {});
    if (!found.Check(host.Spawned() && host.WaitForLog("Running game session"), "host start" + Output("host", hostDir))) {
        return found.Text();
    }
    if (!found.Check(levelpresence::AtTitle(host, LINES) &&
                         TypeAndWaitForLog(host, "netmap levels/demo.map", "Server spawned on port 5029") &&
                         levelpresence::WaitInLevel(host, LINES),
                     "the host's level" + Output("host", hostDir))) {
        return found.Text();
    }
    RunningGame client = Start(clientDir, {"-connect", "127.0.0.1"});
    if (!found.Check(client.Spawned() && WaitLong(client, "I am node 1") &&
                         levelpresence::WaitInLevel(client, LINES),
                     "the client's level" + Output("client", clientDir) + Output("host", hostDir))) {
        return found.Text();
    }

    found.Check(LINES.Send(host, "callfile echo.txt send") && WaitLong(host, "netecho host true true"),
                "the host's script" + Output("host", hostDir));
    found.Check(WaitLong(client, "NetEcho 1002 -2"), "no echo on the client" + Output("client", clientDir));
    found.Check(!consoletyping::Logged(hostDir, "NetSend: nothing sent"), "the host sent nothing");

    found.Check(LINES.Send(client, "callfile echo.txt send") && WaitLong(client, "netecho host false true") &&
                    WaitLong(client, "NetSend: nothing sent: only the host sends script messages"),
                "the client's script" + Output("client", clientDir));
    found.Check(consoletyping::CountLogged(clientDir, "NetEcho ") == 1, "a second echo" + Output("client", clientDir));
    found.Check(!client.Ended() && !host.Ended(), "a program ended" + Output("client", clientDir) + Output("host", hostDir));

    found.Check(LINES.Send(host, "callfile echo.txt sendShortThenWhole") && WaitLong(client, "NetEcho 8 9"),
                "no whole echo after the short one" + Output("client", clientDir));
    found.Check(consoletyping::Logged(clientDir, "NetEcho 7 0"), "the short echo" + Output("client", clientDir));
    found.Check(consoletyping::Logged(clientDir, "\"void NetEcho(void)\" from 0 read past the end of its 4 bytes"),
                "no warning naming the function" + Output("client", clientDir));
    found.Check(!client.Ended() && !consoletyping::Logged(clientDir, "bad command"),
                "the client left the game" + Output("client", clientDir));

    CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

TEST(NetEchoProgram, TheHostsScriptMessageRunsOnTheClient) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run(EchoFromHostToClient);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

}  // namespace netEchoProgramTest