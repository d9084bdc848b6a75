// The cinema player's start, clock, ends, chaining, type behaviour,
// callbacks and skip, against a game that logs what it is asked.

#include "cinemaPlayerSupport.h"

#include <algorithm>

#include "game/actors/actor.h"
#include "game/cheats/cheatManager.h"
#include "game/extras/creditsObject.h"
#include "game/extras/gallery.h"
#include "game/player/player.h"
#include "support/playRecorders.h"
#include "social/socialAchievements.h"
#include "system/input.h"

namespace cinemaPlayerTest {

constexpr float TICK = 1.0f / 60.0f;

// Two paths of 2 and 1.5 seconds: the path track lasts 3.5 seconds.
const std::string TWO_PATHS =
    "data = { paths = {"
    " { pathPoints : 0 = { { 0 0 0 } 0 { 100 0 0 } 2 } targetPoints : 0 = { { 0 500 0 } 0 } }"
    " { pathPoints : 0 = { { 0 0 0 } 0 { 0 100 0 } 1.5 } }"
    " } }";

std::string WithKeys(const std::string& keys) { return keys + "\n" + TWO_PATHS; }

// Ticks of 1/60 s, in single precision, from one cinema time until the
// clock, clamped to the end, reaches the end.
int TicksToReach(float from, float end) {
    int n = 0;
    for (float t = from; t < end; n++) t = std::min(t + TICK, end);
    return n;
}

std::vector<std::string> s_calls;
void FirstCallback() { s_calls.push_back("first"); }
void SecondCallback() { s_calls.push_back("second"); }

class CinemaStart : public CinemaPlayerTest {};

TEST_F(CinemaStart, ClockRangeAndRestartOfThePlayingFile) {
    Mount({{"cinemas/a.txt", TWO_PATHS},
           {"cinemas/fade.txt", "data = { fades = { { 0 0 0 1 } -2 { 0 0 0 0 } 5 } }"}});
    m_player.StartCinema("cinemas/a.txt");
    EXPECT_TRUE(m_player.Playing());
    EXPECT_EQ(m_player.PathEndTime(), 3.5f) << "the sum of the camera durations";
    EXPECT_EQ(m_player.EndTime(), 3.5f);
    Ticks(30);
    const float time = m_player.CurrentTime();
    EXPECT_GT(time, 0.0f);
    m_player.StartCinema("cinemas/a.txt");
    EXPECT_EQ(m_player.CurrentTime(), time) << "the playing file again changes nothing";

    m_player.StartCinema("cinemas/none.txt");
    ASSERT_FALSE(Game().log.empty());
    EXPECT_EQ(Game().log.back(), "Warning qelCinemaPlayerLocal::StartCinema: Couldn't load cinemas/none.txt\n");
    EXPECT_TRUE(m_player.Playing());
    EXPECT_STREQ(m_player.FileName().c_str(), "cinemas/a.txt") << "the old cinema plays on";
    EXPECT_EQ(m_player.CurrentTime(), time);

    // A game without an intro names none: no load, no warning.
    const size_t lines = Game().log.size();
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        m_player.StartCinema(none);
        EXPECT_EQ(Game().log.size(), lines) << "an empty name says nothing";
        EXPECT_STREQ(m_player.FileName().c_str(), "cinemas/a.txt") << "and starts nothing";
        EXPECT_TRUE(m_player.Playing());
    }

    m_player.StartCinema("cinemas/fade.txt");
    EXPECT_EQ(m_player.BeginTime(), -2.0f);
    EXPECT_EQ(m_player.CurrentTime(), -2.0f) << "a fade at -2 starts the clock there";
    EXPECT_EQ(m_player.EndTime(), 5.0f) << "the last fade ends the cinema";
    EXPECT_EQ(m_player.PathEndTime(), 0.0f);
}

