// Trails and their edges as the game's object walk runs them: spawning and
// joining, one edge per tick of game time, cutting and removal when time or
// the owner runs out, texture coordinates, following particles, the pools,
// and the particle taking its trails along when it goes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/trail/trail.h"
#include "renderer/batchedVertices.h"
#include "renderer/scene/renderSceneLocal.h"
#include "game/trail/trailEdge.h"
#include "game/trail/trailManager.h"
#include "math/mathlib.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "support/tempDir.h"

namespace trailTest {

// Distances go through the fast inverse square root (0.2 percent at most).
constexpr float FAST_SQRT_ERROR = 0.002f;

// These tests run on the game-wide trail manager, so its live list, its pools and the stats flag
// would carry over from one test to the next. The constructor detaches leftover trails, and the
// destructor removes the objects, empties the pools and resets the flag.
class TrailTest : public testing::Test {
protected:
    TrailTest() : m_developer(developer, "1"), m_basePath(qf_basepath, (m_dir.Path().string() + "/").c_str()) {
        // The huge frame count goes with the long life set in Particle(), so that particles do not
        // run out during a test.
        m_info.frames = 100000;
        m_info.extraScale = 1.0f;
        m_swoosh = m_info;
        m_swoosh.bForwardPropSwoosh = 1;
        // The same contents as m_swoosh at another address, which lets a test show that equal
        // definitions are still different ones when trails are joined.
        m_otherSwoosh = m_swoosh;
        // Trails that other tests left behind are not this test's.
        qelGame::cTrailManager->LiveList().Unlink();
    }
    ~TrailTest() override {
        // Objects are removed before the pools are emptied, so whatever removal hands back to a
        // pool is freed as well. The other order could leave pooled objects for the next test.
        m_game->RemoveAllGameObjects();
        qelGame::cTrailManager->EmptyPools();
        qelStack<qelParticle*>& pool = qelParticleManager::Pool();
        // The pool holds plain pointers. The particles are deleted first and the pool cleared
        // right after, so no later test is handed a deleted one.
        for (qelParticle** p = pool.Begin(); p != pool.End(); ++p) delete *p;
        pool.Clear();
        qelTrailManager::s_bShowStats = false;
    }

    // A trail file of its own name each time: the manager keeps what it read.
    qelStr TrailFile(const std::string& keys) {
        // The count runs across tests because the game-wide manager caches by name; a repeated
        // name would bring back another test's definition.
        static int32 s_count = 0;
        const std::string name = "trails/test" + std::to_string(s_count++) + ".trail";
        m_dir.Write(name, "trail { " + keys + " }\n");
        return qelStr(name.c_str());
    }

    // A particle that stays where it is put for the whole test.
    qelParticle* Particle(const qelVec3& origin, particleInfo_s* info = nullptr) {
        auto* particle = qelObject::ConstructObject<qelParticle>();
        // The particle keeps a pointer to the fixture's definition, so the definition must live
        // until the particle has been removed.
        particle->m_pInfo = info ? info : &m_info;
        particle->vOrigin = origin;
        particle->vScale = qelVec3(1.0f, 1.0f, 1.0f);
        particle->m_life = 100000.0f;
        particle->m_flags = FXF_NOCOLLISION | FXF_PERMANENT;
        // Spawn comes last so that it finds the definition, position, life and flags already
        // filled in.
        particle->Spawn();
        return particle;
    }

    void Tick(int32 count = 1) {
        // This runs the whole object walk, so trails, edges and particles all advance. Tests that
        // call trail->Tick() drive that one trail alone and leave the edges' lives to be set by
        // hand.
        for (int32 i = 0; i < count; i++) m_game->TickGameObjects();
    }

    // Returns a snapshot, oldest edge first. Tests keep it to look at edges after the trail has
    // let go of them, when walking the trail would find none.
    static std::vector<qelTrailEdge*> Edges(const qelTrail& trail) {
        std::vector<qelTrailEdge*> edges;
        for (qelTrailEdge* e = trail.FirstEdge(); e; e = trail.NextEdge(e)) edges.push_back(e);
        return edges;
    }

    // A bare trail of the definition, owned by nobody.
    qelTrail* BareTrail(const qelStr& file) {
        // This goes around SpawnTrail, so there is no owner and no first edge: the trail's edges
        // are just those a test adds.
        qelTrail* trail = qelGame::cTrailManager->PopTrail();
        trail->m_pInfo = qelGame::cTrailManager->LoadTrail(file);
        // A popped trail may be a reused one with old values, so flags, length and accumulator are
        // cleared before Spawn.
        trail->m_flags = 0;
        trail->m_totalLength = trail->m_textureAccumulator = 0.0f;
        trail->Spawn();
        return trail;
    }

    // The matrix keeps its default identity axes, so an edge made from it differs from another in
    // position alone.
    static qelMatrix At(const qelVec3& origin) {
        qelMatrix m;
        m.SetTranslation(origin);
        return m;
    }

