// A host and a client, two real programs on 127.0.0.1 each under its own X
// server, developer mode off: the host types "netmap levels/demo.map", the
// client is started with "-connect 127.0.0.1". A script run through
// "callfile" on each names its role and counts the puppets shown (every
// player id has one, the idle ones hidden): two on each. The host is then
// put by "bugitgo" 160 units from the client's puppet, facing it, and the
// middle of its view holds the figure: it changes when "hidedrawactors"
// hides the actors (the two views are kept in test-output/net_puppet_*.png). Both programs run inside a network namespace of the
// test's own, so the host's fixed port meets nothing else on the machine.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/findings.h"
#include "support/levelPresence.h"
#include "support/neededTools.h"
#include "support/networkNamespace.h"
#include "support/runningGame.h"
#include "support/sessionWaits.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace puppetsProgramTest {

using sessionwaits::CheckBothEndCleanly;
using sessionwaits::WaitLong;

// "look" prints the role and the puppets shown; with another puppet shown it
// prints where it stands and a lookout 160 units from it on its own floor,
// in a direction that no wall crosses at eye height, with the region there
// and the yaw that faces the puppet from there (yaw 0 looks along +y and
// turns toward +x).
constexpr const char* SCRIPT = R"script(void look(void)
{
	qPuppet @me = LocalPlayer.Actor();
	int shown = 0;
	qActor @other = null;
	qActorIterator actors;
	for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())
	{
		if (!actor.InstanceOf("qelPuppet") || (actor.Flags() & 2) != 0) continue;
		shown++;
		if (me is null || actor.NetID() != me.NetID()) @other = actor;
	}
	qStr role = Network.IsServer() ? qStr("server") : (Network.IsClient() ? qStr("client") : qStr("none"));
	Sys.Print(qStr("puppets: ") + role + " " + shown + "\n");
	if (me is null || other is null) return;
	qVec3 to = other.Origin();
	Sys.Print(qStr("other: ") + to.x + " " + to.y + " " + to.z + "\n");
	for (int i = 0; i < 16; i++)
	{
		float dx = Math::Sin(i * 0.3926991);
		float dy = Math::Cos(i * 0.3926991);
		qClipInfo clip;
		other.WorldComponent().HitScan(clip, qVec3(to.x, to.y, to.z + 48),
		                               qVec3(to.x + dx * 220, to.y + dy * 220, to.z + 48),
		                               uint(CF_CLIPEDGES | CF_NOCLIPACTORS));
		if (clip.fraction < 1) continue;
		qVec3 spot(to.x + dx * 160, to.y + dy * 160, to.z);
		qVec3 near;
		int region = other.WorldComponent().GetNearPositionAndRegionIndex(spot, near);
		if (region < 0 || Math::Fabs(near.z - to.z) > 8 ||
		    Math::Fabs(near.x - spot.x) + Math::Fabs(near.y - spot.y) > 4) continue;
		Sys.Print(qStr("lookout: ") + near.x + " " + near.y + " " + near.z + " " + region + " " +
		          Math::ATan2(to.x - near.x, to.y - near.y) + "\n");
		return;
	}
	Sys.Print("lookout: none\n");
}
)script";

constexpr const char* LOOK = "callfile look.txt look";
constexpr const char* FACE = "exec face.cfg";
const BoundLines LINES({LOOK, FACE, "freezeobjects", "hidedrawactors", levelpresence::LINE});

// The joined player's puppet is shown once the host has the client's
// first commands: a few frames, minutes on a busy machine at worst.
constexpr auto SHOWN_TIME = std::chrono::minutes(2);
// A pixel of the middle that differs from the actors-hidden view by more
// than this in some channel is drawn by an actor.
constexpr int DRAWN_LEVELS = 24;

std::string Output(const char* who, const TempDir& dir) { return sessionwaits::LogAndErrors(who, dir); }

RunningGame Start(TempDir& dir, std::initializer_list<std::string> more) {
    dir.Write("look.txt", SCRIPT);
    levelpresence::WriteScript(dir);
    dir.Write("autoexec.cfg", LINES.Binds());
    std::vector<std::string> args = {"-skipintromovies", "-setvar", "developer", "0"};
    args.insert(args.end(), more);
    return RunningGame(dir, args);
}

// Runs "look" until it counts the wanted puppets or the time passes.
bool SeesPuppets(RunningGame& game, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + SHOWN_TIME;
    while (std::chrono::steady_clock::now() < deadline && !game.Ended()) {
        if (!LINES.Send(game, LOOK)) return false;
        const std::string log = game.Dir().Read("stdout.txt");
        const size_t at = log.rfind("puppets: ");
        if (at != std::string::npos && log.compare(at, wanted.size(), wanted) == 0) return true;
    }
    return false;
}

