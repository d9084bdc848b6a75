// The enemy AI in the real program on the demo level: a script sees the
// target record and the enumerations and compiles a function calling the
// component's twelve rows; "spawnactor 2000" then "debugai" selects the new
// figure, and "debugainextpage" turns the page.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/runningGame.h"
#include "support/tempDir.h"

namespace enemyAIProgramTest {

constexpr const char* AI_SCRIPT = R"(
void show(void)
{
	qAITargetInfo info;
	Sys.Print(qStr("ai: ") + info.m_eType + " " + info.m_fDist + " " + int(EAITT_COVER) + " " +
	          int(EAIGF_STUN_LOCKED) + " " + int(EAIGF_ENTERCROUCH));
}

// The spawned figure's horizontal distance to the puppet.
void near(void)
{
	qActorIterator actors;
	qActor @figure = null;
	qActor @puppet = null;
	for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())
	{
		if (actor.Type() == 2000 && (actor.Flags() & 16) != 0)
			@figure = actor;
		if (actor.InstanceOf("qelPuppet"))
			@puppet = actor;
	}
	if (figure is null || puppet is null)
		return;
	qVec3 d = figure.Origin() - puppet.Origin();
	Sys.Print(qStr("near: ") + Math::Sqrt(d.x * d.x + d.y * d.y));
}

// The cloaking figure's render mesh cloak bit (0 or 2) and its mode.
void cloak(void)
{
	qActorIterator actors;
	for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())
	{
		if (actor.Type() != 2001)
			continue;
		Sys.Print(qStr("cloak: ") + int(actor.RenderMeshComponent().Flags() & 2));
		return;
	}
}

// The placed figure's mode, whether it plays its blow, its horizontal
// distance to the puppet and the puppet's health.
void fight(void)
{
	qActorIterator actors;
	qActor @figure = null;
	qActor @puppet = null;
	for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())
	{
		if (actor.Type() == 2000 && (actor.Flags() & 16) == 0)
			@figure = actor;
		if (actor.InstanceOf("qelPuppet"))
			@puppet = actor;
	}
	if (figure is null || puppet is null)
		return;
	qVec3 d = figure.Origin() - puppet.Origin();
	int blow = figure.AnimTrackComponent().IsPlaying(4000) ? 1 : 0;
	Sys.Print(qStr("fight: ") + figure.ModeStateComponent().Mode() + " " + blow + " " +
	          Math::Sqrt(d.x * d.x + d.y * d.y) + " " + puppet.Health());
}

float useAll(qEnemyAIComponent @ai)
{
	ai.Toggle(true);
	qActor @owner = ai.Owner();
	ai.GetTargetInfo(true, true);
	ai.Turn(0.2617994, 0.1);
	ai.GetMovementInfo();
	ai.SetNoUpdateTarget(false, false);
	uint32 common = ai.CommonFlags();
	ai.SpawnFlags() = ai.SpawnFlags() | common;
	bool overridden = ai.HasOverrideTarget();
	float angle = ai.GetAvoidanceAngle(owner.Origin(), 4.0);
	return angle + ai.PathTarget().m_fDist + ai.SightTarget().m_fDist + (overridden ? 1 : 0);
}
)";

std::string After(const std::string& log, const std::string& label) {
    const size_t at = log.find(label);
    if (at == std::string::npos) return "";
    return log.substr(at + label.size(), log.find('\n', at) - at - label.size());
}

// Each look is a key bound at the start.
const BoundLines LINES({"callfile ai.txt show", "exec pick.cfg", "callfile ai.txt near", "callfile ai.txt fight"});
// Looks are taken until what is looked for shows, for at most this long.
constexpr auto LOOK_TIME = std::chrono::seconds(180);

bool LookingOn(const std::chrono::steady_clock::time_point& end) { return std::chrono::steady_clock::now() < end; }

// Runs the bound line and waits until the log holds the text.
bool SendAndWait(RunningGame& game, const std::string& line, const std::string& text) {
    return LINES.Send(game, line) && consoletyping::WaitForLogged(game, text);
}

