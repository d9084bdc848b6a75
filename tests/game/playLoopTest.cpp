// The play loop without a window: what Start, Stop and Tick ask of the game
// mode, the HUD, the scene, the music and the save manager, in order; the
// settling ticks, the fade, quick save and quick load, the in-game menu, and
// the statistics overlay.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/actions.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/session.h"
#include "core/statsOverlay.h"
#include "framework/delegate.h"
#include "game/actors/actor.h"
#include "game/mapInfo.h"
#include "game/menu/uiMenuManager.h"
#include "support/recordingMenuManager.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "game/playLoop/playLoop.h"
#include "game/sorvanGame.h"
#include "script/scriptManagerLocal.h"
#include "system/input.h"
#include "support/gameRecorders.h"
#include "support/playRecorders.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "support/tempDir.h"
#include "support/playerActions.h"
#include "text/textTestUtil.h"

// Runs the play loop with no window by putting recorders in place of the game mode, HUD, scene,
// music, sound and save manager. The recorders share one log, so a single list comparison checks
// both what the loop asks for and the order across subsystems. Tests call Start, Tick and Stop by
// hand and clear the log between phases, so that each comparison sees just the calls of its own
// phase. Quick save, quick load and the overlay are also called on loops that were not started.
// Globals touched on the way, such as the overlay pointer and the statistics switch, are put back
// at the end of a test.
extern qelCvar g_desiredlocalplayers;
extern qelCvar g_voicevolume;

namespace playLoopTest {

using recorders::Log;

// A fixed size makes the scene's "Init 640x480" entry and the 640 / 480 aspect of the views
// predictable.
class VideoSystem : public RecordingSystem {
public:
    int32 VideoWidth() const override { return 640; }
    int32 VideoHeight() const override { return 480; }
};

// Logs "post <name>" when its actor's "OnPostBeginLevel" fires.
class PostBeginListener : public qelBindable {
public:
    // The delegate is bound to this very object, so the listener has to stay where it is while the
    // event can fire. The log is held by reference and has to outlive it.
    PostBeginListener(qelActor& actor, std::string name, Log& log) : m_name(std::move(name)), m_log(log) {
        actor.m_events.Add(qelMakeDelegate("OnPostBeginLevel", this, &PostBeginListener::OnPostBeginLevel));
    }
    void OnPostBeginLevel() { m_log.push_back("post " + m_name); }

private:
    std::string m_name;
    Log& m_log;
};

// Every statistics line's title, a gap as "--".
class OverlayRecorder : public qelStatsOverlay {
public:
    // std::exchange installs this recorder and hands back the previous overlay in one step, for
    // the destructor to put back. Nested recorders therefore have to end in reverse order, as
    // locals do.
    OverlayRecorder() : m_pSaved(std::exchange(g_pStatsOverlay, this)) {}
    ~OverlayRecorder() override { g_pStatsOverlay = m_pSaved; }
    // Copies the texts, so the lists stay valid once the line is gone. Title and value are pushed
    // together, which keeps equal indexes in both lists for the same line; a null label becomes an
    // empty title.
    void DrawLine(const qelStatsLine& line) override {
        titles.push_back(line.label ? line.label : "");
        values.push_back(line.value.c_str());
    }
    // A gap pushes an empty value too; without it the values after a gap would slip one index
    // against their titles.
    void Skip() override { titles.push_back("--"), values.push_back(""); }

