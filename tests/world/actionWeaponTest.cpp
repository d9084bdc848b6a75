// Level actions that involve the player's weapons, particles and skinned
// meshes: where weapon sounds come from, the weapon particle event, a
// weapon's blast (its centre, seeded extra damage and view kick), teams and
// particle owners, and what a hit on a mesh node adds to the damage record.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "game/actors/actorFactory.h"
#include "game/actors/actorSounds.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/events/event.h"
#include "game/gameModes/gameMode.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/soundShaders/soundShader.h"
#include "math/random.h"
#include "skinned/skinnedTestSupport.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;
using namespace skinnedtest;

namespace actionWeaponTest {

constexpr float PI = 3.14159265358979f;

// Who played which actor sound.
class ActorSounds : public qelActorSounds {
public:
    ActorSounds() : m_pSaved(std::exchange(g_pActorSounds, this)) {}
    ~ActorSounds() override { g_pActorSounds = m_pSaved; }
    void PlaySound(int32 index, qelActor* actor, const qelVec3&, bool) override { played.push_back({index, actor}); }
    void PlaySoundByName(const char*, qelActor*, const qelVec3&, bool) override {}
    void StopSound(qelActor*) override {}
    void StopLoopingSounds(qelActor*) override {}

    std::vector<std::pair<int32, qelActor*>> played;

private:
    qelActorSounds* m_pSaved;
};

// The sound shaders played at a point.
class PointSounds : public qelSoundShaderManager {
public:
    PointSounds() : m_pSaved(std::exchange(g_pSoundShaderManager, this)) {}
    ~PointSounds() override { g_pSoundShaderManager = m_pSaved; }
    void Init() override {}
    void Shutdown() override {}
    void Update() override {}
    qelVec3 ToListenerSpace(const qelVec3& point) override { return point; }
    void PlaySound(int32 refIndex, float, qelActor*, const qelVec3& position, bool, bool, bool) override {
        played.push_back({refIndex, position});
    }
    void PlaySoundByName(const qelStr&, float, qelActor*, const qelVec3&, bool, bool, bool) override {}
    void StopActorSounds(qelActor*) override {}
    void StopLoopingSounds(qelActor*) override {}
    void StopAllSounds() override {}
    qelSoundShader* FindShader(const char*) override { return nullptr; }

    std::vector<std::pair<int32, qelVec3>> played;

private:
    qelSoundShaderManager* m_pSaved;
};

// Knows every type and keeps the region index each spawn asks for.
class SpawnRecorder : public qelActorFactory {
public:
    SpawnRecorder() : m_pSaved(std::exchange(g_pActorFactory, this)) {}
    ~SpawnRecorder() override { g_pActorFactory = m_pSaved; }
    void LoadDefinitions() override {}
    qelActor* Spawn(int32, const qelVec3&, float, float, float, bool, int16 region) override {
        regions.push_back(region);
        return nullptr;
    }
    void AddComponents(qelActor*, int32) override {}
    qelSharedPtr<qelActorDefinition> FindDefinition(int32) override {
        return qelSharedPtr<qelActorDefinition>(new qelActorDefinition);
    }
    void SpawnFromList(uint32, int32, const qelVec3&, float, float, float, int16) override {}

    std::vector<int32> regions;

private:
    qelActorFactory* m_pSaved;
};

// The engine generator's roll for the extra weapon damage, computed apart
// from the engine: one step from the seed.
bool ExtraDamageRoll(uint64 seed) {
    const uint64 s = seed * 1664525u + 221297u;
    const uint64 v = (s >> 31) + ((s >> 15) & 0x7fff) + (s & 0x7fff);
    return static_cast<int32>(((v >> 15) + v) & 0x7fff) % 1000 > 500;
}

class ActionWeaponTest : public SkinnedTestOver<TileLevel> {
protected:
    void TearDown() override {
        m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>();
        for (qelPlayer& player : m_game->m_players) player.Reset();
        SkinnedTestOver<TileLevel>::TearDown();
    }

