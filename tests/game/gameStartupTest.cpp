// The game object's Init, Start and Stop as call logs: the achievements,
// the configuration files around the main package, the "saves" folder,
// Start's timed steps and its start of play, and Stop's order with the
// configuration written before the loop stops.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "game/menu/uiMenuManager.h"
#include "support/recordingMenuManager.h"
#include "script/scriptManager.h"
#include "game/sorvanGame.h"
#include "social/socialAchievements.h"
#include "support/gameRecorders.h"
#include "support/glContext.h"
#include "support/playRecorders.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "support/tempDir.h"
#include "system/timer.h"
#include "zipWriter.h"

// Runs the game object's start-up and shutdown against recorders that write into one log, then
// compares that log and the game's state with what is expected. Init works on a temporary folder
// as base path, holding a small package written anew for each run; Start, StartPlay and Stop are
// also tested without Init. A second Init in one test needs the first one undone: the fixture
// shuts the script manager down, and the test itself shuts the package file down and empties the
// achievements.
extern qelCvar g_showgameintros;
extern qelCvar cl_maxfps;
extern qelCvar r_fov;

namespace gameStartupTest {

using recorders::Log;

// Logs each configuration file run (with whether it was found), each
// configuration written, and the developer prints.
class StartupSystem : public RecordingSystem {
public:
    explicit StartupSystem(recorders::Log& log) : m_log(log) {}
    bool ExecConfig(const char* name) override {
        // The real ExecConfig still runs, so the files do change cvars; the override adds just the
        // log entry and passes the result on.
        const bool found = qelSystem::ExecConfig(name);
        m_log.push_back(std::string("exec ") + name + (found ? " found" : " missing"));
        return found;
    }
    // Logs the name and writes nothing, so Stop leaves no configuration file behind in the
    // temporary folder.
    void WriteConfig(const char* name) override { m_log.push_back(std::string("WriteConfig ") + name); }
    void DPrintf(const char* format, ...) override {
        char text[1024];
        va_list args;
        va_start(args, format);
        // The line is formatted here so that tests can compare finished text. vsnprintf cuts it to
        // what the buffer holds and ends it with a null.
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        developerLines.push_back(text);
    }
    std::vector<std::string> developerLines;

private:
    recorders::Log& m_log;
};

// The game with its renderer start-up and loading screen logged, and a loop
// that logs its Stop.
class StartupGame : public LoopFreeGame {
public:
    void InitRenderer() override { log->push_back("render:Init"); }
    void DrawLoadingScreen() override { log->push_back("DrawLoadingScreen"); }
    void InitAmmoTables() override { log->push_back("ammo"); }
    using qelSorvanGame::StartPlay;
    // ScopedGame builds the game without arguments, so the log arrives afterwards, in the
    // fixture's constructor. The overrides above use the pointer unchecked and must not run before
    // that.
    Log* log = nullptr;
};

class LoggingLoop : public qelGameLoop {
public:
    explicit LoggingLoop(Log& log) : m_log(log) {}
    void Stop() override { m_log.push_back("loop:Stop"); }

private:
    Log& m_log;
};

// Members are built in the order they are declared below: the log before the recorders that refer
// to it, and the temporary folder before the cvar that takes its path. Intros are off by default,
// so a test that wants one turns the cvar on itself.
class GameStartupTest : public testing::Test {
protected:
    RecordingMenuManager m_menus;  // first: the game may ask for menus while it is built
    GameStartupTest()
        : m_system(m_log),
          m_cinema(m_log),
          m_network(m_log),
          m_hud(m_log),
          m_particles(m_log),
          m_gallery(m_log),
          m_cheats(m_log),
          m_basePath(qf_basepath, m_dir.Path().c_str()),
          m_developer(developer, "1"),
          m_intros(g_showgameintros, "0") {
        m_game->log = &m_log;
    }

