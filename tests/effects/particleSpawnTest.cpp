// Spawning particle files: the tests each definition passes, counted in
// draws of the engine generator, the limits, the live list's order, the
// set-up's numbers and the pool.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "math/random.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"

// Writes small particle definition files, spawns them through the manager and checks what ends up
// on the live list. The fixture seeds the engine generator, and its Spawn notes the generator
// state on both sides of the call; DrawsBetween replays the steps between the two states, so a
// test can tell at which check a definition was dropped even when nothing appeared. The manager,
// the live list, the pool and the generator are shared by the whole process, so the fixture
// empties the list and the pool after a test, and cases that count absolute numbers must start
// from an empty list.
extern qelCvar g_violencelevel;

namespace particleSpawnTest {

constexpr uint64 SEED = 0x1234567;
// Draws of one plain particle's set-up: delay, life, and the random parts
// (scale 3, growth 3, speed 1, rotation 3, rotation speed 3, gravity 1,
// sway 6, direction 3, offset 3).
constexpr int32 SETUP_DRAWS = 2 + 26;

// The engine generator's steps between two of its states.
int32 DrawsBetween(uint64 before, uint64 after) {
    // Rewinds to the first state and steps forward until the second one turns up. The cap keeps a
    // state that is never reached from hanging the test; the result is then 100000, which matches
    // no expected count.
    qelMath::RestoreRandomSeed(before);
    int32 draws = 0;
    while (qelMath::GetRandomSeed() != after && draws < 100000) {
        qelMath::Rand();
        draws++;
    }
    // Leaves the generator where the spawn left it, so measuring does not change the numbers drawn
    // afterwards.
    qelMath::RestoreRandomSeed(after);
    return draws;
}

class ParticleSpawnTest : public testing::Test {
protected:
    ParticleSpawnTest() : m_developer(developer, "1"), m_basePath(qf_basepath, (m_dir.Path().string() + "/").c_str()) {
        qelMath::RestoreRandomSeed(SEED);
    }
    // A pending state left set would make the next test's spawns return null. Live particles and
    // pooled ones are separate sets, so both are deleted, and the pool is cleared as well because
    // a later spawn would take one of its dangling pointers.
    ~ParticleSpawnTest() override {
        qelGame::cLocal->m_pendingGameState = GAMESTATE_NONE;
        DeleteLive();
        qelStack<qelParticle*>& pool = qelParticleManager::Pool();
        for (qelParticle** p = pool.Begin(); p != pool.End(); ++p) delete *p;
        pool.Clear();
    }

    // The links between particles go first, so no particle outlives another it counts.
    static void DeleteLive() {
        // Needs a full pass of its own before the first delete. The loop after it ends because
        // deleting a particle also takes it off the list, which moves FirstLive on.
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) p->m_parentParticle.Release();
        while (qelParticle* particle = qelParticle::FirstLive()) delete particle;
    }

    // A file of its own name each time: the registry keeps what it read.
    qelStr Write(const std::string& text) {
        // Static, so the numbering runs on across tests although each has its own directory; a
        // repeated name would bring back the definitions read earlier.
        static int32 s_count = 0;
        const std::string name = "particles/spawn" + std::to_string(s_count++) + ".particle";
        m_dir.Write(name, text + "\n");
        return qelStr(name.c_str());
    }

    // Returns the last particle made, or null when none was. Callers that need the others read
    // them from Live().
    qelParticle* Spawn(const qelStr& name, uint16 flags = 0, int32 attachCode = -1, qelActor* owner = nullptr) {
        const uint64 before = qelMath::GetRandomSeed();
        qelParticle* last = qelGame::cParticleManager->SpawnParticles(
            name, owner, qelVec3(0, 0, 0), qelVec3(0, 0, 0), qelQuat(0, 0, 0, 1), nullptr, nullptr, attachCode, flags,
            qelParticleManager::NET_BY_DEFINITION);
        // Must follow the spawn directly: a draw made in between would be counted too.
        m_draws = DrawsBetween(before, qelMath::GetRandomSeed());
        return last;
    }

