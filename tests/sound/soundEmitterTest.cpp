// The sound emitter component over the real sound-shader manager and
// OpenAL: it plays every tick while a local player is within 2048 units,
// reaches the manager's warning with a bad reference, and its sounds end
// with its owner.

#include "core/cvar.h"
#include "framework/dict.h"
#include "game/components/soundEmitterComponent.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "renderer/renderView.h"
#include "soundShaderTestSupport.h"
#include "support/standInGame.h"

extern qelCvar g_desiredlocalplayers;

namespace soundEmitterTest {

// Reference 0 a three-second one-shot, reference 1 a looping hum.
constexpr int32 ONE_SHOT = 0;
constexpr int32 HUM = 1;

class SoundEmitterTest : public SoundShaderTest {
protected:
    void SetUp() override {
        SoundShaderTest::SetUp();
        m_savedManager = std::exchange(g_pSoundShaderManager, &m_manager);
        WriteShader("shot.qsnd", ONE_SHOT, {Entry()});
        WriteShader("hum.qsnd", HUM, {Entry("bLooping = 1", "b.wav")});
        m_manager.FindShader("sounds/shaders/shot.qsnd");
        m_manager.FindShader("sounds/shaders/hum.qsnd");
        g_desiredlocalplayers.Set("1");
        m_gameGuard->SetupLocalPlayers();
    }
    void TearDown() override {
        // Playing instances hold their actors.
        m_manager.StopAllSounds();
        m_gameGuard->GetPlayer(0)->Reset();
        m_gameGuard->RemoveAllGameObjects();
        SoundShaderTest::TearDown();
        g_pSoundShaderManager = m_savedManager;
    }

    // Local player 0 listening from a puppet and view at that point.
    void PlaceListener(const qelVec3& at) {
        auto* puppet = new qelPuppet;
        puppet->vOrigin = at;
        qelPlayer* player = m_gameGuard->GetPlayer(0);
        player->m_puppet = puppet;
        m_view.m_origin = at;
        player->m_pView = &m_view;
    }
    // An actor at the origin whose emitter has these keys in its block.
    qelActor* Emitter(const char* soundID) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        m_emitter = static_cast<qelSoundEmitterComponent*>(
            actor->AddComponent(&qelSoundEmitterComponent::s_runtimeClass));
        if (soundID) {
            qelDict keys;
            keys.Set("soundID", soundID);
            m_emitter->LoadProperties(&keys);
        }
        actor->Spawn();
        actor->SpawnComponents();
        return actor;
    }

    // Stopped instances stay in the pool until an update: the first
    // active one, not the last.
    qelSoundShaderInstance& FirstActive() {
        uint32 i = 0;
        while (i + 1 < m_manager.PoolCount() && !m_manager.Instance(i).active) i++;
        return m_manager.Instance(i);
    }

    ScopedGame<LoopFreeGame> m_gameGuard;
    qelRenderView m_view;
    qelSoundEmitterComponent* m_emitter = nullptr;
    qelSoundShaderManager* m_savedManager = nullptr;
};

TEST_F(SoundEmitterTest, PlaysEveryTickOnlyWithinReachOfTheNearestLocalPlayer) {
    struct row_t {
        const char* name;
        bool listener;
        qelVec3 at;  // the listener's view
        uint8 gameState;
        int32 plays;  // over three ticks
    };
    const row_t rows[] = {
        {"exactly 2048 away", true, {2048.0f, 0.0f, 0.0f}, GS_LEVEL, 0},
        {"2047.9 away", true, {2047.9f, 0.0f, 0.0f}, GS_LEVEL, 3},
        {"2048 straight above", true, {0.0f, 0.0f, 2048.0f}, GS_LEVEL, 0},
        {"no local player", false, {}, GS_LEVEL, 3},
        {"in the level editor", true, {10.0f, 0.0f, 0.0f}, GAMESTATE_EDITOR, 0},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.listener) PlaceListener(row.at);
        m_gameGuard->m_gameState = row.gameState;
        qelActor* actor = Emitter("0");
        for (int32 tick = 0; tick < 3; tick++) actor->Tick();
        EXPECT_EQ(ActiveCount(), row.plays);
        m_gameGuard->m_gameState = GS_LEVEL;
        m_manager.StopAllSounds();
        m_gameGuard->GetPlayer(0)->Reset();
        m_gameGuard->RemoveAllGameObjects();
    }
    EXPECT_TRUE(m_game.warnings.empty());
}

TEST_F(SoundEmitterTest, AnUnsetSoundIDReachesTheManagersWarning) {
    qelActor* actor = Emitter(nullptr);
    EXPECT_EQ(m_emitter->soundID, -1);
    actor->Tick();
    ASSERT_EQ(m_game.warnings.size(), 1u);
    EXPECT_EQ(m_game.warnings[0], "qelSoundShaderManager::PlaySound: RefIndex -1 out of range (2)\n");
    EXPECT_EQ(ActiveCount(), 0);
}

// The loop sounds once however often the emitter asks, as its owner's own,
// and stops with the owner, whichever removal runs.
TEST_F(SoundEmitterTest, RemovalStopsItsSoundsLoopingOnesIncluded) {
    for (const bool ownerRemoval : {true, false}) {
        SCOPED_TRACE(ownerRemoval ? "the owner's removal" : "the component's removal");
        qelActor* actor = Emitter("1");
        for (int32 tick = 0; tick < 5; tick++) actor->Tick();
        ASSERT_EQ(ActiveCount(), 1);
        EXPECT_EQ(FirstActive().actor, actor);
        EXPECT_TRUE(FirstActive().looping);
        actor->PlaySound(ONE_SHOT);
        ASSERT_EQ(ActiveCount(), 2);
        if (ownerRemoval) {
            actor->OnRemove();
        } else {
            m_emitter->OnRemove();
        }
        EXPECT_EQ(ActiveCount(), 0);
        m_gameGuard->RemoveAllGameObjects();
    }
}

// A removed owner that the game has not yet run OnRemove for: the manager
// drops the loop at its next update.
TEST_F(SoundEmitterTest, ALoopOfARemovedOwnerEndsAtTheNextUpdate) {
    qelActor* actor = Emitter("1");
    actor->Tick();
    Tick();
    ASSERT_EQ(ActiveCount(), 1);
    actor->Remove();
    Tick();
    Tick();
    EXPECT_EQ(ActiveCount(), 0);
}

}  // namespace soundEmitterTest