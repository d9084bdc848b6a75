// Level action events on the tile level, one table per kind of event: the
// particle bursts' region and flags, the screen fade's point and frustum
// test, the explosion near the target, the region, looping and stopped
// sounds, and the spawn limit.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "game/actors/actorFactory.h"
#include "game/events/event.h"
#include "support/hudStandIn.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "renderer/sceneTestView.h"
#include "skinned/skinnedTestSupport.h"
#include "support/soundShaderLog.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;

namespace actionEventRowsTest {

constexpr float PI = 3.14159265f;
const qelVec3 ZERO(0.0f, 0.0f, 0.0f);

// Keeps the fades the HUD is asked for.
class FadeLog : public HudStandIn {
public:
    struct Fade {
        int32 playerID;
        uint8 r, g, b, alpha, fadeIn, hold, fadeOut;
    };
    FadeLog() : m_pSaved(std::exchange(g_pHud, this)) {}
    ~FadeLog() override { g_pHud = m_pSaved; }
    void Flash(qelPlayer* player, const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) override {
        fades.push_back({player->m_id, color.r, color.g, color.b, color.a, fadeIn, hold, fadeOut});
    }
    std::vector<Fade> fades;

private:
    qelHud* m_pSaved;
};

class ActionEventRows : public skinnedtest::SkinnedTestOver<TileLevel> {
protected:
    void SetUp() override {
        SkinnedTestOver::SetUp();
        WriteMesh(skinnedtest::ThreeNodes(), "models/plain.skinnedmesh");
        qelMeshDescription bleeding = skinnedtest::ThreeNodes();
        bleeding.nodes[2].kind = 5;
        WriteMesh(bleeding, "models/bleeding.skinnedmesh");
    }
    void TearDown() override {
        static_cast<qelActorFactoryLocal*>(g_pActorFactory)->FreeDefinitions();
        SkinnedTestOver::TearDown();
    }

    // A plain actor of scale 1 without components.
    static qelActor* Plain(const qelVec3& origin) {
        auto* actor = qelObject::ConstructObject<qelActor>();
        actor->vOrigin = origin;
        actor->Spawn();
        return actor;
    }
    static void Run(qelGameObject* instigator, int32 type, std::initializer_list<float> values,
                    const qelVec3& position = ZERO, qelGameObject* target = nullptr) {
        float args[8] = {};
        int32 i = 0;
        for (float value : values) args[i++] = value;
        qelActionEvent::RunAction(instigator, target, type, args, position);
    }
};

// Particles need a region: the instigator's own for the zero position, the
// one reached from a linked instigator toward the point, else the world's
// at the point. A mesh with a node of kind 5 marks the burst 0x2400.
TEST_F(ActionEventRows, ParticleBurstsTakeTheirRegionAndTheMeshsFlags) {
    struct row_t {
        const char* name;
        int32 type;
        const char* mesh;
        int32 region;  // the instigator's; -2 without a world component
        qelVec3 origin;
        qelVec3 position;
        float file;
        int32 spawnRegion;  // -1: nothing spawns
        qelVec3 point;
        uint32 flags;
    };
    const qelVec3 lower = InLower(T_FLOOR, 0.0f);
    const qelVec3 upper = InUpper(T_FLOOR, 0.0f);
    const qelVec3 across(-100.0f, 100.0f, 0.0f);  // from the lower triangle into the upper
    const qelVec3 within(20.0f, -20.0f, 0.0f);    // staying in the lower triangle
    const row_t rows[] = {
        {"the instigator's region", 1, "plain", Upper(T_FLOOR), upper, ZERO, 3.0f, Upper(T_FLOOR), upper, 0x400},
        {"a node of kind 5", 8, "bleeding", Upper(T_FLOOR), upper, ZERO, 3.0f, Upper(T_FLOOR), upper, 0x2400},
        {"no world component, zero position", 1, "plain", -2, upper, ZERO, 3.0f, -1, ZERO, 0},
        {"moved to the point reached", 24, "plain", Lower(T_FLOOR), lower, within, 3.0f, Lower(T_FLOOR),
         lower + within, 0x400},
        {"the world's region at the point", 1, "bleeding", -2, lower, across, 3.0f, Upper(T_FLOOR), upper, 0x2400},
        {"file past the table", 1, "plain", Upper(T_FLOOR), upper, ZERO, 8.0f, -1, ZERO, 0},
        {"negative file", 1, "plain", Upper(T_FLOOR), upper, ZERO, -1.0f, -1, ZERO, 0},
    };
    WriteParticleTypes(m_baseDir, {3});
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string mesh = std::string("models/") + row.mesh + ".skinnedmesh";
        qelActor* actor = MakeActor(mesh, "", row.region != -2, row.origin);
        if (row.region >= 0) WorldOf(*actor)->SetRegionIndex(row.region, false);
        Run(actor, row.type, {row.file}, row.position);
        const std::vector<qelParticle*> spawns = LiveParticles();
        if (row.spawnRegion < 0) {
            EXPECT_EQ(spawns.size(), 0u);
        } else {
            ASSERT_EQ(spawns.size(), 1u);
            EXPECT_EQ(spawns[0]->ParticleType(), static_cast<int32>(row.file));
            EXPECT_EQ(spawns[0]->Owner(), actor);
            EXPECT_EQ(spawns[0]->m_pRegion, Region(row.spawnRegion));
            EXPECT_NEAR(spawns[0]->vOrigin.x, row.point.x, 0.01f);
            EXPECT_NEAR(spawns[0]->vOrigin.y, row.point.y, 0.01f);
            EXPECT_NEAR(spawns[0]->vOrigin.z, row.point.z, 0.01f);
            EXPECT_EQ(spawns[0]->m_parentVelocity, ZERO);
            EXPECT_EQ(spawns[0]->ParentParticle(), nullptr);
            EXPECT_EQ(spawns[0]->m_attachCode, -4) << "alignment 0's";
            EXPECT_EQ(spawns[0]->m_flags, row.flags);
        }
        DeleteLiveParticles();
        actor->Remove();
    }
}

