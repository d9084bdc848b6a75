// The game-object list beyond its walk: emptying it at the end of a level,
// freezing in a network game, the mesh styles and the object statistics.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/cmd.h"
#include "core/statsOverlay.h"
#include "framework/dict.h"
#include "game/components/staticMeshComponent.h"
#include "game/gameTestSupport.h"
#include "game/player/puppet.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace objectListTest {

// Creates objects with plain new or through the factory and drives the game's whole-list
// operations over them: removal, a frozen tick, mesh respawning and the per-class statistics.
// Removal frees the objects, so the tests call RemoveAllGameObjects themselves or in TearDown, and
// delete by hand just the pooled object that it leaves alive. The freezeobjects and statobject
// commands are switches, so a test runs them twice to leave the setting as it was. Ids are noted
// before removal because pointers to freed objects can't be used afterwards.
TEST(ObjectList, EmptyingTheListFreesThePlayersAndEveryObject) {
    ScopedGame<LoopFreeGame> game;
    TestGameObject::s_deleted.clear();
    auto* puppet = new qelPuppet;
    game->GetPlayer(3)->m_puppet = puppet;
    game->GetPlayer(3)->m_state = PLAYER_INLEVEL;
    auto* a = new TestGameObject;
    auto* b = new TestGameObject;
    auto* pooled = new TestGameObject;
    pooled->pooled = true;
    // The two targets form a loop and the pooled object points at the puppet, so removal has to
    // cope with references between objects that leave the list together.
    a->SetTarget(b);
    b->SetTarget(a);
    pooled->SetTarget(puppet);
    const std::vector<int32> freed = {a->objID, b->objID};

    game->RemoveAllGameObjects();

    for (int32 id = 0; id < MAX_PLAYERS; id++) {
        EXPECT_EQ(game->GetPlayer(id)->m_state, PLAYER_PRESENT) << "player " << id;
        EXPECT_FALSE(game->GetPlayer(id)->m_puppet) << "player " << id;
    }
    EXPECT_EQ(qelGameObject::First(), nullptr);
    EXPECT_FALSE(game->m_gameObjects.IsLinked());
    for (int32 id : freed) EXPECT_TRUE(TestGameObject::WasDeleted(id));
    EXPECT_FALSE(TestGameObject::WasDeleted(pooled->objID)) << "a pooled object goes back to its pool";
    EXPECT_FALSE(pooled->IsLinked());
    EXPECT_TRUE(pooled->IsStale());
    delete pooled;  // the pool's job
}

TEST(ObjectList, FrozenObjectsInANetworkGameTickNoPuppet) {
    ScopedGame<LoopFreeGame> game;
    SessionInRole network(NETROLE_HOST);
    auto* puppet = new qelPuppet;
    auto* other = new TestGameObject;
    Cmd_ExecuteString("freezeobjects", 0);
    ASSERT_TRUE(game->ObjectsFrozen());
    game->TickGameObjects();
    Cmd_ExecuteString("freezeobjects", 0);
    EXPECT_EQ(game->m_numTickedObjects, 0);
    EXPECT_EQ(puppet->gameTicks, 0);
    EXPECT_EQ(other->ticks, 0);
    // The tick count stays at 0 while releases rises to 1, so the walk still reaches a frozen
    // object and leaves out its tick.
    EXPECT_EQ(other->releases, 1);
    game->RemoveAllGameObjects();
}

// A static mesh component that counts its respawns.
class CountingMeshComponent : public qelStaticMeshComponent {
    QEL_DECLARE_CLASS(CountingMeshComponent)
public:
    // Counts the call, then passes it on to the base so that the component still spawns as usual.
    void Spawn() override {
        spawns++;
        qelStaticMeshComponent::Spawn();
    }
    int32 spawns = 0;
};

QEL_DEFINE_CLASS(CountingMeshComponent, qelStaticMeshComponent);

class MeshStyleTest : public testing::Test {
protected:
    // Runs before m_game is destroyed, so the actors made with new are freed through the list.
    void TearDown() override { m_game->RemoveAllGameObjects(); }

    // An actor whose static mesh component has the given definition.
    CountingMeshComponent* MeshActor(qelDict& definition) {
        auto* actor = new qelActor;
        auto* component =
            static_cast<CountingMeshComponent*>(actor->AddComponent(&CountingMeshComponent::s_runtimeClass));
        // The component keeps a pointer to the caller's dictionary, which has to stay alive for as
        // long as the component may respawn.
        component->m_pDefinition = &definition;
        return component;
    }

    ScopedGame<LoopFreeGame> m_game;
};