    // Declared first, the game is destroyed after the definitions below. Particles pointing at
    // those definitions must therefore be gone before the members are destroyed, which the
    // destructor body sees to.
    ScopedGame<StandInGame> m_game;
    TempDir m_dir;
    ScopedCvar m_developer;
    ScopedCvar m_basePath;
    // The particles' definitions outlive them: the walk reads them at the end.
    particleInfo_s m_info;
    particleInfo_s m_swoosh;
    particleInfo_s m_otherSwoosh;
};

TEST_F(TrailTest, ASpawnedTrailCarriesAnEdgeAtItsOwnerAndIsListed) {
    qelParticle* owner = Particle(qelVec3(5.0f, 6.0f, 7.0f));
    qelTrail* trail = qelGame::cTrailManager->SpawnTrail(TrailFile("totalTime = 10 edgeTime = 10"), owner);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->Owner(), owner);
    // The trail holds a counted reference to its owner, which must be given back however the trail
    // ends; later tests check for 0.
    EXPECT_EQ(owner->refCount, 1);
    // Times are stored as four ticks per unit, so 10 in the file gives 40 ticks.
    EXPECT_FLOAT_EQ(trail->m_remaining, 40.0f);
    EXPECT_EQ(trail->vOrigin, owner->vOrigin);
    // A spawned trail sits in two lists at once, its owner's through m_ownerNode and the manager's
    // live list. Both must be left when it ends.
    EXPECT_EQ(owner->TrailList().next, &trail->m_ownerNode);
    EXPECT_EQ(qelGame::cTrailManager->FirstLive(), trail);
    const std::vector<qelTrailEdge*> edges = Edges(*trail);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->vOrigin, owner->vOrigin);
    EXPECT_FLOAT_EQ(edges[0]->m_life, 40.0f);

    // A stale owner is refused with null, so callers have to check the result of SpawnTrail.
    owner->bStale = true;
    EXPECT_EQ(qelGame::cTrailManager->SpawnTrail(TrailFile("totalTime = 10"), owner), nullptr);
}

TEST_F(TrailTest, OneEdgePerTickOfGameTimeTheExcessDropped) {
    // The expected count includes the edge made at spawning, hence the leading 1. At speed 0.5 the
    // accumulator fills on every second tick, so eight ticks give 1 + 4 = 5.
    struct SpeedCase {
        float speed;
        int32 edgesAfterEightTicks;
    };
    // 0.3: the accumulator reaches 1.2 at the fourth tick and starts again at 0.
    const SpeedCase cases[] = {{1.0f, 1 + 8}, {0.5f, 1 + 4}, {0.3f, 1 + 2}};
    // 100 in the file is 400 ticks, so no trail or edge expires within the eight ticks counted.
    const qelStr file = TrailFile("totalTime = 100 edgeTime = 100");
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.speed);
        m_game->m_gameSpeedScale = c.speed;
        qelParticle* owner = Particle(qelVec3(0.0f, 0.0f, 0.0f));
        qelTrail* trail = qelGame::cTrailManager->SpawnTrail(file, owner);
        Tick(8);
        EXPECT_EQ(trail->EdgeCount(), c.edgesAfterEightTicks);
        // Without this the finished case's trail would go on ticking and adding edges during the
        // next case.
        owner->RemoveTrails();
    }
}

TEST_F(TrailTest, ATrailWithoutTimeIsRemovedAndPooledInItsFirstTick) {
    qelParticle* owner = Particle(qelVec3(0.0f, 0.0f, 0.0f));
    qelTrail* trail = qelGame::cTrailManager->SpawnTrail(TrailFile("totalTime = 0 edgeTime = 5"), owner);
    ASSERT_NE(trail, nullptr);
    Tick();
    // The removed trail is pooled, not deleted, so reading it through the old pointer is still
    // valid here.
    EXPECT_TRUE(trail->IsStale());
    EXPECT_EQ(qelGame::cTrailManager->FirstLive(), nullptr);
    EXPECT_FALSE(owner->TrailList().IsLinked());
    EXPECT_EQ(owner->refCount, 0);
    EXPECT_EQ(qelGame::cTrailManager->TrailPool().Count(), 1u);
    EXPECT_EQ(qelGame::cTrailManager->EdgePool().Count(), 1u);
    // Count is the number of objects waiting and Length the number of slots: one pooled trail sits
    // in 128 slots.
    EXPECT_EQ(qelGame::cTrailManager->TrailPool().Length(), 128u);
}