// The fade's point lies ahead of the instigator along its forward vector;
// only a point inside the first local player's view fades that view. The
// test's view stands at the origin looking along -y, 1 to 4096 deep.
TEST_F(ActionEventRows, AFadeCoversTheViewOnlyWhenItsPointIsSeen) {
    struct row_t {
        const char* name;
        bool instigator;
        qelVec3 origin;
        float yaw;  // 0 faces +y, pi faces -y
        qelVec3 scale;
        qelVec3 position;
        float a0;
        int32 alpha;  // -1: no fade
    };
    const qelVec3 one(1.0f, 1.0f, 1.0f);
    const row_t rows[] = {
        {"in view", true, {0, -100, 0}, 0.0f, one, ZERO, 255.0f, 127},
        {"behind the view", true, {0, 100, 0}, 0.0f, one, ZERO, 255.0f, -1},
        {"carried back into view", true, {0, 100, 0}, 0.0f, one, {0, -300, 0}, 300.0f, 22},
        // Facing -y, 300 back lands at y 200; unturned it would be seen.
        {"turned away", true, {0, -100, 0}, PI, one, {0, -300, 0}, 255.0f, -1},
        {"turned toward", true, {0, 100, 0}, PI, one, {0, 300, 0}, 255.0f, 127},
        // (0, 50) x 3 from y -100 lands at y 50; unscaled it would be seen.
        {"scaled", true, {0, -100, 0}, 0.0f, {1, 3, 1}, {0, 50, 0}, 255.0f, -1},
        {"no instigator: the position", false, {}, 0.0f, one, {0, -100, 0}, -2.0f, 127},
        {"no instigator, behind", false, {}, 0.0f, one, {0, 100, 0}, 255.0f, -1},
        // The view's far plane is unnormalised (about 1/2048 per unit): at
        // 5000 it still reads above -1, at 10000 well below.
        {"well past the far plane", false, {}, 0.0f, one, {0, -10000, 0}, 255.0f, -1},
    };
    qelRenderView view;
    SceneTest_SetUpView(view, 64);
    ASSERT_TRUE(view.TestSphere(qelVec3(0, -100, 0), 1.0f) && !view.TestSphere(qelVec3(0, 100, 0), 1.0f));
    m_game->GetLocalPlayer(0)->m_pView = &view;
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        FadeLog hud;
        qelActor* instigator = nullptr;
        if (row.instigator) {
            instigator = Plain(row.origin);
            instigator->yaw = row.yaw;
            instigator->vScale = row.scale;
        }
        Run(instigator, 9, {row.a0, 300.0f, 20.0f, 30.0f, 4.0f, 5.0f, 6.0f}, row.position);
        if (row.alpha < 0) {
            EXPECT_TRUE(hud.fades.empty());
        } else {
            ASSERT_EQ(hud.fades.size(), 1u);
            const FadeLog::Fade& fade = hud.fades[0];
            EXPECT_EQ(fade.playerID, 0);
            EXPECT_EQ(fade.alpha, row.alpha);
            // Each value a byte: 300 wraps to 44.
            EXPECT_EQ(std::vector<int32>({fade.r, fade.g, fade.b, fade.fadeIn, fade.hold, fade.fadeOut}),
                      std::vector<int32>({44, 20, 30, 4, 5, 6}));
        }
    }
    m_game->GetLocalPlayer(0)->m_pView = nullptr;
    FadeLog hud;
    Run(nullptr, 9, {255.0f}, qelVec3(0, -100, 0));
    EXPECT_TRUE(hud.fades.empty()) << "a player without a view";
}