    std::vector<std::string> titles;
    std::vector<std::string> values;

private:
    qelStatsOverlay* m_pSaved;
};

// Members are built in the order of their declaration, whatever the initializer list says, and
// destroyed in reverse. The log has to come before the recorders that take it, and the temporary
// directory before the cvar that is set to its path.
class PlayLoopTest : public testing::Test {
protected:
    RecordingMenuManager m_menus;  // first: the game may ask for menus while it is built
    PlayLoopTest()
        : m_cinema(m_log),
          m_network(m_log),
          m_mode(new recorders::PlayMode(m_log)),
          m_hud(m_log),
          m_scene(m_log),
          m_music(m_log),
          m_particles(m_log),
          m_sound(m_log),
          m_save(m_log),
          m_basePath(qf_basepath, m_dir.Path().c_str()),
          m_players(g_desiredlocalplayers, "1") {
        Game().m_gameState = GS_LEVEL;
        // The shared pointer takes over the mode, while m_mode stays a plain pointer for setting
        // lives and the like. A test that replaces m_pGameModeObject must not use m_mode after
        // that.
        Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(m_mode);
        // Runs once m_players has set the wanted count to 1. A test that needs more local players
        // sets the cvar and calls this again, as the Start test does with 2.
        Game().SetupLocalPlayers();
        // The level's tick reads the player actions (the automap's zoom):
        // the game registers them at its start.
        RegisterPlayerActionsOnce();
    }
    // The body runs before any member is destroyed, so the game is still there to drop its
    // objects. The statistics switch is static and would otherwise stay on for the next test.
    ~PlayLoopTest() override {
        m_menus.m_current.Clear();
        Game().RemoveAllGameObjects();
        qelPlayLoop::s_bShowStats = false;
    }

    StandInGame& Game() { return m_game.Game(); }
    // Log entries of one kind, in order.
    std::vector<std::string> Only(const std::string& prefix) const {
        // Matches by prefix, so "sound:" gathers the entries of a whole recorder, while Count
        // below compares the complete entry with its arguments.
        std::vector<std::string> entries;
        for (const std::string& e : m_log) {
            if (e.compare(0, prefix.size(), prefix) == 0) entries.push_back(e);
        }
        return entries;
    }
    int Count(const std::string& entry) const {
        int n = 0;
        // The comparison yields 0 or 1, which is added to the count.
        for (const std::string& e : m_log) n += e == entry;
        return n;
    }
    // A puppet with that health for player 0.
    qelPuppet* GivePlayerZeroAPuppet(float health) {
        auto* puppet = new qelPuppet;
        // A body as the factory makes one: its tick needs both components.
        puppet->AddComponent(&qelWorldComponent::s_runtimeClass);
        puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        puppet->Health = health;
        // Attached last, so that the player receives a puppet that already has its components and
        // health.
        Game().GetPlayer(0)->AttachPuppet(puppet, 0);
        return puppet;
    }
    // Starts the loop and runs the settling ticks.
    void StartAndSettle(qelPlayLoop& loop) {
        loop.Start();
        // The bound is inclusive, so one tick more than SETTLE_TICKS runs. The fade still stands
        // at 1.0 afterwards, which the fade test takes as its starting value.
        for (int i = 0; i <= qelPlayLoop::SETTLE_TICKS; i++) loop.Tick();
        m_log.clear();
    }