TEST_F(TrailTest, WhenTimeRunsOutShownEdgesAreCutAndLingeringOnesKeepTheTrail) {
    qelParticle* owner = Particle(qelVec3(0.0f, 0.0f, 0.0f));
    qelTrail* trail = qelGame::cTrailManager->SpawnTrail(TrailFile("totalTime = 10 edgeTime = 10"), owner);
    trail->AddEdge(At(qelVec3(1.0f, 0.0f, 0.0f)));
    trail->AddEdge(At(qelVec3(2.0f, 0.0f, 0.0f)));
    std::vector<qelTrailEdge*> edges = Edges(*trail);
    ASSERT_EQ(edges.size(), 3u);
    // Two edges are past their time but still above -3, and one is still showing. The three lives
    // differ so that a cut applied to the wrong edge would be seen.
    edges[0]->m_life = -1.0f;
    edges[1]->m_life = -2.5f;
    edges[2]->m_life = 5.0f;
    trail->m_remaining = 1.0f;
    // The remaining time goes from 1 to 0 in this tick. The edge with life left is cut to
    // EDGE_DEAD_LIFE, while the other two keep their values and hold the trail.
    trail->Tick();
    EXPECT_FLOAT_EQ(edges[0]->m_life, -1.0f);
    EXPECT_FLOAT_EQ(edges[1]->m_life, -2.5f);
    EXPECT_FLOAT_EQ(edges[2]->m_life, qelTrail::EDGE_DEAD_LIFE);
    EXPECT_FALSE(trail->IsStale());
    EXPECT_EQ(trail->EdgeCount(), 3);  // no edge once time is up

    // At exactly -3 an edge no longer holds the trail, so this tick removes the trail together
    // with its edges.
    edges[0]->m_life = edges[1]->m_life = -3.0f;
    trail->Tick();
    EXPECT_TRUE(trail->IsStale());
    EXPECT_EQ(trail->EdgeCount(), 0);
    for (qelTrailEdge* edge : edges) EXPECT_TRUE(edge->IsStale());
    EXPECT_EQ(trail->Owner(), nullptr);
}

TEST_F(TrailTest, AStaleOwnerGetsOneMoreEdgeAndTheTrailEndsWithItsEdges) {
    qelParticle* owner = Particle(qelVec3(0.0f, 0.0f, 0.0f));
    // The trail itself has 400 ticks, so its end in this test comes from the lost owner and the
    // edges' short life of 4 ticks.
    qelTrail* trail = qelGame::cTrailManager->SpawnTrail(TrailFile("totalTime = 100 edgeTime = 1"), owner);
    owner->bStale = true;
    Tick();
    EXPECT_EQ(trail->EdgeCount(), 2);
    EXPECT_TRUE(trail->m_flags & TRAIL_OWNERGONE);
    // With TRAIL_OWNERGONE set no further edges come, so the count stays at the spawn edge plus
    // the one added when the loss was noticed.
    Tick(3);
    EXPECT_EQ(trail->EdgeCount(), 2);
    // Edge life 4 ticks, then down to -3 in three more; the trail's next
    // tick finds none above -3.
    Tick(3);
    EXPECT_FALSE(trail->IsStale());
    Tick();
    EXPECT_EQ(qelGame::cTrailManager->FirstLive(), nullptr);
    EXPECT_EQ(qelGame::cTrailManager->TrailPool().Count(), 1u);
    EXPECT_EQ(qelGame::cTrailManager->EdgePool().Count(), 2u);
}

TEST_F(TrailTest, TextureCoordinatesStretchOrRepeat) {
    // Types 0 and 2 stretch the texture over the trail, so the middle edge is at 10 / 40 = 0.25.
    // Types 1 and 7 repeat it by distance: 10 / 200 = 0.05 and 40 / 200 = 0.2.
    struct TextureCase {
        int32 textureType;
        float expected[3];
    };
    // Edges 10 and 30 apart: 40 in all, or 1 per 200 units.
    const TextureCase cases[] = {{0, {0.0f, 0.25f, 1.0f}}, {2, {0.0f, 0.25f, 1.0f}}, {1, {0.0f, 0.05f, 0.2f}},
                                 {7, {0.0f, 0.05f, 0.2f}}};
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.textureType);
        qelTrail* trail = BareTrail(TrailFile("textureType = " + std::to_string(c.textureType)));
        trail->AddEdge(At(qelVec3(0.0f, 0.0f, 0.0f)));
        trail->AddEdge(At(qelVec3(0.0f, 10.0f, 0.0f)));
        // Stretched coordinates depend on the total length, so this edge also changes the one
        // before it: the middle edge ends at 10 / 40, where with two edges the whole length was
        // 10.
        trail->AddEdge(At(qelVec3(0.0f, 40.0f, 0.0f)));
        std::vector<qelTrailEdge*> edges = Edges(*trail);
        ASSERT_EQ(edges.size(), 3u);
        for (int32 i = 0; i < 3; i++) EXPECT_NEAR(edges[i]->m_textureCoord, c.expected[i], FAST_SQRT_ERROR);
        EXPECT_NEAR(edges[0]->m_segmentLength, 10.0f, 10.0f * FAST_SQRT_ERROR);
        EXPECT_NEAR(edges[1]->m_segmentLength, 30.0f, 30.0f * FAST_SQRT_ERROR);
        // A segment length is kept on the older edge of a pair, so the newest edge has none.
        EXPECT_EQ(edges[2]->m_segmentLength, 0.0f);
        EXPECT_NEAR(trail->m_totalLength, 40.0f, 40.0f * FAST_SQRT_ERROR);
        // Measuring anew keeps the coordinates given when the edges came.
        edges[2]->vOrigin = qelVec3(0.0f, 100.0f, 0.0f);
        trail->UpdateEdges();
        EXPECT_NEAR(trail->m_totalLength, 100.0f, 100.0f * FAST_SQRT_ERROR);
        for (int32 i = 0; i < 3; i++) EXPECT_NEAR(edges[i]->m_textureCoord, c.expected[i], FAST_SQRT_ERROR);
        trail->Remove();
    }
}

