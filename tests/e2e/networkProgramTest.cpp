// The network session in the real program, typed at the title screen as a
// player would: "spawnipserver" hosts on UDP port 5029, a script through
// "callfile" sees a host in a network game, "statnetwork" shows and hides the
// session's report, "netshutdown" leaves the game and "connectip" alone
// prints its usage. The server's port is fixed, so the program runs in a
// child process inside a network namespace of its own (loopback only):
// nothing else on the machine holds or sees the port.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace networkProgramTest {

constexpr const char* SCRIPT = R"(qStr said(const bool value)
{
	return value ? qStr("true") : qStr("false");
}

void ask(void)
{
	Sys.Print(qStr("net: ") + said(Network.IsServer()) + " " + said(Network.IsNetgame()) + "\n");
}
)";

// 5029 as /proc/net/udp writes a local address's port.
constexpr const char* PORT_5029 = ":13A5 ";

// Whether a UDP socket of this namespace is bound to port 5029.
bool UdpPortBound() {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if ((local + " ").find(PORT_5029) != std::string::npos) return true;
    }
    return false;
}

// Pixels of the statistics colours in the report's columns at the left:
// the titles' green from x 32 and the values' yellow from x 192.
struct reportColours_t {
    int green = 0;
    int yellow = 0;
};

reportColours_t CountReportColours(const Picture& picture) {
    reportColours_t counts;
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width / 2 && x < 400; x++) {
            const uint8* p = picture.At(x, y);
            const bool green = p[0] < 60 && p[1] > 200 && p[2] < 60;
            const bool yellow = p[0] > 200 && p[1] > 200 && p[2] < 60;
            counts.green += green && x < 192;
            counts.yellow += yellow && x >= 192;
        }
    }
    return counts;
}

// The lines a run found wrong, one a line; empty when all went as wanted.
// The whole run, inside the namespace: what went wrong, or "ok".
std::string HostAtTheTitleScreen() {
    Findings found;
    TempDir dir;
    dir.Write("net.txt", SCRIPT);
    RunningGame game(dir, {"-skipintromovies"});
    const auto log = [&dir] { return "\n--- stdout\n" + dir.Read("stdout.txt"); };
    if (!found.Check(game.Spawned() && game.WaitForLog("Running game session") && !game.Ended(), "no start" + log())) {
        return found.Text();
    }

    found.Check(!UdpPortBound(), "port 5029 taken before the server");
    if (!found.Check(TypeAndWaitForLog(game, "spawnipserver", "Server spawned on port 5029"), "spawnipserver" + log())) {
        return found.Text();
    }
    found.Check(UdpPortBound(), "no UDP socket on port 5029 after spawnipserver");

    found.Check(TypeAndWaitForLog(game, "callfile net.txt ask", "net: true true"), "host answers" + log());

    Picture before, shown, hidden;
    found.Check(TakePicture(game, dir.File("before.png"), before), "picture before the report");
    found.Check(TypeConfirmed(game, "statnetwork"), "statnetwork shown" + log());
    found.Check(TakePicture(game, dir.File("shown.png"), shown), "picture of the report");
    found.Check(TypeConfirmed(game, "statnetwork"), "statnetwork hidden" + log());
    found.Check(TakePicture(game, dir.File("hidden.png"), hidden), "picture after the report");
    const reportColours_t a = CountReportColours(before);
    const reportColours_t b = CountReportColours(shown);
    const reportColours_t c = CountReportColours(hidden);
    const std::string counts = " (green/yellow before " + std::to_string(a.green) + "/" + std::to_string(a.yellow) +
                               ", shown " + std::to_string(b.green) + "/" + std::to_string(b.yellow) + ", hidden " +
                               std::to_string(c.green) + "/" + std::to_string(c.yellow) + ")";
    // Fourteen rows and more of glyphs: hundreds of pixels of each colour.
    found.Check(b.green > a.green + 300 && b.yellow > a.yellow + 150, "the report's colours" + counts);
    found.Check(c.green < a.green + 20 && c.yellow < a.yellow + 20, "the report hidden again" + counts);

    found.Check(TypeConfirmed(game, "netshutdown"), "netshutdown" + log());
    found.Check(TypeAndWaitForLog(game, "callfile net.txt ask", "net: false false"), "answers after netshutdown" + log());
    found.Check(!UdpPortBound(), "port 5029 still bound after netshutdown");
    found.Check(TypeAndWaitForLog(game, "connectip", "connectip <hostname/IP> [port = 5029]"), "usage" + log());

    game.Terminate();
    found.Check(game.WaitForExit() == 0, "exit" + log() + "\n--- stderr\n" + dir.Read("stderr.txt"));
    return found.Text().empty() ? "ok" : found.Text();
}

TEST(NetworkProgram, ServerReportAndShutdownTypedAtTheTitleScreen) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run(HostAtTheTitleScreen);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

}  // namespace networkProgramTest