    VideoSystem m_system;
    // Shared by the recorders and by the listeners a test adds; its order is the order of the
    // calls across all of them.
    Log m_log;
    ScopedGame<StandInGame> m_game;
    recorders::CinemaRecorder m_cinema;
    SessionInRole m_network;
    // Not owned here: the game's shared pointer holds the mode.
    recorders::PlayMode* m_mode;
    recorders::HudRecorder m_hud;
    recorders::SceneRecorder m_scene;
    recorders::MusicRecorder m_music;
    recorders::ParticleRecorder m_particles;
    recorders::SoundRecorder m_sound;
    recorders::SaveRecorder m_save;
    TempDir m_dir;
    ScopedCvar m_basePath;
    ScopedCvar m_players;
};

// A new game with two local players, where player 0 already has a puppet from a saved game. That
// puppet is kept, so the search for a start and the player setup run for the ids from 1 upwards.
TEST_F(PlayLoopTest, StartPlacesPlayersMakesLocalViewsAndBeginsTheLevelInOrder) {
    g_desiredlocalplayers.Set("2");
    Game().SetupLocalPlayers();
    qelPuppet* restored = GivePlayerZeroAPuppet(100.0f);
    // This flag marks the puppet as restored. Player 0 is therefore missing from both per-player
    // loops of the expected log.
    restored->Flags |= AF_DESERIALIZED;
    // Belongs to no player, which shows that the post-begin event reaches plain actors as well,
    // here after the puppet that was created before it.
    auto* other = new qelActor;
    PostBeginListener first(*restored, "puppet", m_log);
    PostBeginListener second(*other, "actor", m_log);
    Game().m_bNewGamePending = 1;
    // The id comes back as the last number of the SetupPlayer and EndLevelPlayer entries.
    Game().m_currentMapID = 7;
    // These three flags start opposite to what Start has to leave behind, so the checks further
    // down cannot pass on values that were there before.
    g_pSession->m_bSkipLateTics = false;
    g_pSession->m_bUIActive = true;
    g_pInput->m_bGrabMouse = false;

    qelPlayLoop loop;
    loop.Start();

    Log expected = {"save:ClearMarks"};
    // Two separate loops, because every start is looked up before the first player is set up.
    for (int id = 1; id < MAX_PLAYERS; id++) expected.push_back("mode:FindPlayerStart " + std::to_string(id));
    for (int id = 1; id < MAX_PLAYERS; id++) expected.push_back("mode:SetupPlayer " + std::to_string(id) + " 7");
    expected.insert(expected.end(), {"scene:Init 640x480", "mode:NewGame", "post puppet", "post actor",
                                     "mode:BeginLevel"});
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(Game().m_bNewGamePending, 0);
    EXPECT_EQ(restored->m_pPlayer, Game().GetPlayer(0));
    for (int id = 0; id < MAX_PLAYERS; id++) {
        const bool local = id < 2;
        // An assertion that ends the test, since the lines below read through the view. For a
        // player who is not local both the loop's view and the player's own pointer have to be
        // null.
        ASSERT_EQ(loop.View(id) != nullptr, local) << id;
        EXPECT_EQ(Game().GetPlayer(id)->m_pView, loop.View(id)) << id;
        if (!local) continue;
        EXPECT_EQ(loop.View(id)->m_width, 640.0f);
        EXPECT_EQ(loop.View(id)->m_height, 480.0f);
        EXPECT_FLOAT_EQ(loop.View(id)->m_aspect, 640.0f / 480.0f);
    }
    EXPECT_EQ(g_pPlayLoop, &loop);
    EXPECT_EQ(loop.FadeLevel(), 1.0f);
    EXPECT_TRUE(g_pSession->m_bSkipLateTics);
    EXPECT_FALSE(g_pSession->m_bUIActive) << "the input goes to the game";
    EXPECT_TRUE(g_pInput->m_bGrabMouse);
    EXPECT_NE(loop.RenderWorld(), nullptr);

    m_log.clear();
    // Cleared again, so that the check at the end proves that Stop sets the flag itself and does
    // not inherit it from Start.
    g_pSession->m_bSkipLateTics = false;
    // With another level to follow, the music plays on, so the expected list holds no
    // "music:Stop".
    Game().m_pendingGameState = GS_LEVEL;
    loop.Stop();
    expected = {"hud:Reset"};
    // From id 0 this time: ending the level covers each player, also the one whose restored puppet
    // skipped the setup.
    for (int id = 0; id < MAX_PLAYERS; id++) expected.push_back("mode:EndLevelPlayer " + std::to_string(id) + " 7");
    expected.insert(expected.end(),
                    {"net:NetObjClearPool", "particles:RemoveAll", "mode:EndLevel", "scene:Shutdown"});
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(g_pPlayLoop, nullptr);
    EXPECT_TRUE(g_pSession->m_bSkipLateTics);
}

// The script manager runs for the scope.
struct RunningScripts {
    // Ties Init and Shutdown to a scope. Copying is deleted because a copy's destructor would shut
    // the manager down a second time.
    RunningScripts() { g_pScriptManager->Init(); }
    ~RunningScripts() { g_pScriptManager->Shutdown(); }
    RunningScripts(const RunningScripts&) = delete;
    RunningScripts& operator=(const RunningScripts&) = delete;
};

// The map's entry names its level script: the loop builds it when it starts,
// so that "puke" runs its map scripts, and the stop discards it.
TEST_F(PlayLoopTest, StartBuildsTheLevelScriptOfTheMapsEntryAndStopDiscardsIt) {
    MountedPackage package(MountedPackage::FileList{
        {"scripts/main.txt", "void main(void) { }\n"},
        {"levels/play.txt", "$script 4 { Sys.Print(\"map script 4 ran\"); }\n"}});
    // Declared after the package, so the script files are mounted when Init runs and stay mounted
    // until Shutdown has returned.
    RunningScripts scripts;
    mapInfo_t entry;
    entry.levelFile = "levels/play.map";
    entry.scriptFile = "levels/play.txt";
    // The game gets the address of a local, so the pointer is set to null at the end of the test,
    // before the fixture's destructor uses the game again.
    Game().m_pCurrentMap = &entry;

    auto loop = std::make_unique<qelPlayLoop>();
    loop->Start();
    EXPECT_NE(g_scriptManagerLocal.LevelModule(), nullptr);
    // Drops what Start printed, so that the comparison below sees the output of "puke" and nothing
    // else.
    m_system.Forget();
    Cmd_ExecuteString("puke 4", 0);
    EXPECT_EQ(m_system.All(), "map script 4 ran\n");
    loop->Stop();
    EXPECT_EQ(g_scriptManagerLocal.LevelModule(), nullptr);

    // A level whose script is missing plays without one, and says so.
    entry.scriptFile = "levels/none.txt";
    // The new loop is built before the assignment destroys the old one. That old loop has been
    // stopped by then and has given up its level script.
    loop = std::make_unique<qelPlayLoop>();
    m_system.Forget();
    loop->Start();
    EXPECT_EQ(g_scriptManagerLocal.LevelModule(), nullptr);
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"qelPlayLoop: the level script levels/none.txt was not built\n"});
    loop->Stop();
    Game().m_pCurrentMap = nullptr;
}

