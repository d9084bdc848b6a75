// The enemy AI in the real program on the demo level: a script sees the
// target record and the enumerations and compiles a function calling the
// component's twelve rows; "spawnactor 2000" then "debugai" selects the new
// figure, and "debugainextpage" turns the page; the placed figure waits
// until a new player holds the blaster, then comes and swings.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/pickupWalk.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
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

// The placed figure while it lives (figure), or the puppet; null when none.
qActor @placed(const bool figure)
{
	qActorIterator actors;
	for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())
	{
		if (figure && actor.Type() == 2000 && (actor.Flags() & 16) == 0)
			return actor;
		if (!figure && actor.InstanceOf("qelPuppet"))
			return actor;
	}
	return null;
}

// The placed figure's mode, whether it plays its blow, its horizontal
// distance to the puppet and the puppet's health.
void fight(void)
{
	qActor @figure = placed(true);
	qActor @puppet = placed(false);
	if (figure is null || puppet is null)
		return;
	qVec3 d = figure.Origin() - puppet.Origin();
	int blow = figure.AnimTrackComponent().IsPlaying(4000) ? 1 : 0;
	Sys.Print(qStr("fight: ") + figure.ModeStateComponent().Mode() + " " + blow + " " +
	          Math::Sqrt(d.x * d.x + d.y * d.y) + " " + puppet.Health());
}

// The weapon in the local player's hand, its health, the placed figure's
// horizontal distance to it, where the figure stands and its mode.
void walk(void)
{
	qActor @figure = placed(true);
	qActor @puppet = placed(false);
	if (figure is null || puppet is null)
		return;
	qVec3 d = figure.Origin() - puppet.Origin();
	Sys.Print(qStr("walk: ") + LocalPlayer.CurrentWeaponID() + " " + puppet.Health() + " " +
	          Math::Sqrt(d.x * d.x + d.y * d.y) + " " + figure.Origin().x + " " + figure.Origin().y + " " +
	          figure.ModeStateComponent().Mode());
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
const BoundLines LINES({"callfile ai.txt show", "exec pick.cfg", "callfile ai.txt near", "callfile ai.txt fight",
                        "callfile ai.txt walk", pickupwalk::WHERE, pickupwalk::BEHIND_THE_START});
// Looks are taken until what is looked for shows, for at most this long.
constexpr auto LOOK_TIME = slowmachine::ALLOWANCE;

bool LookingOn(const std::chrono::steady_clock::time_point& end) { return std::chrono::steady_clock::now() < end; }

// Runs the bound line and waits until the log holds the text.
bool SendAndWait(RunningGame& game, const std::string& line, const std::string& text) {
    return LINES.Send(game, line) && consoletyping::WaitForLogged(game, text);
}

TEST(EnemyAIProgram, AScriptSeesTheRecordAndDebugAISelectsASpawnedFigure) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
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
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", std::string(QUARTER_SCENE_LINE) + "map levels/demo.map\n");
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

struct walkLook_t {
    int32 weapon = -1;
    float health = 0.0f;
    float distance = 0.0f;
    float figureX = 0.0f, figureY = 0.0f;
    int32 figureMode = -1;
};

// One "walk" look; false when none was printed.
bool LookAtTheWalk(RunningGame& game, TempDir& dir, walkLook_t& look) {
    const size_t before = dir.Read("stdout.txt").size();
    const int32 looks = consoletyping::CountLogged(dir, "walk: ");
    if (!LINES.Send(game, "callfile ai.txt walk") || !consoletyping::WaitForLogged(game, "walk: ", looks)) return false;
    const std::string log = dir.Read("stdout.txt");
    const std::string fresh = log.size() > before ? log.substr(before) : "";
    if (fresh.find("walk: ") == std::string::npos) return false;
    return std::sscanf(After(fresh, "walk: ").c_str(), "%d %f %f %f %f %d", &look.weapon, &look.health,
                       &look.distance, &look.figureX, &look.figureY, &look.figureMode) == 6;
}

// A new player, New Game's opening cinema over, who walks on from the start
// holds the blaster unhurt, the placed figure still far ahead (it waits in
// its corner, 523 units from the start, however long the cinema ran);
// taking the blaster sets it off, and it then comes to the player.
TEST(EnemyAIProgram, ANewPlayerWhoWalksToTheBlasterHoldsItBeforeTheFigureComes) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE);
    dir.Write("ai.txt", AI_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(TypeAndWaitForLog(game, "newGame", "qelWorld::LinkSectorBridges: ")) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");

    // Short steps on from the start toward the blaster 83 units ahead, until
    // it is in hand: the steps do nothing while the cinema runs (the game
    // may also run slower than the clock).
    // Until then the figure waits in its place (mode 0), through the cinema
    // and after it.
    walkLook_t look;
    for (const auto end = std::chrono::steady_clock::now() + LOOK_TIME; LookingOn(end) && look.weapon != 1;) {
        ASSERT_TRUE(consoletyping::SendKeys(game, "keydown w sleep 0.2 keyup w")) << dir.Read("stdout.txt");
        ASSERT_TRUE(LookAtTheWalk(game, dir, look)) << dir.Read("stdout.txt");
        if (look.weapon != 1) ASSERT_EQ(look.figureMode, 0) << "the figure set off before the blaster was taken";
    }
    ASSERT_EQ(look.weapon, 1) << "the blaster never came to hand";
    EXPECT_EQ(look.health, 100.0f) << "hurt before the blaster was in hand";
    // Well beyond an arm's length (48): time to turn and shoot.
    EXPECT_GT(look.distance, 200.0f) << "the figure is already on the player";
    // Still in its corner, in view ahead: it had not set off before.
    EXPECT_LT(std::hypot(look.figureX - 770.0f, look.figureY - 770.0f), 32.0f)
        << "the figure came from " << look.figureX << " " << look.figureY;

    float closest = look.distance;
    for (const auto end = std::chrono::steady_clock::now() + LOOK_TIME; LookingOn(end) && closest > 100.0f;) {
        ASSERT_TRUE(LookAtTheWalk(game, dir, look)) << dir.Read("stdout.txt");
        closest = std::min(closest, look.distance);
    }
    EXPECT_LE(closest, 100.0f) << "taking the blaster never set the figure off";

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// The placed figure, set off by the player taking the blaster, walks up to
// player 0 and swings at it again and again
// from about an arm's length: seen swinging (mode 14, its blow playing) no
// closer than the two radii, and the player's health falls more than once.
TEST(EnemyAIProgram, ThePlacedFigureSwingsAtThePlayerFromArmsLength) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    dir.Write("autoexec.cfg", LINES.Binds() + QUARTER_SCENE_LINE + "map levels/demo.map\n");
    dir.Write("ai.txt", AI_SCRIPT);
    RunningGame game(dir, {"-skipintromovies", "-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("qelWorld::LinkSectorBridges: ") && !game.Ended()) << dir.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << dir.Read("stdout.txt");
    // Taking the blaster ahead of the start wakes the figure.
    ASSERT_TRUE(pickupwalk::WalkPastThePickups(game, dir, LINES)) << dir.Read("stdout.txt");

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