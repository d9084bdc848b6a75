// Loading a save file on the packed demo level: what the load clears and in
// which order, the cheat bits, the post-load set-up of every actor, the
// round trip (a second save equals the first), and the damaged files that
// the whole-file check refuses before the running level is left.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/session.h"
#include "game/actors/actorFactory.h"
#include "game/cheats/cheatFlags.h"
#include "game/particles/effectSaves.h"
#include "level/saveFileSupport.h"
#include "math/random.h"
#include "social/socialManager.h"
#include "support/idleCinemaPlayer.h"

using namespace leveltest;

namespace saveLoadTest {

using Log = std::vector<std::string>;

// The effects' save operations and the cinema's stop, in one log.
class EffectsRecorder : public qelEffectSaves {
public:
    // std::exchange installs this recorder and hands back the one it displaces in a single step.
    // The destructor reinstates that one, so two recorders on the same global have to end in the
    // reverse order of their start.
    explicit EffectsRecorder(Log& log) : m_log(log), m_saved(std::exchange(g_pEffectSaves, this)) {}
    ~EffectsRecorder() override { g_pEffectSaves = m_saved; }
    // Only logged, never passed on to the base class, so a test that uses this recorder sees when
    // the load asks for the clearing, not its effect.
    void EmptyPools() override { m_log.push_back("EmptyPools"); }
    void ClearTrailMaps() override { m_log.push_back("ClearTrailMaps"); }
    // Unlike the other overrides this one forwards, because the trails' part of the save still has
    // to be read and its result goes back to the load.
    bool DeserializeTrails(qelBlockArchive& archive) override {
        m_log.push_back("DeserializeTrails");
        return qelEffectSaves::DeserializeTrails(archive);
    }
    void RelinkLoadedParticles() override { m_log.push_back("RelinkLoadedParticles"); }

private:
    Log& m_log;
    qelEffectSaves* m_saved;
};

// Works as EffectsRecorder does, on the cinema global. Both write to the same log, which is what
// lets a test compare the order of calls across the two systems.
class CinemaRecorder : public IdleCinemaPlayer {
public:
    explicit CinemaRecorder(Log& log) : m_log(log), m_saved(std::exchange(g_pCinemaPlayer, this)) {}
    ~CinemaRecorder() override { g_pCinemaPlayer = m_saved; }
    void StopCinema() override { m_log.push_back("StopCinema"); }

private:
    Log& m_log;
    qelCinemaPlayer* m_saved;
};

// Records its post-load set-up.
class SetUpCountingActor : public qelActor {
    QEL_DECLARE_CLASS(SetUpCountingActor)
public:
    // The count is static because the load builds a new instance: the object made before the save
    // is gone by then, and a count held in it would go with it.
    void OnSpawn() override { s_setUps++; }
    static int32 s_setUps;
};
QEL_DEFINE_CLASS(SetUpCountingActor, qelActor);
int32 SetUpCountingActor::s_setUps = 0;

// Says, when its state is read back, what of the level was restored before it.
class LoadOrderLog {
public:
    // Null means nobody is listening. The session and actor hooks test it before they push, so
    // saves and loads outside the measured stretch leave no entries.
    static Log* log;
    // Builds a suffix from the state at the moment of the call. With regions in the world and a
    // running health of 5 it gives " world"; once the saved health of 81 is back it gives " world
    // player".
    static std::string Seen() {
        const bool world = g_pWorld->m_regions.Length() > 0;
        const qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0);
        const bool playerBack = player && player->m_health == SAVED_HEALTH;
        return std::string(world ? " world" : "") + (playerBack ? " player" : "");
    }
    // A whole number is held exactly in a float, so the == in Seen() can be relied on. The running
    // health must differ from it before the load, or the player would seem restored from the
    // start.
    static constexpr float SAVED_HEALTH = 81.0f;
};
Log* LoadOrderLog::log = nullptr;

// Stands in front of the real session. The state calls go through to the session it displaced, so
// saving and loading still work, while the other calls do nothing, and Run aborts because it may
// not return.
class SessionRecorder : public qelSession {
public:
    SessionRecorder() : m_saved(std::exchange(g_pSession, this)) {}
    ~SessionRecorder() override { g_pSession = m_saved; }
    [[noreturn]] void Run() override { std::abort(); }
    void StopGame() override {}
    void Screenshot() override {}
    void BugReport(const char*) override {}
    void SetCursor(qelRHITexture*, int32, int32) override {}
    void RestoreCursor() override {}
    void SaveState(qelBlockArchive& archive) override { m_saved->SaveState(archive); }
    bool LoadState(qelBlockArchive& archive) override {
        // Logged before forwarding, so the entry shows what was restored ahead of the session and
        // not what the session itself brings back.
        if (LoadOrderLog::log) LoadOrderLog::log->push_back("session after:" + LoadOrderLog::Seen());
        return m_saved->LoadState(archive);
    }

private:
    qelSession* m_saved;
};