    // A copy of the pointers in list order, which stays usable while the list changes. It does not
    // own the particles.
    static std::vector<qelParticle*> Live() {
        std::vector<qelParticle*> live;
        for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) live.push_back(p);
        return live;
    }

    // Declared before m_basePath because members are initialised in this order and the base path
    // is taken from this directory.
    TempDir m_dir;
    ScopedCvar m_developer;
    ScopedCvar m_basePath;
    // Set by the fixture's Spawn alone; tests that call SpawnParticles directly leave it as it
    // was.
    int32 m_draws = 0;
};

// The caller's keys come after the defaults, and the tests rely on the later value winning:
// Def("instances = 2") writes instances twice and means 2.
std::string Def(const std::string& keys) { return "{ probability = 100 instances = 1 frames = 10 " + keys + " }"; }

// The bracketed number has to match the definitions that follow, so it is taken from the list: two
// definitions give "fx [2] = { typeID = -1 {...} {...} }".
std::string File(const std::vector<std::string>& defs) {
    std::string text = "fx [" + std::to_string(defs.size()) + "] = { typeID = -1 ";
    for (const std::string& d : defs) text += d + " ";
    return text + "}";
}

struct SpawnCase {
    const char* name;
    std::vector<std::string> defs;
    uint16 flags;
    const char* violence;
    int32 particles;
    // Negative means the draws are not checked.
    int32 draws;
    std::vector<int32> indices;  // the definitions of the live particles, in list order; empty: not checked
};

TEST_F(ParticleSpawnTest, DefinitionsPassTheirTestsInOrder) {
    // At probability 100 only the instance count is drawn before the set-up, so a plain definition
    // costs 1 + 28 = 29 draws. The count is drawn once per definition, not per particle: two
    // instances cost 1 + 2 * 28 = 57, while two gore definitions cost 2 * 29 = 58.
    const int32 plain = 1 + SETUP_DRAWS;
    const std::string gore = Def("bBlood = 1");
    // The draw counts pin down the order of the checks. Alignment 3 without a joint stops at 0
    // draws, before the count; a missing owner for bUseSourceOrientation stops at 1, after it.
    // Moving a check would shift the random numbers of whatever spawns next, even if the same
    // particles appeared.
    const SpawnCase cases[] = {
        {"one plain definition", {Def("")}, 0, "0", 1, plain, {0}},
        {"gore allowed: both gore definitions, not the clean one", {gore, gore, Def("")}, FXF_BLOOD, "0", 2,
         2 * plain, {}},
        {"violence level 1 still allows gore", {gore, gore, Def("")}, FXF_BLOOD, "1", 2, 2 * plain, {}},
        {"gore not allowed: the clean one", {gore, gore, Def("")}, 0, "0", 1, plain, {2}},
        {"violence level 2: the clean one", {gore, gore, Def("")}, FXF_BLOOD, "2", 1, plain, {2}},
        {"a clean definition before the gore always spawns", {Def(""), gore}, 0, "0", 1, plain, {0}},
        {"probability 0 draws once and spawns nothing", {Def("probability = 0")}, 0, "0", 0, 1, {}},
        {"probability 0 with a light always spawns", {Def("probability = 0 bSpawnLight = 1")}, 0, "0", 1, plain, {}},
        {"instances 0 draws the count and spawns nothing", {Def("instances = 0")}, 0, "0", 0, 1, {}},
        {"alignment 3 without a joint skips before any draw", {Def("alignment = 3")}, 0, "0", 0, 0, {}},
        {"maxDelay -5 spares the delay draw", {Def("maxDelay = -5")}, 0, "0", 1, plain - 1, {}},
        {"two instances", {Def("instances = 2")}, 0, "0", 2, 1 + 2 * SETUP_DRAWS, {}},
        {"a huge count is bounded per call", {Def("bProjectile = 1 instances = 2147483647 instancesRandom = 2147483647")}, 0, "0",
         static_cast<int32>(qelParticleManager::MAX_INSTANCES_PER_CALL), -1, {}},
        {"bUseSourceOrientation without an owner makes none", {Def("bUseSourceOrientation = 1")}, 0, "0", 0, 1, {}},
    };
    for (const SpawnCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCvar violence(g_violencelevel, c.violence);
        const qelStr name = Write(File(c.defs));
        qelParticle* last = Spawn(name, c.flags);
        const std::vector<qelParticle*> live = Live();
        EXPECT_EQ(static_cast<int32>(live.size()), c.particles);
        // Null is returned exactly when nothing was spawned, also for files with several
        // definitions.
        EXPECT_EQ(last != nullptr, c.particles > 0);
        if (c.draws >= 0) EXPECT_EQ(m_draws, c.draws);
        if (!c.indices.empty()) {
            std::vector<int32> indices;
            for (qelParticle* p : live) indices.push_back(p->m_pInfo->index);
            EXPECT_EQ(indices, c.indices);
        }
        // The next row compares the size of the whole live list, so nothing may be left over.
        DeleteLive();
    }
}