    // The main package with the default configuration and the game info.
    void WritePackage() {
        // Written again at each Init, so a test can change m_defaultConfig first and have the new
        // text in the package.
        ZipWriter zip;
        zip.Add("default.cfg", m_defaultConfig);
        zip.Add("defs/gameInfo.txt", ReadGameDataFile("defs/gameInfo.txt"));
        zip.WriteTo(m_dir.File("game.qpf"));
    }
    void Init() {
        // A second Init in the same test would otherwise meet a script manager still running from
        // the first.
        if (m_bInitRan) g_pScriptManager->Shutdown();
        WritePackage();
        g_pPakFile->Init();
        // The qualified name calls the game's own Init directly, past any override in the test
        // classes. Start and Stop are called the same way in the tests below.
        m_game->qelSorvanGame::Init();
        m_bInitRan = true;
    }
    // Picks the entries that begin with a prefix and keeps their order, so a test can check one
    // kind of call and ignore the rest of the log.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> entries;
        for (const std::string& e : m_log) {
            if (e.compare(0, prefix.size(), prefix) == 0) entries.push_back(e);
        }
        return entries;
    }
    void TearDown() override {
        // Some tests never call Init, and for them there is no script manager to shut down.
        if (m_bInitRan) g_pScriptManager->Shutdown();
        g_pAchievements->RemoveAll();
        g_pPakFile->Shutdown();
    }

    bool m_bInitRan = false;
    std::string m_defaultConfig = "\n";
    Log m_log;
    StartupSystem m_system;
    ScopedGame<StartupGame> m_game;
    recorders::CinemaRecorder m_cinema;
    SessionInRole m_network;
    recorders::HudRecorder m_hud;
    recorders::ParticleRecorder m_particles;
    recorders::GalleryRecorder m_gallery;
    recorders::CheatsRecorder m_cheats;
    TempDir m_dir;
    ScopedCvar m_basePath;
    ScopedCvar m_developer;
    ScopedCvar m_intros;
};

TEST_F(GameStartupTest, InitRunsTheSavedConfigurationFirstAndTheDefaultsOnlyWithoutIt) {
    Init();
    // The saved file is tried first and is missing, so the package's defaults run, and
    // autoexec.cfg is tried last. In the second start below the saved file exists and default.cfg
    // does not appear at all.
    EXPECT_EQ(Only("exec "), (Log{"exec qelengine.cfg missing", "exec default.cfg found", "exec autoexec.cfg missing"}))
        << "the defaults come from the package, mounted after the saved configuration";
    std::vector<std::string> missing;
    for (const std::string& warning : m_system.Warnings()) {
        // Compares the first eight characters, the length of "Warning:", to leave out warnings of
        // another form.
        if (warning.compare(0, 8, "Warning:") == 0) missing.push_back(warning);
    }
    EXPECT_EQ(missing,
              (std::vector<std::string>{"Warning: qelengine.cfg not found\n", "Warning: autoexec.cfg not found\n"}));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.Path() / "saves"));

    m_log.clear();
    m_dir.Write("qelengine.cfg", "\n");
    m_dir.Write("autoexec.cfg", "\n");
    // Undoes the first Init before the second; the temporary folder stays, now with both
    // configuration files in it.
    g_pPakFile->Shutdown();
    g_pAchievements->RemoveAll();
    Init();
    EXPECT_EQ(Only("exec "), (Log{"exec qelengine.cfg found", "exec autoexec.cfg found"}));
}

// Each start below sets the two cvars in its files; the command line's
// values are what the game runs with, whichever files ran.
TEST_F(GameStartupTest, TheCommandLinesSettingsWinOverEveryConfigurationFile) {
    ScopedCvar fps(cl_maxfps, "60");
    ScopedCvar fov(r_fov, "74.0");
    // Name and value pairs follow "-setvar": cl_maxfps gets 30 and r_fov gets 110. The unknown
    // name between them must not keep the later pair from being applied.
    const char* args[] = {"sorvan2", "-setvar", "cl_maxfps", "30", "no_such_setting", "1", "r_fov", "110", "-window"};
    m_system.SetArgs(static_cast<int>(std::size(args)), const_cast<char**>(args));
    struct Start {
        const char* name;
        const char* saved;  // null: no saved configuration yet
        const char* autoexec;
    };
    const Start starts[] = {
        {"a first start: the package's defaults", nullptr, nullptr},
        {"a second start: the saved configuration", "seta cl_maxfps \"45\"\nseta r_fov \"95\"\n", nullptr},
        {"the player's autoexec.cfg after the saved one", "seta cl_maxfps \"45\"\n", "cl_maxfps 50\nr_fov 100\n"},
    };
    m_defaultConfig = "seta cl_maxfps \"60\"\nseta r_fov \"90\"\n";
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        // Removes what the previous start wrote. A file that does not exist is no error for
        // remove, so the first round passes here too.
        std::filesystem::remove(m_dir.Path() / "qelengine.cfg");
        std::filesystem::remove(m_dir.Path() / "autoexec.cfg");
        if (start.saved) m_dir.Write("qelengine.cfg", start.saved);
        if (start.autoexec) m_dir.Write("autoexec.cfg", start.autoexec);
        // Both cvars go back to values other than the command line's, so the 30 and 110 of an
        // earlier round cannot make this one pass.
        cl_maxfps.Set("60");
        r_fov.Set("74.0");
        m_system.messages.clear();
        if (m_bInitRan) {
            g_pPakFile->Shutdown();
            g_pAchievements->RemoveAll();
        }
        Init();
        EXPECT_STREQ(cl_maxfps.GetValue(), "30");
        EXPECT_STREQ(r_fov.GetValue(), "110");
        for (const std::string& warning : m_system.Warnings()) {
            EXPECT_EQ(warning.find("no_such_setting"), std::string::npos)
                << "the start-up's own pass reported the unknown name once: " << warning;
        }
    }
    // The argument array is local to this test while the system object belongs to the fixture, so
    // the arguments are cleared before the array goes away.
    m_system.SetArgs(0, nullptr);
}