class LoadOrderActor : public qelActor {
    QEL_DECLARE_CLASS(LoadOrderActor)
public:
    // Pushes its entry before the base class reads the actor's state. One such actor in the save
    // gives one "game after:" entry.
    void Deserialize(qelBlockArchive& archive) override {
        if (LoadOrderLog::log) LoadOrderLog::log->push_back("game after:" + LoadOrderLog::Seen());
        qelActor::Deserialize(archive);
    }
};
QEL_DEFINE_CLASS(LoadOrderActor, qelActor);

class SaveLoadTest : public SaveFileTest {
protected:
    void TearDown() override {
        // The manager is a global, and a load with cheat bits leaves CheatsUsed() true, so its
        // flags are zeroed before another test can see them.
        g_pSocialManager->m_flags = 0;
        SaveFileTest::TearDown();
    }

    // The save's blocks that a load restores and a save writes again.
    struct savedParts_t {
        std::string player;
        std::string regionMarks;
        std::string actorMarks;
        // Each saved object's class and its block count.
        std::vector<std::string> objects;
    };
    // Works on a copy because the archive takes a pointer to writable bytes. The nested archives
    // are used only while that copy lives, and the result holds plain strings, so it may outlast
    // both.
    savedParts_t PartsOf(const std::string& save) {
        std::string copy = save;
        qelBlockArchive file(copy.data(), static_cast<int32>(copy.size()));
        // The saved objects lie two levels down: block 11 of the file holds the game, and block 23
        // of that holds the list with one archive per object.
        qelBlockArchive game = Nested(file, 11);
        qelBlockArchive list = Nested(game, 23);
        savedParts_t parts{BlockBytes(file, 6), BlockBytes(file, 7), BlockBytes(file, 8), {}};
        for (int32 i = 0; i < list.GetBlockCount(); i++) {
            qelBlockArchive record = Nested(list, i);
            // The entries keep the order of the file, so comparing two lists also catches objects
            // that were written in another order, not just missing or added ones.
            parts.objects.push_back(BlockText(record, 0) + " " + std::to_string(record.GetBlockCount()));
        }
        return parts;
    }
    // The play loop's stop: the level goes with its objects.
    // Leaves the level, loads slot 0 without an error and takes the restored
    // puppet, which must stand at the origin.
    void LoadSlot0WithThePuppetAt(const qelVec3& origin) {
        // A failed ASSERT below returns from this helper only. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
        LeaveLevel();
        g_pSaveManager->LoadSaveFile(0);
        ASSERT_FALSE(m_game->ErrorRaised()) << Messages();
        ASSERT_NE(Player().m_puppet.Get(), nullptr);
        EXPECT_EQ(static_cast<qelActor*>(Player().m_puppet.Get())->vOrigin, origin);
        // The fixture's own pointer still named the puppet that LeaveLevel removed, so it is moved
        // to the restored one.
        m_puppet = static_cast<qelPuppet*>(Player().m_puppet.Get());
    }
    void LeaveLevel() {
        // The player's link is dropped before the objects are removed, so that it does not go on
        // naming a puppet that has left the game.
        Player().m_puppet = nullptr;
        World().Unload();
        m_game->RemoveAllGameObjects();
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const auto& m : m_levelSystem.messages) lines.push_back(m.text);
        return lines;
    }
    // Counts whole lines that match exactly, newline included; a message that merely contains the
    // text is not counted.
    static int32 Count(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<int32>(std::count(lines.begin(), lines.end(), line));
    }

    // Must stay above the recorders: they keep a reference to it, and members are built in order
    // of declaration and destroyed in reverse.
    Log m_log;
    EffectsRecorder m_effects{m_log};
    CinemaRecorder m_cinema{m_log};
};

