// Effects in save games on the demo level: the particle's record, round
// trips of particles, trails, edges and a shake through the save manager's
// object block and the trail block, and damaged saves. The level's own
// actors are sent away first, so that the saves hold the effects alone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/blockArchive.h"
#include "game/particles/effectSaves.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/saves/saveManager.h"
#include "game/screenShake/screenShake.h"
#include "game/trail/trail.h"
#include "game/trail/trailEdge.h"
#include "game/trail/trailManager.h"
#include "level/levelTestSupport.h"
#include "math/random.h"
#include "support/effectSaveBytes.h"
#include "support/particleTypes.h"

using namespace leveltest;

namespace effectSaveTest {

const qelVec3 START(400.0f, 400.0f, 40.0f);

// Blocks of a particle's record: the class name and number, the game-object
// base, then the particle's own.
constexpr int32 FIRST_OWN_BLOCK = 2 + qelGameObject::SAVE_BLOCK_COUNT;
// The fifth of the particle's own blocks. The one just before it holds the index of the definition
// within the named file, which the damage tests reach as NAME_BLOCK - 1.
constexpr int32 NAME_BLOCK = FIRST_OWN_BLOCK + 4;
// The 40 blocks of the size table take offsets 0 to 39, so this is the first block after them. The
// nested archive of trail ids follows two blocks later, at offset 42.
constexpr int32 CLIP_BLOCK = FIRST_OWN_BLOCK + 40;
constexpr int32 TRAILS_BLOCK = CLIP_BLOCK + 2;
// Counts the whole record, with the class and base blocks in front: FIRST_OWN_BLOCK + 45. It
// therefore also serves as the end of a loop over the particle's own blocks.
constexpr int32 RECORD_BLOCKS = TRAILS_BLOCK + 3;  // the weapon id and the joint follow

struct savedBytes_t {
    std::string bytes;
};

// Gives each test an empty object list on the loaded level, three particle files of its own, and
// helpers that save, load and take snapshots. The snapshots hold ids and values, not pointers,
// because a load deletes the objects they describe.
class EffectSaveTest : public LoadedDemoLevelTest {
protected:
    void SetUp() override {
        LoadedDemoLevelTest::SetUp();
        ForgetParticleTypes();
        qelGame::cParticleManager->Init();
        m_game->RemoveAllGameObjects();
        // Collides with walls and sticks to static meshes, which gives the round trip a particle
        // that is still settling when the save is made.
        m_baseDir.Write("particles/arrow.particle",
                        "fx [1] = { typeID = -1 { probability = 100 instances = 1 frames = 30 gravity = 0 "
                        "bPolygonCollision = 1 bStickToStaticMesh = 1 onCollideWall = 1 stickDepth = 16 "
                        "trail = \"trails/tracer.trail\" } }\n");
        // The delay keeps this one waiting through the first ticks of the round trip. It has no
        // trail, so the damage tests also use it as the plain particle beside the two that carry
        // trails.
        m_baseDir.Write("particles/late.particle",
                        "fx [1] = { typeID = -1 { probability = 100 instances = 1 frames = 100 maxDelay = -20 "
                        "velocity = 60 direction = { 0 1 0 } } }\n");
        // Its 10000 frames far outlast the few dozen ticks a test runs, so it goes only when a
        // test removes it or a load leaves it out. Each one brings a trail from its definition.
        m_baseDir.Write("particles/still.particle",
                        "fx [1] = { typeID = -1 { probability = 100 instances = 1 frames = 10000 "
                        "trail = \"trails/tracer.trail\" } }\n");
    }
    void TearDown() override {
        // The list goes as a whole first: the particles' own deletion leaves
        // trails still holding them when a save gave two particles one id.
        m_game->RemoveAllGameObjects();
        ForgetParticleTypes();
        g_pEffectSaves->EmptyPools();
        g_pEffectSaves->ClearTrailMaps();
        // The base class goes last, because the steps above still use the game it set up.
        LoadedDemoLevelTest::TearDown();
    }

    // The region is looked up from the position, so callers pass only a point. Tests that need a
    // moving particle set m_velocity on the result.
    qelParticle* Spawn(const char* name, const qelVec3& at, int32 attachCode = -1) {
        return qelGame::cParticleManager->SpawnParticles(qelStr(name), nullptr, qelVec3(0, 0, 0), at,
                                                         qelQuat(0, 0, 0, 1), World().FindRegionAtPoint(nullptr, at),
                                                         nullptr, attachCode, 0, qelParticleManager::NET_BY_DEFINITION);
    }

    static std::string Save() { return SaveEffectBytes(); }