TEST_F(TrailTest, TheOwnerMatrixKeepsThePositionAndShrinksTheAxes) {
    qelParticle* owner = Particle(qelVec3(10.0f, 20.0f, 30.0f));
    // Three different scales, so that a mixed-up axis would show in the expected rows.
    owner->vScale = qelVec3(1.0f, 2.0f, 3.0f);
    // The default view's field of view is 74 degrees: size factor
    // ((47.5 - 74) / 4 + 74) / 47.5 x 0.1; a sprite is 1/10 of it per unit.
    const float s = (74.0f - 26.5f * 0.25f) / 47.5f * 0.1f;
    // s is 67.375 / 47.5 x 0.1, about 0.1418, which makes u about 0.0426. The 3 acts on all three
    // axes through u, while the 1 and the 2 appear on the first and third axes alone.
    const float u = s * 3.0f * 0.1f;
    const qelMatrix m = qelTrail::OwnerMatrix(*owner);
    const float expected[4][4] = {{u * 1.0f * 0.01f, 0, 0, 0},
                                  {0, u * 10.24f * 0.01f, 0, 0},
                                  {0, 0, u * 2.0f * 0.01f, 0},
                                  {10.0f, 20.0f, 30.0f, 1.0f}};
    // All sixteen entries are compared, so the zeros also prove that no rotation gets in. The
    // position stands in the last row, unscaled.
    for (int32 r = 0; r < 4; r++) {
        for (int32 c = 0; c < 4; c++) EXPECT_NEAR(m[r][c], expected[r][c], 1e-6f) << r << " " << c;
    }
}

TEST_F(TrailTest, ForwardPropagationJoinsWithinEightTicksOfTheLastEdge) {
    const qelStr file = TrailFile("totalTime = 100 edgeTime = 100");
    const auto spawn = [&](particleInfo_s* info, int32 serial) {
        qelParticle* particle = Particle(qelVec3(0.0f, 0.0f, 0.0f), info);
        // The serial has to be set before SpawnTrail, because it decides together with the
        // definition whether the particle joins an existing trail.
        particle->m_ownerSerial = serial;
        return std::make_pair(particle, qelGame::cTrailManager->SpawnTrail(file, particle));
    };
    auto [first, trail] = spawn(&m_swoosh, 7);
    ASSERT_NE(trail, nullptr);
    EXPECT_TRUE(trail->m_flags & TRAIL_FORWARDPROP);
    // Edges of such a trail are tied to particles: the first edge targets the particle that
    // started the trail, and each one joining brings its own edge.
    EXPECT_EQ(trail->FirstEdge()->GetTarget(), first);
    EXPECT_EQ(trail->EdgeCount(), 1);  // a forward-propagated trail emits nothing itself
    Tick(8);
    EXPECT_EQ(trail->EdgeCount(), 1);
    auto [second, joined] = spawn(&m_swoosh, 7);
    // Joining returns the existing trail. Ownership stays with the first particle, and the
    // newcomer becomes the target of the last edge.
    EXPECT_EQ(joined, trail);
    EXPECT_EQ(trail->Owner(), first);
    EXPECT_EQ(trail->LastEdge()->GetTarget(), second);
    // Both attempts are made right after a successful join, so it is the different definition, or
    // the different serial, that keeps them apart and not the elapsed time.
    EXPECT_NE(spawn(&m_otherSwoosh, 7).second, trail);
    EXPECT_NE(spawn(&m_swoosh, 8).second, trail);
    // Nine ticks since the second particle's edge is one too many, so the same definition and
    // serial now start a new trail.
    Tick(9);
    EXPECT_NE(spawn(&m_swoosh, 7).second, trail);
}