TEST_F(SaveLoadTest, ALoadClearsTheEffectsAndMarksThenRestoresAndSetsUpEveryActor) {
    AddDemoMap(9);
    g_pSaveManager->MarkActor(DEMO_MAP_ID, 4, true);
    auto* counting = qelObject::ConstructObject<SetUpCountingActor>();
    (void)counting;
    // The seed fills all 64 bits, so a save that kept only half of it would show up. The 7 set
    // before the load rules out a seed that was simply left alone.
    const uint64 seed = 0x1234567890abcdefull;
    qelMath::RestoreRandomSeed(seed);
    ASSERT_TRUE(g_pSaveManager->SaveGame(0));

    LeaveLevel();
    // Map 9 gets its mark after the save and the demo map's actor 4 before it. A load that merged
    // the marks would keep both; one that replaces them keeps only actor 4.
    g_pSaveManager->MarkActor(9, 1, true);
    qelMath::RestoreRandomSeed(7);
    m_game->m_cheatFlags = CHEAT_FLY | CHEAT_MESHSTYLE1;
    // Counter, messages and log are reset after leaving the level, so what is checked below comes
    // from the load alone.
    SetUpCountingActor::s_setUps = 0;
    m_levelSystem.Forget();
    m_log.clear();
    m_game->m_pendingGameState = GAMESTATE_NONE;
    g_pSaveManager->LoadSaveFile(0);

    // The whole log is compared, so an extra or repeated call fails the test just as a wrong order
    // does.
    EXPECT_EQ(m_log, (Log{"EmptyPools", "StopCinema", "ClearTrailMaps", "DeserializeTrails", "RelinkLoadedParticles"}));
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(Count(lines, "Cheats turned off; achievements have been re-enabled.\n"), 1);
    EXPECT_EQ(m_levelSystem.messages.front().color.g, 255);
    EXPECT_EQ(m_levelSystem.messages.front().color.r, 0) << "cyan";
    EXPECT_EQ(m_game->m_cheatFlags & CHEAT_MESHSTYLE1, 0u) << "the saved bits replace the running ones";
    EXPECT_EQ(qelMath::GetRandomSeed(), seed);
    EXPECT_TRUE(g_pSaveManager->ActorMarked(DEMO_MAP_ID, 4));
    EXPECT_EQ(g_pSaveManager->ActorMask(9), nullptr) << "marks made after the save are gone";
    EXPECT_EQ(SetUpCountingActor::s_setUps, 1);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_PLAY);
    ASSERT_NE(Player().m_puppet.Get(), nullptr) << "the player's puppet link is resolved";
    EXPECT_TRUE(Player().m_puppet->IsKindOf(qelPuppet::s_runtimeClass));
    EXPECT_EQ(g_pSaveManager->FindObject(1), nullptr) << "the object-id table is emptied";
    for (int32 list = 0; list < LINK_LIST_COUNT; list++) {
        EXPECT_EQ(g_pSaveManager->PendingLinkCount(static_cast<objectLinkList_t>(list)), 0);
    }
}

TEST_F(SaveLoadTest, APuppetRestoredWithoutItsComponentsIsSetUpWithoutThem) {
    Player().m_puppet = nullptr;
    auto* bare = qelObject::ConstructObject<qelPuppet>();
    bare->Health = 100.0f;
    // The link is set before the save so that this puppet, built without any components, is the
    // one the load hands back to the player.
    Player().m_puppet = bare;
    ASSERT_TRUE(g_pSaveManager->SaveGame(0));
    LeaveLevel();
    g_pSaveManager->LoadSaveFile(0);
    ASSERT_FALSE(m_game->ErrorRaised()) << Messages();
    auto* restored = static_cast<qelPuppet*>(Player().m_puppet.Get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->m_pWorldComponent, nullptr);
    EXPECT_NE(restored->m_events.Find("OnBored"), nullptr) << "its own handlers are bound";
    EXPECT_EQ(restored->m_events.Find("OnRespawn"), nullptr) << "nothing that needs its components";
    m_puppet = restored;
}

TEST_F(SaveLoadTest, RestoredCheatBitsDisableTheAchievementsWithOneWarningPerRun) {
    m_game->m_cheatFlags = CHEAT_INFINITEAMMO | CHEAT_USED;
    ASSERT_TRUE(g_pSaveManager->SaveGame(0));
    for (int32 load = 0; load < 2; load++) {
        SCOPED_TRACE(load);
        LeaveLevel();
        // Without this the second pass would count the first pass's lines too and find two of
        // each.
        m_levelSystem.Forget();
        g_pSaveManager->LoadSaveFile(0);
        EXPECT_EQ(m_game->m_cheatFlags, CHEAT_INFINITEAMMO | CHEAT_USED);
        const std::vector<std::string> lines = Lines();
        EXPECT_EQ(Count(lines, "Achievements disabled due to cheats enabled in savegame\n"), 1);
        // The load's own start turns cheats off, so each load warns again.
        EXPECT_EQ(Count(lines, "Cheats have been enabled. All achievements will be disabled.\n"), 1);
        EXPECT_TRUE(g_pSocialManager->CheatsUsed());
        Player().m_puppet = nullptr;
    }
}

