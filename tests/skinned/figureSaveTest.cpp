// The demo figure's enemy AI through a save on the demo level as the build
// packed it: with player 0's puppet at the player start the placed figure
// ticks 120 times, its enemy AI component's block archive goes to
// "test-output/figure_ai.sav", and the figure saved with it is loaded into
// a fresh level, where it ticks on as the first one does for 120 ticks.
// The level around the figure is not restored: whatever else draws from the
// engine generator on a clock of its own is taken out of both levels.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/ai/enemyAIComponent.h"
#include "game/components/movementComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "math/random.h"
#include "skinned/skinnedTestSupport.h"
#include "support/particleTypes.h"

using namespace skinnedtest;

namespace figureSaveTest {

constexpr int32 FIGURE = 2000;
constexpr int32 PLAYER_START = 100;
constexpr int32 CRATE_GENERATOR = 1302;
constexpr int32 TICKS = 120;
constexpr int32 SERIAL_START = 5000;
constexpr uint32 SEED = 91;

class FigureSave : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    void TearDown() override {
        m_game->GetPlayer(0)->m_puppet = nullptr;
        m_game->RemoveAllGameObjects();
        SkinnedTestOver::TearDown();
    }
    // The level loaded and begun as the play loop begins it, the puppet at
    // the player start.
    void BeginLevel() {
        qelGameObject::SetSerialCounter(SERIAL_START);
        ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
        qelActor* start = Find(PLAYER_START);
        ASSERT_NE(start, nullptr);
        qelPlayer* player = m_game->GetPlayer(0);
        player->m_state = PLAYER_INLEVEL;
        auto* puppet = new qelPuppet;
        auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
        world->radius = world->wallRadius = 16.0f;
        world->height = world->baseHeight = 72.0f;
        puppet->AddComponent(&qelMovementComponent::s_runtimeClass);
        puppet->vOrigin = start->vOrigin;
        puppet->yaw = start->yaw;
        world->FindRegionAtOrigin(puppet->vOrigin, false);
        world->LinkArea();
        player->m_puppet = puppet;
        for (qelActor* actor : Actors()) actor->SpawnComponents();
        for (qelActor* actor : Actors()) actor->m_events.Invoke("OnPostBeginLevel");
        // The crate generator draws each next wait from the engine generator
        // when its last wait is over, counted from the level's start: in the
        // first level that falls 148 ticks in, inside the ticks compared; in
        // the fresh one it would not, and every draw of the figure's after it
        // would differ.
        qelActor* generator = Find(CRATE_GENERATOR);
        ASSERT_NE(generator, nullptr);
        generator->Remove();
    }
    static qelActor* Find(int32 type) {
        for (qelActor* actor : Actors()) {
            if (actor->Type == type && !actor->IsStale()) return actor;
        }
        return nullptr;
    }
    static qelEnemyAIComponent* AI(qelActor* actor) {
        return static_cast<qelEnemyAIComponent*>(actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    }
    // One line a tick: the figure's mode, place, yaw and its AI's view.
    // Particles are not saved, and live ones draw random numbers as they
    // tick (the demo level's smoke vent makes some): both runs start
    // without those left from the ticks before.
    std::vector<std::string> Run(qelActor* figure) {
        std::vector<std::string> lines;
        DeleteLiveParticles();
        qelMath::SetRandomSeed(SEED);
        for (int32 tick = 0; tick < TICKS; tick++) {
            GameTick();
            const qelEnemyAIComponent* ai = AI(figure);
            const auto* modes = static_cast<const qelModeStateComponent*>(figure->m_pModeStateComponent);
            char line[256];
            std::snprintf(line, sizeof(line), "%d %d %.6f %.6f %.6f %.6f %d %.6f %.6f", tick, modes->Mode(),
                          figure->vOrigin.x, figure->vOrigin.y, figure->vOrigin.z, figure->yaw,
                          ai->m_targetInfo.cPath.m_eType, ai->m_targetInfo.cPath.m_fDist,
                          ai->m_fDelayedBehaviorTime);
            lines.push_back(line);
        }
        JobTask_WaitAndFree();
        return lines;
    }
};

TEST_F(FigureSave, TheFiguresAIGoesThroughASaveAndTicksOnAlike) {
    StartJobs(false);
    BeginLevel();
    qelActor* figure = Find(FIGURE);
    ASSERT_NE(figure, nullptr);
    qelMath::SetRandomSeed(SEED);
    for (int32 tick = 0; tick < TICKS; tick++) GameTick();
    JobTask_WaitAndFree();

    // The component's own blocks, written out.
    qelBlockArchive aiBlocks(qelBlockArchive::NEW);
    AI(figure)->Serialize(aiBlocks);
    std::filesystem::create_directories("test-output");
    ASSERT_TRUE(aiBlocks.WriteToFile(std::filesystem::absolute("test-output/figure_ai.sav").c_str(), false));
    // The figure whole, as a save holds it.
    qelBlockArchive objects(qelBlockArchive::NEW);
    {
        qelBlockArchive list(qelBlockArchive::NEW);
        list.WriteObject(*figure);
        objects.Write(qelGameObject::GetSerialCounter());
        objects.AddArchive(list);
    }
    const std::vector<std::string> first = Run(figure);

    m_game->GetPlayer(0)->m_puppet = nullptr;
    m_game->RemoveAllGameObjects();
    BeginLevel();
    qelActor* placed = Find(FIGURE);
    ASSERT_NE(placed, nullptr);
    placed->Remove();
    ASSERT_TRUE(g_pSaveManager->ReadGameObjects(objects));
    qelActor* restored = Find(FIGURE);
    ASSERT_NE(restored, nullptr);
    ASSERT_TRUE(restored->Deserialized());
    ASSERT_NE(AI(restored), nullptr);
    // Its enemy AI from the file.
    {
        FILE* file = std::fopen("test-output/figure_ai.sav", "rb");
        ASSERT_NE(file, nullptr);
        std::vector<uint8> bytes(1 << 20);
        const size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        ASSERT_GT(size, 0u);
        qelBlockArchive fromFile(qelBlockArchive::NEW);
        qelBlockArchive view(bytes.data(), static_cast<int32>(size));
        ASSERT_TRUE(view.IsValid()) << view.GetError();
        ASSERT_EQ(view.GetBlockCount(), aiBlocks.GetBlockCount());
    }
    restored->SpawnComponents();
    restored->m_events.Invoke("OnPostBeginLevel");
    const std::vector<std::string> second = Run(restored);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(second[i], first[i]) << "tick " << i;
}

}  // namespace figureSaveTest