TEST_F(GameStartupTest, InitRegistersTheFourteenAchievementsInOrder) {
    Init();
    const char* identifiers[] = {"ACH_BORE",     "ACH_FEATHER",   "ACH_NUKE",   "ACH_NULLMARK",  "ACH_KORRATHKEY",
                                 "ACH_TALISMAN", "ACH_INFIGHTING", "ACH_MOTHER", "ACH_QUEEN",    "ACH_BLINDLAIR",
                                 "ACH_PYRO",     "ACH_TREASURE",  "ACH_KORRATH", "ACH_HARDCORE"};
    ASSERT_EQ(g_pAchievements->Length(), 14u);
    EXPECT_TRUE(g_pAchievements->IsReady());
    for (uint32 i = 0; i < 14; i++) {
        const qelAchievementInfo& info = g_pAchievements->Record(i);
        // An achievement's index equals its place in the list, so inserting or reordering one
        // shifts the numbers of those after it.
        EXPECT_EQ(info.index, static_cast<int32>(i));
        EXPECT_STREQ(info.identifier, identifiers[i]);
        EXPECT_STREQ(info.description, "");
        EXPECT_EQ(info.flag, 0);
        EXPECT_EQ(info.value, 0);
    }
    EXPECT_STREQ(g_pAchievements->Record(9).title, "We don't need no stinkin' strategy guide!");
    EXPECT_STREQ(g_pAchievements->Record(13).title, "I AM SORVAN!");
}

TEST_F(GameStartupTest, AFileInTheWayOfTheSavesFolderIsReported) {
    // A plain file with the folder's name keeps the folder from being created. Init must still
    // come to its end and report the full path.
    m_dir.Write("saves", "not a folder");
    Init();
    const std::string expected =
        "Couldn't create " + (m_dir.Path() / "saves").string() + ". No save games will be stored.\n";
    bool printed = false;
    // Init prints other lines as well, so the text is searched for among all the messages.
    for (const RecordingSystem::Message& message : m_system.messages) printed |= message.text == expected;
    EXPECT_TRUE(printed) << expected;
}

TEST_F(GameStartupTest, AMapLineOfTheConfigurationKeepsItsNewGameAndItsStart) {
    m_dir.Write("autoexec.cfg", "map levels/demo.map\n");
    Init();
    // The map line runs during Init and leaves its request pending. StartPlay comes later and must
    // find it and leave it alone.
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_STARTGAME);
    EXPECT_EQ(m_game->m_bNewGamePending, 1) << "the start is a new game";

    // With intros switched on, the missing StartCinema entry shows that the pending start held the
    // intro back, and not the cvar.
    ScopedCvar intros(g_showgameintros, "1");
    m_log.clear();
    m_game->StartPlay();
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_STARTGAME) << "no title over the start";
    EXPECT_EQ(Only("StartCinema"), Log{}) << "no intro either";
}

