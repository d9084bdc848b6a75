// A crowd of demo figures hunting player 0 over the demo level's start
// floor: the actor pass's broad phase, with the lists the figures' steering
// probes share, and the level meshes' kept triangles, which their sight
// traces test, leave every figure where the plain walk over every linked
// actor and the triangles turned afresh leave it, in the same mode, tick by
// tick; and the game-tick
// benchmark's smallest case runs here as it does there, its particle rows
// holding the particles they ask for, and a case runs the same crowd
// whatever case ran before it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/collision/cmodel_actor.h"
#include "skinned/skinnedTestSupport.h"
#include "support/gameTickScene.h"

using namespace skinnedtest;

namespace crowdWalkTest {

constexpr int32 CROWD = 64;
constexpr int32 TICKS = 600;
constexpr int32 SAMPLE_EVERY = 60;
// Two figures' cylinders (radius 16) touch at 32: this many figures this
// close to the player means they press on each other round it.
constexpr float CROWDED = 160.0f;

class CrowdWalk : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    void TearDown() override {
        m_scene.Unload();
        SkinnedTestOver::TearDown();
    }

    // The figures' positions and modes at tick 0 and every 60th tick after.
    std::vector<std::vector<gametick::figureState_t>> Run(bool plainWalk) {
        return Run({CROWD, 0, 1, plainWalk}, TICKS);
    }

    std::vector<std::vector<gametick::figureState_t>> Run(const gametick::case_t& c, int32 ticks) {
        std::vector<std::vector<gametick::figureState_t>> samples;
        EXPECT_TRUE(m_scene.Load(m_game.Game(), c)) << Messages();
        for (int32 tick = 0; tick <= ticks; tick++) {
            if (tick % SAMPLE_EVERY == 0) samples.push_back(m_scene.FigureStates());
            if (tick < ticks) m_scene.Tick();
        }
        m_scene.Unload();
        return samples;
    }

    gametick::Scene m_scene;
};

int32 NearThePlayer(const std::vector<gametick::figureState_t>& states) {
    const qelVec3 start = gametick::PlayerSpot(0);
    int32 near = 0;
    for (const gametick::figureState_t& s : states) {
        near += std::hypot(s.origin.x - start.x, s.origin.y - start.y) < CROWDED ? 1 : 0;
    }
    return near;
}

TEST_F(CrowdWalk, TheBroadPhaseMovesTheCrowdAsThePlainWalkDoes) {
    const uint64 servedBefore = qelCModelActorBurst::ServedQueries();
    const cmodelActorWork_t beforeBroad = CModelActor_Work();
    const auto broad = Run(false);
    const cmodelActorWork_t broadWork = gametick::WorkSince(beforeBroad);
    const uint64 servedByBroad = qelCModelActorBurst::ServedQueries() - servedBefore;
    const cmodelActorWork_t beforePlain = CModelActor_Work();
    const auto plain = Run(true);
    const cmodelActorWork_t plainWork = gametick::WorkSince(beforePlain);
    // The same queries hit the same cylinders; the broad phase only spares
    // the testing of those out of reach (it reads as many actors, or more
    // where a run's list is gathered and then read by its probes).
    EXPECT_EQ(broadWork.moves, plainWork.moves);
    EXPECT_EQ(broadWork.probes, plainWork.probes);
    EXPECT_EQ(broadWork.traces, plainWork.traces);
    EXPECT_EQ(broadWork.cylinderHits, plainWork.cylinderHits);
    EXPECT_GT(broadWork.cylinderHits, 0u);
    EXPECT_LT(broadWork.cylinderTests, plainWork.cylinderTests);
    // The probes' shared lists are in the comparison, and the plain walk
    // never reads them.
    EXPECT_GT(servedByBroad, static_cast<uint64>(CROWD * TICKS)) << "the probes never shared a list";
    EXPECT_EQ(qelCModelActorBurst::ServedQueries(), servedBefore + servedByBroad);
    ASSERT_EQ(broad.size(), static_cast<size_t>(TICKS / SAMPLE_EVERY + 1));
    ASSERT_EQ(plain.size(), broad.size());
    // The comparison means something only when the figures press together.
    EXPECT_GE(NearThePlayer(broad.back()), NearThePlayer(broad.front()) + 8) << "the crowd never closed in";
    EXPECT_GE(NearThePlayer(broad.back()), 16) << "the crowd never closed round the player";
    for (size_t sample = 0; sample < broad.size(); sample++) {
        ASSERT_EQ(broad[sample].size(), static_cast<size_t>(CROWD));
        ASSERT_EQ(plain[sample].size(), broad[sample].size());
        for (size_t i = 0; i < broad[sample].size(); i++) {
            const gametick::figureState_t& b = broad[sample][i];
            const gametick::figureState_t& p = plain[sample][i];
            ASSERT_TRUE(b == p) << "tick " << sample * SAMPLE_EVERY << ", figure " << i << ": broad (" << b.origin.x
                                << ", " << b.origin.y << ", " << b.origin.z << ") mode " << b.mode << ", plain ("
                                << p.origin.x << ", " << p.origin.y << ", " << p.origin.z << ") mode " << p.mode;
        }
    }
}

