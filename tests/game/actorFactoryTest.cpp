// The actor factory: definition files from a package, spawning by type id,
// flag sets, and the "spawnactor" command.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "game/actorTestSupport.h"
#include "game/components/movementComponent.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "support/recordingSystem.h"
#include "text/textTestUtil.h"

namespace actorFactoryTest {

// Writes one flag set block with consecutive type ids: FlagSet(3, 501) lists flag_1 501, flag_2
// 502 and flag_3 503.
std::string FlagSet(int32 count, int32 firstID) {
    std::string text = "{\n";
    for (int32 i = 0; i < count; i++) text += "\tflag_" + std::to_string(i + 1) + " " + std::to_string(firstID + i) + "\n";
    return text + "}\n";
}

const MountedPackage::FileList DEFINITIONS = {
    {"defs/actors/a.txt",
     "#include \"values.h\"\n"
     "#define FIRST_HEALTH 10\n"
     "First 500 { health FIRST_HEALTH flags.noDamage 1 }\n"
     "Thing 501 { className \"qelActor\" health SHARED_HEALTH dangling }\n"
     "Wrong 502 { className \"TestComponent\" }\n"
     "Parts 503 {\n"
     "  Begin_Component \"qelActor\" int 1 End_Component\n"
     "  Begin_Component \"NoSuchComponent\" int 2 End_Component\n"
     "  Begin_Component \"TestComponent\" int 9 string \"from the block\" End_Component\n"
     "}\n"},
    {"defs/actors/values.h", "#define SHARED_HEALTH 33\n"},
    {"defs/actors/b.txt.bak", "Second 500 { health 20 }\n"},
    {"defs/actors/notes.md", "Unread 600 { health 1 }\n"},
    {"defs/generateFlagSetInfo.txt",
     "FlagSet_1 " + FlagSet(40, 700) + "FlagSet_2 " + FlagSet(3, 501) + "FlagSet_4 " + FlagSet(1, 500)},
};

class ActorFactoryTest : public GameObjectListTest {
protected:
    void SetUp() override {
        GameObjectListTest::SetUp();
        // The package has to be mounted before LoadDefinitions, which reads its files from there.
        m_package = std::make_unique<MountedPackage>(DEFINITIONS);
        m_factory.LoadDefinitions();
    }
    void TearDown() override {
        m_package.reset();
        GameObjectListTest::TearDown();
    }

    // Returns the type ids in list order, which lets the tests check both which actors were
    // spawned and in what sequence.
    std::vector<int32> ListedTypes() const {
        std::vector<int32> types;
        qActorIterator it;
        while (qelActor* actor = it.GetNext()) types.push_back(actor->Type);
        return types;
    }

    // Exists before SetUp runs, so the warnings given while loading are recorded.
    RecordingSystem m_messages;
    std::unique_ptr<MountedPackage> m_package;
    qelActorFactoryLocal m_factory;
};

TEST_F(ActorFactoryTest, ReadsTheDefinitionFilesAndRefusesWrongClasses) {
    const auto first = m_factory.FindDefinition(500);
    ASSERT_TRUE(first.IsValid());
    EXPECT_STREQ(first->name.c_str(), "Second") << "the later file wins";
    const auto thing = m_factory.FindDefinition(501);
    ASSERT_TRUE(thing.IsValid());
    qelStr health;
    EXPECT_TRUE(thing->dictionary->GetString("health", health));
    EXPECT_STREQ(health.c_str(), "33") << "#include and #define";
    // A key without a value is not stored, and it draws no warning.
    EXPECT_FALSE(thing->dictionary->HasKey("dangling"));
    EXPECT_FALSE(m_factory.FindDefinition(600).IsValid()) << "not a .txt file";
    EXPECT_FALSE(m_factory.FindDefinition(502).IsValid());
    const auto parts = m_factory.FindDefinition(503);
    ASSERT_TRUE(parts.IsValid());
    ASSERT_EQ(parts->componentNames.Length(), 2u);
    // A component name that matches no class is kept at load, whereas "qelActor", a known class of
    // the wrong kind, is dropped with a warning.
    EXPECT_STREQ(parts->componentNames[0].c_str(), "NoSuchComponent");
    EXPECT_STREQ(parts->componentNames[1].c_str(), "TestComponent");

    const std::vector<std::string> warnings = m_messages.Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "qelActorFactoryLocal::LoadDefinitions: defs/actors/a.txt: definition Wrong (502): "
                           "\"TestComponent\" is not an actor class\n");
    EXPECT_EQ(warnings[1], "qelActorFactoryLocal::LoadDefinitions: defs/actors/a.txt: definition Parts (503): "
                           "\"qelActor\" is not a component class\n");
    EXPECT_EQ(m_factory.FlagSetCount(), 2u) << "FlagSet_3 is missing, so FlagSet_4 is never reached";
}