TEST_F(TrailTest, AForwardPropagatedTrailKeepsItsFadeTimeOnceNoEdgeCame) {
    qelParticle* owner = Particle(qelVec3(0.0f, 0.0f, 0.0f), &m_swoosh);
    qelTrail* trail = qelGame::cTrailManager->SpawnTrail(TrailFile("totalTime = 1 timeToFadeOut = 3 edgeTime = 9"), owner);
    // At age 7 the time just counts down, 2 - 1 = 1. At age 8 it is first raised to 12, leaving 11
    // after the tick, but 20 is already above 12 and gives 19.
    struct AgeCase {
        float age;
        float remaining;
        float after;
    };
    // Past 8 ticks the remaining time is at least the fade time (12 ticks).
    const AgeCase cases[] = {{7.0f, 2.0f, 1.0f}, {8.0f, 2.0f, 11.0f}, {8.0f, 20.0f, 19.0f}};
    for (const AgeCase& c : cases) {
        trail->m_age = c.age;
        trail->m_remaining = c.remaining;
        trail->Tick();
        EXPECT_FLOAT_EQ(trail->m_remaining, c.after) << c.age << " " << c.remaining;
    }
}

TEST_F(TrailTest, UpdateEdgesFollowsTheParticlesAndRestoresTheTime) {
    const qelStr file = TrailFile("totalTime = 2 edgeTime = 3");
    qelParticle* a = Particle(qelVec3(0.0f, 0.0f, 0.0f), &m_swoosh);
    qelParticle* b = Particle(qelVec3(0.0f, 0.0f, 0.0f), &m_swoosh);
    qelTrail* trail = qelGame::cTrailManager->SpawnTrail(file, a);
    ASSERT_EQ(qelGame::cTrailManager->SpawnTrail(file, b), trail);
    // The particles end 4 units apart along y. The edges were made at the origin, so the new
    // positions and length can come from the targets alone.
    a->vOrigin = qelVec3(3.0f, 0.0f, 0.0f);
    b->vOrigin = qelVec3(3.0f, 4.0f, 0.0f);
    std::vector<qelTrailEdge*> edges = Edges(*trail);
    // The lives and the remaining time are lowered first so that the refill shows: back to 3 x 4 =
    // 12 for the edges and 2 x 4 = 8 for the trail.
    edges[0]->m_life = edges[1]->m_life = 1.0f;
    trail->m_remaining = 0.5f;
    trail->UpdateEdges();
    EXPECT_EQ(edges[0]->vOrigin, a->vOrigin);
    EXPECT_EQ(edges[1]->vOrigin, b->vOrigin);
    EXPECT_NEAR(edges[0]->m_segmentLength, 4.0f, 4.0f * FAST_SQRT_ERROR);
    EXPECT_NEAR(trail->m_totalLength, 4.0f, 4.0f * FAST_SQRT_ERROR);
    EXPECT_FLOAT_EQ(trail->m_remaining, 8.0f);
    EXPECT_FLOAT_EQ(edges[0]->m_life, 12.0f);

    b->bStale = true;
    trail->UpdateEdges();
    // A stale particle is dropped as target while its edge stays, and the other edge keeps
    // following.
    EXPECT_EQ(edges[1]->GetTarget(), nullptr);
    EXPECT_EQ(edges[0]->GetTarget(), a);
}

TEST_F(TrailTest, PoolsHandBackTheSameObjects) {
    // With no total time the trail is retired in its first tick, which puts both it and its edge
    // into the pools.
    const qelStr file = TrailFile("totalTime = 0 edgeTime = 1");
    qelParticle* owner = Particle(qelVec3(0.0f, 0.0f, 0.0f));
    qelTrail* trail = qelGame::cTrailManager->SpawnTrail(file, owner);
    qelTrailEdge* edge = trail->FirstEdge();
    Tick();
    ASSERT_EQ(qelGame::cTrailManager->TrailPool().Count(), 1u);
    qelTrail* again = qelGame::cTrailManager->SpawnTrail(file, owner);
    EXPECT_EQ(again, trail);
    EXPECT_EQ(again->FirstEdge(), edge);
    // Reuse has to undo the removal: the stale flag is cleared and the trail is linked again.
    EXPECT_FALSE(again->IsStale());
    EXPECT_TRUE(again->IsLinked());
    EXPECT_EQ(qelGame::cTrailManager->TrailPool().Count(), 0u);

    qelTrailManager manager;
    // 129 is one more than the first 128 slots, so the pool grows to 256. Null entries are enough
    // to count, and the separate manager keeps them out of the pool that real spawns draw from.
    for (int32 i = 0; i < 129; i++) manager.PushEdge(nullptr);
    EXPECT_EQ(manager.EdgePool().Length(), 256u);
    EXPECT_EQ(manager.EdgePool().Count(), 129u);
    manager.EmptyPools();
}

TEST_F(TrailTest, AddEdgeStopsAtTheEdgeLimit) {
    qelTrail* trail = BareTrail(TrailFile("edgeTime = 100000"));
    for (int32 i = 0; i < qelTrail::MAX_EDGES; i++) ASSERT_NE(trail->AddEdge(At(qelVec3(0.0f, i, 0.0f))), nullptr);
    // At the limit AddEdge returns null and leaves the count unchanged, so callers must test the
    // result before using the edge.
    EXPECT_EQ(trail->AddEdge(At(qelVec3(0.0f, 0.0f, 0.0f))), nullptr);
    EXPECT_EQ(trail->EdgeCount(), qelTrail::MAX_EDGES);
    trail->Remove();
}