// The benchmark runs its cases one after another in one process and
// compares their rows: a case runs the same crowd whatever ran before it.
// The cases between, the level loaded with one figure and with none, leave
// the game having made objects in different numbers.
TEST_F(CrowdWalk, ACaseRunsTheSameCrowdWhateverRanBeforeIt) {
    constexpr int32 FIGURES = 16;
    constexpr int32 SHORT_RUN = 120;
    const gametick::case_t crowd{FIGURES, 0, 1, false};
    const cmodelActorWork_t beforeFirst = CModelActor_Work();
    const auto first = Run(crowd, SHORT_RUN);
    const cmodelActorWork_t firstWork = gametick::WorkSince(beforeFirst);
    ASSERT_EQ(first.size(), static_cast<size_t>(SHORT_RUN / SAMPLE_EVERY + 1));
    ASSERT_GT(firstWork.cylinderHits, 0u) << "the figures never met";
    for (int32 between : {1, 0}) {
        SCOPED_TRACE("after a case of " + std::to_string(between) + " figures");
        ASSERT_TRUE(m_scene.Load(m_game.Game(), {between, 0, 1, false})) << Messages();
        m_scene.Unload();
        const cmodelActorWork_t before = CModelActor_Work();
        const auto again = Run(crowd, SHORT_RUN);
        const cmodelActorWork_t work = gametick::WorkSince(before);
        EXPECT_EQ(work.moves, firstWork.moves);
        EXPECT_EQ(work.probes, firstWork.probes);
        EXPECT_EQ(work.cylinderTests, firstWork.cylinderTests);
        EXPECT_EQ(work.cylinderHits, firstWork.cylinderHits);
        ASSERT_EQ(again.size(), first.size());
        for (size_t sample = 0; sample < first.size(); sample++) {
            ASSERT_EQ(again[sample].size(), static_cast<size_t>(FIGURES));
            for (size_t i = 0; i < again[sample].size(); i++) {
                const gametick::figureState_t& a = first[sample][i];
                const gametick::figureState_t& b = again[sample][i];
                ASSERT_TRUE(a == b) << "tick " << sample * SAMPLE_EVERY << ", figure " << i << ": first (" << a.origin.x
                                    << ", " << a.origin.y << ") mode " << a.mode << ", again (" << b.origin.x << ", "
                                    << b.origin.y << ") mode " << b.mode;
            }
        }
    }
}

// The benchmark's smallest case: the level loads, ticks and gives its rows.
// Its times are not judged here.
TEST_F(CrowdWalk, TheGameTickBenchmarksSmallestCaseRuns) {
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    gametick::PrintHeader(out);
    double baseline = 0.0;
    for (int32 figures : {0, 1}) {
        const gametick::case_t c{figures, 0, 1, false};
        ASSERT_TRUE(m_scene.Load(m_game.Game(), c)) << Messages();
        ASSERT_EQ(static_cast<int32>(m_scene.figures.size()), figures);
        const qelVec3 from = figures ? m_scene.figures[0]->vOrigin : qelVec3();
        const gametick::tickStats_t stats = gametick::RunTimed(m_scene);
        if (figures) {
            EXPECT_GT(from.Distance(m_scene.figures[0]->vOrigin), 1.0f) << "the figure never moved";
        }
        m_scene.Unload();
        if (figures == 0) baseline = stats.mean;
        EXPECT_GT(stats.worst, 0.0);
        gametick::PrintRow(out, c, 0, stats, baseline);
    }
    std::rewind(out);
    std::string text;
    char line[256];
    int32 lines = 0;
    while (std::fgets(line, sizeof(line), out)) {
        text += line;
        lines++;
    }
    std::fclose(out);
    std::printf("%s", text.c_str());
    EXPECT_EQ(lines, 3) << text;
    EXPECT_NE(text.find("budget%"), std::string::npos) << text;
    EXPECT_NE(text.find("broad"), std::string::npos) << text;
}

// A definition holds at most 200 live particles: the 500 of the particle rows
// come from several kinds of puff beside the level's smoke vent.
TEST_F(CrowdWalk, TheParticleRowsHoldFiveHundredParticles) {
    constexpr int32 PARTICLES = 500;
    ASSERT_TRUE(m_scene.Load(m_game.Game(), {0, PARTICLES, 1, false})) << Messages();
    int32 fewest = PARTICLES;
    for (int32 tick = 0; tick < gametick::SETTLING_TICKS * 2; tick++) {
        m_scene.Tick();
        // The scene tops the count up before each tick; a few of those end
        // their life within the tick.
        if (tick >= gametick::SETTLING_TICKS) fewest = std::min(fewest, gametick::Scene::LiveParticles());
    }
    EXPECT_GE(fewest, PARTICLES * 9 / 10);
}

}  // namespace crowdWalkTest