TEST_F(SaveLoadTest, ASecondSaveAfterALoadWritesWhatTheFirstDid) {
    g_pSaveManager->MarkActor(DEMO_MAP_ID, 4, true);
    Puppet()->vOrigin = qelVec3(10.0f, 20.0f, 30.0f);
    ASSERT_TRUE(g_pSaveManager->SaveGame(0));
    const std::string first = m_baseDir.Read("saves/save_00.sav");

    // From here the level drifts from the save: the puppet moves, an actor is added and a mark is
    // set. If the load kept the actor or the mark, the second save would list it and the
    // comparison would fail.
    Puppet()->vOrigin = qelVec3(600.0f, 600.0f, 0.0f);
    ASSERT_NE(g_pActorFactory->Spawn(1002, qelVec3(0, 0, 0), 0.0f, 0.0f, 0.0f, true, -1), nullptr);
    g_pSaveManager->MarkActor(DEMO_MAP_ID, 5, true);
    ASSERT_NO_FATAL_FAILURE(LoadSlot0WithThePuppetAt(qelVec3(10.0f, 20.0f, 30.0f)));

    ASSERT_TRUE(g_pSaveManager->SaveGame(1));
    const savedParts_t before = PartsOf(first);
    const savedParts_t after = PartsOf(m_baseDir.Read("saves/save_01.sav"));
    EXPECT_EQ(after.player, before.player);
    EXPECT_EQ(after.regionMarks, before.regionMarks);
    EXPECT_EQ(after.actorMarks, before.actorMarks);
    EXPECT_EQ(after.objects, before.objects);
}

// A save written before files carried a check value (its magic block the
// five bytes "QSAV" and NUL) still passes the checks and loads.
TEST_F(SaveLoadTest, ASaveWithoutACheckValueStillLoads) {
    Puppet()->vOrigin = qelVec3(10.0f, 20.0f, 30.0f);
    ASSERT_TRUE(g_pSaveManager->SaveGame(0));
    // The length of 5 is given because a string built from the literal alone would stop at the NUL
    // and hold four characters.
    m_baseDir.Write("saves/save_00.sav", WithBlock(m_baseDir.Read("saves/save_00.sav"), 0, std::string("QSAV\0", 5)));
    EXPECT_EQ(g_pSaveManager->CheckSaveFile(0), SAVECHECK_LOADABLE);
    EXPECT_NE(g_pSaveManager->GetSlotDescription(0), qelStr("Damaged Save"));
    qelStr reason;
    ASSERT_TRUE(g_pSaveManager->VerifySaveFile(0, reason)) << reason.c_str();

    Puppet()->vOrigin = qelVec3(600.0f, 600.0f, 0.0f);
    ASSERT_NO_FATAL_FAILURE(LoadSlot0WithThePuppetAt(qelVec3(10.0f, 20.0f, 30.0f)));
}

// The session first, then the world, then the game's objects, and the
// player's record after them.
TEST_F(SaveLoadTest, TheSessionWorldGameAndPlayerAreRestoredInThatOrder) {
    SessionRecorder session;
    qelObject::ConstructObject<LoadOrderActor>();
    Player().m_health = LoadOrderLog::SAVED_HEALTH;
    ASSERT_TRUE(g_pSaveManager->SaveGame(0));
    LeaveLevel();
    Player().m_health = 5.0f;
    Log order;
    // The log is local to this test, so the static pointer is set just for the load and cleared
    // right after it, before the log goes out of scope.
    LoadOrderLog::log = &order;
    g_pSaveManager->LoadSaveFile(0);
    LoadOrderLog::log = nullptr;
    // Neither entry mentions the player, yet the health is 81 afterwards, so the player's record
    // must have been read after both.
    EXPECT_EQ(order, (Log{"session after:", "game after: world"}));
    EXPECT_EQ(Player().m_health, LoadOrderLog::SAVED_HEALTH) << "the player's record came back last";
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_PLAY);
}

}  // namespace saveLoadTest
