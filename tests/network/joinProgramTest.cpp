// A client joins a host, two real programs on 127.0.0.1 each under its own X
// server: the host types "spawnipserver" (and waits at the title) or "netmap
// levels/demo.map"; the client is started with "-connect 127.0.0.1",
// connects and is given node 1 (and, in the level, loads the demo level).
// Then the host is stopped dead (SIGSTOP) and the client gives it up 21
// seconds later, however slowly its frames run; or the client is stopped
// until the host drops it, and told why once it resumes. Both run
// inside a network namespace of the test's own, so the host's fixed port
// meets nothing else on the machine.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/levelPresence.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/sessionWaits.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"

namespace joinProgramTest {

using sessionwaits::CheckBothEndCleanly;
using sessionwaits::Output;
using sessionwaits::WaitLong;

const BoundLines LINES({levelpresence::LINE});

// No picture is read here: the client runs the time-out's frames several
// times faster with the scene at a quarter of the resolution.
void PrepareBase(TempDir& dir) {
    levelpresence::WriteScript(dir);
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE);
}

// The client gives the host up 21 seconds after the last datagram on the
// wall clock (or 1260 of its frames, when they run faster than 60 a
// second), however slowly its frames run on a busy machine: the wait
// allows for a slow frame after that, not for minutes of them. It ends
// early when the client stops answering its bound line.
constexpr auto TIME_OUT_WAIT = std::chrono::seconds(60);

bool WaitForTimeOut(RunningGame& client) {
    const auto end = std::chrono::steady_clock::now() + TIME_OUT_WAIT;
    while (std::chrono::steady_clock::now() < end && !client.Ended()) {
        if (consoletyping::Logged(client.Dir(), "Server timed out")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return consoletyping::Logged(client.Dir(), "Server timed out");
}

// The host types hostLine; with inLevel both programs must reach the level.
std::string JoinThenLoseTheHost(const std::string& hostLine, bool inLevel) {
    TempDir hostDir, clientDir;
    PrepareBase(hostDir);
    PrepareBase(clientDir);
    RunningGame host(hostDir, {"-skipintromovies"});
    if (!host.Spawned() || !host.WaitForLog("Running game session")) return "host start" + Output("host", hostDir);
    // The count must tell the title from the level, or the waits below prove nothing.
    if (inLevel && !levelpresence::AtTitle(host, LINES)) {
        return "actors at the title" + Output("host", hostDir);
    }
    if (!TypeAndWaitForLog(host, hostLine, "Server spawned on port 5029")) return hostLine + Output("host", hostDir);
    if (inLevel && !levelpresence::WaitInLevel(host, LINES)) return "host level" + Output("host", hostDir);

    RunningGame client(clientDir, {"-skipintromovies", "-connect", "127.0.0.1"});
    if (!client.Spawned()) return "client start";
    Findings found;
    // The node's address: port in bits 32-47, 127.0.0.1 in the low 32 bits,
    // both in network byte order, printed in hexadecimal.
    if (found.Check(WaitLong(host, "Got new connect, node 1, ("),
                    "no connect on the host" + Output("host", hostDir))) {
        const std::string log = hostDir.Read("stdout.txt");
        const size_t at = log.find("Got new connect, node 1, (");
        const size_t end = log.find(")", at);
        found.Check(end != std::string::npos && log.substr(end - 8, 8) == "0100007f",
                    "address not 127.0.0.1: " + log.substr(at, end == std::string::npos ? 40 : end - at + 1));
    }
    found.Check(WaitLong(client, "Connecting..."), "Connecting..." + Output("client", clientDir));
    found.Check(WaitLong(client, "Connected!"), "Connected!" + Output("client", clientDir));
    found.Check(WaitLong(client, "I am node 1"), "I am node 1" + Output("client", clientDir));
    if (inLevel && !found.Check(levelpresence::WaitInLevel(client, LINES),
                                "client level" + Output("client", clientDir) + Output("host", hostDir))) {
        return found.Text();
    }
    found.Check(!consoletyping::Logged(clientDir, "Server timed out"), "timed out while the host ran");

    kill(host.Pid(), SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    found.Check(WaitForTimeOut(client), "no time-out" + Output("client", clientDir));
    std::printf("time-out %.1f s after the host stopped\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
    found.Check(!client.Ended(), "the client ended instead of returning to the title");
    kill(host.Pid(), SIGCONT);

    CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

// The client stopped in the level until the host drops it ("Ping timeout"),
// then resumed: it reads why from the host instead of waiting out its own
// time-out, and the host takes what it sends meanwhile for a departed
// peer's traffic, not hostile.
std::string StopTheClientUntilDropped() {
    TempDir hostDir, clientDir;
    PrepareBase(hostDir);
    PrepareBase(clientDir);
    RunningGame host(hostDir, {"-skipintromovies"});
    if (!host.Spawned() || !host.WaitForLog("Running game session")) return "host start" + Output("host", hostDir);
    if (!TypeAndWaitForLog(host, "netmap levels/demo.map", "Server spawned on port 5029")) return "netmap" + Output("host", hostDir);
    if (!levelpresence::WaitInLevel(host, LINES)) return "host level" + Output("host", hostDir);
    RunningGame client(clientDir, {"-skipintromovies", "-connect", "127.0.0.1"});
    if (!client.Spawned()) return "client start";
    Findings found;
    if (!found.Check(WaitLong(client, "I am node 1") && levelpresence::WaitInLevel(client, LINES),
                     "client level" + Output("client", clientDir) + Output("host", hostDir))) {
        return found.Text();
    }
    kill(client.Pid(), SIGSTOP);
    found.Check(WaitLong(host, "disconnected: Ping timeout"), "no drop" + Output("host", hostDir));
    kill(client.Pid(), SIGCONT);
    const auto resumed = std::chrono::steady_clock::now();
    const char* const told = "Disconnected by the server: Ping timeout";
    const auto either = [&] {
        return consoletyping::Logged(clientDir, told) || consoletyping::Logged(clientDir, "Server timed out");
    };
    // Either line ends the wait: without the host's word the client times
    // out on its own 21 s after the stale datagrams it read on resuming.
    const auto end = resumed + slowmachine::ALLOWANCE;
    while (std::chrono::steady_clock::now() < end && !either() && !client.Ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("told %.1f s after the client resumed\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count());
    found.Check(consoletyping::Logged(clientDir, told), "not told why" + Output("client", clientDir));
    found.Check(!consoletyping::Logged(clientDir, "Server timed out"), "timed out instead" + Output("client", clientDir));
    found.Check(!consoletyping::Logged(hostDir, "hostile datagrams dropped"), "hostile on the host" + Output("host", hostDir));
    CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

TEST(JoinProgram, AClientDroppedWhileStoppedIsToldWhyOnceItResumes) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run(StopTheClientUntilDropped);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

TEST(JoinProgram, AClientJoinsTheDemoLevelAndGivesUpAStoppedHost) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run([] { return JoinThenLoseTheHost("netmap levels/demo.map", true); });
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

// The host waits at the title screen: the handshake and the time-out alone.
TEST(JoinProgram, AClientJoinsAHostAtTheTitleAndGivesUpAStoppedHost) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run([] { return JoinThenLoseTheHost("spawnipserver", false); });
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

}  // namespace joinProgramTest