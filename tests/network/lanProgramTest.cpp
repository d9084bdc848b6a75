// LAN discovery between two real programs, typed as players would: one hosts
// the demo level with "netmap levels/demo.map", the other sends "lansearch"
// to the group address and lists the answer with "lanlist", first with the
// version filter on, then with "svlist_listlocalversion 0". Both run inside a network
// namespace of the test's own whose loopback carries the group's traffic:
// nothing leaves it, and nothing outside sees the host's fixed port.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/scopedEnv.h"
#include "support/sessionWaits.h"
#include "support/tempDir.h"

namespace lanProgramTest {

// The host's player (named by the login without the online service), one
// player of at most 16, the level's English name and the title of the mode
// "netmap" starts (sv_gamemode 1).
constexpr const char* HOST_NAME = "Hoster";
constexpr const char* LISTED = "0: [1.5.2] Hoster (1/16) : Demo Level : Sor Match\n";
// A search sent before the host's socket is open finds nothing; on a machine
// whose every core is busy with sanitizer builds a frame takes long.
constexpr auto SEARCH_TIME = std::chrono::minutes(4);

std::string Output(const TempDir& dir) { return "\n--- stdout\n" + dir.Read("stdout.txt"); }

// Searches until the host is listed, alone: a search sent before the host
// has its socket or its level finds nothing or an empty map, and an answer
// arrives some frames after its query. The log's lines carry the time of
// day before them.
bool SearchUntilListed(RunningGame& querier, const std::string& search) {
    const TempDir& dir = querier.Dir();
    const auto deadline = std::chrono::steady_clock::now() + SEARCH_TIME;
    while (std::chrono::steady_clock::now() < deadline && !querier.Ended()) {
        const int32 searches = consoletyping::CountLogged(dir, "LAN search: 224.0.0.1:5029\n");
        const int32 lists = consoletyping::CountLogged(dir, "LAN servers: ");
        const int32 found = consoletyping::CountLogged(dir, LISTED);
        const int32 alone = consoletyping::CountLogged(dir, "LAN servers: 1\n");
        if (!consoletyping::SubmitInConsole(querier, search)) return false;
        if (!consoletyping::WaitForLogged(querier, "LAN search: 224.0.0.1:5029\n", searches)) return false;
        if (!consoletyping::SubmitInConsole(querier, "lanlist")) return false;
        if (!consoletyping::WaitForLogged(querier, "LAN servers: ", lists)) return false;
        if (consoletyping::CountLogged(dir, LISTED) > found) {
            return CloseConsole(querier) && consoletyping::CountLogged(dir, "LAN servers: 1\n") > alone;
        }
    }
    return false;
}

std::string HostAndQuerierOnTheLAN() {
    const std::string route = netnamespace::RouteMulticastOnLoopback();
    if (!route.empty()) return route;
    Findings found;
    TempDir hostDir, querierDir;
    ScopedEnv userName("USERNAME", HOST_NAME);
    hostDir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    querierDir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame host(hostDir, {"-skipintromovies", "-setvar", "developer", "0"});
    RunningGame querier(querierDir, {"-skipintromovies"});
    if (!found.Check(host.Spawned() && host.WaitForLog("Running game session"), "host start" + Output(hostDir)) ||
        !found.Check(querier.Spawned() && querier.WaitForLog("Running game session"),
                     "querier start" + Output(querierDir))) {
        return found.Text();
    }
    if (!found.Check(TypeAndWaitForLog(host, "netmap levels/demo.map", "Server spawned on port 5029"),
                     "netmap" + Output(hostDir))) {
        return found.Text();
    }
    if (!found.Check(SearchUntilListed(querier, "lansearch"),
                     "listed with the version filter on" + Output(querierDir) + Output(hostDir))) {
        return found.Text();
    }
    found.Check(SearchUntilListed(querier, "svlist_listlocalversion 0;lansearch"),
                "listed with the version filter off" + Output(querierDir));
    found.Check(!consoletyping::Logged(querierDir, ": 1: ["), "a second server listed" + Output(querierDir));

    found.Check(!consoletyping::Logged(hostDir, "incomplete framework"), "the host's session ended" + Output(hostDir));

    sessionwaits::CheckBothEndCleanly(found, {"querier", querier, querierDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

TEST(LANProgram, AQuerierListsTheHostThroughTheGroupAddress) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run(HostAndQuerierOnTheLAN);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

}  // namespace lanProgramTest