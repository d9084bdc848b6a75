// Damaged save files against the running demo level: what the whole-file
// check refuses before the level is left (one message naming the file, no
// load requested, the player where he stands), what only an object's own
// reader finds (the load ends at the title screen with nothing half-made,
// or, chosen from the running level, returns to it), a header damaged to
// look older, and a write that fails half-way, which keeps the last good
// save.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "level/saveFileSupport.h"
#include "support/fullDisk.h"
#include "support/writerTemporaries.h"

using namespace leveltest;

namespace saveHostileTest {

// The archive's header with its block count replaced.
std::string WithCount(std::string archive, uint32 count) {
    std::memcpy(archive.data(), &count, sizeof(count));
    return archive;
}

// A mark table of three maps whose middle entry's mask is one empty block,
// which no writer makes: an empty mask is written as no block.
std::string MarksWithAnEmptyMaskBlock() {
    qelBlockArchive marks(qelBlockArchive::NEW);
    for (int32 mapID : {1, 2, 3}) {
        qelBlockArchive entry(qelBlockArchive::NEW);
        entry.Write(mapID);
        qelBlockArchive mask(qelBlockArchive::NEW);
        const uint8 bits[8] = {0x0f};
        mask.AddBlock(bits, mapID == 2 ? 0 : 8);
        entry.AddArchive(mask);
        marks.AddArchive(entry);
    }
    return ArchiveBytes(marks);
}

// The actor records of the object list whose components archive (the
// record's last block) holds a component, in list order.
std::vector<int32> ActorsWithComponents(const std::string& save) {
    std::string list = NestedBytes(save, {11, 23});
    qelBlockArchive archive(list.data(), static_cast<int32>(list.size()));
    std::vector<int32> found;
    for (int32 i = 0; i < archive.GetBlockCount(); i++) {
        qelBlockArchive record = Nested(archive, i);
        if (BlockText(record, 0) != "qelActor") continue;
        qelBlockArchive components = Nested(record, record.GetBlockCount() - 1);
        if (components.GetBlockCount() > 0) found.push_back(i);
    }
    return found;
}

// The object's id: its record's block 10 (after the class name, the class
// index, the origin, scale, angles, time stamp, net id and count).
int32 ObjectID(const std::string& save, int32 object) {
    std::string record = NestedBytes(save, {11, 23, object});
    qelBlockArchive archive(record.data(), static_cast<int32>(record.size()));
    return Int32At(archive, 10);
}

// The save with the first component of the actor record given the owner id
// (the component record's block 2).
std::string WithComponentOwner(const std::string& save, int32 actor, uint64 owner) {
    std::string record = NestedBytes(save, {11, 23, actor});
    qelBlockArchive archive(record.data(), static_cast<int32>(record.size()));
    const int32 components = archive.GetBlockCount() - 1;
    std::string id(8, '\0');
    std::memcpy(id.data(), &owner, sizeof(owner));
    return Changed(save, {11, 23, actor, components, 0}, [&id](const std::string& c) { return WithBlock(c, 2, id); });
}

struct HostileCase {
    const char* name;
    std::string file;
};

class SaveHostileTest : public SaveFileTest {
protected:
    // The play loop's stop, then the load of slot 3 the loop switch runs.
    void LeaveTheLevelAndLoadSlot3() {
        Player().m_puppet = nullptr;
        World().Unload();
        m_game->RemoveAllGameObjects();
        m_puppet = nullptr;
        m_game->Messages().Clear();
        g_pSaveManager->LoadSaveFile(3);
    }

    std::string Written() {
        Puppet()->vOrigin = qelVec3(10.0f, 20.0f, 30.0f);
        EXPECT_TRUE(g_pSaveManager->SaveGame(0));
        return m_baseDir.Read("saves/save_00.sav");
    }
    std::vector<std::string> Warnings() {
        std::vector<std::string> lines;
        for (uint32 i = 0; i < m_game->Messages().Count(); i++) lines.push_back(m_game->Messages()[i].text);
        return lines;
    }
    // Slot 3 holding the file, a load request is refused with one message
    // naming it, and the level goes on with the puppet (placed at 600, 600)
    // where it stood.
    void ExpectRefusedBeforeTheLevelIsLeft(const std::string& file) {
        m_baseDir.Write("saves/save_03.sav", file);
        m_game->Messages().Clear();
        m_game->m_pendingGameState = GAMESTATE_NONE;
        m_game->LoadGame(3);
        EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE) << "no load requested";
        const std::vector<std::string> warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("Couldn't load saves/save_03.sav: ", 0), 0u) << warnings[0];
        EXPECT_EQ(Player().m_puppet.Get(), Puppet());
        EXPECT_EQ(Puppet()->vOrigin, qelVec3(600.0f, 600.0f, 0.0f));
        EXPECT_TRUE(World().m_regions.Length() > 0) << "the level goes on";
    }
};