TEST_F(ActorFactoryTest, SpawnsByTypeID) {
    // The flags argument of -1 sets all four map flags. Angles outside one turn are wrapped: yaw
    // 7.0 becomes about 0.717 and roll -4.0 about 2.283.
    qelActor* parts = m_factory.Spawn(503, qelVec3(1.0f, 2.0f, 3.0f), 7.0f, 0.5f, -4.0f, true, -1);
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->Type, 503);
    EXPECT_EQ(parts->vOrigin, qelVec3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(parts->yaw, 7.0f - 2.0f * 3.14159265f, 1e-5f);
    EXPECT_NEAR(parts->roll, -4.0f + 2.0f * 3.14159265f, 1e-5f);
    EXPECT_EQ(parts->Flags & (AF_SPAWNEDINPLAY | AF_MAPFLAG1 | AF_MAPFLAG2 | AF_MAPFLAG4 | AF_MAPFLAG8),
              AF_SPAWNEDINPLAY | AF_MAPFLAG1 | AF_MAPFLAG2 | AF_MAPFLAG4 | AF_MAPFLAG8);
    // The definition names two components, but the unknown one yields no object.
    ASSERT_EQ(parts->m_pComponents.Length(), 1u);
    const auto* component = static_cast<TestComponent*>(parts->m_pComponents[0]);
    EXPECT_EQ(component->intValue, 9) << "spawned during play with its block";
    EXPECT_STREQ(component->stringValue.c_str(), "from the block");

    qelActor* first = m_factory.Spawn(500, qelVec3(), 0.0f, 0.0f, 0.0f, false, -1);
    EXPECT_EQ(first->Health, 20.0f);
    EXPECT_EQ(first->Flags & AF_SPAWNEDINPLAY, 0);

    // No definition file here has type 20000, yet it gives a puppet. An id that is not known at
    // all still gives a plain actor, with no definition and a health of 100.
    qelActor* puppet = m_factory.Spawn(20000, qelVec3(), 0.0f, 0.0f, 0.0f, false, -1);
    ASSERT_NE(puppet, nullptr) << m_messages.All();
    EXPECT_STREQ(puppet->GetClassName(), "qelPuppet");
    qelActor* unknown = m_factory.Spawn(4321, qelVec3(), 0.0f, 0.0f, 0.0f, false, -1);
    EXPECT_STREQ(unknown->GetClassName(), "qelActor");
    EXPECT_EQ(unknown->definition, nullptr);
    EXPECT_EQ(unknown->Health, 100.0f);
}

// An actor at a NaN or infinite place would hand it to every tick, link and
// trace: the factory refuses it, whoever asks.
TEST_F(ActorFactoryTest, RefusesANonFiniteOriginOrAngle) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct row_t {
        qelVec3 origin;
        float yaw, pitch, roll;
    };
    // Each row spoils a single number, so all three coordinates and all three angles are shown to
    // be checked separately.
    const row_t rows[] = {
        {qelVec3(nan, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f}, {qelVec3(0.0f, inf, 0.0f), 0.0f, 0.0f, 0.0f},
        {qelVec3(0.0f, 0.0f, -inf), 0.0f, 0.0f, 0.0f}, {qelVec3(), nan, 0.0f, 0.0f},
        {qelVec3(), 0.0f, inf, 0.0f},                  {qelVec3(), 0.0f, 0.0f, nan},
    };
    for (const row_t& row : rows) {
        // Drops the messages of loading and of the row before, so the comparison expects exactly
        // one warning.
        m_messages.Forget();
        EXPECT_EQ(m_factory.Spawn(501, row.origin, row.yaw, row.pitch, row.roll, true, -1), nullptr);
        EXPECT_EQ(m_messages.Warnings(),
                  std::vector<std::string>{"qelActorFactoryLocal::Spawn: type 501: origin or angle is not a finite "
                                           "number\n"});
    }
    // A refused spawn must leave no half-made actor in the list. The same type with finite numbers
    // then spawns, so it was the numbers that were refused.
    EXPECT_TRUE(ListedTypes().empty());
    EXPECT_NE(m_factory.Spawn(501, qelVec3(1.0f, 2.0f, 3.0f), 3.0f, 0.0f, 0.0f, true, -1), nullptr);
}