// The last lookout the host's script printed, as a "bugitgo" line.
bool LookoutLine(const TempDir& dir, std::string& line) {
    const std::string log = dir.Read("stdout.txt");
    const size_t at = log.rfind("lookout: ");
    float x = 0, y = 0, z = 0, yaw = 0;
    int region = 0;
    if (at == std::string::npos || std::sscanf(log.c_str() + at, "lookout: %f %f %f %d %f", &x, &y, &z, &region, &yaw) != 5) {
        return false;
    }
    char text[128];
    std::snprintf(text, sizeof text, "bugitgo %.2f %.2f %.2f %d %.5f 0 0\n", x, y, z, region, yaw);
    line = text;
    return true;
}

// The share of a narrow band down the middle of the view (a fortieth of its
// width, its middle third of height) whose pixels differ between the two
// pictures: a figure 160 units away fills it, the level alone leaves it
// unchanged.
double MiddleDrawn(const Picture& hidden, const Picture& shown) {
    const int x0 = shown.width / 2 - shown.width / 80, x1 = shown.width / 2 + shown.width / 80;
    const int y0 = shown.height / 3, y1 = 2 * shown.height / 3;
    int drawn = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            bool differs = false;
            for (int c = 0; c < 3; c++) differs |= std::abs(hidden.At(x, y)[c] - shown.At(x, y)[c]) > DRAWN_LEVELS;
            drawn += differs;
        }
    }
    return static_cast<double>(drawn) / ((x1 - x0) * (y1 - y0));
}

bool Snapshot(RunningGame& game, const std::string& file, Picture& picture) {
    return CaptureWindow(game, file, picture) && !OneColour(picture);
}

std::string HostSeesTheClientsPuppet() {
    Findings found;
    TempDir hostDir, clientDir;
    RunningGame host = Start(hostDir, {});
    if (!found.Check(host.Spawned() && host.WaitForLog("Running game session") &&
                         levelpresence::AtTitle(host, LINES) &&
                         TypeAndWaitForLog(host, "netmap levels/demo.map", "Server spawned on port 5029") &&
                         levelpresence::WaitInLevel(host, LINES),
                     "the host's level" + Output("host", hostDir))) {
        return found.Text();
    }
    RunningGame client = Start(clientDir, {"-connect", "127.0.0.1"});
    if (!found.Check(client.Spawned() && WaitLong(client, "I am node 1") && levelpresence::WaitInLevel(client, LINES),
                     "the client's level" + Output("client", clientDir) + Output("host", hostDir))) {
        return found.Text();
    }
    found.Check(SeesPuppets(client, "puppets: client 2\n"), "two puppets on the client" + Output("client", clientDir));
    if (!found.Check(SeesPuppets(host, "puppets: server 2\n"), "two puppets on the host" + Output("host", hostDir))) {
        return found.Text();
    }

    // The level stilled (the figure stopped; a network game takes no
    // cheats), then the host put facing the client's puppet.
    std::string face;
    if (!found.Check(LINES.Send(host, "freezeobjects") && LINES.Send(host, LOOK) &&
                         LookoutLine(hostDir, face),
                     "no lookout" + Output("host", hostDir))) {
        return found.Text();
    }
    hostDir.Write("face.cfg", face);
    std::filesystem::create_directories("test-output");
    Picture shown, hidden;
    found.Check(LINES.Run(host, FACE) && Snapshot(host, "test-output/net_puppet_shown.png", shown),
                "the view facing the client's puppet (" + face + ")" + Output("host", hostDir));
    found.Check(LINES.Run(host, "hidedrawactors") && Snapshot(host, "test-output/net_puppet_hidden.png", hidden),
                "the view with the actors hidden" + Output("host", hostDir));
    if (found.Text().empty()) {
        const double drawn = MiddleDrawn(hidden, shown);
        std::printf("middle drawn by actors: %.2f (%s)", drawn, face.c_str());
        found.Check(drawn > 0.1, "the middle of the view shows no figure: " + std::to_string(drawn) + " drawn, " +
                                     face + Output("host", hostDir));
    }
    found.Check(!client.Ended() && !host.Ended(), "a program ended" + Output("client", clientDir) + Output("host", hostDir));

    CheckBothEndCleanly(found, {"client", client, clientDir}, {"host", host, hostDir});
    return found.Text().empty() ? "ok" : found.Text();
}

TEST(PuppetsProgram, EachSeesTwoPuppetsAndTheHostSeesTheClientsFigure) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    const std::string answer = netnamespace::Run(HostSeesTheClientsPuppet);
    REQUIRE_NAMESPACE(answer);
    EXPECT_EQ(answer, "ok");
}

}  // namespace puppetsProgramTest