TEST_F(SaveHostileTest, AFileTheLoadWouldRefuseIsRefusedBeforeTheLevelIsLeft) {
    const std::string save = Written();
    const int32 mapsInHub = static_cast<int32>(m_game->m_hubInfoList[0].maps.Length());
    ASSERT_GT(mapsInHub, 0);
    const int32 actor = FindObject(save, "qelActor");
    ASSERT_GE(actor, 0);
    std::vector<HostileCase> cases = {
        {"the game block's hub id past the hubs",
         Changed(save, {11}, [](const std::string& g) { return WithBlock(g, 1, std::string("\x05\0\0\0", 4)); })},
        {"an object's class name without its NUL",
         Changed(save, {11, 23, actor}, [](const std::string& r) { return WithBlock(r, 0, std::string(8, 'q')); })},
        {"a game mode of an unknown class",
         Changed(save, {11, 21}, [](const std::string& r) { return WithBlock(r, 0, std::string("qelNoSuchMode\0", 14)); })},
        {"a game mode that is no game mode",
         Changed(save, {11, 21}, [](const std::string& r) { return WithBlock(r, 0, std::string("qelActor\0", 9)); })},
        {"an object list entry that is no archive",
         Changed(save, {11, 23}, [](const std::string& l) { return WithBlock(l, 0, std::string(16, '\x7f')); })},
        {"a count of 2^31 in the object list",
         Changed(save, {11, 23}, [](const std::string& l) { return WithCount(l, 0x80000000u); })},
        {"a count past the player block's bytes",
         Changed(save, {6}, [](const std::string& p) { return WithCount(p, 40); })},
        {"a mark entry without its map id", [&save] {
             qelBlockArchive entry(qelBlockArchive::NEW);
             entry.WriteBitMask(qelBitMask(64));
             qelBlockArchive marks(qelBlockArchive::NEW);
             marks.AddArchive(entry);
             return WithBlock(save, 8, ArchiveBytes(marks));
         }()},
        {"a mark entry whose mask is one empty block", WithBlock(save, 8, MarksWithAnEmptyMaskBlock())},
        {"the date without its NUL", WithBlock(save, 2, std::string(24, 'd'))},
        {"the trail block no archive", WithBlock(save, 12, std::string(8, 't'))},
        {"the session block short of a block", WithShortNested(save, 9)},
        {"the mode's hub intro of hub 7",
         Changed(save, {11, 21}, [](const std::string& r) {
             qelBlockArchive intro(qelBlockArchive::NEW);
             intro.Write(int16{7});
             intro.Write(int32{1});
             qelBlockArchive table(qelBlockArchive::NEW);
             table.AddArchive(intro);
             return WithBlock(r, 2 + 15, ArchiveBytes(table));
         })},
    };
    // The file cut inside each of its 13 blocks.
    std::string copy = save;
    qelBlockArchive file(copy.data(), static_cast<int32>(copy.size()));
    for (int32 block = 0; block < 13; block++) {
        int32 size = 0;
        const int32 offset = file.GetBlockOffset(block, &size);
        cases.push_back({"cut inside block", save.substr(0, static_cast<size_t>(offset + size / 2))});
    }

    Puppet()->vOrigin = qelVec3(600.0f, 600.0f, 0.0f);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedBeforeTheLevelIsLeft(c.file));
    }
    m_baseDir.Write("saves/save_03.sav", save);
    m_game->LoadGame(3);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_LOAD) << "the file as written passes";
}