// The views belong to the loop, so a player's pointer left set would dangle. The inner block
// destroys the loop before the check.
TEST_F(PlayLoopTest, NoPlayerKeepsAViewOfADeletedLoop) {
    {
        qelPlayLoop loop;
        loop.Start();
        ASSERT_NE(Game().GetPlayer(0)->m_pView, nullptr);
        loop.Stop();
    }
    EXPECT_EQ(Game().GetPlayer(0)->m_pView, nullptr);
}

// The counterpart of the first test: no new game is pending and player 0 has no puppet, so this
// time the start search includes id 0.
TEST_F(PlayLoopTest, AStartThatIsNoNewGameKeepsTheMarksAndRunsNoNewGame) {
    Game().m_bNewGamePending = 0;
    qelPlayLoop loop;
    loop.Start();
    EXPECT_EQ(Count("save:ClearMarks"), 0);
    EXPECT_EQ(Count("mode:NewGame"), 0);
    EXPECT_EQ(Count("mode:FindPlayerStart 0"), 1) << "no puppet to keep";
    loop.Stop();
}

TEST_F(PlayLoopTest, StopStopsTheMusicOnlyForTheTitleAndNetworkScreens) {
    // Goes through the next states 1 to 6 with a fresh loop for each; 1 and 6 stop the music, 2 to
    // 5 let it play on.
    for (uint8 next = 1; next <= 6; next++) {
        qelPlayLoop loop;
        loop.Start();
        m_log.clear();
        Game().m_pendingGameState = next;
        loop.Stop();
        // The cast prints the state as a number; a uint8 would come out as a character.
        EXPECT_EQ(Count("music:Stop"), next == 1 || next == 6 ? 1 : 0) << int(next);
    }
}

TEST_F(PlayLoopTest, TheLevelUpdatesFromTheSixthTickAndNeverAtSpeedZero) {
    qelPlayLoop loop;
    loop.Start();
    for (int tick = 1; tick <= 6; tick++) {
        loop.Tick();
        // The count stays 0 for ticks 1 to 5 and becomes 1 at tick 6.
        EXPECT_EQ(Count("mode:Tick"), tick == 6 ? 1 : 0) << tick;
    }
    // One tick of the mode and one of the HUD make 2, so the HUD too stood still during the
    // settling ticks.
    EXPECT_EQ(Only("mode:Tick").size() + Only("hud:Tick").size(), 2u);

    qelPlayLoop still;
    m_log.clear();
    // Set before Start. A hundred ticks are far more than the settling needs, so the zeros below
    // come from the speed.
    Game().m_gameSpeed = 0.0f;
    still.Start();
    for (int tick = 0; tick < 100; tick++) still.Tick();
    EXPECT_EQ(still.LevelTicks(), 0);
    EXPECT_EQ(Count("mode:Tick"), 0);
    // Menu commands are handled apart from the level's update, or a game at speed zero could not
    // open its menu.
    Game().m_menuCommands = MENU_ACTIVATE;
    still.Tick();
    EXPECT_STREQ(m_menus.m_current.c_str(), "qelUIInGameMenuInstance") << "the menu still opens";
    EXPECT_EQ(Game().m_bPaused, 1);
    Game().m_gameSpeed = 1.0f;
}