    // The load's order: pools emptied, maps cleared, objects read (links
    // resolved), the live trails, the particles relinked. False when the
    // object block was refused; the live list is checked empty before the relink.
    bool Load(std::string& bytes) {
        m_game->RemoveAllGameObjects();
        g_pEffectSaves->EmptyPools();
        g_pEffectSaves->ClearTrailMaps();
        qelBlockArchive archive(bytes.data(), static_cast<int32>(bytes.size()));
        // A refusal returns before the trail block and the relink, so the callers that expect
        // false see just what the object reader left behind.
        if (!g_pSaveManager->ReadGameObjects(archive)) return false;
        // Particles that have been read wait on the manager's pending list. They join the live
        // list only in RelinkLoadedParticles, so one found live here was linked too early.
        EXPECT_EQ(qelParticle::LiveCount(), 0) << "nothing live before the relink";
        EXPECT_EQ(qelParticle::FirstLive(), nullptr);
        EXPECT_TRUE(g_pEffectSaves->DeserializeTrails(archive));
        g_pEffectSaves->RelinkLoadedParticles();
        return true;
    }

    static void Tick(int32 count) {
        for (int32 i = 0; i < count; i++) qelGame::cLocal->TickGameObjects();
    }

    // The particles a save holds: those not removed.
    static std::vector<int32> LiveIDs() {
        // The ids keep the order of the live list, so comparing two results checks the order as
        // well as the members.
        std::vector<int32> ids;
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) {
            if (!p->IsStale()) ids.push_back(p->objID);
        }
        return ids;
    }
    static std::vector<int32> TrailIDs() {
        std::vector<int32> ids;
        for (qelTrail* t = qelGame::cTrailManager->FirstLive(); t; t = qelGame::cTrailManager->NextLive(t)) {
            ids.push_back(t->objID);
        }
        return ids;
    }
    // Every trail's edges and every particle's trails, by id.
    static std::map<int32, std::vector<int32>> Lists() {
        // Trails are keyed by their id and particles by the negated id, so that one map holds both
        // kinds apart. A trail without edges or a particle without trails gets no entry, since
        // entries are made only inside the inner loops.
        std::map<int32, std::vector<int32>> lists;
        for (qelTrail* t = qelGame::cTrailManager->FirstLive(); t; t = qelGame::cTrailManager->NextLive(t)) {
            for (qelTrailEdge* e = t->FirstEdge(); e; e = t->NextEdge(e)) lists[t->objID].push_back(e->objID);
        }
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) {
            if (p->IsStale()) continue;
            qelGameObjectNode& trails = p->TrailList();
            // The list is a ring with the particle's own node as its head, so the walk ends on
            // coming back to that node, and an empty list ends it at once.
            for (qelGameObjectNode* n = trails.next; n != &trails; n = n->next) {
                lists[-p->objID].push_back(n->owner->objID);
            }
        }
        return lists;
    }
    struct state_t {
        qelVec3 origin;
        float settle;
        bool stale;
    };
    // A snapshot of every object by id, stale ones included. Objects that are not particles get a
    // settle of 0, which lets the comparison treat all kinds alike.
    static std::map<int32, state_t> Objects() {
        std::map<int32, state_t> objects;
        for (qelGameObject* o = qelGameObject::First(); o; o = o->Next()) {
            const float settle = o->IsKindOf(qelParticle::s_runtimeClass) ? static_cast<qelParticle*>(o)->m_settle : 0;
            objects[o->objID] = {o->vOrigin, settle, o->IsStale()};
        }
        return objects;
    }

    // Leaves the save on disk under the working directory. The tests compare the strings in memory
    // and do not read these files back.
    static void WriteOutput(const char* name, const std::string& bytes) {
        std::filesystem::create_directories("test-output");
        std::ofstream(std::string("test-output/") + name, std::ios::binary) << bytes;
    }
};

// ---------------------------------------------------------------------------
// The record

int32 Padded(int32 size) { return (size + 7) & ~7; }