// The refusal comes before the first draw, so an attempt during a pending switch does not disturb
// the random sequence.
TEST_F(ParticleSpawnTest, APendingSwitchSpawnsNothingAndDrawsNothing) {
    const qelStr name = Write(File({Def("")}));
    for (uint8 loop : {GAMESTATE_STARTGAME, GAMESTATE_LOAD, GAMESTATE_WARP}) {
        qelGame::cLocal->m_pendingGameState = loop;
        EXPECT_EQ(Spawn(name), nullptr);
        EXPECT_EQ(m_draws, 0);
    }
    // The same file spawns once the state is cleared, which shows that the nulls came from the
    // pending state and not from the file.
    qelGame::cLocal->m_pendingGameState = GAMESTATE_NONE;
    EXPECT_NE(Spawn(name), nullptr);
}

TEST_F(ParticleSpawnTest, InstancesRandomMinusOneMakesNoneOrOne) {
    const qelStr name = Write(File({Def("instancesRandom = -1")}));
    // Particles pile up over the rounds, hence the comparison of differences. Several rounds give
    // both outcomes a chance to occur.
    for (int32 i = 0; i < 8; i++) {
        // The count's draw is the first: 1 - (r % 2).
        const uint64 seed = qelMath::GetRandomSeed();
        // Takes the number the spawn is about to draw; the rewind after it makes the spawn draw
        // the same one. A draw of 6 gives 1 - 0 = 1 particle, a draw of 7 gives 1 - 1 = 0.
        const int32 expected = 1 - qelMath::Rand() % 2;
        qelMath::RestoreRandomSeed(seed);
        const int32 before = qelParticle::LiveCount();
        Spawn(name);
        EXPECT_EQ(qelParticle::LiveCount() - before, expected);
    }
}

TEST_F(ParticleSpawnTest, AttachCodesFollowTheAlignment) {
    struct Row {
        int32 alignment, given, expected;
    };
    // Alignments 0, 1, 5 and 6 replace the given joint with a code of their own (-4, -5, -6, -7).
    // Alignment 2 keeps the negative codes -2 and -5 but turns joint 7 into -3, and 3 and 4 pass
    // on what they were given.
    const Row rows[] = {{0, 2, -4}, {1, 2, -5}, {2, -2, -2}, {2, -5, -5}, {2, 7, -3}, {3, 4, 4},
                        {4, -7, -7}, {5, 1, -6}, {6, 1, -7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.alignment);
        const qelStr name = Write(File({Def("alignment = " + std::to_string(row.alignment))}));
        qelParticle* p = Spawn(name, 0, row.given);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_attachCode, row.expected);
    }
}