TEST_F(SaveHostileTest, ADamagedActorRecordEndsTheLoadAtTheTitleWithNothingHalfMade) {
    const std::string save = Written();
    const int32 actor = FindObject(save, "qelActor");
    ASSERT_GE(actor, 0);
    // The actor's origin (its record's block 2) cut to one float.
    const std::string damaged =
        Changed(save, {11, 23, actor}, [](const std::string& r) { return WithBlock(r, 2, std::string(4, '\0')); });
    m_baseDir.Write("saves/save_03.sav", damaged);
    qelStr reason;
    ASSERT_TRUE(g_pSaveManager->VerifySaveFile(3, reason)) << "only the actor's reader can tell: " << reason.c_str();

    Player().m_puppet = nullptr;
    World().Unload();
    m_game->RemoveAllGameObjects();
    m_game->Messages().Clear();
    g_pSaveManager->LoadSaveFile(3);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    EXPECT_EQ(qelGame::cLocal->ErrorRaised(), true);
    const std::vector<std::string> messages = Warnings();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("Couldn't load saves/save_03.sav: ", 0), 0u) << messages.back();
    EXPECT_EQ(qelGameObject::First(), nullptr) << "what the load made is gone";
    EXPECT_EQ(World().m_regions.Length(), 0u) << "the world is unloaded";
    for (int32 list = 0; list < LINK_LIST_COUNT; list++) {
        EXPECT_EQ(g_pSaveManager->PendingLinkCount(static_cast<objectLinkList_t>(list)), 0);
    }
}

// A save from before saves carried the check value, damaged inside an
// object's record where only the object's own reader can tell, chosen from
// the running level: the load leaves the level, the reader refuses (never
// ending the program), and the level comes back as it was when the load was
// chosen, with the refusal kept for the Load Game Error box, not the title
// screen.
TEST_F(SaveHostileTest, AnOlderSaveThatFailsInsideItsObjectsReturnsToTheRunningLevel) {
    const std::string save = Written();
    const std::string older = WithBlock(save, 0, std::string("QSAV\0", 5));
    const int32 actor = FindObject(older, "qelActor");
    ASSERT_GE(actor, 0);
    const std::vector<int32> owners = ActorsWithComponents(older);
    ASSERT_GE(owners.size(), 2u);
    const uint64 pastThirtyTwoBits = (uint64{1} << 32) + static_cast<uint64>(ObjectID(older, owners[0]));
    const struct {
        const char* name;
        std::string file;
        std::string reason;
    } cases[] = {
        {"an actor's origin cut to one float",
         Changed(older, {11, 23, actor}, [](const std::string& r) { return WithBlock(r, 2, std::string(4, '\0')); }),
         "block 2 holds 8 bytes, fewer than the 12 read"},
        {"a component's owner id naming no object",
         WithComponentOwner(older, owners[0], ObjectID(older, owners[0]) ^ 0xFF00), "is no object read before it"},
        {"a component's owner id naming another actor",
         WithComponentOwner(older, owners[1], ObjectID(older, owners[0])), "belongs to"},
        {"a component's owner id past 32 bits, named whole", WithComponentOwner(older, owners[0], pastThirtyTwoBits),
         "its owner " + std::to_string(pastThirtyTwoBits) + " is no object read before it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_baseDir.Write("saves/save_03.sav", c.file);
        EXPECT_EQ(g_pSaveManager->CheckSaveFile(3), SAVECHECK_LOADABLE) << "no check value to refuse it";
        qelStr verified;
        EXPECT_TRUE(g_pSaveManager->VerifySaveFile(3, verified)) << "only the reader can tell: " << verified.c_str();

        Puppet()->vOrigin = qelVec3(600.0f, 600.0f, 0.0f);
        m_game->m_pendingGameState = GAMESTATE_NONE;
        m_game->LoadGame(3);
        ASSERT_EQ(m_game->m_pendingGameState, GAMESTATE_LOAD);
        LeaveTheLevelAndLoadSlot3();

        EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_PLAY) << "the level goes on, not the title screen";
        const std::vector<std::string> warnings = Warnings();
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.back().rfind("Couldn't load saves/save_03.sav: ", 0), 0u) << warnings.back();
        EXPECT_NE(warnings.back().find(c.reason), std::string::npos) << warnings.back();
        const refusedLoad_t refused = g_pSaveManager->TakeRefusedLoad();
        EXPECT_NE(std::string(refused.reason.c_str()).find(c.reason), std::string::npos) << "kept for the box";
        EXPECT_TRUE(refused.damaged);
        EXPECT_TRUE(g_pSaveManager->TakeRefusedLoad().reason.IsEmpty()) << "shown once";
        EXPECT_GT(World().m_regions.Length(), 0u) << "the level is back";
        ASSERT_NE(Player().m_puppet.Get(), nullptr);
        m_puppet = static_cast<qelPuppet*>(Player().m_puppet.Get());
        EXPECT_EQ(m_puppet->vOrigin, qelVec3(600.0f, 600.0f, 0.0f)) << "where it stood when the load was chosen";
        for (int32 list = 0; list < LINK_LIST_COUNT; list++) {
            EXPECT_EQ(g_pSaveManager->PendingLinkCount(static_cast<objectLinkList_t>(list)), 0);
        }
    }
}