// Checks the layout of one record block by block, then reads the same record back into a second
// particle beside the original. The fields set by hand have distinct values, so that a swapped
// pair of blocks would show.
TEST_F(EffectSaveTest, TheParticleRecordHoldsItsTableInOrder) {
    qelMath::RestoreRandomSeed(5);
    qelParticle* p = Spawn("particles/still.particle", START);
    ASSERT_NE(p, nullptr);
    p->m_attachCode = -8;
    // The definition already gave the particle one trail; this second one makes the order of the
    // saved ids worth checking.
    ASSERT_NE(qelGame::cTrailManager->SpawnTrail(qelStr("trails/tracer.trail"), p), nullptr);
    std::vector<int32> trailIDs;
    for (qelGameObjectNode* n = p->TrailList().next; n != &p->TrailList(); n = n->next) trailIDs.push_back(n->owner->objID);
    ASSERT_EQ(trailIDs.size(), 2u);
    p->m_joint = 7;
    p->m_weaponID = 3;
    p->m_settle = 55.0f;

    qelBlockArchive list(qelBlockArchive::NEW);
    list.WriteObject(*p);
    qelBlockArchive record;
    ASSERT_TRUE(list.GetArchive(0, record));
    ASSERT_EQ(record.GetBlockCount(), RECORD_BLOCKS);
    // The name has 24 characters, 25 with its NUL, so its block is expected to take 32 bytes.
    const int32 name = static_cast<int32>(std::strlen("particles/still.particle")) + 1;
    // Sizes before padding. Blocks are filled up to a multiple of 8, so an entry of 4 or 2 is
    // expected as 8 and one of 12 as 16, while 16 and 64 stay as they are.
    const int32 table[40] = {4,  4,  4,  8,  name, 4,  4,  4,  12, 12, 12, 12, 4, 16, 12, 12, 4, 16, 16, 64,
                             16, 16, 16, 12, 8,    8,  8,  4,  4,  4,  4,  4,  4, 4,  4,  4,  2, 12, 12, 4};
    for (int32 i = 0; i < 40; i++) {
        int32 size = 0;
        record.GetBlockOffset(FIRST_OWN_BLOCK + i, &size);
        // The message counts from 1, so the attach code at offset 35 would be reported as block
        // 36.
        EXPECT_EQ(size, Padded(table[i])) << "block " << i + 1;
    }
    for (int32 block = FIRST_OWN_BLOCK; block < FIRST_OWN_BLOCK + 3; block++) {
        EXPECT_EQ(*reinterpret_cast<const int32*>(record.GetBlock(block)), 0) << "no parent, owner or pickup";
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(record.GetBlock(NAME_BLOCK)), "particles/still.particle");
    EXPECT_EQ(*reinterpret_cast<const int32*>(record.GetBlock(FIRST_OWN_BLOCK + 35)), -8) << "the attach code";
    qelBlockArchive trails;
    ASSERT_TRUE(record.GetArchive(TRAILS_BLOCK, trails));
    ASSERT_EQ(trails.GetBlockCount(), 2);
    // The nested archive holds one object id per block, in the order of the particle's own list.
    for (int32 i = 0; i < 2; i++) EXPECT_EQ(*reinterpret_cast<const int32*>(trails.GetBlock(i)), trailIDs[i]);
    EXPECT_EQ(*reinterpret_cast<const int32*>(record.GetBlock(TRAILS_BLOCK + 1)), 3) << "the weapon";
    EXPECT_EQ(*reinterpret_cast<const int32*>(record.GetBlock(TRAILS_BLOCK + 2)), 7) << "the joint";

    // Read back: nothing queued for the three links, the trails noted for the relink.
    g_pEffectSaves->ClearTrailMaps();
    list.SetCursor(-1);
    auto* back = static_cast<qelParticle*>(list.ReadObject(qelGameObject::s_runtimeClass));
    ASSERT_NE(back, nullptr);
    for (objectLinkList_t links : {LINK_ACTOR, LINK_PARTICLE}) EXPECT_EQ(g_pSaveManager->PendingLinkCount(links), 0);
    // One entry although the particle has two trails: the map counts the particles that own
    // trails.
    EXPECT_EQ(qelGame::cTrailManager->OwnerMapCount(), 1);
    EXPECT_EQ(back->Owner(), nullptr);
    EXPECT_EQ(back->ParentParticle(), nullptr);
    EXPECT_EQ(back->m_pickupActor.Get(), nullptr);
    EXPECT_EQ(back->m_attachCode, -8);
    EXPECT_EQ(back->m_joint, 7);
    EXPECT_EQ(back->m_weaponID, 3);
    EXPECT_EQ(back->m_settle, 55.0f);
    // The same pointer, not just equal contents: the saved name and index lead back to the
    // definition that is already loaded.
    EXPECT_EQ(back->m_pInfo, p->m_pInfo);
    EXPECT_EQ(back->m_velocity, p->m_velocity);
    EXPECT_EQ(back->m_pRegion, p->m_pRegion);
    EXPECT_EQ(qelGame::cParticleManager->PendingCount(), 1);
    g_pSaveManager->ClearObjectLinks();
    delete back;
    EXPECT_EQ(qelGame::cParticleManager->PendingCount(), 0) << "a particle that goes leaves the pending list";

    // Without trails: an empty nested archive and no map entry.
    g_pEffectSaves->ClearTrailMaps();
    // The original loses its trails and is written again, which covers the other case of the trail
    // block with the same particle.
    p->RemoveTrails();
    qelBlockArchive bare(qelBlockArchive::NEW);
    bare.WriteObject(*p);
    ASSERT_TRUE(bare.GetArchive(0, record));
    ASSERT_TRUE(record.GetArchive(TRAILS_BLOCK, trails));
    EXPECT_EQ(trails.GetBlockCount(), 0);
    back = static_cast<qelParticle*>(bare.ReadObject(qelGameObject::s_runtimeClass));
    EXPECT_EQ(qelGame::cTrailManager->OwnerMapCount(), 0);
    g_pSaveManager->ClearObjectLinks();
    delete back;
}