TEST_F(GameStartupTest, StartRunsItsStepsWithTimedLabelsAndBeginsPlay) {
    recorders::SocialRecorder social(m_log);
    // A fresh timer takes the place of the global one so that each step measures 0.000000ms and
    // the lines can be compared as exact text. The former timer goes back in before this local one
    // ends.
    qelTimer plain;
    qelTimer* saved = std::exchange(g_pTimer, &plain);
    // An intro is named although intros are off, so the title state at the end comes from the cvar
    // and not from a missing file name.
    m_game->m_gameInfo.introCinematic = "cinemas/intro.txt";
    m_game->qelSorvanGame::Start();
    g_pTimer = saved;

    // Nine timed steps print nine lines, and the log below has nine "social:Update" entries to
    // match. The loading screen comes after the renderer's step, and the HUD and the network start
    // after the last timed one.
    EXPECT_EQ(m_system.developerLines,
              (std::vector<std::string>{
                  "qelRender::Init(): 0.000000ms\n", "qelGame::cAnimManager->Init(): 0.000000ms\n",
                  "qelGame::cSoundShaderManager->Init(): 0.000000ms\n",
                  "qelGame::cParticleManager->Init(): 0.000000ms\n", "qelGame::cActorFxManager->Init(): 0.000000ms\n",
                  "qelGame::cJobTasks->Init(): 0.000000ms\n", "qelGame::cCheatManager->Init(): 0.000000ms\n",
                  "qelGame::cGallery->Init(): 0.000000ms\n", "qelPlayerWeapon::InitWeapons(): 0.000000ms\n"}))
        << "the single-player mode takes no picture before it shows one";
    // The online service is pumped after each timed step.
    EXPECT_EQ(m_log, (Log{"render:Init", "social:Update", "DrawLoadingScreen", "social:Update", "social:Update",
                          "particles:Init", "social:Update", "social:Update", "social:Update", "cheats:Init",
                          "social:Update", "gallery:Init", "social:Update", "ammo",
                          "social:Update", "hud:Init", "net:Init"}));
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE) << "intros off: the title";
    EXPECT_TRUE(m_game->m_pGameModeObject.IsValid());
    m_game->qelSorvanGame::Stop();
}

TEST_F(GameStartupTest, TheStartOfPlayGoesToTheIntroOrTheTitleUnlessConnecting) {
    m_game->m_gameInfo.introCinematic = "cinemas/intro.txt";
    ScopedCvar intros(g_showgameintros, "1");
    // Makes the recorder report a cinematic as running, so StartPlay asks for no state. With
    // false, further down, it falls back to the title at once.
    m_cinema.SetPlaying(true);
    m_game->StartPlay();
    EXPECT_EQ(Only("StartCinema"), Log{"StartCinema cinemas/intro.txt"});
    EXPECT_EQ(m_game->m_bNewGamePending, 1);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE) << "the intro asks for the title when it ends";

    m_cinema.SetPlaying(false);
    m_game->StartPlay();
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE) << "an intro that does not play: the title";

    // Clears the title request left by the call above, which would otherwise still be pending when
    // the connection is tested.
    m_game->m_pendingGameState = GAMESTATE_NONE;
    char program[] = "qel", connect[] = "-connect", host[] = "127.0.0.1";
    char* arguments[] = {program, connect, host};
    // The arguments set below are local arrays, so the former count and values are kept and put
    // back as soon as Start has read them.
    const int savedCount = g_pSystem->ArgCount();
    char** savedValues = g_pSystem->ArgValues();
    g_pSystem->SetArgs(3, arguments);
    m_game->qelSorvanGame::Start();
    g_pSystem->SetArgs(savedCount, savedValues);
    EXPECT_EQ(m_network.Role(), NETROLE_CONNECTING);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NETWORK)
        << "a connection argument: the session's network screen, nothing of the start";
    m_game->qelSorvanGame::Stop();
}

TEST_F(GameStartupTest, StopWritesTheConfigurationBeforeTheLoopStopsAndReleasesTheMode) {
    LoggingLoop loop(m_log);
    m_game->m_pCurrentLoop = &loop;
    m_game->m_bPaused = 1;
    g_pMenuManager->Open("qelUIInGameMenuInstance");
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(new qelGameModeSP);
    m_game->qelSorvanGame::Stop();
    // The configuration is written after the cheats and the gallery have finished and before the
    // loop stops. The open menu, the pause and the game mode set up above must be gone as well.
    EXPECT_EQ(m_log, (Log{"net:Shutdown", "trails:Free", "cheats:Shutdown", "gallery:SaveProgress",
                          "WriteConfig qelengine.cfg", "loop:Stop"}));
    EXPECT_FALSE(g_pMenuManager->IsActive());
    EXPECT_EQ(m_game->m_bPaused, 0);
    EXPECT_FALSE(m_game->m_pGameModeObject.IsValid());
    // The logging loop ends with this test, but the game lives on in the fixture, so its pointer
    // goes back to the game's own empty loop.
    m_game->m_pCurrentLoop = &m_game->m_nullLoop;
}

}  // namespace gameStartupTest