TEST_F(CinemaStart, TheDesiredMapIsAskedForOnceAtTheRightMoment) {
    Mount({{"cinemas/b.txt", WithKeys("desiredLevel = \"levels/b.map\"")},
           {"cinemas/fade.txt", "desiredLevel = \"levels/b.map\" data = { fades = { { 0 0 0 1 } -1 } }"}});
    struct Row {
        const char* name;
        uint8 loop;
        const char* file;
        const char* current;
        int atStart;       // map changes right after StartCinema
        int afterTicks;    // after the ticks
        int ticks;
    };
    const Row rows[] = {
        {"outside the play loop: at once", GAMESTATE_TITLE, "cinemas/b.txt", "levels/a.map", 1, 1, 5},
        {"in the play loop: at the first tick", GAMESTATE_PLAY, "cinemas/b.txt", "levels/a.map", 0, 1, 1},
        {"clock before the path: not yet", GAMESTATE_PLAY, "cinemas/fade.txt", "levels/a.map", 0, 0, 59},
        {"clock past the path begin", GAMESTATE_PLAY, "cinemas/fade.txt", "levels/a.map", 0, 1, 62},
        {"already the current map: never", GAMESTATE_TITLE, "cinemas/b.txt", "levels/b.map", 0, 0, 5},
        {"already the current map in play: never", GAMESTATE_PLAY, "cinemas/b.txt", "levels/b.map", 0, 0, 5},
    };
    for (const Row& row : rows) {
        Game().log.clear();
        Game().m_gameState = row.loop;
        Game().SetCurrentMap(row.current);
        m_player.StopCinema();
        m_player.StartCinema(row.file);
        EXPECT_EQ(Game().Count("ChangeMap levels/b.map"), row.atStart) << row.name;
        Ticks(row.ticks);
        EXPECT_EQ(Game().Count("ChangeMap levels/b.map"), row.afterTicks) << row.name;
    }
}

// Achievements "ACH_0", "ACH_1", ... registered for the test, removed after it.
struct RegisteredAchievements {
    explicit RegisteredAchievements(int32 count) {
        static const char* const IDENTIFIERS[] = {"ACH_0", "ACH_1", "ACH_2",  "ACH_3",  "ACH_4",  "ACH_5",
                                                  "ACH_6", "ACH_7", "ACH_8",  "ACH_9",  "ACH_10", "ACH_11",
                                                  "ACH_12", "ACH_13", "ACH_14", "ACH_15"};
        g_pAchievements->RemoveAll();
        for (int32 i = 0; i < count; i++) {
            qelAchievementInfo info;
            info.index = i;
            info.identifier = IDENTIFIERS[i];
            g_pAchievements->Add(info);
        }
    }
    ~RegisteredAchievements() {
        for (uint32 i = 0; i < g_pAchievements->Length(); i++) g_pAchievements->Clear(static_cast<int32>(i));
        g_pAchievements->RemoveAll();
    }
};

TEST_F(CinemaStart, TypeRewardsGoToCheatsGalleryAndAchievements) {
    RegisteredAchievements registered(16);
    recorders::GalleryUnlocks gallery;
    struct Row {
        int type;
        int difficulty;
        uint32 cheats;
        std::vector<int> achievements;
        bool gallery;
    };
    const Row rows[] = {
        {230, 1, 0x4, {7}, false},
        {310, 1, 0x6000, {8}, false},
        {370, 1, 0x3ff80019u, {12}, true},
        {370, 3, 0x3ff80019u | 0x10000u, {12, 13}, true},
        {371, 3, 0x2 | 0x10000u, {12, 13}, false},
        {80, 3, 0, {}, false},
    };
    for (const Row& row : rows) {
        const std::string name = "type " + std::to_string(row.type) + " difficulty " + std::to_string(row.difficulty);
        for (int32 i = 0; i < 16; i++) g_pAchievements->Clear(i);
        g_pCheatManager->LockCheats(qelCheatManager::ALL_UNLOCKS);
        gallery.enabled.clear();
        Game().difficulty = row.difficulty;
        Mount({{"cinemas/t.txt", WithKeys("type = " + std::to_string(row.type))}});
        m_player.StopCinema();
        m_player.StartCinema("cinemas/t.txt");
        EXPECT_EQ(g_pCheatManager->UnlockedMask(), row.cheats) << name;
        for (int i = 0; i < 16; i++) {
            const bool expected = std::find(row.achievements.begin(), row.achievements.end(), i) != row.achievements.end();
            EXPECT_EQ(g_pAchievements->IsUnlocked(i), expected) << name << " achievement " << i;
        }
        EXPECT_EQ(gallery.enabled, row.gallery ? std::vector<std::string>{"model0069"} : std::vector<std::string>{}) << name;
    }
}

class CinemaTick : public CinemaPlayerTest {
protected:
    RecordingMenuManager m_menus;
};

