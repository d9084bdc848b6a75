// The demo figure's enemy AI where it reaches the render mesh: the hover
// action's levelling and the tilt it shows on the root node, the head's aim,
// the enemy cheats, and a placed figure that the save marks as gone.

#include <cmath>

#include "game/ai/enemyAIComponent.h"
#include "game/ai/enemyAIDebug.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/cheats/cheatFlags.h"
#include "game/saves/saveManager.h"
#include "skinned/skinnedTestSupport.h"

using namespace skinnedtest;

namespace figureAITest {

constexpr int32 FIGURE = 2000;

class FigureAI : public SkinnedTestOver<leveltest::PackedDemoLevelTest> {
protected:
    void SetUp() override {
        SkinnedTestOver::SetUp();
        ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
    }
    void TearDown() override {
        m_game->m_cheatFlags = 0;
        m_game->m_pCurrentMap = nullptr;
        m_game->m_currentMapID = -1;
        m_game->RemoveAllGameObjects();
        SkinnedTestOver::TearDown();
    }
    static qelActor* Spawned() { return g_pActorFactory->Spawn(FIGURE, qelVec3(300, 400, 0), 0.0f, 0, 0, true, -1); }
    static qelActor* Placed() {
        for (qelActor* actor : Actors()) {
            if (actor->Type == FIGURE && !(actor->Flags & AF_SPAWNEDINPLAY)) return actor;
        }
        return nullptr;
    }
    static qelEnemyAIComponent* AI(qelActor* actor) {
        return static_cast<qelEnemyAIComponent*>(actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    }
    static qelModeStateComponent* Modes(qelActor* actor) {
        return static_cast<qelModeStateComponent*>(actor->m_pModeStateComponent);
    }
};

// Out of the walk and the combat the hover action levels pitch and roll by
// 10 degrees a tick; in every mode the root node shows the tilt as the
// rotation about x by the pitch times that about y by the roll.
TEST_F(FigureAI, TheHoverActionLevelsItsTiltAndShowsItOnTheRootNode) {
    qelActor* figure = Spawned();
    ASSERT_NE(figure, nullptr);
    qelEnemyAIComponent* ai = AI(figure);
    ASSERT_NE(ai, nullptr);
    ASSERT_GT(Render(figure)->NodeOverrides().Length(), 1u);
    ai->m_eBehaviorTypes[EAIB_NORMAL] = EAIA_HOVER;
    const struct {
        int32 mode;
        float pitch, roll;
        float pitchAfter, rollAfter;
    } cases[] = {
        {EAIM_IDLE, 0.5f, -0.1f, 0.5f - 0.17453292f, 0.0f},
        {EAIM_IDLE, -3.0f, 0.3f, -3.0f + 0.17453292f, 0.3f - 0.17453292f},
        {EAIM_MOVE, 0.5f, -0.1f, 0.5f, -0.1f},
        {EAIM_ATTACK_COMBAT, 0.2f, 0.4f, 0.2f, 0.4f},
    };
    for (const auto& c : cases) {
        Modes(figure)->SetMode(c.mode);
        ai->m_eAction = EAIA_HOVER;
        figure->pitch = c.pitch;
        figure->roll = c.roll;
        ai->m_vSpawnOrigin.z = 77.0f;
        ai->Tick();
        EXPECT_NEAR(figure->pitch, c.pitchAfter, 1e-6f) << c.mode;
        EXPECT_NEAR(figure->roll, c.rollAfter, 1e-6f) << c.mode;
        EXPECT_EQ(ai->m_vLeashOrigin.z, 77.0f);
        // The engine's product of (sin p/2, 0, 0, cos p/2) and (0, sin r/2, 0, cos r/2).
        const double sp = std::sin(c.pitchAfter / 2.0), cp = std::cos(c.pitchAfter / 2.0);
        const double sr = std::sin(c.rollAfter / 2.0), cr = std::cos(c.rollAfter / 2.0);
        const qelQuat& root = Render(figure)->NodeOverrides()[0].rotation;
        EXPECT_NEAR(root.x, sp * cr, 1e-5) << c.mode;
        EXPECT_NEAR(root.y, cp * sr, 1e-5) << c.mode;
        EXPECT_NEAR(root.z, -sp * sr, 1e-5) << c.mode;
        EXPECT_NEAR(root.w, cp * cr, 1e-5) << c.mode;
    }
}

// The alert mode looks at the point it investigates even with a target;
// otherwise the head follows the target's eyes and lets go without one.
// The two enemy cheats follow their bits on every tick.
TEST_F(FigureAI, TheHeadAimAndTheEnemyCheats) {
    qelActor* figure = Spawned();
    qelActor* other = Spawned();
    ASSERT_NE(other, nullptr);
    other->vOrigin = qelVec3(500.0f, 600.0f, 10.0f);
    const auto* otherWorld = static_cast<qelWorldComponent*>(other->m_pWorldComponent);
    qelEnemyAIComponent* ai = AI(figure);
    qelRenderMeshComponent* render = Render(figure);
    figure->target = other;
    ai->m_vInvestigatePoint = qelVec3(1.0f, 2.0f, 3.0f);

    render->Flags() |= RMCF_HEADTRACK;
    Modes(figure)->SetMode(EAIM_ALERT);
    ai->Tick();
    EXPECT_EQ(render->HeadTrackPos(), qelVec3(1.0f, 2.0f, 3.0f));
    Modes(figure)->SetMode(EAIM_IDLE);
    ai->Tick();
    EXPECT_EQ(render->HeadTrackPos(),
              qelVec3(500.0f, 600.0f, 10.0f + 0.9f * otherWorld->height + otherWorld->heightOffset));
    figure->target = nullptr;
    ai->Tick();
    EXPECT_FALSE(render->Flags() & RMCF_HEADTRACK);

    const struct {
        uint32 cheats;
        uint8 on, off;
    } cases[] = {
        {CHEAT_TINYENEMIES, RMCF_TINYMODE, RMCF_STICKMODE},
        {CHEAT_STICKMODE, RMCF_STICKMODE, RMCF_TINYMODE},
        {CHEAT_TINYENEMIES | CHEAT_STICKMODE, RMCF_TINYMODE | RMCF_STICKMODE, 0},
        {0, 0, RMCF_TINYMODE | RMCF_STICKMODE},
    };
    for (const auto& c : cases) {
        m_game->m_cheatFlags = c.cheats;
        ai->Tick();
        EXPECT_EQ(render->Flags() & (RMCF_TINYMODE | RMCF_STICKMODE), c.on) << c.cheats;
    }
}

// A placed figure that the save marks as gone dies and leaves at level
// start; one restored from a save game stays.
TEST_F(FigureAI, AMarkedPlacedFigureIsRemovedAtLevelStartUnlessRestored) {
    // The marks are kept per map: the demo level as the current map.
    mapInfo_t* entry = m_game->m_hubInfoList.PushNew()->maps.PushNew();
    entry->levelFile = DEMO;
    entry->id = 5;
    m_game->m_pCurrentMap = entry;
    m_game->m_currentMapID = 5;
    g_pSaveManager->ClearMarks();
    for (bool restored : {false, true}) {
        if (restored) {
            m_game->RemoveAllGameObjects();
            ASSERT_TRUE(leveltest::World().LoadMap(DEMO)) << Messages();
        }
        qelActor* figure = Placed();
        ASSERT_NE(figure, nullptr);
        ASSERT_GE(figure->actorID, 0);
        g_pSaveManager->MarkActorInCurrentMap(figure->actorID, true);
        ASSERT_TRUE(figure->IsMarked());
        if (restored) figure->Flags |= AF_DESERIALIZED;
        figure->SpawnComponents();
        figure->m_events.Invoke("OnPostBeginLevel");
        EXPECT_EQ(figure->IsStale(), !restored) << restored;
        EXPECT_EQ((figure->Flags & AF_DEAD) != 0, !restored) << restored;
        g_pSaveManager->ClearMarks();
    }
}

// "debugai" picks the figure under player 0's aim, and nothing when the aim
// passes it by.
TEST_F(FigureAI, DebugAIPicksTheFigureUnderThePlayersAim) {
    qelActor* figure = Spawned();
    ASSERT_NE(figure, nullptr);
    auto* puppet = new qelPuppet;
    auto* world = static_cast<qelWorldComponent*>(puppet->AddComponent(&qelWorldComponent::s_runtimeClass));
    world->radius = world->wallRadius = 16.0f;
    world->height = world->baseHeight = 72.0f;
    puppet->vOrigin = figure->vOrigin + qelVec3(0.0f, -150.0f, 36.0f);
    world->FindRegionAtOrigin(puppet->vOrigin, false);
    world->LinkArea();
    m_game->GetPlayer(0)->m_puppet = puppet;
    m_game->m_gameState = GS_LEVEL;
    const struct {
        float yaw;
        bool picked;
    } cases[] = {{0.0f, true}, {3.1415927f, false}, {0.0f, true}};
    for (const auto& c : cases) {
        puppet->yaw = c.yaw;  // forward is (sin yaw, cos yaw): yaw 0 looks along +y at the figure
        qelEnemyAIDebug::Cmd_DebugAI();
        EXPECT_EQ(qelEnemyAIDebug::Selection(), c.picked ? figure : nullptr) << c.yaw;
    }
    qelEnemyAIDebug::Select(nullptr);
    m_game->GetPlayer(0)->m_puppet = nullptr;
    m_game->m_gameState = 0;
}

}  // namespace figureAITest
