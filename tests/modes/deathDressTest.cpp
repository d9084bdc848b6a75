// The body a death shows and the one a respawn gives back: the puppet's
// death mesh and animation set for the death, its render mesh's own "mesh"
// and "anim" after the respawn, each set's first animation looping.

#include <gtest/gtest.h>

#include "framework/dict.h"
#include "game/components/renderMeshComponent.h"
#include "game/gameMode.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "modes/modesTestSupport.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

using namespace modestest;

namespace {

constexpr const char* DEATH_ANIMS = "anims/death.anim";
constexpr const char* BODY_ANIMS = "anims/body.anim";

class DeathDressTest : public ModesTest {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        StartWith({{"scripts/main.txt", "void main(void) {}\n"},
                   {DEATH_ANIMS, AnimFile({7})},
                   {BODY_ANIMS, AnimFile({1, 2})}});
        m_game->SetLocalPlayer(0, 0);
        m_game->SetLocalPlayerActive(0, true);
        m_game->CreateSinglePlayerMode();
        m_game->m_gameState = GAMESTATE_PLAY;
        m_puppet = qelObject::ConstructObject<qelPuppet>();
        m_puppet->AddComponent(&qelAnimTrackComponent::s_runtimeClass);
        m_mesh = static_cast<qelRenderMeshComponent*>(m_puppet->AddComponent(&qelRenderMeshComponent::s_runtimeClass));
        m_mesh->SetupCallbacks();
        m_game->GetLocalPlayer(0)->AttachPuppet(m_puppet, 0);
    }
    void TearDown() override {
        m_game->GetLocalPlayer(0)->AttachPuppet(nullptr, 0);
        ModesTest::TearDown();
    }

    const char* PlayingSet() const {
        const animBlock_s* set = m_mesh->AnimTrack() ? m_mesh->AnimTrack()->AnimBlock() : nullptr;
        return set ? set->name.c_str() : "";
    }

    ScopedGame<> m_game;
    qelPuppet* m_puppet = nullptr;
    qelRenderMeshComponent* m_mesh = nullptr;
};

TEST_F(DeathDressTest, TheDeathShowsItsOwnSetAndTheRespawnGivesTheBodysBack) {
    ScopedCvar show(g_showplayerdeath, "0");
    m_puppet->deathCinematics[7] = "models/death.skinnedmesh";  // not in the package: the mesh stays
    m_puppet->deathCinematics[8] = DEATH_ANIMS;
    qelDict body;
    body.Set("mesh", "models/body.skinnedmesh");
    body.Set("anim", BODY_ANIMS);
    m_mesh->m_pDefinition = &body;
    qelGameModeSP* mode = m_game->SinglePlayerMode();
    mode->m_lives = 3;

    qelDamageInfo damage{};
    damage.target = m_puppet;
    mode->PlayerKilled(0, &damage);
    EXPECT_STREQ(PlayingSet(), DEATH_ANIMS);
    EXPECT_EQ(m_mesh->AnimTrack()->PlayingID(), 7);

    mode->RespawnAtWarp();
    EXPECT_STREQ(PlayingSet(), BODY_ANIMS);
    EXPECT_EQ(m_mesh->AnimTrack()->PlayingID(), 1);
    EXPECT_TRUE(m_mesh->AnimTrack()->Looping());

    // Without both keys the respawn leaves the body as the death left it.
    mode->PlayerKilled(0, &damage);
    qelDict meshOnly;
    meshOnly.Set("mesh", "models/body.skinnedmesh");
    m_mesh->m_pDefinition = &meshOnly;
    mode->RespawnAtWarp();
    EXPECT_STREQ(PlayingSet(), DEATH_ANIMS);
    m_mesh->m_pDefinition = nullptr;
}

}  // namespace