TEST(EnemyAIProgram, AScriptSeesTheRecordAndDebugAISelectsASpawnedFigure) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs an X display (run under xvfb-run) and xdotool";
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + "map levels/demo.map\n");
    dir.Write("ai.txt", AI_SCRIPT);
    dir.Write("pick.cfg", "spawnactor 2000\ndebugai\ndebugainextpage\n");
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    ASSERT_TRUE(SendAndWait(game, "callfile ai.txt show", "ai: ")) << dir.Read("stdout.txt");
    EXPECT_EQ(After(dir.Read("stdout.txt"), "ai: "), "3 0.000000 7 65536 8192");

    ASSERT_TRUE(SendAndWait(game, "exec pick.cfg", "debugai: ")) << dir.Read("stdout.txt");
    EXPECT_EQ(After(dir.Read("stdout.txt"), "debugai: "), "actor type 2000 selected");

    // The figure, 204.8 ahead when it appears, walks up to the player.
    float distance = 1e9f;
    for (const auto end = std::chrono::steady_clock::now() + LOOK_TIME; LookingOn(end) && distance > 160.0f;) {
        const size_t before = dir.Read("stdout.txt").size();
        ASSERT_TRUE(LINES.Send(game, "callfile ai.txt near")) << dir.Read("stdout.txt");
        const std::string log = dir.Read("stdout.txt");
        const std::string fresh = log.size() > before ? log.substr(before) : "";
        if (fresh.find("near: ") != std::string::npos) distance = std::stof(After(fresh, "near: "));
    }
    EXPECT_LE(distance, 160.0f) << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// "spawnactor 2001" puts the cloaking figure ahead of the player; about ten
// seconds of play later its render mesh shows it cloaked.
TEST(EnemyAIProgram, TheCloakingFigureCloaksAfterItAppears) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs an X display (run under xvfb-run) and xdotool";
    TempDir dir;
    dir.Write("autoexec.cfg", "map levels/demo.map\n");
    dir.Write("ai.txt", AI_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    // The first look runs with the spawn, from one file, so that however
    // long typing takes on a loaded machine it sees the figure as it appears.
    dir.Write("appear.cfg", "spawnactor 2001\ncallfile ai.txt cloak\n");

    // Each look is a typed command and its answer: well over a minute of
    // play in all, against the ten seconds the figure waits.
    std::string first;
    std::string state = "0";
    for (int32 look = 0; look < 400 && state != "2"; look++) {
        const size_t before = dir.Read("stdout.txt").size();
        const char* command = look == 0 ? "exec appear.cfg" : "callfile ai.txt cloak";
        ASSERT_TRUE(TypeAndWaitForLog(game, command, "cloak: ")) << dir.Read("stdout.txt");
        const std::string log = dir.Read("stdout.txt");
        const std::string fresh = log.size() > before ? log.substr(before) : "";
        if (fresh.find("cloak: ") != std::string::npos) state = After(fresh, "cloak: ");
        if (first.empty()) first = state;
    }
    EXPECT_EQ(first, "0") << "visible when it appears";
    EXPECT_EQ(state, "2") << dir.Read("stdout.txt");

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// The placed figure walks up to player 0 and swings at it again and again
// from about an arm's length: seen swinging (mode 14, its blow playing) no
// closer than the two radii, and the player's health falls more than once.
TEST(EnemyAIProgram, ThePlacedFigureSwingsAtThePlayerFromArmsLength) {
    if (!CanTypeIntoTheGame()) GTEST_SKIP() << "needs an X display (run under xvfb-run) and xdotool";
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + "map levels/demo.map\n");
    dir.Write("ai.txt", AI_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");

    int32 swingLooks = 0;
    int32 healthDrops = 0;
    float closest = 1e9f;
    float health = -1.0f;
    for (const auto end = std::chrono::steady_clock::now() + LOOK_TIME; LookingOn(end) && healthDrops < 2;) {
        const size_t before = dir.Read("stdout.txt").size();
        ASSERT_TRUE(LINES.Send(game, "callfile ai.txt fight")) << dir.Read("stdout.txt");
        const std::string log = dir.Read("stdout.txt");
        const std::string fresh = log.size() > before ? log.substr(before) : "";
        if (fresh.find("fight: ") == std::string::npos) continue;
        int32 mode = 0, blow = 0;
        float distance = 0.0f, now = 0.0f;
        ASSERT_EQ(std::sscanf(After(fresh, "fight: ").c_str(), "%d %d %f %f", &mode, &blow, &distance, &now), 4) << fresh;
        if (mode == 14 && blow == 1) {
            swingLooks++;
            if (distance < closest) closest = distance;
        }
        if (health >= 0.0f && now < health) healthDrops++;
        health = now;
    }
    EXPECT_GT(swingLooks, 0) << dir.Read("stdout.txt");
    EXPECT_GE(healthDrops, 2) << "blows land again and again";
    EXPECT_GT(closest, 32.0f) << "not pressed against the player";
    EXPECT_LT(closest, 80.0f) << "within an arm's length";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

}  // namespace enemyAIProgramTest