TEST_F(PlayLoopTest, TheFadeFallsBySixtiethsOfUpdatingTicks) {
    qelPlayLoop loop;
    StartAndSettle(loop);
    // Repeats the loop's own float steps, so the values can be compared exactly instead of within
    // a tolerance.
    float expected = 1.0f;
    // Needs 61 rounds: 1/60 is not exact in float, so after 60 subtractions a small positive rest
    // remains, and the next step goes below zero and is clamped to 0.
    for (int tick = 1; tick <= 61; tick++) {
        loop.Tick();
        expected = expected - 1.0f / 60.0f;
        if (expected < 0.0f) expected = 0.0f;
        ASSERT_EQ(loop.FadeLevel(), expected) << tick;
        if (tick == 30) EXPECT_NEAR(loop.FadeLevel(), 0.5f, 1e-5f);
        if (tick == 60) EXPECT_GT(loop.FadeLevel(), 0.0f) << "sixty float steps leave a rest";
    }
    EXPECT_EQ(loop.FadeLevel(), 0.0f);
}

// The refusal during a cinema comes first, then the pause with a mode that allows it, then the
// same menu with one that does not.
TEST_F(PlayLoopTest, TheInGameMenuOpensOutsideCinemasAndPausesOnlyAPausableMode) {
    qelPlayLoop loop;
    StartAndSettle(loop);
    m_cinema.SetPlaying(true);
    Game().m_menuCommands = MENU_ACTIVATE;
    loop.Tick();
    EXPECT_TRUE(m_menus.m_current.IsEmpty());
    EXPECT_EQ(Game().m_bPaused, 0);

    m_cinema.SetPlaying(false);
    // The command is not set again: the one from the cinema tick is still in m_menuCommands, so
    // the menu opens as soon as the cinema is over. The tick after CloseAll relies on the same
    // thing.
    loop.Tick();
    EXPECT_STREQ(m_menus.m_current.c_str(), "qelUIInGameMenuInstance");
    EXPECT_EQ(Game().m_bPaused, 1);
    EXPECT_EQ(Count("music:Pause"), 1);

    g_pMenuManager->CloseAll();
    EXPECT_EQ(Game().m_bPaused, 0) << "closing the menus resumes";
    m_log.clear();
    // The second argument makes this mode one that cannot be paused. The assignment lets go of the
    // fixture's first mode, so m_mode is not used from here on.
    Game().m_pGameModeObject = qelSharedPtr<qelGameMode>(new recorders::PlayMode(m_log, false));
    loop.Tick();
    EXPECT_STREQ(m_menus.m_current.c_str(), "qelUIInGameMenuInstance");
    EXPECT_EQ(Game().m_bPaused, 0) << "a network mode plays on";
    EXPECT_EQ(Count("music:Pause"), 0);
}

TEST_F(PlayLoopTest, ASaveAndALoadInOneTickOnlySave) {
    // A live puppet and lives left are what a quick save asks for; without them the save would be
    // refused and the test would show nothing.
    GivePlayerZeroAPuppet(100.0f);
    m_mode->m_lives = 3;
    qelPlayLoop loop;
    StartAndSettle(loop);
    // The file has to exist, otherwise a missing quick save would explain why no load was
    // requested.
    m_dir.Write("saves/quicksave.sav", "x");
    Game().m_menuCommands = MENU_QUICKSAVE | MENU_QUICKLOAD;
    loop.Tick();
    EXPECT_EQ(Count("save:QuickSave"), 1);
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE) << "no load requested";
}