    // Player id's puppet on the floor tile, in that team; player 0 is the
    // first local player.
    qelPuppet* Puppet(int32 id, const qelVec3& origin, int32 team = -1) {
        qelPuppet* puppet = Place<qelPuppet>(origin, Lower(T_FLOOR));
        m_game->m_players[id].AttachPuppet(puppet, id);
        m_game->m_players[id].m_team = team;
        return puppet;
    }
    qelPlayerWeapon* Arm(int32 id, int32 weaponID, uint32 entryFlags = 0) {
        auto* weapon = qelObject::ConstructObject<qelPlayerWeapon>();
        weapon->Spawn();
        weapon->m_weaponID = weaponID;
        weapon->m_weaponFlags |= entryFlags;
        m_game->m_players[id].SetWeaponActor(weapon);
        return weapon;
    }
    // A target of radius 10 and height 64 standing on the floor tile, in
    // the actor tree, whose damage records the log keeps.
    template <typename ActorT = qelActor>
    ActorT* Target(const qelVec3& origin, EventLog& log) {
        ActorT* target = Place<ActorT>(origin, Lower(T_FLOOR));
        PrepareTarget(*target, log);
        return target;
    }
    static void PrepareTarget(qelActor& target, EventLog& log) {
        qelWorldComponent* world = WorldOf(target);
        world->radius = 10.0f;
        world->height = 64.0f;
        world->heightOffset = 0.0f;
        world->LinkArea();
        log.ListenForDamage(target);
    }
    static qelParticle* Particle(qelActor* owner, const qelVec3& origin) {
        auto* particle = qelObject::ConstructObject<qelParticle>();
        particle->vOrigin = origin;
        particle->SetOwner(owner);
        return particle;
    }
    void SetMode(qelGameMode* mode) { m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode); }
    static void Run(qelGameObject* instigator, int32 type, std::initializer_list<float> values,
                    const qelVec3& position = qelVec3(0.0f, 0.0f, 0.0f)) {
        float args[8] = {};
        int32 i = 0;
        for (float value : values) args[i++] = value;
        qelActionEvent::RunAction(instigator, nullptr, type, args, position);
    }
    // One unscaled hit of d / 256 = 1 through the shared damage code.
    static void Hit(qelActor* target, qelGameObject* source, const qelVec3& point, bool area = false,
                    bool gore = false, uint32 flags = DF_NORMAL, float radius = 0.0f,
                    std::initializer_list<float> values = {}) {
        actionArgs_t args;
        int32 i = 0;
        for (float value : values) args.v[i++] = value;
        qelActionEvent::ApplyDamage(target, source, point, area, gore, flags, radius, 256.0f, args);
    }

    const qelVec3 m_here{150.0f, 50.0f, 0.0f};
};

// A weapon's sounds come from its player's puppet, a mesh drawn as a
// weapon's from the first local player's, anything else's from its place.
TEST_F(ActionWeaponTest, SoundsRoute) {
    ActorSounds actorSounds;
    PointSounds pointSounds;
    qelPuppet* local = Puppet(0, m_here);
    qelPuppet* other = Puppet(1, m_here + qelVec3(20.0f, 0.0f, 0.0f));
    qelPlayerWeapon* held = Arm(1, 3);
    auto* loose = qelObject::ConstructObject<qelPlayerWeapon>();
    loose->Spawn();
    auto* viewModel = qelObject::ConstructObject<qelActor>();
    viewModel->Spawn();
    auto* mesh = static_cast<qelRenderMeshComponent*>(viewModel->AddComponent("qelRenderMeshComponent", false));
    mesh->Flags() |= RMCF_RENDER_AS_WEAPON;
    auto* plain = qelObject::ConstructObject<qelActor>();
    plain->vOrigin = qelVec3(10.0f, 20.0f, 30.0f);
    plain->Spawn();

    for (int32 type : {0, 23}) {
        for (qelActor* instigator : {static_cast<qelActor*>(held), static_cast<qelActor*>(loose), viewModel, plain}) {
            Run(instigator, type, {42.0f});
        }
    }
    const std::vector<std::pair<int32, qelActor*>> expected = {
        {42, other}, {42, local}, {42, other}, {42, local}};
    EXPECT_EQ(actorSounds.played, expected) << "a weapon nobody holds is silent";
    ASSERT_EQ(pointSounds.played.size(), 2u);
    EXPECT_EQ(pointSounds.played[0].first, 42);
    EXPECT_EQ(pointSounds.played[0].second, plain->vOrigin);
}