TEST_F(CinemaTick, FrozenObjectsOrANetworkModeStopTheClock) {
    Mount({{"cinemas/a.txt", TWO_PATHS}});
    m_player.StartCinema("cinemas/a.txt");
    Game().frozen = true;
    Ticks(10);
    EXPECT_EQ(m_player.CurrentTime(), 0.0f);
    Game().frozen = false;
    Game().m_gameMode = GM_DEATHMATCH;
    Ticks(10);
    EXPECT_EQ(m_player.CurrentTime(), 0.0f);
    Game().m_gameMode = GM_SINGLEPLAYER;
    Ticks(1);
    EXPECT_FLOAT_EQ(m_player.CurrentTime(), TICK);
    EXPECT_TRUE(m_player.Enabled());
}

TEST_F(CinemaTick, TheClockWaitsAtThePathBeginUntilTheDesiredMapIsCurrent) {
    Mount({{"cinemas/b.txt", WithKeys("desiredLevel = \"levels/b.map\"")}});
    Game().SetCurrentMap("levels/a.map");
    m_player.StartCinema("cinemas/b.txt");
    Ticks(20);
    EXPECT_EQ(m_player.CurrentTime(), 0.0f) << "waits at the path begin";
    EXPECT_FALSE(m_player.PathEnded());
    Game().SetCurrentMap("levels/b.map");
    Ticks(1);
    EXPECT_FLOAT_EQ(m_player.CurrentTime(), TICK);
}

TEST_F(CinemaTick, PathEndStopsSoundsPopsOneCallbackAndGivesTheViewBackTwoTicksLater) {
    Mount({{"cinemas/a.txt", TWO_PATHS}, {"cinemas/clear.txt", WithKeys("type = 80")}});
    s_calls.clear();
    m_player.StartCinemaWithCallback("cinemas/a.txt", FirstCallback);
    m_player.StartCinemaWithCallback("cinemas/a.txt", SecondCallback);
    EXPECT_EQ(m_player.CallbackCount(), 2) << "the playing file still pushes its callback";
    const int ticks = TicksUntil([&] { return m_player.PathEnded(); });
    EXPECT_EQ(ticks, TicksToReach(0.0f, 3.5f)) << "3.5 seconds";
    EXPECT_GE(ticks, 210);
    EXPECT_EQ(Game().Count("StopAllSounds"), 1);
    EXPECT_EQ(s_calls, std::vector<std::string>{"second"}) << "most recent first, one per path end";
    EXPECT_FALSE(m_player.Playing()) << "cinema end in the same tick";
    EXPECT_TRUE(m_player.CinemaEnded());
    EXPECT_FLOAT_EQ(m_player.StayInCinemaModeTime(), 1.0f / 30.0f);
    Ticks(1);
    EXPECT_FALSE(m_player.Enabled());
    EXPECT_GT(m_player.StayInCinemaModeTime(), 0.0f);
    Ticks(1);
    EXPECT_EQ(m_player.StayInCinemaModeTime(), 0.0f) << "the view is the players' again";

    m_player.StartCinema("cinemas/clear.txt");
    TicksUntil([&] { return m_player.PathEnded(); });
    EXPECT_EQ(m_player.Description().type, -1) << "type 80 clears its description at the path end";
    EXPECT_EQ(s_calls, (std::vector<std::string>{"second", "first"}));
}

TEST_F(CinemaTick, StopCinemaPopsTheMostRecentCallback) {
    Mount({{"cinemas/a.txt", TWO_PATHS}});
    s_calls.clear();
    m_player.StartCinemaWithCallback("cinemas/a.txt", FirstCallback);
    m_player.StartCinemaWithCallback("cinemas/a.txt", SecondCallback);
    m_player.StopCinema();
    EXPECT_EQ(s_calls, std::vector<std::string>{"second"});
    EXPECT_FALSE(m_player.Playing());
    EXPECT_EQ(m_player.CurrentTime(), 0.0f);
    m_player.StopCinema();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"second", "first"}));
    m_player.StopCinema();
    EXPECT_EQ(s_calls.size(), 2u);
}