// The first row saves; each later row changes a single input of it, so a refusal can be put down
// to that input. "writes" is the answer the save recorder gives, "saved" is the outcome expected.
struct QuickSaveCase {
    const char* name;
    uint8 gameMode;
    uint8 lives;
    uint8 noSave;
    float health;  // below 0: no puppet
    bool writes;
    bool saved;
};

TEST_F(PlayLoopTest, QuickSaveRefusesWhatCannotBeSavedAndSaysSo) {
    const QuickSaveCase cases[] = {
        {"saves", 0, 3, 0, 100.0f, true, true},
        {"a network mode", 1, 3, 0, 100.0f, true, false},
        {"no lives", 0, 0, 0, 100.0f, true, false},
        {"no-save stretch", 0, 3, 1, 100.0f, true, false},
        {"dead player", 0, 3, 0, 0.0f, true, false},
        {"no puppet", 0, 3, 0, -1.0f, true, false},
        {"the writer fails", 0, 3, 0, 100.0f, false, false},
    };
    qelPlayLoop loop;
    for (const QuickSaveCase& c : cases) {
        // Removes the puppet of the row before; otherwise the row without a puppet would still
        // find one.
        Game().RemoveAllGameObjects();
        if (c.health >= 0.0f) GivePlayerZeroAPuppet(c.health);
        Game().m_gameMode = c.gameMode;
        m_mode->m_lives = c.lives;
        m_mode->m_bNoSave = c.noSave;
        m_save.writes = c.writes;
        m_log.clear();
        loop.QuickSave();
        const bool failed = Count("hud:MessageToAll Quicksave failed 120") == 1;
        // The message and the voice exclude each other: a refused save shows the message and plays
        // nothing, a good one plays one sound and shows no message.
        EXPECT_EQ(failed, !c.saved) << c.name;
        EXPECT_EQ(Only("sound:").size(), c.saved ? 1u : 0u) << c.name;
    }
    // Back to single player, so that the cinema is the reason for the silence. The last row left
    // the writer failing, so without the cinema check the log would hold a failure message.
    Game().m_gameMode = GM_SINGLEPLAYER;
    m_log.clear();
    m_cinema.SetPlaying(true);
    loop.QuickSave();
    EXPECT_EQ(m_log, Log{}) << "a cinema: nothing at all";
}

TEST_F(PlayLoopTest, TheSaveVoicePlaysAtTheVoiceVolume) {
    GivePlayerZeroAPuppet(100.0f);
    m_mode->m_lives = 1;
    qelPlayLoop loop;
    // The second text is the volume as the recorder prints it, with six decimals. NaN fails every
    // ordered comparison, so a plain range check does not catch it; it has to come out as full
    // volume.
    const std::pair<const char*, const char*> volumes[] = {{"0.25", "0.250000"}, {"nan", "1.000000"}};
    for (const auto& [value, heard] : volumes) {
        ScopedCvar volume(g_voicevolume, value);
        m_log.clear();
        loop.QuickSave();
        EXPECT_EQ(Only("sound:"), Log{std::string("sound:StartSound sounds/voices/ADSAV005.WAV ") + heard}) << value;
    }
}

// The obstacles are put up and taken away one by one: no file, then a cinema, then a network role,
// then none of them.
TEST_F(PlayLoopTest, QuickLoadLoadsOnlyAPresentQuickSaveOutsideNetgamesAndCinemas) {
    qelPlayLoop loop;
    loop.QuickLoad();
    EXPECT_EQ(m_log, Log{"hud:MessageToAll No Quicksave 120"});
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);

    m_dir.Write("saves/quicksave.sav", "x");
    m_log.clear();
    m_cinema.SetPlaying(true);
    loop.QuickLoad();
    EXPECT_EQ(m_log, Log{});
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);

    // The cinema is still playing here, and a cinema alone was refused without a word. That the
    // warning appears shows that the network check comes before the cinema check.
    m_network.SetRole(NETROLE_CLIENT);
    loop.QuickLoad();
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"You cannot quick load while in a netgame"});
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_NONE);

    m_network.SetRole(NETROLE_LOCAL);
    m_cinema.SetPlaying(false);
    loop.QuickLoad();
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_LOAD);
    // The quick save is asked for as slot -1.
    EXPECT_EQ(Game().m_loadSlot, -1);
}