TEST_F(ParticleSpawnTest, TheTwoHundredFirstIsRefusedUnlessAProjectile) {
    const qelStr plain = Write(File({Def("instances = 201")}));
    Spawn(plain);
    EXPECT_EQ(qelParticle::LiveCount(), 200);
    const qelStr projectile = Write(File({Def("instances = 201 bProjectile = 1")}));
    // The list is already at 200, yet the 201 projectiles all get in: 200 + 201 = 401.
    Spawn(projectile);
    EXPECT_EQ(qelParticle::LiveCount(), 401);
    // Loading a known name returns the file already read, with its running counts. The refused
    // particle must not be counted there either.
    EXPECT_EQ(qelGame::cParticleManager->Load(plain.c_str())->particle[0].aliveCount, 200);
}

TEST_F(ParticleSpawnTest, NonFiniteSpawnsNothing) {
    const qelStr name = Write(File({Def("")}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    qelParticleManager& m = *qelGame::cParticleManager;
    // One bad component is enough, wherever it sits: here in the position, then in the rotation,
    // then in the parent's velocity.
    EXPECT_EQ(m.SpawnParticles(name, nullptr, qelVec3(0, 0, 0), qelVec3(nan, 0, 0), qelQuat(0, 0, 0, 1), nullptr,
                               nullptr, -1, 0, 0),
              nullptr);
    EXPECT_EQ(m.SpawnParticles(name, nullptr, qelVec3(0, 0, 0), qelVec3(0, 0, 0), qelQuat(0, inf, 0, 1), nullptr,
                               nullptr, -1, 0, 0),
              nullptr);
    EXPECT_EQ(m.SpawnParticles(name, nullptr, qelVec3(0, 0, inf), qelVec3(0, 0, 0), qelQuat(0, 0, 0, 1), nullptr,
                               nullptr, -1, 0, 0),
              nullptr);
    EXPECT_EQ(qelParticle::LiveCount(), 0);
}

TEST_F(ParticleSpawnTest, TheLiveListGroupsDefinitions) {
    // Definition 1 draws on the bottom: it goes to the end of the list.
    const qelStr name = Write(File({Def(""), Def("bDrawOnBottom = 1"), Def("")}));
    // After the first spawn the order is 2, 0, 1: a definition not yet in the list goes to the
    // front, except the one drawn on the bottom. The second spawn then adds each particle behind
    // the one of its own definition.
    Spawn(name);
    Spawn(name);
    std::vector<int32> indices;
    for (qelParticle* p : Live()) indices.push_back(p->m_pInfo->index);
    // Without a view every distance is equal: a newer one goes after its group's.
    EXPECT_EQ(indices, (std::vector<int32>{2, 2, 0, 0, 1, 1}));
}

TEST_F(ParticleSpawnTest, SetUpNumbers) {
    const qelStr name = Write(File({Def("maxDelay = -5 frames = 7 velocity = 100 direction = { 0 0 2 }"
                                        " whiteColor1 = { 1 0.5 0 } blackColor1 = { 0.25 0.5 0.75 } fadeInTime = 2"),
                                    Def("velocity = 100 bAddOffset = 1")}));
    const qelVec3 parent(3.0f, 4.0f, 5.0f);
    qelParticle* last = qelGame::cParticleManager->SpawnParticles(name, nullptr, parent, qelVec3(0, 0, 0),
                                                                  qelQuat(0, 0, 0, 1), nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(last, nullptr);
    const std::vector<qelParticle*> live = Live();
    ASSERT_EQ(live.size(), 2u);
    // Looked up by definition index, because list order is not spawn order.
    const qelParticle* first = live[0]->m_pInfo->index == 0 ? live[0] : live[1];
    // A negative maxDelay is a fixed delay of that size, not a random one.
    EXPECT_EQ(first->m_delay, 5.0f);
    EXPECT_EQ(first->m_life, 7.0f);
    // The direction { 0 0 2 } is normalised first, so the speed is 100 and not 200. The parent's 5
    // along z is not added either, as this definition lacks bAddOffset.
    EXPECT_FLOAT_EQ(first->m_velocity.z, 100.0f);
    EXPECT_FLOAT_EQ(first->m_white[0], 1.0f);
    // Colours are cut down to whole 255ths: 0.5 * 255 = 127.5 becomes 127, and 0.75 * 255 = 191.25
    // becomes 191.
    EXPECT_FLOAT_EQ(first->m_white[1], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(first->m_black[2], 191.0f / 255.0f);
    // With a fade-in time the alpha starts at 0; the second definition has none and starts at 1.
    EXPECT_EQ(first->m_white[3], 0.0f);
    // No direction: only the parent's velocity.
    EXPECT_EQ(last->m_pInfo->index, 1);
    EXPECT_EQ(last->m_velocity, parent);
    EXPECT_EQ(last->m_white[3], 1.0f);
}

TEST_F(ParticleSpawnTest, GreenBloodChildrenSwapRedAndGreen) {
    const qelStr name = Write(File({Def("whiteColor1 = { 1 0.25 0 } blackColor1 = { 0 0.75 0.5 }")}));
    qelParticle* parent = Spawn(name);
    ASSERT_NE(parent, nullptr);
    // Set after the parent's own set-up, so its colours stay as written; the child meets the flag
    // through the parent argument.
    parent->m_flags |= FXF_ALTERNATE_BLOOD;
    qelParticle* child = qelGame::cParticleManager->SpawnParticles(name, nullptr, qelVec3(0, 0, 0), qelVec3(0, 0, 0),
                                                                   qelQuat(0, 0, 0, 1), nullptr, parent, -1, 0, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->m_flags & FXF_BLOOD);
    // Red now holds the file's green, 0.25 * 255 = 63.75 cut to 63, and green holds the full red.
    // The black colour is swapped in the same way.
    EXPECT_FLOAT_EQ(child->m_white[0], 63.0f / 255.0f);
    EXPECT_FLOAT_EQ(child->m_white[1], 1.0f);
    EXPECT_FLOAT_EQ(child->m_black[0], 191.0f / 255.0f);
    EXPECT_FLOAT_EQ(child->m_black[1], 0.0f);
}

TEST_F(ParticleSpawnTest, ARemovedParticleGoesToThePoolAndComesBackClean) {
    const qelStr name = Write(File({Def("frames = 9 velocity = 10 direction = { 1 0 0 }")}));
    qelParticle* first = Spawn(name);
    ASSERT_NE(first, nullptr);
    particleInfo_s* info = first->m_pInfo;
    EXPECT_EQ(info->aliveCount, 1);
    // Dirties fields the definition does not set, so the checks after the second spawn show that
    // reuse resets them.
    first->m_weaponID = 3;
    first->m_bRestart = true;
    first->Remove();
    first->Unlink();
    // False tells the caller not to delete the particle: it has gone into the pool, from which a
    // later spawn takes it.
    EXPECT_FALSE(first->CanDelete());
    EXPECT_EQ(info->aliveCount, 0);
    EXPECT_EQ(qelParticleManager::Pool().Count(), 1u);
    first->Unlink();
    EXPECT_EQ(info->aliveCount, 0) << "never below 0";

    qelParticle* again = Spawn(name);
    // The same address proves that the pooled object was reused and not a new one allocated.
    EXPECT_EQ(again, first);
    EXPECT_EQ(qelParticleManager::Pool().Count(), 0u);
    EXPECT_EQ(again->m_weaponID, -1);
    EXPECT_FALSE(again->m_bRestart);
    EXPECT_FALSE(again->m_bRemove);
    EXPECT_EQ(again->m_life, 9.0f);
    EXPECT_EQ(info->aliveCount, 1);
    EXPECT_TRUE(again->IsLinked());
}

TEST_F(ParticleSpawnTest, RemovingAStuckChildRemovesItsStuckParent) {
    const qelStr name = Write(File({Def("")}));
    qelParticle* parent = Spawn(name);
    qelParticle* child = qelGame::cParticleManager->SpawnParticles(name, nullptr, qelVec3(0, 0, 0), qelVec3(0, 0, 0),
                                                                   qelQuat(0, 0, 0, 1), nullptr, parent, -1, 0, 0);
    // The two carry different stick flags on purpose: the removal passes from child to parent
    // although one sticks to a character and the other to something static.
    parent->m_flags |= FXF_STICK_STATIC;
    child->m_flags |= FXF_STICK_CHAR;
    child->Remove();
    EXPECT_TRUE(child->m_bRemove);
    EXPECT_TRUE(parent->m_bRemove);
}

TEST_F(ParticleSpawnTest, SpawnsByNumber) {
    qelParticleManager& m = *qelGame::cParticleManager;
    // Written by hand because File() gives typeID -1, and a spawn by number needs a file loaded
    // under that number.
    m_dir.Write("particles/numbered.particle", "fx [1] = { typeID = 4000 " + Def("") + " }\n");
    m.Load("particles/numbered.particle");
    EXPECT_EQ(m.SpawnParticleByIndex(-1, nullptr, qelVec3(0, 0, 0), qelVec3(0, 0, 0), qelQuat(0, 0, 0, 1), nullptr,
                                     nullptr, 0),
              nullptr);
    EXPECT_EQ(m.SpawnParticleByIndex(4001, nullptr, qelVec3(0, 0, 0), qelVec3(0, 0, 0), qelQuat(0, 0, 0, 1), nullptr,
                                     nullptr, 0),
              nullptr);
    qelParticle* p = m.SpawnParticleByIndex(4000, nullptr, qelVec3(0, 0, 0), qelVec3(0, 0, 0), qelQuat(0, 0, 0, 1),
                                            nullptr, nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ParticleType(), 4000);
    // The script's spawns by number need an actor.
    EXPECT_EQ(m.Spawn(4000, nullptr, qelQuat(0, 0, 0, 1), qelVec3(0, 0, 0)), nullptr);
    EXPECT_EQ(m.Spawn(4000, nullptr, qelVec3(0, 0, 0), qelQuat(0, 0, 0, 1), qelVec3(0, 0, 0)), nullptr);
}

// The live count is kept beside the list: it follows every way in and out.
TEST_F(ParticleSpawnTest, TheLiveCountFollowsTheList) {
    // Counts by walking the list, as an independent check on the stored LiveCount.
    const auto walked = [] {
        int32 n = 0;
        for (const qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) n++;
        return n;
    };
    const qelStr name = Write(File({Def("instances = 3"), Def("instances = 2")}));
    Spawn(name);
    EXPECT_EQ(qelParticle::LiveCount(), 5);
    EXPECT_EQ(walked(), 5);
    qelParticle* first = qelParticle::FirstLive();
    qelGame::cParticleManager->LinkParticle(first);  // moved, not counted twice
    EXPECT_EQ(qelParticle::LiveCount(), 5);
    // The second call finds the particle already off the list and must not lower the count again:
    // 5 becomes 4, not 3.
    first->Unlink();
    first->Unlink();
    EXPECT_EQ(qelParticle::LiveCount(), 4);
    EXPECT_EQ(walked(), 4);
    // Deleting a particle that is still linked takes it off the list and out of the count.
    delete qelParticle::FirstLive();
    EXPECT_EQ(qelParticle::LiveCount(), 3);
    EXPECT_EQ(walked(), 3);
    // Init empties the list without freeing its particles, so their pointers are saved first and
    // deleted by the test.
    const std::vector<qelParticle*> left = Live();
    qelGame::cParticleManager->Init();
    EXPECT_EQ(qelParticle::LiveCount(), 0);
    EXPECT_EQ(walked(), 0);
    for (qelParticle* p : left) delete p;
    EXPECT_EQ(qelParticle::LiveCount(), 0) << "those the list let go leave it alone";
    // Starting over from an empty list gives 3 + 2 = 5 again, so the earlier deletes left no
    // hidden offset in the count.
    Spawn(name);
    EXPECT_EQ(qelParticle::LiveCount(), 5);
    EXPECT_EQ(walked(), 5);
}

}  // namespace particleSpawnTest