TEST_F(MeshStyleTest, OnlyActorsWithTheStylesVariantRespawn) {
    qelDict styled;
    styled.Set("mesh", "models/plain.staticmesh");
    styled.Set("mesh.cheat_1", "models/style1.staticmesh");
    qelDict otherStyle;
    // This definition has a variant for style 2 alone, so applying style 1 must pass its actor by.
    otherStyle.Set("mesh.cheat_2", "models/style2.staticmesh");
    CountingMeshComponent* withVariant = MeshActor(styled);
    CountingMeshComponent* without = MeshActor(otherStyle);
    new TestGameObject;  // not an actor: passed over

    m_game->m_cheatFlags = CHEAT_MESHSTYLE1;
    m_game->ApplyMeshStyle(CHEAT_MESHSTYLE1, false);
    EXPECT_EQ(withVariant->spawns, 0) << "outside a level nothing changes";

    m_game->m_gameState = GS_LEVEL;
    m_game->ApplyMeshStyle(0x4000, false);
    EXPECT_EQ(withVariant->spawns, 0) << "0x4000 is no mesh style";

    m_game->ApplyMeshStyle(CHEAT_MESHSTYLE1, false);
    EXPECT_EQ(withVariant->spawns, 1);
    EXPECT_EQ(without->spawns, 0);
    EXPECT_STREQ(withVariant->MeshName().c_str(), "models/style1.staticmesh");

    // Switched off: resetting forgets the variant, so the definition's mesh
    // comes back; a name of the author's own stays.
    m_game->m_cheatFlags = 0;
    // The second argument asks for a reset: the name taken from the style's variant is cleared to
    // an empty string and the actor respawns.
    m_game->ApplyMeshStyle(CHEAT_MESHSTYLE1, true);
    EXPECT_EQ(withVariant->spawns, 2);
    EXPECT_STREQ(withVariant->MeshName().c_str(), "");
    withVariant->SetMeshName("models/own.staticmesh");
    m_game->ApplyMeshStyle(CHEAT_MESHSTYLE1, true);
    EXPECT_STREQ(withVariant->MeshName().c_str(), "models/own.staticmesh");
}

TEST_F(MeshStyleTest, TheFirstStyleWinsWhenBothAreOn) {
    const std::pair<uint32, int32> cases[] = {
        {0, 0}, {CHEAT_MESHSTYLE1, 1}, {CHEAT_MESHSTYLE2, 2}, {CHEAT_MESHSTYLE1 | CHEAT_MESHSTYLE2, 1}};
    for (const auto& [bits, style] : cases) {
        m_game->m_cheatFlags = bits;
        EXPECT_EQ(m_game->GetMeshStyle(), style) << bits;
    }
}

// Records the rows the overlays hand over.
class RecordingOverlay : public qelStatsOverlay {
public:
    // Puts itself in the global pointer and keeps the one it replaced, which the destructor puts
    // back; nested recorders therefore have to end in reverse order of creation.
    RecordingOverlay() : m_pPrevious(std::exchange(g_pStatsOverlay, this)) {}
    ~RecordingOverlay() override { g_pStatsOverlay = m_pPrevious; }
    void DrawLine(const qelStatsLine& line) override {
        // A null label becomes an empty one, since building a std::string from a null pointer is
        // undefined.
        rows.push_back(std::string(line.label ? line.label : "") + "=" + line.value.c_str());
    }
    void Skip() override { rows.push_back("skip"); }

    std::vector<std::string> rows;

private:
    qelStatsOverlay* m_pPrevious;
};

class StatsGame : public LoopFreeGame {
public:
    using qelSorvanGame::DrawObjectStats;
};

TEST(ObjectStatistics, StatObjectCountsFactoryMadeObjectsPerClass) {
    ScopedGame<StatsGame> game;
    RecordingOverlay overlay;
    qelObject::ConstructObject<qelPuppet>();
    qelObject::ConstructObject<qelPuppet>();
    qelObject::ConstructObject<TestGameObject>();
    new TestGameObject;  // not made by the factory: not counted

    game->DrawObjectStats();
    EXPECT_TRUE(overlay.rows.empty()) << "nothing while statobject is off";

    Cmd_ExecuteString("statobject", 0);
    game->DrawObjectStats();
    Cmd_ExecuteString("statobject", 0);
    // The class list runs from the highest class index down.
    const bool puppetFirst =
        qelPuppet::s_runtimeClass.m_dwIndex > TestGameObject::s_runtimeClass.m_dwIndex;
    // The test does not fix which class has the higher index, so both row orders are prepared and
    // the comparison above chooses one. The closing "skip" follows the last class row.
    const std::vector<std::string> expected =
        puppetFirst ? std::vector<std::string>{"qelPuppet=2", "TestGameObject=1", "skip"}
                    : std::vector<std::string>{"TestGameObject=1", "qelPuppet=2", "skip"};
    EXPECT_EQ(overlay.rows, expected);
    game->RemoveAllGameObjects();
}

}  // namespace objectListTest