TEST_F(ActorFactoryTest, SpawnFromListUsesTheMaskBelowThirtyOnePositions) {
    qelMath::SetRandomSeed(1234);
    // Set indices start at 0, so this is FlagSet_1. Bit 0 picks type 700; bit 31 would pick 731,
    // but the mask counts for positions 0 to 30 alone.
    m_factory.SpawnFromList(0x80000001u, 0, qelVec3(), 0.0f, 0.0f, 0.0f, -1);
    EXPECT_EQ(ListedTypes(), std::vector<int32>{700});
    ClearList();
    // With every bit set, 31 of the 40 entries spawn, 700 to 730.
    m_factory.SpawnFromList(0xFFFFFFFFu, 0, qelVec3(), 0.0f, 0.0f, 0.0f, -1);
    const std::vector<int32> all = ListedTypes();
    ASSERT_EQ(all.size(), 31u);
    EXPECT_EQ(all.back(), 730);
    ClearList();
    // Bits 1 and 2 pick the second and third entry of FlagSet_2. Type 502 spawns although its
    // definition was refused.
    m_factory.SpawnFromList(0x6u, 1, qelVec3(), 0.0f, 0.0f, 0.0f, -1);
    EXPECT_EQ(ListedTypes(), (std::vector<int32>{502, 503}));

    ClearList();
    m_messages.Forget();
    // With two sets the valid indices are 0 and 1, so 2 is the first one past the end.
    m_factory.SpawnFromList(0x1u, 2, qelVec3(), 0.0f, 0.0f, 0.0f, -1);
    m_factory.SpawnFromList(0x1u, -1, qelVec3(), 0.0f, 0.0f, 0.0f, -1);
    EXPECT_TRUE(ListedTypes().empty());
    ASSERT_EQ(m_messages.Warnings().size(), 2u);
    EXPECT_EQ(m_messages.Warnings()[1], "qelActorFactoryLocal::SpawnFromList: no flag set -1 (2 sets)\n");
}

TEST_F(ActorFactoryTest, SpawnFromListGivesEachActorABodyAndATossFromThreeDraws) {
    qelMath::SetRandomSeed(4321);
    std::vector<qelVec3> tosses;
    // Repeats the factory's draws in its order, x, y, z for one actor and then the next. Each draw
    // has its own statement because C++ leaves the order of evaluating function arguments open. A
    // draw of 2500 would give 2 - 4 * 0.25 = 1 for x or y and 16 - 16 * 0.25 = 12 for z.
    for (int32 actor = 0; actor < 2; actor++) {
        const float x = 2.0f - 4.0f * (qelMath::RandMax(10000) * 0.0001f);
        const float y = 2.0f - 4.0f * (qelMath::RandMax(10000) * 0.0001f);
        const float z = 16.0f - 16.0f * (qelMath::RandMax(10000) * 0.0001f);
        tosses.push_back(qelVec3(x, y, z));
    }
    // The same seed again makes the factory draw the numbers just used. Another random draw inside
    // the spawn would shift the sequence and break the match.
    qelMath::SetRandomSeed(4321);
    m_factory.SpawnFromList(0x6u, 1, qelVec3(), 0.0f, 0.0f, 0.0f, -1);
    qActorIterator it;
    for (const qelVec3& toss : tosses) {
        qelActor* actor = it.GetNext();
        ASSERT_NE(actor, nullptr);
        const auto* body = static_cast<const qelMovementComponent*>(actor->m_pMovementComponent);
        ASSERT_NE(body, nullptr);
        // Compared exactly, so even a change in the order of the float arithmetic can fail here.
        EXPECT_EQ(body->velocity, toss);
        EXPECT_FLOAT_EQ(body->mass, 10.24f);
        EXPECT_FLOAT_EQ(body->gravity, 0.675f);
        EXPECT_FLOAT_EQ(body->friction, 0.5f);
        EXPECT_FLOAT_EQ(body->airFriction, 0.5f);
        EXPECT_FLOAT_EQ(body->waterFriction, 0.95f);
        EXPECT_FLOAT_EQ(body->waterGravity, 0.2f);
        EXPECT_EQ(body->flags, uint32{MCF_FALLING | MCF_ALLOW_SLIDING | MCF_DISABLE_AIR_FRICTION_UNTIL_LAND |
                                      MCF_PROCESS_MOVEMENT});
    }
}