// Type 25 explodes only while the instigator's target stands within 38.4
// units of the point's height; a bystander at the point takes the blast.
TEST_F(ActionEventRows, TheExplosionNearTheTargetWaitsForItsHeight) {
    struct row_t {
        const char* name;
        bool target;
        float height;  // of the target over the point
        bool explodes;
    };
    const row_t rows[] = {
        {"38.4 above", true, 38.4f, true},
        {"38.4 below", true, -38.4f, true},
        {"38.5 above", true, 38.5f, false},
        {"no target", false, 0.0f, false},
    };
    const qelVec3 point = InLower(T_FLOOR, 0.0f);
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        qelActor* instigator = Plain(point);
        if (row.target) instigator->SetTarget(Plain(point + qelVec3(50.0f, 0.0f, row.height)));
        EventLog log;
        qelActor* bystander = Place(point, Lower(T_FLOOR));
        WorldOf(*bystander)->radius = 10.0f;
        WorldOf(*bystander)->LinkArea();
        log.ListenForDamage(*bystander);
        Run(instigator, 25, {100.0f, 512.0f});
        if (row.explodes) {
            ASSERT_EQ(log.damage.size(), 1u);
            EXPECT_FLOAT_EQ(log.damage[0].hits, 4.0f) << "2 doubled for the explosion";
            EXPECT_EQ(log.damage[0].flags, static_cast<uint32>(DF_EXPLOSIVE));
        } else {
            EXPECT_TRUE(log.damage.empty());
        }
        bystander->Remove();
        instigator->Remove();
    }
}

// The instigator is the sound's source: region sounds only in a region of
// that automap colour, loops that its type 32 stops.
TEST_F(ActionEventRows, SoundsComeFromTheInstigator) {
    struct row_t {
        const char* name;
        int32 type;
        float colour;
        bool world;
        bool plays;
        bool loop;
    };
    const row_t rows[] = {
        {"region sound in its colour", 29, 3.0f, true, true, false},
        {"region sound in another colour", 29, 4.0f, true, false, false},
        {"region sound without a world component", 29, 3.0f, false, false, false},
        {"looping sound", 31, 0.0f, true, true, true},
        {"looping sound without a world component", 31, 0.0f, false, true, true},
    };
    Region(Lower(T_FLOOR))->m_pRegionSet->automapColor = 3;
    const qelVec3 origin = InLower(T_FLOOR, 0.0f);
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        recorders::SoundShaderLog sounds;
        qelActor* actor = row.world ? Place(origin, Lower(T_FLOOR)) : Plain(origin);
        Run(actor, row.type, {2.0f, row.colour}, qelVec3(0.0f, 0.0f, 10.0f));
        if (!row.plays) {
            EXPECT_TRUE(sounds.sounds.empty());
        } else {
            ASSERT_EQ(sounds.sounds.size(), 1u);
            const recorders::SoundShaderLog::Sound& sound = sounds.sounds[0];
            EXPECT_EQ(sound.refIndex, 2);
            EXPECT_EQ(sound.actor, actor);
            EXPECT_EQ(sound.position, origin + qelVec3(0.0f, 0.0f, 10.0f));
            EXPECT_EQ(sound.loop, row.loop);
            EXPECT_FLOAT_EQ(sound.volume, 1.0f);
        }
        Run(actor, 32, {});
        EXPECT_EQ(sounds.loopsStopped, std::vector<qelActor*>{actor});
        actor->Remove();
    }
}

// At most three event-spawned actors within 1024 units each way; each new
// one is scaled by argument 1 x 0.5 and turned like its instigator.
TEST_F(ActionEventRows, SpawnsStopAtThreeNearby) {
    m_baseDir.Write("defs/actors/rows.txt",
                    "Spark 7001\n{\n\tBegin_Component \"qelWorldComponent\"\n\t\tradius\t4\n\tEnd_Component\n}\n");
    static_cast<qelActorFactoryLocal*>(g_pActorFactory)->LoadDefinitionFile("defs/actors/rows.txt");
    ASSERT_TRUE(g_pActorFactory->FindDefinition(7001).IsValid());
    const auto sparks = [] {
        std::vector<qelActor*> found;
        for (qelActor* actor : Actors()) {
            if (actor->Type == 7001 && !actor->IsStale()) found.push_back(actor);
        }
        return found;
    };
    qelActor* near = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR), 0.5f);
    for (int32 i = 0; i < 4; i++) Run(near, 28, {7001.0f, 3.0f});
    std::vector<qelActor*> spawned = sparks();
    ASSERT_EQ(spawned.size(), 3u);
    for (qelActor* spark : spawned) {
        EXPECT_EQ(spark->vOrigin, near->vOrigin);
        EXPECT_EQ(spark->vScale, qelVec3(1.5f, 1.5f, 1.5f));
        EXPECT_FLOAT_EQ(spark->yaw, 0.5f);
        EXPECT_TRUE(spark->Flags & AF_EVENTSPAWNED);
        EXPECT_EQ(WorldOf(*spark)->RegionIndex(), Lower(T_FLOOR));
    }
    // 1200 units along x the three are out of reach.
    qelActor* far = Place(InLower(T_CRAWL, 0.0f), Lower(T_CRAWL));
    Run(far, 28, {7001.0f, 2.0f});
    spawned = sparks();
    ASSERT_EQ(spawned.size(), 4u);
    EXPECT_EQ(spawned.back()->vOrigin, far->vOrigin);
    // An instigator without a world component spawns nothing.
    Run(Plain(InLower(T_WALL, 0.0f)), 28, {7001.0f, 2.0f});
    EXPECT_EQ(sparks().size(), 4u);
}

}  // namespace actionEventRowsTest