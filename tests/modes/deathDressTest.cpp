// The body a death shows and the one a respawn gives back: the puppet's
// death mesh and animation set for the death, its render mesh's own "mesh"
// and "anim" after the respawn, each set's first animation looping; a
// definition lacking either key leaves the dead body on.

#include <gtest/gtest.h>

#include "framework/dict.h"
#include "game/components/renderMeshComponent.h"
#include "game/gameModes/gameMode.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "meshWriter.h"
#include "modes/modesTestSupport.h"
#include "renderer/skinnedMesh.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

using namespace modestest;

namespace deathDressTest {

constexpr const char* DEATH_ANIMS = "anims/death.anim";
constexpr const char* BODY_ANIMS = "anims/body.anim";
constexpr const char* DEATH_MESH = "models/death.skinnedmesh";
constexpr const char* BODY_MESH = "models/body.skinnedmesh";

// A skinned mesh of a chain of bones and no sections, as the mesh tool
// writes it: the loader needs no GL for it.
std::string SkinnedMeshBytes(int32 bones) {
    std::string text = "skinnedmesh\n";
    for (int32 b = 0; b < bones; b++) text += "node 0 0 " + std::to_string(b - 1) + "\n";
    qelMeshDescription mesh;
    std::string error;
    EXPECT_TRUE(ParseMeshDescription(text, mesh, error)) << error;
    TempDir dir;
    EXPECT_TRUE(WriteMeshFile(mesh, dir.File("mesh.skinnedmesh").c_str()));
    return dir.Read("mesh.skinnedmesh");
}

class DeathDressTest : public ModesTest {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        StartWith({{"scripts/main.txt", "void main(void) {}\n"},
                   {DEATH_ANIMS, AnimFile({7})},
                   {BODY_ANIMS, AnimFile({1, 2})},
                   {DEATH_MESH, SkinnedMeshBytes(2)},
                   {BODY_MESH, SkinnedMeshBytes(3)}});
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
    const char* WornMesh() const { return m_mesh->Mesh() ? m_mesh->Mesh()->GetName() : ""; }
    // Dead in the death dress, ready to be respawned.
    void Kill() {
        qelDamageInfo damage{};
        damage.target = m_puppet;
        m_game->SinglePlayerMode()->PlayerKilled(0, &damage);
    }

    ScopedGame<> m_game;
    qelPuppet* m_puppet = nullptr;
    qelRenderMeshComponent* m_mesh = nullptr;
};

TEST_F(DeathDressTest, TheDeathShowsItsOwnSetAndTheRespawnGivesTheBodysBack) {
    ScopedCvar show(g_showplayerdeath, "0");
    m_puppet->deathCinematics[7] = DEATH_MESH;
    m_puppet->deathCinematics[8] = DEATH_ANIMS;
    qelDict body;
    body.Set("mesh", BODY_MESH);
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
    meshOnly.Set("mesh", BODY_MESH);
    m_mesh->m_pDefinition = &meshOnly;
    mode->RespawnAtWarp();
    EXPECT_STREQ(PlayingSet(), DEATH_ANIMS);
    m_mesh->m_pDefinition = nullptr;
}

TEST_F(DeathDressTest, TheDeathWearsItsMeshAndTheRespawnPutsTheBodysBackOn) {
    ScopedCvar show(g_showplayerdeath, "0");
    m_puppet->deathCinematics[7] = DEATH_MESH;
    m_puppet->deathCinematics[8] = DEATH_ANIMS;
    m_game->SinglePlayerMode()->m_lives = 3;
    m_mesh->InitBoneOffsets(BODY_MESH);
    ASSERT_STREQ(WornMesh(), BODY_MESH);

    qelDict body;
    body.Set("mesh", BODY_MESH);
    body.Set("anim", BODY_ANIMS);
    m_mesh->m_pDefinition = &body;
    Kill();
    EXPECT_STREQ(WornMesh(), DEATH_MESH);
    EXPECT_EQ(m_mesh->Mesh()->m_nodes.Length(), 2u);
    m_game->SinglePlayerMode()->RespawnAtWarp();
    EXPECT_STREQ(WornMesh(), BODY_MESH);
    EXPECT_EQ(m_mesh->Mesh()->m_nodes.Length(), 3u);

    // Without both keys the respawn has nothing to dress the body in.
    const std::pair<const char*, const char*> halves[] = {{"mesh", BODY_MESH}, {"anim", BODY_ANIMS}};
    for (const auto& [kept, value] : halves) {
        qelDict partial;
        partial.Set(kept, value);
        m_mesh->m_pDefinition = &partial;
        Kill();
        ASSERT_STREQ(WornMesh(), DEATH_MESH) << kept;
        m_game->SinglePlayerMode()->RespawnAtWarp();
        EXPECT_STREQ(WornMesh(), DEATH_MESH) << "only " << kept;
        EXPECT_STREQ(PlayingSet(), DEATH_ANIMS) << "only " << kept;
        m_mesh->InitBoneOffsets(BODY_MESH);
    }
    m_mesh->m_pDefinition = nullptr;
}

}  // namespace deathDressTest