// A pawn of our own and a trace whose answer the test decides.
class ScriptedTracer : public qelSpawnTracer {
public:
    // Puts itself in place of the global tracer for its lifetime; the destructor restores the old
    // one even when an ASSERT leaves the test early.
    ScriptedTracer() : m_pPrevious(g_pSpawnTracer) { g_pSpawnTracer = this; }
    ~ScriptedTracer() override { g_pSpawnTracer = m_pPrevious; }
    qelActor* LocalPawn() override { return pawn; }
    // Keeps the point it was asked for and answers with an end 10 units lower in y. The outputs
    // are filled even when it reports no region, so the caller must go by the return value.
    bool TraceToward(qelActor* from, const qelVec3& point, qelVec3& end, int16& region) override {
        asked = point;
        end = point - qelVec3(0.0f, 10.0f, 0.0f);
        region = 3;
        return reaches;
    }

    qelActor* pawn = nullptr;
    bool reaches = true;
    qelVec3 asked;

private:
    qelSpawnTracer* m_pPrevious;
};

TEST_F(GameObjectListTest, SpawnActorCommandPlacesTheCrateAheadOfThePawn) {
    // The game's own data as the build packs it.
    MountedPackage package(MountedPackage::FileList{});
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    // Has to be in place before the definitions load, or their warnings would be missed.
    RecordingSystem messages;
    g_pActorFactory->LoadDefinitions();
    EXPECT_TRUE(messages.Warnings().empty());

    Cmd_ExecuteString("spawnactor", 0);
    EXPECT_EQ(messages.All(), "spawnactor <type ID>\n");
    ScriptedTracer tracer;
    Cmd_ExecuteString("spawnactor 1002", 0);
    EXPECT_EQ(ListLength(), 0) << "no pawn";

    auto* pawn = new qelActor;
    pawn->vOrigin = qelVec3(100.0f, 0.0f, 50.0f);
    pawn->yaw = 3.14159265f / 2;  // facing +x
    tracer.pawn = pawn;
    tracer.reaches = false;
    Cmd_ExecuteString("spawnactor 1002", 0);
    // The one actor in the list is the pawn itself.
    EXPECT_EQ(ListLength(), 1) << "no region reached";
    // The command asks for a point 204.8 units ahead: facing +x from x = 100 that is 304.8. The
    // tolerances allow for the rounded pi in the yaw.
    EXPECT_NEAR(tracer.asked.x, 100.0f + 204.8f, 0.5f);
    EXPECT_NEAR(tracer.asked.y, 0.0f, 1e-3f);
    EXPECT_EQ(tracer.asked.z, 50.0f);

    tracer.reaches = true;
    Cmd_ExecuteString("spawnactor 1002", 0);
    qActorIterator it;
    // The pawn was made first, so the list gives it first and the crate after it.
    EXPECT_EQ(it.GetNext(), pawn);
    qelActor* crate = it.GetNext();
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->Type, 1002);
    EXPECT_EQ(crate->Health, 40.0f);
    // The crate stands at the end the trace returned, 10 below the point asked for.
    EXPECT_EQ(crate->vOrigin, tracer.asked - qelVec3(0.0f, 10.0f, 0.0f));
    EXPECT_TRUE(crate->Flags & AF_SPAWNEDINPLAY);
    // The factory is global, so definitions loaded here would still be present for later tests in
    // the same process.
    static_cast<qelActorFactoryLocal*>(g_pActorFactory)->FreeDefinitions();
}

}  // namespace actorFactoryTest