// A shot starts at the eye plus the muzzle offset; a muzzle beyond the
// tile's outer edge (x = 200) is pulled back to the edge the trace meets.
TEST_F(ActionWeaponTest, TheMuzzleIsPulledBackToTheWall) {
    qelPuppet* puppet = Puppet(0, m_here);
    puppet->activeDef.viewHeight = 40.0f;
    qelPlayerWeapon* weapon = Arm(0, 1);
    qelRegion* region = nullptr;
    EXPECT_EQ(weapon->GetProjectileStart(qelVec3(20.0f, 10.0f, -4.0f), region), qelVec3(170.0f, 60.0f, 36.0f));
    EXPECT_EQ(region, Region(Lower(T_FLOOR)));
    const qelVec3 start = weapon->GetProjectileStart(qelVec3(100.0f, 0.0f, 0.0f), region);
    EXPECT_LE(start.x, 200.0f);
    EXPECT_GT(start.x, 199.0f) << "stopped at the edge, not short of it";
    EXPECT_FLOAT_EQ(start.y, 50.0f);
    EXPECT_FLOAT_EQ(start.z, 40.0f);
    EXPECT_EQ(region, Region(Lower(T_FLOOR)));
}

// A weapon's blast comes from its puppet: centred ahead of the eye by the
// effective radius (scales below 1 count as 1 for the radius), gory, with
// the weapon's id in the record.
TEST_F(ActionWeaponTest, WeaponBlastCentresAheadOfThePuppetsEye) {
    qelPuppet* puppet = Puppet(1, m_here);
    puppet->vScale = qelVec3(0.5f, 0.5f, 0.5f);
    auto* bob = static_cast<qelPlayerSpringBobComponent*>(
        puppet->AddComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    bob->viewHeight = m_here.z + 30.0f;
    qelPlayerWeapon* weapon = Arm(1, 6);
    // Half-size 4, effective radius 4; the centre is (0, 4 x 0.5, 30) from the origin.
    const qelVec3 centre = m_here + qelVec3(0.0f, 2.0f, 30.0f);
    struct row_t {
        float dx;
        float hits;  // 0: not hit
    };
    const row_t rows[] = {{0.0f, 2.0f}, {7.0f, 1.0f}, {10.5f, 0.5f}, {13.9f, 2.0f * (1.0f - 13.9f / 14.0f)}, {15.0f, 0.0f}};
    for (const row_t& row : rows) {
        EventLog log;
        qelActor* target = Target(qelVec3(centre.x + row.dx, centre.y, 0.0f), log);
        Run(weapon, 3, {100.0f, 512.0f});
        if (row.hits == 0.0f) {
            EXPECT_TRUE(log.damage.empty()) << row.dx;
        } else {
            ASSERT_EQ(log.damage.size(), 1u) << row.dx;
            EXPECT_NEAR(log.damage[0].hits, row.hits, 1e-4f) << row.dx;
            EXPECT_FLOAT_EQ(log.damage[0].radius, 4.0f);
            EXPECT_EQ(log.damage[0].source, puppet);
            EXPECT_EQ(log.damage[0].inflictor, puppet);
            EXPECT_EQ(log.damage[0].extra, 6);
            EXPECT_EQ(log.damage[0].flags, static_cast<uint32>(DF_NORMAL));
        }
        target->Remove();
    }
    EXPECT_EQ(puppet->vOrigin, m_here) << "the eye height is only borrowed";
    // Without a puppet the weapon's blast does nothing.
    EventLog log;
    Target(centre, log);
    m_game->m_players[1].m_puppet.Release();
    Run(weapon, 3, {100.0f, 512.0f});
    EXPECT_TRUE(log.damage.empty());
}

// With the extra-damage entry flag, one step of the engine generator
// decides flag 0x40; without it the generator is not touched.
TEST_F(ActionWeaponTest, SeededExtraDamageRoll) {
    Puppet(1, m_here);
    qelPlayerWeapon* weapon = Arm(1, 6, WEAPONFLAG_EXTRA_DAMAGE);
    uint64 seeds[2] = {0, 0};  // one that rolls above 500, one that does not
    bool found[2] = {false, false};
    for (uint64 seed = 1; !(found[0] && found[1]); seed++) {
        const int32 slot = ExtraDamageRoll(seed) ? 0 : 1;
        if (!found[slot]) seeds[slot] = seed, found[slot] = true;
    }
    EventLog log;
    Target(m_here + qelVec3(0.0f, 4.0f, 0.0f), log);
    for (int32 i = 0; i < 2; i++) {
        qelMath::RestoreRandomSeed(seeds[i]);
        Run(weapon, 3, {100.0f, 512.0f});
        EXPECT_EQ(qelMath::GetRandomSeed(), seeds[i] * 1664525u + 221297u) << "one step";
    }
    weapon->m_weaponFlags &= ~WEAPONFLAG_EXTRA_DAMAGE;
    qelMath::RestoreRandomSeed(seeds[0]);
    Run(weapon, 3, {100.0f, 512.0f});
    EXPECT_EQ(qelMath::GetRandomSeed(), seeds[0]);
    ASSERT_EQ(log.damage.size(), 3u);
    EXPECT_EQ(log.damage[0].flags, static_cast<uint32>(DF_NORMAL | 0x40));
    EXPECT_EQ(log.damage[1].flags, static_cast<uint32>(DF_NORMAL));
    EXPECT_EQ(log.damage[2].flags, static_cast<uint32>(DF_NORMAL));
}

// The first local player's view kicks away from the blast direction
// (arguments 3 to 5); other players' views and a zero direction stay.
TEST_F(ActionWeaponTest, BlastKicksTheLocalView) {
    struct row_t {
        int32 player;
        qelVec3 direction;
        float yaw;
        float pitch;
    };
    const float a = std::atan2(1.0f, 1.0f);
    const row_t rows[] = {
        {0, qelVec3(2.0f, 2.0f, 0.0f), -a * 0.025f, 0.0f},
        {0, qelVec3(0.0f, 3.0f, 3.0f), 0.0f, a * -0.05f},
        {0, qelVec3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f},
        {1, qelVec3(2.0f, 2.0f, 0.0f), 0.0f, 0.0f},
    };
    for (const row_t& row : rows) {
        qelPuppet* puppet = Puppet(row.player, m_here);
        qelPlayerWeapon* weapon = Arm(row.player, 1);
        Run(weapon, 3, {100.0f, 512.0f, 0.0f, row.direction.x, row.direction.y, row.direction.z});
        EXPECT_NEAR(puppet->viewSprings[2].velocity, row.yaw, 1e-6f) << row.player << " " << row.direction.x;
        EXPECT_NEAR(puppet->viewSprings[3].velocity, row.pitch, 1e-6f) << row.player << " " << row.direction.z;
        EXPECT_FALSE(std::isnan(puppet->viewSprings[2].velocity));
        puppet->Remove();
        weapon->Remove();
    }
}

// Team mates never hurt each other in a team game, whether they shoot
// directly or by particle; other teams, players without a team and any hit
// outside a team game land.
TEST_F(ActionWeaponTest, TeamsAndTheShooter) {
    struct row_t {
        const char* name;
        bool teamGame;
        int32 targetTeam;
        int32 shooterTeam;
        bool byParticle;
        bool hit;
    };
    const row_t rows[] = {
        {"same team", true, 1, 1, false, false},
        {"same team, by particle", true, 1, 1, true, false},
        {"other team", true, 1, 2, false, true},
        {"shooter without team", true, 1, -1, false, true},
        {"target without team", true, -1, -1, false, true},
        {"not a team game", false, 1, 1, false, true},
    };
    for (const row_t& row : rows) {
        SetMode(row.teamGame ? static_cast<qelGameMode*>(new qelGameModeTDM) : new qelGameModeSP);
        EventLog log;
        qelPuppet* target = Target<qelPuppet>(m_here, log);
        m_game->m_players[2].AttachPuppet(target, 2);
        m_game->m_players[2].m_team = row.targetTeam;
        qelPuppet* shooter = Puppet(1, m_here + qelVec3(30.0f, 0.0f, 0.0f), row.shooterTeam);
        qelGameObject* source = row.byParticle ? static_cast<qelGameObject*>(Particle(shooter, m_here)) : shooter;
        Hit(target, source, m_here);
        EXPECT_EQ(log.damage.size(), row.hit ? 1u : 0u) << row.name;
        target->Remove();
        shooter->Remove();
        source->Remove();
    }
}

// A particle's hits name it and its owner; its owner is spared by the
// particle's radial hits, its blasts and (with the definition's byte) its
// direct hits; the shooter's weapon entry may add flag 0x40.
TEST_F(ActionWeaponTest, ParticleHits) {
    qelPuppet* owner = Puppet(1, m_here + qelVec3(0.0f, 5.0f, 0.0f));
    EventLog ownerLog;
    PrepareTarget(*owner, ownerLog);
    Arm(1, 4, WEAPONFLAG_EXTRA_DAMAGE);
    EventLog log;
    qelActor* other = Target(m_here, log);
    qelParticle* particle = Particle(owner, m_here);
    particle->m_weaponID = 4;
    particleInfo_s def;
    particle->m_pInfo = &def;

    Hit(other, particle, m_here);
    ASSERT_EQ(log.damage.size(), 1u);
    EXPECT_EQ(log.damage[0].particle, particle);
    EXPECT_EQ(log.damage[0].inflictor, nullptr);
    EXPECT_EQ(log.damage[0].source, owner);
    EXPECT_EQ(log.damage[0].extra, 4);
    EXPECT_EQ(log.damage[0].flags, static_cast<uint32>(DF_NORMAL | 0x40));
    particle->m_weaponID = 5;  // a weapon the shooter does not hold
    Hit(other, particle, m_here);
    ASSERT_EQ(log.damage.size(), 2u);
    EXPECT_EQ(log.damage[1].flags, static_cast<uint32>(DF_NORMAL));

    // The owner: hit directly unless the definition forbids it; never by
    // the particle's radial hit or blast, which still reach the others.
    Hit(owner, particle, m_here);
    EXPECT_EQ(ownerLog.damage.size(), 1u);
    def.bNoSelfDamage = 1;
    Hit(owner, particle, m_here);
    EXPECT_EQ(ownerLog.damage.size(), 1u);
    def.bNoSelfDamage = 0;
    const float args[8] = {100.0f, 512.0f};
    qelActionEvent::RunAction(particle, owner, 2, args, qelVec3(0.0f, 0.0f, 0.0f));
    Run(particle, 3, {100.0f, 512.0f});
    EXPECT_EQ(ownerLog.damage.size(), 1u);
    EXPECT_EQ(log.damage.size(), 3u) << "the blast reaches the other actor";

    // A shot listener that takes no damage hears of a particle's hit unless
    // the definition keeps it quiet.
    other->Flags |= AF_NODAMAGE | AF_HASSHOTLISTENER;
    Hit(other, particle, m_here);
    def.bNoPreDamage = 1;
    Hit(other, particle, m_here);
    EXPECT_EQ(log.damage.size(), 4u);
}

// A projectile a weapon's script fires carries no weapon of its own: its
// hits name the weapon its shooter holds (what a kill's obituary shows),
// while an enemy's projectile names none.
TEST_F(ActionWeaponTest, AProjectileWithoutAWeaponNamesItsShootersWeapon) {
    qelPuppet* shooter = Puppet(1, m_here + qelVec3(0.0f, 5.0f, 0.0f));
    m_game->m_players[1].m_currentWeapon = 1;
    EventLog log;
    qelActor* target = Target(m_here, log);
    EventLog enemyLog;
    qelActor* enemy = Target(m_here + qelVec3(0.0f, -40.0f, 0.0f), enemyLog);
    particleInfo_s def;
    qelParticle* shot = Particle(shooter, m_here);
    qelParticle* enemyShot = Particle(enemy, m_here);
    shot->m_pInfo = &def;
    enemyShot->m_pInfo = &def;

    Hit(target, shot, m_here);
    Hit(target, enemyShot, m_here);
    ASSERT_EQ(log.damage.size(), 2u);
    EXPECT_EQ(log.damage[0].source, shooter);
    EXPECT_EQ(log.damage[0].extra, 1);
    EXPECT_EQ(log.damage[1].source, enemy);
    EXPECT_EQ(log.damage[1].extra, -1);
}

// A particle spawns into the region under it, looked up from its own
// region (none when it is outside that search); an actor spawns into its
// world component's region; anything else spawns nothing.
TEST_F(ActionWeaponTest, SpawnRegions) {
    SpawnRecorder factory;
    qelParticle* loose = Particle(nullptr, InUpper(T_FLOOR, 0.0f));
    qelParticle* lost = Particle(nullptr, qelVec3(-5000.0f, -5000.0f, 0.0f));
    lost->m_pRegion = Region(Lower(T_FLOOR));
    qelActor* placed = Place(InLower(T_SLOPE, 0.0f), Lower(T_SLOPE));
    qelActor* bare = qelObject::ConstructObject<qelActor>();
    bare->Spawn();
    for (qelGameObject* instigator : {static_cast<qelGameObject*>(loose), static_cast<qelGameObject*>(lost),
                                      static_cast<qelGameObject*>(placed), static_cast<qelGameObject*>(bare)}) {
        Run(instigator, 28, {7.0f, 2.0f});
    }
    const std::vector<int32> expected = {Upper(T_FLOOR), -1, Lower(T_SLOPE)};
    EXPECT_EQ(factory.regions, expected);
}

// Live particles leave the live list when the object walk unlinks them.
TEST_F(ActionWeaponTest, LiveParticleList) {
    ASSERT_EQ(qelParticle::LiveCount(), 0);
    qelParticle* first = Particle(nullptr, m_here);
    qelParticle* second = Particle(nullptr, m_here);
    EXPECT_EQ(qelParticle::LiveCount(), 0) << "made, not spawned";
    for (qelParticle* p : {first, second}) p->LinkLiveBefore(qelParticle::LiveListHead());
    EXPECT_EQ(qelParticle::FirstLive(), first);
    EXPECT_EQ(first->NextLive(), second);
    EXPECT_EQ(second->NextLive(), nullptr);
    first->Remove();
    GameTick();
    EXPECT_EQ(qelParticle::FirstLive(), second);
    EXPECT_EQ(qelParticle::LiveCount(), 1);
}

// A target with a three-node mesh: node 0 at z 5 (hit flag 0x40), node 1 at
// z 25 (hit flag 0x80, bleeding kind 4, value 150), node 2 at z 45 (green
// bleeding kind 5, value 50).
class ActionMeshTest : public ActionWeaponTest {
protected:
    void SetUp() override {
        ActionWeaponTest::SetUp();
        const std::vector<skinnedNode_t> nodes = {Node(-1, 0x40), Node(0, 0x80, 4), Node(1, 0, 5)};
        qelMeshDescription mesh = MeshOf(nodes);
        // Each node's triangle, and so its box, raised to its height.
        for (skinnedVertex_t& vertex : mesh.vertices) vertex.xyz[2] += NodeHeight(vertex.node);
        const int32 values[3] = {0, 150, 50};
        for (int32 n = 0; n < 3; n++) mesh.nodes[n].value = values[n];
        m_mesh = WriteMesh(mesh, "meshes/target.skinnedmesh");
    }
    qelActor* MeshTarget(EventLog& log) {
        qelActor* target = MakeActor(m_mesh, "", true, m_here);
        WorldOf(*target)->SetRegionIndex(Lower(T_FLOOR), false);
        PrepareTarget(*target, log);
        return target;
    }
    static float NodeHeight(int32 n) { return 5.0f + 20.0f * static_cast<float>(n); }
    qelVec3 NodeAt(int32 n) const { return m_here + qelVec3(0.0f, 0.0f, NodeHeight(n)); }

    std::string m_mesh;
};

// A node's value is its bone number, not a damage multiplier: a hit on any
// node takes the damage as it is, explosions and network games alike.
TEST_F(ActionMeshTest, NodeValuesLeaveTheDamageAsItIs) {
    EventLog log;
    qelActor* target = MeshTarget(log);
    struct row_t {
        int32 node;
        uint32 flags;
        bool networkGame;
        float hits;
    };
    const row_t rows[] = {
        {0, DF_NORMAL, false, 1.0f},    {1, DF_NORMAL, false, 1.0f},   {2, DF_NORMAL, false, 1.0f},
        {1, DF_EXPLOSIVE, false, 2.0f}, {2, DF_EXPLOSIVE, false, 2.0f}, {1, DF_NORMAL, true, 1.0f},
    };
    for (const row_t& row : rows) {
        SetMode(row.networkGame ? static_cast<qelGameMode*>(new qelGameModeDM) : new qelGameModeSP);
        log.damage.clear();
        Hit(target, nullptr, NodeAt(row.node), false, false, row.flags);
        ASSERT_EQ(log.damage.size(), 1u) << row.node;
        EXPECT_FLOAT_EQ(log.damage[0].hits, row.hits) << row.node << " " << row.flags;
        EXPECT_EQ(log.damage[0].boneID, -1);
        EXPECT_EQ(log.damage[0].boneFlags, 0u);
    }
}

// An area hit gathers the hit flags of the nodes within its radius.
TEST_F(ActionMeshTest, AreaHitsGatherNodeFlags) {
    EventLog log;
    qelActor* target = MeshTarget(log);
    struct row_t {
        qelVec3 point;
        float radius;
        uint32 boneFlags;
    };
    const row_t rows[] = {
        {NodeAt(1), 8.0f, 0x80}, {NodeAt(0), 8.0f, 0x40}, {NodeAt(1), 20.0f, 0xC0}, {NodeAt(2), 8.0f, 0x00},
    };
    for (const row_t& row : rows) {
        log.damage.clear();
        Hit(target, nullptr, row.point, true, false, DF_NORMAL, row.radius);
        ASSERT_EQ(log.damage.size(), 1u);
        EXPECT_EQ(log.damage[0].boneFlags, row.boneFlags) << row.point.z << " " << row.radius;
    }
}

// A gory hit by a puppet on a bleeding node: sound 531, particle type 233
// along the shot turned by the shooter (green blood for kind 5), a flinch,
// and the node's flags.
TEST_F(ActionMeshTest, GoreOnBleedingNodes) {
    ActorSounds sounds;
    EventLog log;
    qelActor* target = MeshTarget(log);
    qelPuppet* shooter = Puppet(1, m_here + qelVec3(0.0f, 30.0f, 0.0f), -1);
    // Turned a quarter to face +x, the shooter carries its forward shot
    // (0, 8, 0) to (8, 0, 0).
    shooter->yaw = PI / 2.0f;
    const qelVec3 turned(8.0f, 0.0f, 0.0f);
    struct row_t {
        int32 node;
        qelActor* source;
        int32 typeID;  // the one particle file there is
        uint32 spawnFlags;  // 0: nothing spawned
        bool bleeds;
    };
    const row_t rows[] = {
        {1, shooter, 232, 0, true},     {1, shooter, 233, 0x400, true}, {2, shooter, 233, 0x2400, true},
        {0, shooter, 233, 0, false},    {1, nullptr, 233, 0, false},
    };
    for (const row_t& row : rows) {
        ForgetParticleTypes();
        WriteParticleTypes(m_baseDir, {row.typeID});
        sounds.played.clear();
        log.damage.clear();
        Render(target)->CanFlinch() = true;
        const float flinchBefore = Render(target)->FlinchTimer();
        Hit(target, row.source, NodeAt(row.node), false, true, DF_NORMAL, 0.0f, {0, 0, 0, 0.0f, 8.0f, 0.0f});
        ASSERT_EQ(log.damage.size(), 1u);
        using played_t = std::vector<std::pair<int32, qelActor*>>;
        const played_t bled = {{531, target}};
        EXPECT_EQ(sounds.played, row.bleeds ? bled : played_t()) << row.node;
        const std::vector<qelParticle*> spawned = LiveParticles();
        ASSERT_EQ(spawned.size(), row.spawnFlags ? 1u : 0u) << row.node;
        if (row.spawnFlags) {
            EXPECT_EQ(spawned[0]->ParticleType(), 233);
            EXPECT_EQ(spawned[0]->m_flags, row.spawnFlags);
            EXPECT_NEAR(spawned[0]->vOrigin.Distance(NodeAt(row.node) + turned), 0.0f, 1e-3f);
            EXPECT_EQ(spawned[0]->m_pRegion, Region(Lower(T_FLOOR)));
        }
        if (row.bleeds) {
            EXPECT_GT(Render(target)->FlinchTimer(), flinchBefore) << "flinched";
            EXPECT_EQ(log.damage[0].boneFlags, row.node == 1 ? 0x80u : 0u);
        }
        // Let the flinch run out before the next row.
        for (int32 t = 0; t < 30; t++) GameTick();
    }
}

// A particle's hit bone on the target names the node: no fall-off, the
// node's multiplier and flags, a flinch; a bone the mesh does not have, or
// a hit on another actor's collider, is ignored.
TEST_F(ActionMeshTest, ParticleHitBone) {
    EventLog log;
    qelActor* target = MeshTarget(log);
    qelActor* elsewhere = Place(m_here, -1);
    qelParticle* particle = Particle(nullptr, m_here);
    particle->m_velocity = qelVec3(0.0f, 10.0f, 0.0f);
    struct row_t {
        int16 bone;
        qelActor* contact;
        int32 boneID;
        float hits;
        uint32 boneFlags;
    };
    // The point is far outside the blast's reach and closest to node 2.
    const row_t rows[] = {
        {1, target, 1, 1.0f, 0x80},
        {0, target, 0, 1.0f, 0x40},
        {7, target, -1, 0.0f, 0},
        {1, elsewhere, -1, 0.0f, 0},
    };
    for (const row_t& row : rows) {
        log.damage.clear();
        particle->m_clip.wBoneID = row.bone;
        particle->m_clip.pContactCollider = static_cast<qelWorldComponent*>(row.contact->m_pWorldComponent);
        Hit(target, particle, NodeAt(2) + qelVec3(0.0f, 0.0f, 100.0f), true, false, DF_NORMAL, 1.0f);
        if (row.hits == 0.0f) {
            EXPECT_TRUE(log.damage.empty()) << row.bone;
            continue;
        }
        ASSERT_EQ(log.damage.size(), 1u) << row.bone;
        EXPECT_EQ(log.damage[0].boneID, row.boneID);
        EXPECT_FLOAT_EQ(log.damage[0].hits, row.hits);
        EXPECT_EQ(log.damage[0].boneFlags, row.boneFlags);
    }
}

// The mesh's bounds widen a candidate's box: a shot listener whose
// cylinder is far below the blast hears it through its mesh, a puppet's
// mesh does not count.
TEST_F(ActionMeshTest, MeshBoundsJoinTheCandidateBox) {
    qelActor* blaster = Place(NodeAt(2), -1);
    for (int32 type : {0, 20000}) {
        EventLog log;
        qelActor* target = MeshTarget(log);
        target->Type = type;
        WorldOf(*target)->radius = 0.0f;
        WorldOf(*target)->height = 4.0f;
        target->Flags |= AF_NODAMAGE | AF_HASSHOTLISTENER;
        Run(blaster, 3, {100.0f, 512.0f});
        EXPECT_EQ(log.damage.size(), type == 0 ? 1u : 0u) << type;
        target->Remove();
        GameTick();
    }
}

}  // namespace actionWeaponTest