TEST_F(PlayLoopTest, AfterAnErrorNothingTicksDrawsOrTakesInput) {
    qelPlayLoop loop;
    StartAndSettle(loop);
    Game().m_bErrorRaised = 1;
    // Makes the HUD answer input with true, so the false below has to come from the error and not
    // from the HUD.
    m_hud.scoreboard = true;
    loop.Tick();
    loop.Draw();
    EXPECT_FALSE(loop.ProcessInput(qelInputEvent{}));
    EXPECT_EQ(m_log, Log{});
    Game().m_bErrorRaised = 0;
    EXPECT_TRUE(loop.ProcessInput(qelInputEvent{})) << "the scoreboard's answer";
    // A pending start blocks input as well, although the error is gone and the scoreboard would
    // still answer.
    Game().m_pendingGameState = GAMESTATE_STARTGAME;
    EXPECT_FALSE(loop.ProcessInput(qelInputEvent{})) << "a start is on its way";
}

TEST_F(PlayLoopTest, TheOverlayStopsWithoutAPuppetAndNamesAnUnlistedMap) {
    qelPlayLoop loop;
    OverlayRecorder overlay;
    loop.DrawDebugInfo();
    EXPECT_TRUE(overlay.titles.empty()) << "hidden until \"statplayloop\"";

    qelPlayLoop::s_bShowStats = true;
    Game().m_pCurrentMap = nullptr;
    loop.DrawDebugInfo();
    // Ends the test when there are fewer than five lines, because end() - 5 would then point
    // before the beginning.
    ASSERT_GE(overlay.titles.size(), 5u);
    std::vector<std::string> tail(overlay.titles.end() - 5, overlay.titles.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"--", "Game Speed", "Active Map ID", "Active Map",
                                              "Player does not exist in playsim!"}));
    // The last line is the message about the missing player, so the value before it belongs to
    // "Active Map".
    EXPECT_EQ(overlay.values[overlay.values.size() - 2], "unlisted");
}

// The puppet's own motion: the length of its movement component's velocity
// and its movement state, as standing in a region.
TEST_F(PlayLoopTest, TheOverlayShowsThePuppetsSpeedAndState) {
    qelPlayLoop loop;
    OverlayRecorder overlay;
    qelPuppet* puppet = GivePlayerZeroAPuppet(100.0f);
    // The length is sqrt(9 + 16 + 144) = 13, the value expected for "Velocity".
    static_cast<qelMovementComponent*>(puppet->m_pMovementComponent)->velocity = qelVec3(3.0f, 4.0f, 12.0f);
    puppet->state = PS_SWIMSURFACE;
    qelRegionSet set;
    mapPoint_t points[3] = {{0.0f, 0.0f, 0.0f, 256.0f}, {512.0f, 0.0f, 0.0f, 256.0f}, {0.0f, 512.0f, 0.0f, 256.0f}};
    qelRegion region;
    // The set, the points and the region are all locals joined by plain pointers. The puppet
    // outlives them, so its region pointer is cleared once the overlay has been drawn.
    region.m_pRegionSet = &set;
    for (int32 i = 0; i < 3; i++) region.m_pPoints[i] = &points[i];
    region.BuildGeometry();
    auto* place = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
    place->m_pRegion = &region;

    qelPlayLoop::s_bShowStats = true;
    loop.DrawDebugInfo();
    place->m_pRegion = nullptr;
    // Finds the first line with that title and uses its index in the values. A missing title gives
    // "(none)", on which std::stof throws, so the velocity check cannot pass by accident.
    auto value = [&](const char* title) {
        const auto found = std::find(overlay.titles.begin(), overlay.titles.end(), title);
        return found == overlay.titles.end() ? std::string("(none)") : overlay.values[found - overlay.titles.begin()];
    };
    EXPECT_NEAR(std::stof(value("Velocity")), 13.0f, 1e-3f) << value("Velocity");
    EXPECT_EQ(value("Player State"), "3");
}

}  // namespace playLoopTest