TEST_F(TrailTest, AParticleTakesItsTrailsAlong) {
    const qelStr file = TrailFile("totalTime = 100 edgeTime = 100");
    qelParticle* unlinked = Particle(qelVec3(0.0f, 0.0f, 0.0f));
    qelTrail* first = qelGame::cTrailManager->SpawnTrail(file, unlinked);
    // Plain particles do not join, so this makes a second trail on the same owner, and both have
    // to go with it.
    qelTrail* second = qelGame::cTrailManager->SpawnTrail(file, unlinked);
    // Unlinking the particle is enough to end its trails and bring its reference count back to 0.
    unlinked->Unlink();
    EXPECT_TRUE(first->IsStale());
    EXPECT_TRUE(second->IsStale());
    EXPECT_FALSE(unlinked->TrailList().IsLinked());
    EXPECT_EQ(unlinked->refCount, 0);

    qelParticle* removed = Particle(qelVec3(0.0f, 0.0f, 0.0f));
    qelTrail* third = qelGame::cTrailManager->SpawnTrail(file, removed);
    // The second way out, through the particle manager, must clear the trails and their edges just
    // the same.
    qelGame::cParticleManager->RemoveAll();
    EXPECT_TRUE(third->IsStale());
    EXPECT_EQ(third->EdgeCount(), 0);
    EXPECT_FALSE(removed->TrailList().IsLinked());
}

TEST_F(TrailTest, StatTrailToggles) {
    // The command flips the flag, so the first call turns it on only because the fixture leaves it
    // false after every test.
    Cmd_ExecuteString("stattrail", 0);
    EXPECT_TRUE(qelTrailManager::s_bShowStats);
    Cmd_ExecuteString("stattrail", 0);
    EXPECT_FALSE(qelTrailManager::s_bShowStats);
}

TEST_F(TrailTest, ATrailDestroyedWhileListedLeavesItsLists) {
    qelParticle* owner = Particle(qelVec3(0.0f, 0.0f, 0.0f));
    qelTrail* trail = qelGame::cTrailManager->SpawnTrail(TrailFile("totalTime = 10 edgeTime = 10"), owner);
    // Fetched before the delete, since the trail can no longer be asked afterwards. The edge
    // outlives its trail.
    qelTrailEdge* edge = trail->FirstEdge();
    // A plain delete skips Remove, so the destructor has to leave the live list and the owner's
    // list, detach the edges and release the owner. A link left behind would point into freed
    // memory.
    delete trail;
    EXPECT_EQ(qelGame::cTrailManager->FirstLive(), nullptr);
    EXPECT_FALSE(owner->TrailList().IsLinked());
    EXPECT_FALSE(edge->m_trailNode.IsLinked());
    EXPECT_EQ(owner->refCount, 0);
}