// F9 right after dying: the save is an older one that only an object's
// reader refuses, the load is refused once the level was left, and the level
// that comes back holds the death where it stood, its wait included (a save
// file never holds one: only a living player saves), so the death runs on
// to the respawn once the box is closed.
TEST_F(SaveHostileTest, ALoadRefusedDuringADeathBringsTheDeathBackWithItsWait) {
    const std::string older = WithBlock(Written(), 0, std::string("QSAV\0", 5));
    const std::vector<int32> owners = ActorsWithComponents(older);
    ASSERT_FALSE(owners.empty());
    m_baseDir.Write("saves/save_03.sav", WithComponentOwner(older, owners[0], ObjectID(older, owners[0]) ^ 0xFF00));
    // A death half a second old, as the mode's death leaves it.
    Puppet()->Health = -999899.0f;
    Mode().m_deathTimer = qelGameModeSP::DEATH_WAIT_SECONDS - 0.5f;

    m_game->m_pendingGameState = GAMESTATE_NONE;
    m_game->LoadGame(3);
    ASSERT_EQ(m_game->m_pendingGameState, GAMESTATE_LOAD);
    LeaveTheLevelAndLoadSlot3();

    ASSERT_EQ(m_game->m_pendingGameState, GAMESTATE_PLAY) << "the level the load left comes back";
    ASSERT_NE(Player().m_puppet.Get(), nullptr);
    EXPECT_EQ(static_cast<qelPuppet*>(Player().m_puppet.Get())->Health, -999899.0f);
    EXPECT_EQ(Mode().m_deathTimer, qelGameModeSP::DEATH_WAIT_SECONDS - 0.5f) << "the death's wait goes on";
    EXPECT_EQ(Mode().m_lives, 3) << "no life is taken until the wait is over";
}

// A sound save of a level no package holds now (the mod it came from taken
// away): the load is refused naming the level, and the file is not called
// damaged, whether the load was chosen in the level or from the title.
TEST_F(SaveHostileTest, ASaveWhoseLevelIsGoneIsRefusedNamingTheLevelNotAsDamaged) {
    const std::string older = WithBlock(Written(), 0, std::string("QSAV\0", 5));
    const std::string otherLevel = Changed(older, {10}, [](const std::string& world) {
        return WithBlock(world, 0, std::string("levels/other.map\0", 17));
    });
    const char* reason = "the level levels/other.map is not found";
    for (const bool fromTheLevel : {true, false}) {
        SCOPED_TRACE(fromTheLevel ? "chosen in the level" : "chosen with no level to go back to");
        m_baseDir.Write("saves/save_03.sav", otherLevel);
        if (fromTheLevel) {
            m_game->m_pendingGameState = GAMESTATE_NONE;
            m_game->LoadGame(3);
            ASSERT_EQ(m_game->m_pendingGameState, GAMESTATE_LOAD);
        }
        LeaveTheLevelAndLoadSlot3();

        EXPECT_EQ(m_game->m_pendingGameState, fromTheLevel ? GAMESTATE_PLAY : GAMESTATE_TITLE);
        const std::vector<std::string> warnings = Warnings();
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.back(), std::string("Couldn't load saves/save_03.sav: ") + reason + "\n");
        const refusedLoad_t refused = g_pSaveManager->TakeRefusedLoad();
        EXPECT_STREQ(refused.reason.c_str(), reason);
        EXPECT_FALSE(refused.damaged);
        if (!fromTheLevel) continue;
        EXPECT_GT(World().m_regions.Length(), 0u) << "the level is back";
        m_puppet = static_cast<qelPuppet*>(Player().m_puppet.Get());
    }
}

// A mark table whose middle entry cannot be read, read by the load itself
// (past the check, as an older save's objects are): the load is refused
// with the entry named, and none of the table's marks stays, neither the
// entry before the bad one nor the one after.
TEST_F(SaveHostileTest, AMarkEntryTheLoadCannotReadRefusesTheWholeSave) {
    const std::string damaged = WithBlock(Written(), 8, MarksWithAnEmptyMaskBlock());
    m_baseDir.Write("saves/save_03.sav", damaged);
    Saves().KeepRunningGame();
    LeaveTheLevelAndLoadSlot3();

    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_PLAY) << "the level left comes back";
    const std::vector<std::string> warnings = Warnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().rfind("Couldn't load saves/save_03.sav: the actor marks: entry 1: ", 0), 0u)
        << warnings.back();
    for (int32 mapID : {1, 2, 3}) EXPECT_EQ(g_pSaveManager->ActorMask(mapID), nullptr) << "map " << mapID;
    EXPECT_GT(World().m_regions.Length(), 0u);
    EXPECT_NE(Player().m_puppet.Get(), nullptr);
}