TEST_F(CinemaTick, CinemaEndChainsToTheNextCinemaOrTheTitle) {
    Mount({{"cinemas/a.txt", WithKeys("nextCinematic = \"cinemas/b.txt\"")},
           {"cinemas/b.txt", TWO_PATHS},
           {"cinemas/t.txt", WithKeys("nextCinematic = \"_title\"")},
           {"cinemas/credits.txt", WithKeys("type = 130 nextCinematic = \"cinemas/b.txt\"")},
           {"cinemas/500.txt", WithKeys("type = 500")}});
    m_player.StartCinema("cinemas/a.txt");
    TicksUntil([&] { return m_player.FileName() == "cinemas/b.txt"; });
    EXPECT_TRUE(m_player.Playing());
    EXPECT_EQ(m_player.CurrentTime(), 0.0f) << "the next cinema starts afresh";

    m_player.StartCinema("cinemas/t.txt");
    Game().m_pendingGameState = GAMESTATE_NONE;
    TicksUntil([&] { return m_player.CinemaEnded(); });
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_TITLE);
    EXPECT_TRUE(m_player.Playing()) << "\"_title\" plays on into the title";

    m_player.StopCinema();
    auto creditsObjects = [] {
        int count = 0;
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            count += object->IsKindOf(qelCreditsObject::s_runtimeClass) ? 1 : 0;
        }
        return count;
    };
    const int spawned = creditsObjects();
    Game().m_pendingGameState = GAMESTATE_NONE;
    m_player.StartCinema("cinemas/credits.txt");
    Ticks(5);
    EXPECT_EQ(creditsObjects(), spawned + 1) << "once, on the first running tick";
    TicksUntil([&] { return m_player.PathEnded(); });
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_TITLE);
    Ticks(5);
    EXPECT_STREQ(m_player.FileName().c_str(), "cinemas/credits.txt") << "credits never chain";
    EXPECT_EQ(creditsObjects(), spawned + 1);

    RegisteredAchievements registered(4);
    m_player.StartCinema("cinemas/500.txt");
    TicksUntil([&] { return m_player.CinemaEnded(); });
    EXPECT_TRUE(g_pAchievements->IsUnlocked(3));
}

TEST_F(CinemaTick, SaveHubCinemasKeepPlayingAndOpenTheirMenu) {
    for (int type : {400, 401, 402, 403}) {
        Mount({{"cinemas/hub.txt", WithKeys("type = " + std::to_string(type) + " desiredLevel = \"levels/b.map\"")}});
        Game().SetCurrentMap("levels/a.map");
        m_menus.m_current.Clear();
        m_player.StopCinema();
        m_player.StartCinema("cinemas/hub.txt");
        Ticks(300);
        EXPECT_TRUE(m_player.Playing()) << type;
        EXPECT_TRUE(m_player.Enabled()) << type;
        EXPECT_GT(m_player.CurrentTime(), 3.0f) << type << ": the clock runs whatever the map";
        EXPECT_STREQ(m_menus.m_current.c_str(), type == 401 ? "" : "qelUISaveHubInstance") << type;
    }
    m_menus.m_current = "qelUIPauseMenu";
    Ticks(5);
    EXPECT_STREQ(m_menus.m_current.c_str(), "qelUIPauseMenu") << "an open menu stays";
    m_menus.m_current.Clear();
}

class CinemaSkip : public CinemaPlayerTest {};

TEST_F(CinemaSkip, PressesSkipAfterTheDelayAndTheSkipCompletesASecondLater) {
    Mount({{"cinemas/s.txt", WithKeys("bSkippable = 1 skipToCinematic = \"cinemas/next.txt\"")},
           {"cinemas/l.txt", WithKeys("bSkippable = 2 skipToLevel = \"levels/b.map\" skipToCinematic = \"x\"")},
           {"cinemas/t.txt", WithKeys("bSkippable = 1 skipToCinematic = \"_title\"")},
           {"cinemas/next.txt", TWO_PATHS},
           {"cinemas/locked.txt", TWO_PATHS}});
    const qelInputEvent key{IEV_KEYDOWN, 32};
    const qelInputEvent release{IEV_KEYUP, 32};
    const qelInputEvent mouse{IEV_MOUSEDOWN, 1};
    const qelInputEvent pad{IEV_GAMEPADDOWN, 1};
    m_player.StartCinema("cinemas/locked.txt");
    Ticks(200);
    EXPECT_FALSE(m_player.TrySkip(key)) << "not skippable";

    m_player.StartCinema("cinemas/s.txt");
    int expectedTicks = 0;
    for (float delay = 1.0f; delay > 0.0f; expectedTicks++) delay = std::max(0.0f, delay - 1.0f / 120.0f);
    ASSERT_GE(expectedTicks, 120);
    const int delayTicks = TicksUntil([&] { return m_player.TrySkip(key); });
    EXPECT_EQ(delayTicks, expectedTicks) << "the allow-skip delay lasts two seconds";
    EXPECT_FALSE(m_player.TrySkip(key)) << "accepted once";
    for (const qelInputEvent& press : {mouse, pad}) {
        m_player.StopCinema();
        m_player.StartCinema("cinemas/t.txt");
        Ticks(expectedTicks);
        EXPECT_FALSE(m_player.TrySkip(release));
        EXPECT_TRUE(m_player.TrySkip(press)) << press.type;
    }
    m_player.StartCinema("cinemas/s.txt");
    Ticks(expectedTicks);
    ASSERT_TRUE(m_player.TrySkip(key));
    const int voices = Game().Count("StopVoice");
    const int skipTicks = TicksUntil([&] { return m_player.FileName() == "cinemas/next.txt"; });
    EXPECT_EQ(skipTicks, TicksToReach(0.0f, 1.0f)) << "the skip takes a second";
    EXPECT_TRUE(m_player.Playing()) << "skipToCinematic";
    EXPECT_EQ(Game().Count("StopVoice"), voices + 1);

    m_player.StartCinema("cinemas/l.txt");
    Ticks(expectedTicks);
    ASSERT_TRUE(m_player.TrySkip(key));
    Ticks(TicksToReach(0.0f, 1.0f));
    EXPECT_EQ(Game().Count("ChangeMap levels/b.map"), 1) << "skipToLevel before skipToCinematic";
    EXPECT_FALSE(m_player.Playing());
    EXPECT_FLOAT_EQ(m_player.StayInCinemaModeTime(), 1.0f / 30.0f) << "black for two ticks";

    Game().m_pendingGameState = GAMESTATE_NONE;
    m_player.StartCinema("cinemas/t.txt");
    Ticks(expectedTicks);
    ASSERT_TRUE(m_player.TrySkip(key));
    Ticks(TicksToReach(0.0f, 1.0f));
    EXPECT_EQ(Game().m_pendingGameState, GAMESTATE_TITLE);
}