// The scene's cross-sections: at half an edge's time, with the trail at half
// its fade time, d = 0.5 x 0.5 and w = 0.75, so points (0, 0, 1) to (0, 0, 2)
// at scales 1 to 2 stand at 50 x 0.25 + 200 x 0.75 = 162.5, and colours
// (255, 0, 0, 255) to (0, 0, 255, 0) give (63, 0, 191, 63).
TEST_F(TrailTest, TheSceneDrawsCrossSectionsThatAgeTowardTheSecondShape) {
    const std::string shape = "edges [2] = { { point1 = { 0 0 1 } color1 = { 1 0 0 1 } point2 = { 0 0 2 } "
                              "color2 = { 0 0 1 0 } } { point1 = { 0 0 1 } color1 = { 1 0 0 1 } point2 = { 0 0 2 } "
                              "color2 = { 0 0 1 0 } } }";
    qelTrail* trail = BareTrail(TrailFile("edgeTime = 4 timeToFadeOut = 2 startScale = 1 endScale = 2 " + shape));
    const float edgeTime = trail->m_pInfo->edgeTime;
    const float fadeTime = trail->m_pInfo->timeToFadeOut;
    ASSERT_GT(edgeTime, 0.0f);
    qelTrailEdge* older = trail->AddEdge(At(qelVec3(0.0f, 0.0f, 0.0f)));
    qelTrailEdge* newer = trail->AddEdge(At(qelVec3(0.0f, 100.0f, 0.0f)));
    ASSERT_NE(newer, nullptr);
    // Half the life on both edges and half the fade time give the 0.5 x 0.5 worked out above, the
    // same for both cross-sections.
    for (qelTrailEdge* e : {older, newer}) e->m_life = edgeTime * 0.5f;
    trail->m_remaining = fadeTime * 0.5f;
    // The batch is global, so it is reset before drawing and between draws. Otherwise the counts
    // and indices below would include earlier vertices.
    g_batchedVertices.Reset();
    qelRenderSceneLocal::AddTrailBands(*trail, false);
    ASSERT_EQ(g_batchedVertices.m_drawVertices.Count(), 4u) << "two cross-sections of two points";
    const qelBatchedVertex& v = g_batchedVertices.m_drawVertices[0];
    EXPECT_NEAR(v.z, 162.5f, 1e-3f);
    EXPECT_EQ(v.y, 100.0f) << "the newest edge first";
    // Colours are cut, not rounded: 255 x 0.25 = 63.75 gives 63 and 255 x 0.75 = 191.25 gives 191.
    EXPECT_EQ(v.r, 63);
    EXPECT_EQ(v.g, 0);
    EXPECT_EQ(v.b, 191);
    EXPECT_EQ(v.a, 63);
    EXPECT_EQ(g_batchedVertices.m_drawVertices[2].y, 0.0f);
    // Vertices 0 and 1 belong to the newer cross-section, 2 and 3 to the older one. The single
    // side between them is two triangles sharing the diagonal 0-3.
    EXPECT_EQ(std::vector<uint16>(g_batchedVertices.m_indices.Begin(), g_batchedVertices.m_indices.End()),
              (std::vector<uint16>{0, 2, 3, 0, 3, 1}));
    g_batchedVertices.Reset();

    // A new edge (its whole time left, the trail not fading) sits at point1,
    // startScale and color1.
    for (qelTrailEdge* e : {older, newer}) e->m_life = edgeTime;
    trail->m_remaining = fadeTime * 10.0f;
    qelRenderSceneLocal::AddTrailBands(*trail, false);
    EXPECT_NEAR(g_batchedVertices.m_drawVertices[0].z, 50.0f, 1e-3f);
    EXPECT_EQ(g_batchedVertices.m_drawVertices[0].r, 255);
    g_batchedVertices.Reset();

    // A dead edge ends the walk.
    older->m_life = 0.0f;
    qelRenderSceneLocal::AddTrailBands(*trail, false);
    EXPECT_EQ(g_batchedVertices.m_drawVertices.Count(), 0u);
    EXPECT_TRUE(qelRenderSceneLocal::TrailIsDrawable(*trail));
    trail->m_remaining = 0.0f;
    // This writes to the cached definition itself, which affects no other test because the file
    // name is not used again.
    trail->m_pInfo->timeToFadeOut = 0.0f;
    EXPECT_FALSE(qelRenderSceneLocal::TrailIsDrawable(*trail)) << "fading without a fade time";
    trail->Remove();
}

TEST_F(TrailTest, FourShapePointsMakeSixTrianglesABandAndEightWithLoop) {
    const std::string point = "{ point1 = { 1 0 0 } color1 = { 1 1 1 1 } point2 = { 1 0 0 } color2 = { 1 1 1 1 } } ";
    const std::string shape = "edges [4] = { " + point + point + point + point + "}";
    for (const char* loop : {"loop = 0", "loop = 1"}) {
        SCOPED_TRACE(loop);
        qelTrail* trail = BareTrail(TrailFile(std::string("edgeTime = 4 timeToFadeOut = 1 ") + loop + " " + shape));
        // Far above the fade time of 4 ticks, so fading does not enter into it.
        trail->m_remaining = 100.0f;
        for (int32 i = 0; i < 2; i++) trail->AddEdge(At(qelVec3(0.0f, 10.0f * i, 0.0f)))->m_life = 4.0f;
        g_batchedVertices.Reset();
        qelRenderSceneLocal::AddTrailBands(*trail, false);
        // Four points in an open shape have three sides, each two triangles: 3 x 2 x 3 = 18
        // indices. The loop adds the closing side from last point to first, giving 24.
        EXPECT_EQ(g_batchedVertices.m_indices.Count(), std::string(loop) == "loop = 1" ? 24u : 18u);
        g_batchedVertices.Reset();
        trail->Remove();
    }
}

// Compares within a fixed 1e-5 to allow for rounding. A failure reports a line in this helper, so
// the caller has to be found from the values.
void ExpectRow(const qelVec3& row, const qelVec3& expected) {
    EXPECT_NEAR(row.x, expected.x, 1e-5f);
    EXPECT_NEAR(row.y, expected.y, 1e-5f);
    EXPECT_NEAR(row.z, expected.z, 1e-5f);
}

