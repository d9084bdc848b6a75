// Our bullet's tracer as the build packs it: the bullet is fired from the
// demo level's player start and ticked with the game's object walk; each
// tick's bullet origin and the tracer's edges go to test-output/tracer.txt
// ("b tick x y z", then "e tick i x y z life u", i 0 the oldest).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/cmd.h"
#include "core/pakFile.h"
#include "core/statsOverlay.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/trail/trail.h"
#include "game/trail/trailEdge.h"
#include "game/trail/trailManager.h"
#include "math/random.h"
#include "support/standInGame.h"

namespace tracerDataTest {

// Edges live 8 ticks and linger 3 more: none has gone yet at tick 11.
constexpr int32 TICKS = 11;
constexpr float TICK_SECONDS = 1.0f / 60.0f;

TEST(TracerData, OurBulletDrawsItsTracerAcrossTheDemoLevel) {
    ScopedGame<StandInGame> game;
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelMath::RestoreRandomSeed(78);
    qelGame::cTrailManager->LiveList().Unlink();
    const qelVec3 start(400.0f, 400.0f, 48.0f);
    qelParticle* bullet = qelGame::cParticleManager->SpawnParticles(
        qelStr("particles/bullet.particle"), nullptr, qelVec3(0, 0, 0), start, qelQuat(0, 0, 0, 1), nullptr, nullptr,
        -1, 0, qelParticleManager::NET_BY_DEFINITION);
    ASSERT_NE(bullet, nullptr);
    bullet->m_velocity = qelVec3(0.0f, 3000.0f, 0.0f);
    qelTrail* tracer = qelGame::cTrailManager->FirstLive();
    ASSERT_NE(tracer, nullptr);
    ASSERT_EQ(tracer->Owner(), bullet);
    EXPECT_TRUE(tracer->m_pInfo->loaded);
    EXPECT_EQ(tracer->m_pInfo->edges.Length(), 2u);

    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/tracer.txt");
    for (int32 tick = 1; tick <= TICKS; tick++) {
        // The bullet's own motion may move it as well; the tracer follows
        // wherever it is when the trail ticks.
        bullet->vOrigin += bullet->m_velocity * TICK_SECONDS;
        game->TickGameObjects();
        ASSERT_FALSE(tracer->IsStale()) << tick;
        const qelVec3& b = bullet->vOrigin;
        out << "b " << tick << " " << b.x << " " << b.y << " " << b.z << "\n";
        int32 i = 0;
        float lastU = -1.0f;
        for (const qelTrailEdge* e = tracer->FirstEdge(); e; e = tracer->NextEdge(e), i++) {
            out << "e " << tick << " " << i << " " << e->vOrigin.x << " " << e->vOrigin.y << " " << e->vOrigin.z << " "
                << e->m_life << " " << e->m_textureCoord << "\n";
            EXPECT_GT(e->m_textureCoord, lastU) << tick << " " << i;
            lastU = e->m_textureCoord;
        }
        EXPECT_EQ(i, 1 + tick);
        EXPECT_EQ(tracer->FirstEdge()->m_textureCoord, 0.0f);
        EXPECT_NEAR(tracer->LastEdge()->m_textureCoord, 1.0f, 1e-5f);
        EXPECT_EQ(tracer->LastEdge()->vOrigin, b);
    }
    game->RemoveAllGameObjects();
    qelGame::cTrailManager->EmptyPools();
    g_pPakFile->Shutdown();
}

class RecordingOverlay : public qelStatsOverlay {
public:
    RecordingOverlay() : m_pPrevious(std::exchange(g_pStatsOverlay, this)) {}
    ~RecordingOverlay() override { g_pStatsOverlay = m_pPrevious; }
    void DrawLine(const qelStatsLine& line) override {
        rows.push_back(std::string(line.label ? line.label : "") + " " + line.value.c_str());
    }
    void Skip() override { rows.push_back("skip"); }

    std::vector<std::string> rows;

private:
    qelStatsOverlay* m_pPrevious;
};

class StatsGame : public StandInGame {
public:
    using qelSorvanGame::DrawTrailStats;
};

// Three bullets, each with its tracer; once the tracers have run their time
// and their edges have died, the three trails wait in the pool.
TEST(TracerData, ThreeSpentTracersWaitInThePool) {
    ScopedGame<StatsGame> game;
    RecordingOverlay overlay;
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    qelGame::cTrailManager->LiveList().Unlink();
    qelGame::cTrailManager->EmptyPools();
    for (int32 shot = 0; shot < 3; shot++) {
        ASSERT_NE(qelGame::cParticleManager->SpawnParticles(qelStr("particles/bullet.particle"), nullptr,
                                                            qelVec3(0, 0, 0), qelVec3(400.0f, 400.0f, 48.0f),
                                                            qelQuat(0, 0, 0, 1), nullptr, nullptr, -1, 0,
                                                            qelParticleManager::NET_BY_DEFINITION),
                  nullptr);
    }
    // totalTime 10 is 40 ticks; the last edges linger 3 ticks more.
    for (int32 tick = 0; tick < 60 && qelGame::cTrailManager->FirstLive(); tick++) game->TickGameObjects();
    EXPECT_EQ(qelGame::cTrailManager->FirstLive(), nullptr);
    Cmd_ExecuteString("stattrail", 0);
    game->DrawTrailStats();
    Cmd_ExecuteString("stattrail", 0);
    // Every edge is back as well: as many as were alive at once, reused meanwhile.
    const std::vector<std::string> expected = {"Trail Pool Size: 128", "Edge Trail Pool Size: 128",
                                               "Free Trail In Pool: 3",
                                               "Free Edge Trail In Pool: " +
                                                   std::to_string(qelGame::cTrailManager->EdgePool().Count()),
                                               "skip"};
    EXPECT_EQ(overlay.rows, expected);
    EXPECT_GT(qelGame::cTrailManager->EdgePool().Count(), 3u);
    game->RemoveAllGameObjects();
    qelGame::cTrailManager->EmptyPools();
    g_pPakFile->Shutdown();
}

}  // namespace tracerDataTest