class CinemaSendBack : public CinemaPlayerTest {
protected:
    void TearDown() override { Game().SetLocalPlayerActive(0, false); }
};

TEST_F(CinemaSendBack, PlayersReturnToTheSavedMapAndPlaceOnceThePathIsOver) {
    Mount({{"cinemas/away.txt", WithKeys("bSendPlayerBack = 1 desiredLevel = \"levels/b.map\"")}});
    Game().SetLocalPlayer(0, 0);
    Game().SetLocalPlayerActive(0, true);
    qelActor puppet;
    puppet.Spawn();
    puppet.vOrigin = qelVec3(10, 20, 30);
    puppet.yaw = 4.0f;
    Game().GetPlayer(0)->m_puppet = &puppet;
    Game().SetCurrentMap("levels/a.map");

    m_player.StartCinema("cinemas/away.txt");
    EXPECT_EQ(m_player.SavedMapID(), 1);
    EXPECT_STREQ(m_player.SavedMapName().c_str(), "levels/a.map");
    EXPECT_EQ(m_player.SavedPlayer(0).playerID, 0);
    EXPECT_EQ(m_player.SavedPlayer(0).origin, qelVec3(10, 20, 30));
    EXPECT_EQ(m_player.SavedPlayer(0).regionIndex, -1) << "no world component";
    EXPECT_EQ(m_player.SavedPlayer(1).playerID, -1);
    Ticks(1);
    EXPECT_EQ(Game().Count("ChangeMap levels/b.map"), 1);
    Game().SetCurrentMap("levels/b.map");
    puppet.vOrigin = qelVec3(-5, -5, -5);
    puppet.yaw = 0.0f;
    m_player.SendPlayersBack();
    EXPECT_EQ(puppet.vOrigin, qelVec3(-5, -5, -5)) << "nothing to do before the return";

    TicksUntil([&] { return Game().Count("ChangeMap levels/a.map") > 0; });
    EXPECT_TRUE(m_player.PathEnded()) << "the return waits for the path's end";
    EXPECT_TRUE(m_player.DoMovePlayersBack());
    Game().SetCurrentMap("levels/a.map");
    m_player.SendPlayersBack();
    EXPECT_EQ(puppet.vOrigin, qelVec3(10, 20, 30));
    EXPECT_NEAR(puppet.yaw, 4.0f - 2.0f * 3.14159265f, 1e-5f) << "wrapped into -pi..pi";
    EXPECT_EQ(m_player.SavedPlayer(0).playerID, -1) << "slots cleared";
    EXPECT_EQ(m_player.SavedMapID(), -1);
    EXPECT_FALSE(m_player.DoMovePlayersBack());
    Ticks(5);
    EXPECT_EQ(Game().Count("ChangeMap levels/a.map"), 1) << "asked once";
    Game().GetPlayer(0)->m_puppet.Release();
}

}  // namespace cinemaPlayerTest