// ---------------------------------------------------------------------------
// Saves taken apart

// The save as three parts: the serial counter, the object records and the trail block.
struct saveParts_t {
    // One record per object, in the order of the game's object list; RecordOf relies on that order
    // to find the entry to damage.
    std::vector<std::string> records;
    std::string serial;
    std::string trails;
};

std::string BlockBytes(qelBlockArchive& archive, int32 block) {
    int32 size = 0;
    const uint8* data = archive.GetBlock(block, &size);
    // The length is given explicitly because the data is binary and may hold zero bytes, at which
    // a plain C string would end.
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

std::string ArchiveBytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    // Copies the bytes out, so that the result outlives the archive, which is a local in the
    // callers.
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

saveParts_t Split(std::string& bytes) {
    saveParts_t parts;
    qelBlockArchive save(bytes.data(), static_cast<int32>(bytes.size()));
    parts.serial = BlockBytes(save, 0);
    parts.trails = BlockBytes(save, 2);
    qelBlockArchive list;
    // The middle block is an archive of its own with one block per object, so it is opened in turn
    // instead of being kept whole.
    save.GetArchive(1, list);
    for (int32 i = 0; i < list.GetBlockCount(); i++) parts.records.push_back(BlockBytes(list, i));
    return parts;
}

// Undoes Split, so the blocks must go back in the same order: counter, object list, trails. With
// an unchanged saveParts_t it rebuilds the save; with one changed record the rest stays as it was.
std::string Join(const saveParts_t& parts) {
    qelBlockArchive save(qelBlockArchive::NEW);
    save.AddBlock(parts.serial.data(), static_cast<int32>(parts.serial.size()));
    qelBlockArchive list(qelBlockArchive::NEW);
    for (const std::string& record : parts.records) list.AddBlock(record.data(), static_cast<int32>(record.size()));
    save.AddArchive(list);
    save.AddBlock(parts.trails.data(), static_cast<int32>(parts.trails.size()));
    return ArchiveBytes(save);
}

// The record with one block replaced.
std::string WithBlock(std::string record, int32 block, const std::string& contents) {
    // The record is rebuilt instead of patched, because the replacement may be shorter or longer
    // than the old block. All other blocks are copied at their old index, so the block constants
    // still hold for the result.
    qelBlockArchive in(record.data(), static_cast<int32>(record.size()));
    qelBlockArchive out(qelBlockArchive::NEW);
    for (int32 i = 0; i < in.GetBlockCount(); i++) {
        if (i == block) out.AddBlock(contents.data(), static_cast<int32>(contents.size()));
        else out.AddBlockFrom(in, i);
    }
    return ArchiveBytes(out);
}

// The definition index takes an 8-byte block, so a replacement has to be 8 bytes as well; a
// shorter one would test the size check instead of the value.
std::string Int64Bytes(int64 value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

// Packs the floats without gaps. Four of them fill the 16 bytes of WHITE_BLOCK, three the 12 of
// VELOCITY_BLOCK and one the 4 of LIFE_BLOCK.
std::string FloatBytes(std::initializer_list<float> values) {
    std::string bytes;
    for (float value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
    return bytes;
}

// Blocks of the particle's own record that hold numbers (see the record's table).
constexpr int32 WHITE_BLOCK = FIRST_OWN_BLOCK + 17;
constexpr int32 VELOCITY_BLOCK = FIRST_OWN_BLOCK + 23;
constexpr int32 LIFE_BLOCK = FIRST_OWN_BLOCK + 28;

// Builds a trail block by hand, one id per block, so that a test can repeat ids or name one that
// no object has.
std::string IDList(const std::vector<int32>& ids) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    for (int32 id : ids) nested.Write(id);
    return ArchiveBytes(nested);
}

// ---------------------------------------------------------------------------
// Round trips


TEST_F(EffectSaveTest, ParticlesTrailsAndAShakeComeBackAsTheyWere) {
    // The test saves in mid-flight and runs on for 30 ticks, then loads, runs the same 30 ticks
    // again and expects the same world. A fixed seed makes the scene the same on every run.
    qelMath::RestoreRandomSeed(1001);
    // Ten shots with tracers, spread round the compass, 10 units a tick.
    for (int32 i = 0; i < 10; i++) {
        qelParticle* shot = Spawn("particles/bullet.particle", START + qelVec3(0, 0, static_cast<float>(i)));
        ASSERT_NE(shot, nullptr);
        // 0.6283 radians is a tenth of a full turn, so the ten shots leave 36 degrees apart.
        const float angle = static_cast<float>(i) * 0.6283f;
        shot->m_velocity = qelVec3(std::sin(angle), std::cos(angle), 0.1f) * 600.0f;
    }
    // A shot that sticks in the block on the start floor's west side.
    qelParticle* stuck = Spawn("particles/arrow.particle", qelVec3(100, 400, 32));
    ASSERT_NE(stuck, nullptr);
    // At 600 a shot moves 10 units a tick, so 900 gives 15. The six ticks below carry the arrow at
    // most 90 units, from x 100 to x 190, and it must meet the block within that stretch.
    stuck->m_velocity = qelVec3(900.0f, 0.0f, 0.0f);
    // One still in its delay, and one whose trail will outlive it.
    qelParticle* late = Spawn("particles/late.particle", START);
    ASSERT_NE(late, nullptr);
    qelParticle* doomed = Spawn("particles/still.particle", START + qelVec3(50, 0, 0));
    ASSERT_NE(doomed, nullptr);
    // Fills the scene up to 44 live particles, a few above the 40 that are required at the save.
    // The limit of 20 rounds ends the loop even if the spawns yield nothing.
    for (int32 i = 0; qelParticle::LiveCount() < 44 && i < 20; i++) {
        Spawn("particles/sparks.particle", START + qelVec3(static_cast<float>(20 * i - 200), 0, 30));
    }
    qelScreenShakeEmitter::SpawnShake(qelVec3(50, 50, 100), START, 1000.0f, true);
    // Long enough for the arrow to stick, short of the tracers' 10 ticks.
    Tick(6);
    ASSERT_TRUE(stuck->m_flags & FXF_STICK_STATIC);
    ASSERT_GT(stuck->m_settle, 0.0f) << "still wobbling";
    EXPECT_GT(late->m_delay, 0.0f) << "still waiting";
    ASSERT_TRUE(doomed->TrailList().IsLinked());
    // The trail is fetched while its particle still holds it, since the list is reached through
    // the particle.
    auto* orphan = static_cast<qelTrail*>(doomed->TrailList().next->owner);
    doomed->Remove();
    // One tick after the removal the trail is still linked and its owner is stale but not yet
    // gone. This is the state the save has to cope with.
    Tick(1);
    ASSERT_TRUE(orphan->IsLinked());
    ASSERT_TRUE(orphan->Owner()->IsStale());
    // The id stands for the trail from here on, because the trail is gone after the 30 ticks and
    // the pointer must not be used then.
    const int32 orphanID = orphan->objID;
    ASSERT_GE(qelParticle::LiveCount(), 40);
    ASSERT_GE(TrailIDs().size(), 3u);

    std::string first = Save();
    WriteOutput("effects_save_1.bin", first);
    const std::vector<int32> liveBefore = LiveIDs();
    const std::vector<int32> trailsBefore = TrailIDs();
    const auto listsBefore = Lists();
    // Taken at the moment of the save and put back after the load, so that both runs of 30 ticks
    // draw the same random numbers.
    const uint64 seed = qelMath::GetRandomSeed();
    // Moves the game well away from the saved state, so the load has real changes to undo and
    // cannot pass by leaving things alone.
    Tick(30);
    const auto unsaved = Objects();

    EXPECT_EQ(unsaved.count(orphanID), 0u);

    ASSERT_TRUE(Load(first));
    bool orphanBack = false;
    for (qelTrail* t = qelGame::cTrailManager->FirstLive(); t; t = qelGame::cTrailManager->NextLive(t)) {
        if (t->objID != orphanID) continue;
        orphanBack = true;
        EXPECT_EQ(t->Owner(), nullptr) << "restored without its stale owner";
    }
    EXPECT_TRUE(orphanBack);
    EXPECT_EQ(LiveIDs(), liveBefore) << "grouped and ordered as at the save";
    EXPECT_EQ(TrailIDs(), trailsBefore);
    EXPECT_EQ(Lists(), listsBefore);
    // Comparing whole saves also covers fields that the snapshots leave out, as long as they are
    // written to the record.
    std::string second = Save();
    WriteOutput("effects_save_2.bin", second);
    EXPECT_TRUE(first == second) << "a restored game saves the same bytes";

    qelMath::RestoreRandomSeed(seed);
    Tick(30);
    const auto restored = Objects();
    // Equal sizes, together with finding every id below, mean that neither run has an object the
    // other lacks.
    ASSERT_EQ(restored.size(), unsaved.size());
    for (const auto& [id, state] : unsaved) {
        SCOPED_TRACE(id);
        auto it = restored.find(id);
        ASSERT_NE(it, restored.end());
        // Exact equality is intended: the same state and the same seed must replay to the same
        // floats, with no tolerance.
        EXPECT_EQ(it->second.origin, state.origin);
        EXPECT_EQ(it->second.settle, state.settle);
        EXPECT_EQ(it->second.stale, state.stale);
    }
    EXPECT_EQ(restored.count(orphanID), 0u) << "the ownerless trail went once its edges died";
}

// A trail is found again by its file's name: a file changed between the save
// and the load gives the current contents.
TEST_F(EffectSaveTest, ATrailFileChangedSinceTheSaveIsReadByName) {
    qelParticle* p = Spawn("particles/still.particle", START);
    ASSERT_NE(p, nullptr);
    std::string bytes = Save();
    qelGame::cTrailManager->FreeDefinitions();
    // With the definitions freed and forgotten, the load has to go to the file again and so meets
    // the new contents written below.
    qelGame::cTrailManager->ForgetDefinitions();
    m_baseDir.Write("trails/tracer.trail", "trail { totalTime = 77 edgeTime = 5 }\n");
    ASSERT_TRUE(Load(bytes));
    qelTrail* trail = qelGame::cTrailManager->FirstLive();
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->m_pInfo->totalTime, 77.0f * 4.0f) << "77 units of 4 ticks";
    EXPECT_EQ(trail->Owner(), qelParticle::FirstLive());
    // The changed definition is dropped again, so that it does not stay with the trail manager
    // after this test.
    qelGame::cTrailManager->ForgetDefinitions();
}

// ---------------------------------------------------------------------------
// Damaged saves

class DamagedEffectSaveTest : public EffectSaveTest {
protected:
    // Two particles with a trail each and one without. Damage to one carrier can then be told
    // apart from its effect on the other particles.
    void SetUp() override {
        EffectSaveTest::SetUp();
        m_carrier = Spawn("particles/still.particle", START);
        m_other = Spawn("particles/still.particle", START + qelVec3(30, 0, 0));
        m_plain = Spawn("particles/late.particle", START);
        ASSERT_TRUE(m_carrier && m_other && m_plain);
        Tick(3);
        // Set after the ticks, directly before the tests save. It lies beyond the sprite sheet,
        // and a load is expected to turn it into 0.
        m_plain->m_spriteFrame = 999;
    }
    // The index of the record of that object.
    int32 RecordOf(const qelGameObject* object) {
        // Works because records are written in the order of this list. Call it while the object
        // still exists and after the last spawn before the save, as a changed list could shift the
        // index.
        int32 index = 0;
        for (qelGameObject* o = qelGameObject::First(); o; o = o->Next(), index++) {
            if (o == object) return index;
        }
        return -1;
    }
    std::string Warnings() {
        // All messages are joined into one string, so a single find covers them. Tests call Forget
        // before a load, which keeps earlier messages out.
        std::string all;
        for (const std::string& w : m_levelSystem.Warnings()) all += w;
        return all;
    }

    // These pointers are good only until the first Load, which removes every object. The tests
    // therefore copy ids and record indexes beforehand.
    qelParticle* m_carrier = nullptr;
    qelParticle* m_other = nullptr;
    qelParticle* m_plain = nullptr;
};

// Every block of a particle's record emptied, and a name without its end,
// fails the object block with a message; nothing of the load stays.
TEST_F(DamagedEffectSaveTest, AShortBlockFailsTheLoadWithAMessage) {
    std::string bytes = Save();
    const saveParts_t parts = Split(bytes);
    const int32 record = RecordOf(m_carrier);
    for (int32 block = FIRST_OWN_BLOCK; block < RECORD_BLOCKS; block++) {
        SCOPED_TRACE(block);
        // Each pass starts from the undamaged parts, so exactly one block is empty and the failure
        // can be traced to it.
        saveParts_t damaged = parts;
        damaged.records[record] = WithBlock(parts.records[record], block, "");
        std::string save = Join(damaged);
        m_levelSystem.Forget();
        EXPECT_FALSE(Load(save));
        EXPECT_NE(Warnings().find("ReadGameObjects"), std::string::npos) << Warnings();
        EXPECT_EQ(qelGameObject::First(), nullptr) << "the objects read so far went";
        // Refused particles must leave the pending list too, or a later relink would reach objects
        // that have been deleted.
        EXPECT_EQ(qelGame::cParticleManager->PendingCount(), 0);
    }
    saveParts_t damaged = parts;
    // At 24 bytes the name is already a multiple of 8, so no padding zero is added that would end
    // the string by accident.
    damaged.records[record] = WithBlock(parts.records[record], NAME_BLOCK, "particles/abcdefghijklmn");  // 24, no NUL
    std::string save = Join(damaged);
    m_levelSystem.Forget();
    EXPECT_FALSE(Load(save));
    EXPECT_NE(Warnings().find("terminating NUL"), std::string::npos) << Warnings();
}

// What the load can do without, it leaves out with a warning and goes on.
TEST_F(DamagedEffectSaveTest, WhatCannotBeRestoredIsLeftOutAndTheRestLoads) {
    std::string bytes = Save();
    const saveParts_t parts = Split(bytes);
    const int32 live = qelParticle::LiveCount();
    const int32 carrierID = m_carrier->objID;
    const int32 plainID = m_plain->objID;
    const std::vector<int32> trails = TrailIDs();
    ASSERT_EQ(trails.size(), 2u);
    struct row_t {
        const char* what;
        std::function<void(saveParts_t&)> damage;
        const char* warning;  // empty: none
        // Either the full count or one less, when the carrier itself is left out. Its trail stays
        // in the live list even then and goes on without an owner.
        int32 liveAfter;
        std::vector<int32> trailsAfter;  // the live trails in order
    };
    // Looked up once before the loop, because the first load deletes the object that m_carrier
    // points to.
    const int32 carrier = RecordOf(m_carrier);
    const row_t rows[] = {
        {"a definition index beyond the file",
         [&](saveParts_t& p) { p.records[carrier] = WithBlock(p.records[carrier], NAME_BLOCK - 1, Int64Bytes(5)); },
         "\"particles/still.particle\" has no definition 5", live - 1, trails},
        {"a negative definition index",
         [&](saveParts_t& p) { p.records[carrier] = WithBlock(p.records[carrier], NAME_BLOCK - 1, Int64Bytes(-1)); },
         "has no definition -1", live - 1, trails},
        {"a file that is gone",
         [&](saveParts_t& p) {
             // The text has 23 characters; the length of 24 takes in the literal's NUL, so the
             // name is well formed and only the file is missing.
             p.records[carrier] = WithBlock(p.records[carrier], NAME_BLOCK, std::string("particles/gone.particle", 24));
         },
         "\"particles/gone.particle\" has no definition 0", live - 1, trails},
        // Numbers a tick cannot work with: the particle is left out.
        {"a life of 1e30",
         [&](saveParts_t& p) { p.records[carrier] = WithBlock(p.records[carrier], LIFE_BLOCK, FloatBytes({1e30f})); },
         "its life is not a number it can hold", live - 1, trails},
        {"alpha and life 1e30",
         [&](saveParts_t& p) {
             // Alpha alone would be clamped and the particle kept. Together with the bad life the
             // particle must still be left out.
             p.records[carrier] = WithBlock(p.records[carrier], WHITE_BLOCK, FloatBytes({1, 1, 1, 1e30f}));
             p.records[carrier] = WithBlock(p.records[carrier], LIFE_BLOCK, FloatBytes({1e30f}));
         },
         "its life is not a number it can hold", live - 1, trails},
        {"a velocity that is not a number",
         [&](saveParts_t& p) {
             // One bad component out of three is enough to refuse the particle.
             p.records[carrier] = WithBlock(p.records[carrier], VELOCITY_BLOCK, FloatBytes({0, std::nanf(""), 0}));
         },
         "its velocity is not a number it can hold", live - 1, trails},
        // A colour is clamped; the particle stays.
        {"an alpha of 1e30",
         [&](saveParts_t& p) {
             p.records[carrier] = WithBlock(p.records[carrier], WHITE_BLOCK, FloatBytes({1, 1, 1, 1e30f}));
         },
         "colours outside 0..1 are clamped", live, trails},
        {"a trail listed twice", [&](saveParts_t& p) { p.trails = IDList({trails[0], trails[1], trails[0]}); }, "",
         live, trails},
        {"an unknown trail id", [&](saveParts_t& p) { p.trails = IDList({trails[1], 99999, trails[0]}); }, "", live,
         {trails[1], trails[0]}},
    };
    // In the last two rows the trail block alone is changed. A repeated id counts once, at its
    // first place, and an unknown id is skipped. The remaining trails take the order of the block,
    // so second, unknown, first loads as second, first.
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        saveParts_t damaged = parts;
        row.damage(damaged);
        std::string save = Join(damaged);
        m_levelSystem.Forget();
        ASSERT_TRUE(Load(save));
        const std::string warnings = Warnings();
        // Rows without a warning only require that no message mentions qelParticle; other messages
        // are allowed.
        if (*row.warning) EXPECT_NE(warnings.find(row.warning), std::string::npos) << warnings;
        else EXPECT_EQ(warnings.find("qelParticle"), std::string::npos) << warnings;
        EXPECT_EQ(qelParticle::LiveCount(), row.liveAfter);
        EXPECT_EQ(TrailIDs(), row.trailsAfter);
        bool carrierLive = false;
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) {
            carrierLive = carrierLive || p->objID == carrierID;
            if (p->objID == plainID) EXPECT_EQ(p->m_spriteFrame, 0) << "a frame beyond the sheet reads 0";
        }
        // Ties the count to the right particle: when one is missing, it must be the damaged
        // carrier and not a neighbour.
        EXPECT_EQ(carrierLive, row.liveAfter == live);
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) {
            // Limits that hold for every particle after any row. A value that is not a number
            // fails them as well, since its comparisons are false.
            EXPECT_LE(p->m_white[3], 1.0f);
            EXPECT_LE(std::fabs(p->m_life), 10000.0f);
        }
        Tick(40);  // what was left out goes quietly
    }
}