// The view at the origin, an edge at (100, 0, 0) and the next at (100, 50, 0):
// the view axis is +x, the along axis points back to the edge (-y) and the
// side axis is their cross product (-z), each scaled by the edge's scale.
TEST_F(TrailTest, ScreenAlignedEdgesLookFromTheViewAlongTheTrail) {
    qelTrail* trail = BareTrail(TrailFile("edgeTime = 4 timeToFadeOut = 1 edges [2] = { { point1 = { 1 0 0 } } "
                                          "{ point1 = { 0 1 0 } } }"));
    trail->m_flags = TRAIL_SCREENALIGN;
    qelTrailEdge* older = trail->AddEdge(At(qelVec3(100.0f, 0.0f, 0.0f)));
    qelTrailEdge* newer = trail->AddEdge(At(qelVec3(100.0f, 50.0f, 0.0f)));
    ASSERT_NE(newer, nullptr);
    // Different scales per axis show which component goes to which row: side x 1, along x 2, view
    // x 3. That gives -1, -2 and 3 below.
    older->vScale = qelVec3(1.0f, 2.0f, 3.0f);
    newer->vScale = qelVec3(2.0f, 2.0f, 2.0f);
    // The newest edge has no following edge to take a direction from, so it starts from identity
    // rows, and its scale of 2 should be all that shows.
    newer->m_matrix = qelMatrix();
    qelRenderView view;
    view.m_origin = qelVec3(0.0f, 0.0f, 0.0f);
    qelRenderSceneLocal::BuildTrailBases(view, *trail);
    ExpectRow(older->m_matrix.GetRow(0), qelVec3(0.0f, 0.0f, -1.0f));
    ExpectRow(older->m_matrix.GetRow(1), qelVec3(0.0f, -2.0f, 0.0f));
    ExpectRow(older->m_matrix.GetRow(2), qelVec3(3.0f, 0.0f, 0.0f));
    ExpectRow(older->m_matrix.GetTranslation(), qelVec3(100.0f, 0.0f, 0.0f));
    // The newest edge keeps its rows, scaled by its own scale, at its position.
    ExpectRow(newer->m_matrix.GetRow(0), qelVec3(2.0f, 0.0f, 0.0f));
    ExpectRow(newer->m_matrix.GetRow(2), qelVec3(0.0f, 0.0f, 2.0f));
    ExpectRow(newer->m_matrix.GetTranslation(), qelVec3(100.0f, 50.0f, 0.0f));
    trail->Remove();
}

// Edges at one point build nothing from the zero step between them: a run
// takes the basis toward the first edge beyond it, and with nothing beyond
// the edges keep their rows and only take their positions.
TEST_F(TrailTest, EdgesAtOnePointKeepTheirRows) {
    qelTrail* trail = BareTrail(TrailFile("edgeTime = 4 timeToFadeOut = 1 edges [2] = { { point1 = { 1 0 0 } } "
                                          "{ point1 = { 0 1 0 } } }"));
    trail->m_flags = TRAIL_SCREENALIGN;
    const qelVec3 here(100.0f, 0.0f, 0.0f);
    std::vector<qelTrailEdge*> edges;
    for (int32 i = 0; i < 3; i++) edges.push_back(trail->AddEdge(At(here)));
    ASSERT_NE(edges.back(), nullptr);
    qelMatrix kept;
    // Swapped axes of length 7 cannot be mistaken for a computed basis, which has length 1 at the
    // unit scales set below.
    kept.SetRow(0, qelVec3(0.0f, 7.0f, 0.0f));
    kept.SetRow(1, qelVec3(7.0f, 0.0f, 0.0f));
    kept.SetRow(2, qelVec3(0.0f, 0.0f, 7.0f));
    for (qelTrailEdge* e : edges) {
        e->m_matrix = kept;
        e->vScale = qelVec3(1.0f, 1.0f, 1.0f);
    }
    qelRenderView view;
    view.m_origin = qelVec3(0.0f, 0.0f, 0.0f);
    qelRenderSceneLocal::BuildTrailBases(view, *trail);
    for (qelTrailEdge* e : edges) {
        for (int32 row = 0; row < 3; row++) {
            const qelVec3 got = e->m_matrix.GetRow(row);
            // Normalising a zero step would divide by zero, and the resulting values would then
            // spread into every vertex built from the row.
            EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z));
            ExpectRow(got, kept.GetRow(row));
        }
        ExpectRow(e->m_matrix.GetTranslation(), here);
    }

    // Two edges at one point before a third elsewhere share the basis
    // toward the third.
    edges.back()->vOrigin = qelVec3(100.0f, 50.0f, 0.0f);
    // The step from the first edge to the second is still zero, so the first must look past it to
    // the third. Both lose their rows of length 7 for unit ones.
    qelRenderSceneLocal::BuildTrailBases(view, *trail);
    // The third edge is left out because nothing lies beyond it, so it has no computed basis to
    // compare.
    for (int32 i = 0; i < 2; i++) {
        ExpectRow(edges[i]->m_matrix.GetRow(0), qelVec3(0.0f, 0.0f, -1.0f));
        ExpectRow(edges[i]->m_matrix.GetRow(1), qelVec3(0.0f, -1.0f, 0.0f));
        ExpectRow(edges[i]->m_matrix.GetRow(2), qelVec3(1.0f, 0.0f, 0.0f));
    }
    trail->Remove();
}

}  // namespace trailTest