// A save whose header was damaged so that its magic block lost the room for
// the check value is not taken for a save from before the check: it is
// damaged, and refused whole.
TEST_F(SaveHostileTest, ANewSaveWhoseMagicBlockWasShortenedKeepsItsCheck) {
    std::string shortened = Written();
    // The header: the block count, then each block's offset; block 1's
    // offset is the magic block's end.
    int32 formatAt = 0;
    std::memcpy(&formatAt, shortened.data() + 8, 4);
    formatAt -= 8;
    std::memcpy(shortened.data() + 8, &formatAt, 4);
    m_baseDir.Write("saves/save_03.sav", shortened);
    EXPECT_EQ(g_pSaveManager->GetSlotDescription(3), qelStr("Damaged Save"));
    EXPECT_EQ(g_pSaveManager->CheckSaveFile(3), SAVECHECK_UNREADABLE);
    Puppet()->vOrigin = qelVec3(600.0f, 600.0f, 0.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectRefusedBeforeTheLevelIsLeft(shortened));
}

// A save the game wrote, with bytes changed where no structural rule can
// see it (inside values, texts and object records): the list shows it as
// damaged, the menu's check refuses it, and a load request is refused whole
// before the level is left.
TEST_F(SaveHostileTest, ASaveWithBytesChangedAnywhereIsRefusedWhole) {
    const std::string save = Written();
    ASSERT_GT(save.size(), 4096u);
    struct Change {
        const char* name;
        size_t offset;
        size_t count;
    };
    const size_t size = save.size();
    const Change changes[] = {
        {"one byte in the date", 100, 1},
        {"50 bytes at a fifth", size / 5, 50},
        {"one byte in the middle", size / 2, 1},
        {"40 bytes at three quarters", size * 3 / 4, 40},
        {"the last byte", size - 1, 1},
    };
    Puppet()->vOrigin = qelVec3(600.0f, 600.0f, 0.0f);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        std::string damaged = save;
        for (size_t i = c.offset; i < c.offset + c.count; i++) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
        m_baseDir.Write("saves/save_03.sav", damaged);
        EXPECT_EQ(g_pSaveManager->GetSlotDescription(3), qelStr("Damaged Save"));
        EXPECT_EQ(g_pSaveManager->CheckSaveFile(3), SAVECHECK_UNREADABLE);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedBeforeTheLevelIsLeft(damaged));
    }
}

// A disk that fills during the write: the file-size limit stops it half-way.
TEST_F(SaveHostileTest, AWriteThatFailsHalfWayKeepsTheLastGoodSave) {
    const std::string save = Written();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = g_pSaveManager->SaveGame(0);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(g_pSaveManager->TakeSaveFailure(), "File too large");
    EXPECT_EQ(m_baseDir.Read("saves/save_00.sav"), save);
    EXPECT_EQ(WriterTemporaries(m_baseDir.Path() / "saves"), "") << "no leftovers";
}

// A full disk, which the system may report only at the close: the save says
// why and the last good one stays.
TEST_F(SaveHostileTest, AFullDiskSaysWhyAndKeepsTheLastGoodSave) {
    RUN_ON_A_FULL_DISK();
    MOUNT_FULL_FOLDER(full, m_baseDir.Path() / "saves", 4 << 20);
    const std::string save = Written();
    full.Fill();
    m_levelSystem.Forget();
    EXPECT_FALSE(g_pSaveManager->SaveGame(0));
    EXPECT_EQ(m_baseDir.Read("saves/save_00.sav"), save);
    const std::string path = (m_baseDir.Path() / "saves/save_00.sav").string();
    EXPECT_EQ(m_levelSystem.Warnings(),
              std::vector<std::string>{"Could not save " + path + ": " + full.Reason() + "; the old save is kept\n"});
    EXPECT_EQ(std::string(g_pSaveManager->TakeSaveFailure().c_str()), full.Reason()) << "for the box that says so";
    EXPECT_EQ(WriterTemporaries(m_baseDir.Path() / "saves"), "");
}

}  // namespace saveHostileTest