// Two particles of one id: the second's trails are its own, the first's list
// stays empty with a warning.
TEST_F(DamagedEffectSaveTest, AnOwnerMapEntryOfAnotherParticleLeavesTheListEmpty) {
    const int32 shared = m_carrier->objID;
    // The shared id has to be in place before the save, so that both records carry it and compete
    // for one entry in the owner map.
    m_other->objID = shared;
    std::string bytes = Save();
    m_levelSystem.Forget();
    ASSERT_TRUE(Load(bytes));
    EXPECT_NE(Warnings().find("belong to another particle"), std::string::npos) << Warnings();
    // Exactly one of the two must have its trails. Two with trails would mean a shared list, and
    // none would mean the entry was lost.
    int32 withTrails = 0;
    int32 without = 0;
    for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) {
        if (p->objID != shared) continue;
        (p->TrailList().IsLinked() ? withTrails : without)++;
    }
    EXPECT_EQ(withTrails, 1);
    EXPECT_EQ(without, 1);
}

// Only a particle can own a trail: an owner id that names another kind of
// object is refused with a warning and the trail goes on without an owner.
TEST_F(DamagedEffectSaveTest, ATrailOwnerThatIsNoParticleIsRefused) {
    // The shake is a real object in the same save, so its id resolves to something, and only the
    // check of its class can refuse it as an owner.
    const qelScreenShakeEmitter* shake = qelScreenShakeEmitter::SpawnShake(qelVec3(1, 1, 1), START, 10.0f, true);
    ASSERT_NE(shake, nullptr);
    const int32 shakeID = shake->objID;
    auto* trail = static_cast<qelTrail*>(m_carrier->TrailList().next->owner);
    const int32 trailID = trail->objID;
    // Looked up after the shake was spawned and before the save, so that the index matches the
    // list that is written.
    const int32 record = RecordOf(trail);
    std::string bytes = Save();
    saveParts_t parts = Split(bytes);
    // Here the offset counts in the trail's record, not the particle's: the class and base blocks
    // in front are the same, and the owner's id is the eighth block after them.
    constexpr int32 TRAIL_OWNER_BLOCK = FIRST_OWN_BLOCK + 7;
    parts.records[record] = WithBlock(parts.records[record], TRAIL_OWNER_BLOCK,
                                      std::string(reinterpret_cast<const char*>(&shakeID), sizeof(shakeID)));
    std::string save = Join(parts);
    m_levelSystem.Forget();
    ASSERT_TRUE(Load(save));
    EXPECT_NE(Warnings().find("is a qelScreenShakeEmitter, not a qelParticle"), std::string::npos) << Warnings();
    bool found = false;
    for (qelTrail* t = qelGame::cTrailManager->FirstLive(); t; t = qelGame::cTrailManager->NextLive(t)) {
        if (t->objID != trailID) continue;
        found = true;
        EXPECT_EQ(t->Owner(), nullptr);
    }
    // Without this the test would also pass if the trail had been dropped altogether, since the
    // owner check would then never run.
    EXPECT_TRUE(found);
    // Runs the ownerless trail through the ordinary update, where it must do without the particle
    // it used to follow.
    Tick(30);
}

}  // namespace effectSaveTest
