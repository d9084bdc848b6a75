// Scripts on the packed demo level: the accessors of actors, puppets and
// weapons write the engine's fields and read them back, the virtual rows
// reach a derived class's overrides, a script-made damage record hurts the
// crate, and the world rows answer what the engine's own calls answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/collision/clipInfo.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "level/levelTestSupport.h"
#include "script/scriptValueSupport.h"

using namespace AngelScript;

namespace actorScriptTest {

// Type number that marks the crate among the demo level's actors.
constexpr int32 CRATE_TYPE = 1002;
constexpr float PI = 3.14159265358979f;

// Names a script global and the object it is to point at. The address is stored as it is, so it
// must already suit the handle's type.
struct scriptHandle_t {
    const char* name;
    void* object;
};

// Records the calls that reach the virtual rows' overrides.
class RecordingActor : public qelActor {
public:
    using qelActor::AddComponent;
    using qelActor::PlaySound;
    // No override here calls its base, so the calls are recorded and have no other effect: Remove
    // leaves the actor in place.
    void Remove() override { calls.push_back("Remove"); }
    void Trigger(qelGameObject* instigator) override {
        // A null instigator counts as plain Trigger only while triggerer is set, so the test sets
        // it before the script runs.
        calls.push_back(instigator == triggerer ? "Trigger by the other" : "Trigger");
    }
    void PlaySound(int32 index) override { calls.push_back("PlaySound " + std::to_string(index)); }
    void PlaySound(const char* name) override { calls.push_back(std::string("PlaySound ") + name); }
    qelComponent* AddComponent(const char* className, bool spawn) override {
        calls.push_back(std::string("AddComponent ") + className + (spawn ? " spawned" : ""));
        return nullptr;
    }
    std::vector<std::string> calls;
    qelGameObject* triggerer = nullptr;
};

// Keeps a copy of the damage record its actor's "OnDamage" hands it.
class DamageListener : public qelBindable {
public:
    // The event hands over an untyped pointer, which must be a qelDamageInfo. It is copied because
    // the script's record is a local that ends with its function.
    void OnDamage(void* info) {
        seen = *static_cast<qelDamageInfo*>(info);
        heard++;
    }
    qelDamageInfo seen{};
    // Lets a test tell one call from none or several, since seen keeps only the latest.
    int32 heard = 0;
};

// Loads the demo level, starts the script manager and finds the crate. Tests build a module with
// Run, look at globals or fields, and may then use Call to run a function of the same module again
// with its globals kept.
class ActorScriptLevelTest : public leveltest::LoadedDemoLevelTest {
protected:
    void SetUp() override {
        LoadedDemoLevelTest::SetUp();
        // A fatal failure in the base class leaves only its own SetUp, so it has to be checked
        // here before scripts are started without a level.
        if (HasFatalFailure()) return;
        g_pScriptManager->Init();
        for (qelActor* actor : Actors()) {
            if (actor->Type == CRATE_TYPE) m_pCrate = actor;
        }
        // Tests use m_pCrate unchecked; a fatal failure here makes GoogleTest skip the test body.
        ASSERT_NE(m_pCrate, nullptr);
    }
    void TearDown() override {
        // Reverse of SetUp: scripts go down before the level whose actors their globals point to.
        g_pScriptManager->Shutdown();
        LoadedDemoLevelTest::TearDown();
    }

    // An actor of the class with the components the rows reach, owned by the test.
    template <typename A>
    A* MakeFigure(const qelVec3& origin) {
        // The fixture takes the actor over through m_actors. The tests follow its component
        // pointers without a null check, so all four records below must be added.
        auto* actor = qelObject::ConstructObject<A>();
        m_actors.push_back(actor);
        actor->vOrigin = origin;
        for (const qelRuntimeClass* record :
             {&qelWorldComponent::s_runtimeClass, &qelMovementComponent::s_runtimeClass,
              &qelAnimTrackComponent::s_runtimeClass, &qelRenderMeshComponent::s_runtimeClass}) {
            actor->AddComponent(record);
        }
        return actor;
    }

    // Builds the code, sets its handle globals and runs the function.
    static ScriptRun Run(const std::string& code, std::initializer_list<scriptHandle_t> handles,
                         const char* declaration = "void run()") {
        // Returns early on a failed build, as there would be no globals to fill.
        asIScriptFunction* function = BuildTestFunction(code.c_str(), declaration);
        if (!function) return {};
        // The global's address is the slot that holds the handle, so the object pointer is written
        // straight into it. This must come before the call, or the script would use a null handle.
        for (const scriptHandle_t& handle : handles) *static_cast<void**>(TestGlobalAddress(handle.name)) = handle.object;
        return Call(declaration);
    }
    // Runs another function of the module built last.
    static ScriptRun Call(const char* declaration) {
        // Looks the function up in the module called test. Nothing is built here, so globals keep
        // the values the last call left, and C++ can change fields between calls.
        asIScriptFunction* function =
            g_scriptManagerLocal.m_pEngine->GetModule("test")->GetFunctionByDecl(declaration);
        // An EXPECT with a return, since GoogleTest's ASSERT macros work only in functions that
        // return void.
        EXPECT_NE(function, nullptr) << declaration;
        if (!function) return {};
        asIScriptContext* context = g_scriptManagerLocal.m_pEngine->CreateContext();
        context->Prepare(function);
        ScriptRun run;
        run.result = context->Execute();
        // Copied before Release, because the text belongs to the context.
        if (run.result == asEXECUTION_EXCEPTION) run.exception = context->GetExceptionString();
        context->Release();
        return run;
    }
    // Valid only where the world component really is a qelWorldComponent: static_cast does not
    // check.
    static qelWorldComponent* World(qelActor* actor) {
        return static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
    }

    // Found in SetUp among the level's actors, not made by the test.
    qelActor* m_pCrate = nullptr;
};

// The same script, on each kind of handle.
constexpr const char* ACCESSOR_SCRIPT =
    "TYPE @a;\n"
    "float yawRead = 0;\n"
    "qVec3 origin, scale, velocity, headTrack;\n"
    "float health = 0, radius = 0, height = 0, mass = 0, gravity = 0;\n"
    "int tid = 0, trackFlags = 0, type = 0;\n"
    "uint flags = 0, fxFlags = 0, movementFlags = 0;\n"
    "int16 worldFlags = 0;\n"
    "void run() {\n"
    "  a.Origin() = qVec3(10, 20, 30);\n"
    "  a.Scale() = qVec3(2, 3, 4);\n"
    "  a.Yaw() = 4.0f;\n"
    "  a.Pitch() = -0.5f;\n"
    "  yawRead = a.Yaw();\n"
    "  a.Health() = 55;\n"
    "  a.TID() = 77;\n"
    "  a.Type() = 1234;\n"
    "  a.Flags() = uint(AF_HIDDEN | AF_CASTSHADOW);\n"
    "  a.WorldComponent().Radius() = 30;\n"
    "  a.WorldComponent().Height() = 60;\n"
    "  a.WorldComponent().Flags() = int16(WCF_NONSOLID | WCF_TRACK_GROUND);\n"
    "  a.MovementComponent().Mass() = 5;\n"
    "  a.MovementComponent().Gravity() = 0.25f;\n"
    "  a.MovementComponent().Velocity() = qVec3(1, -2, 3);\n"
    "  a.MovementComponent().Flags() = uint(MCF_NO_GRAVITY);\n"
    "  a.RenderMeshComponent().FxFlags() = 0x30;\n"
    "  a.RenderMeshComponent().HeadTrackPos() = qVec3(0, 0, 9);\n"
    "  a.AnimTrackComponent().Flags() = ANF_LOOP | ANF_PAUSED;\n"
    "}\n"
    "void back() {\n"
    "  origin = a.Origin(); scale = a.Scale(); yawRead = a.Yaw();\n"
    "  health = a.Health(); tid = a.TID(); type = a.Type(); flags = a.Flags();\n"
    "  radius = a.WorldComponent().Radius(); height = a.WorldComponent().Height();\n"
    "  worldFlags = a.WorldComponent().Flags();\n"
    "  mass = a.MovementComponent().Mass(); gravity = a.MovementComponent().Gravity();\n"
    "  velocity = a.MovementComponent().Velocity(); movementFlags = a.MovementComponent().Flags();\n"
    "  fxFlags = a.RenderMeshComponent().FxFlags(); headTrack = a.RenderMeshComponent().HeadTrackPos();\n"
    "  trackFlags = a.AnimTrackComponent().Flags();\n"
    "}\n";

// Swaps the first TYPE, 4 letters long, for a handle type, so one script text tests each kind:
// TYPE @a becomes qPuppet @a.
std::string WithType(const char* type) {
    std::string code = ACCESSOR_SCRIPT;
    code.replace(code.find("TYPE"), 4, type);
    return code;
}

// Goes both ways for each kind: run() writes from the script and C++ checks the fields, then C++
// writes other values and back() copies them to globals that are checked.
TEST_F(ActorScriptLevelTest, AccessorsWriteTheFieldsAndReadThemBackOnActorsPuppetsAndWeapons) {
    struct kind_t {
        const char* type;
        qelActor* actor;
    };
    const kind_t kinds[] = {
        {"qActor", MakeFigure<qelActor>(qelVec3(600, 400, 0))},
        {"qPuppet", MakeFigure<qelPuppet>(qelVec3(650, 400, 0))},
        {"qWeapon", MakeFigure<qelPlayerWeapon>(qelVec3(700, 400, 0))},
    };
    for (const kind_t& kind : kinds) {
        SCOPED_TRACE(kind.type);
        qelActor& a = *kind.actor;
        auto& world = *static_cast<qelWorldComponent*>(a.m_pWorldComponent);
        auto& body = *static_cast<qelMovementComponent*>(a.m_pMovementComponent);
        auto& mesh = *static_cast<qelRenderMeshComponent*>(a.m_pRenderMeshComponent);
        auto& track = *static_cast<qelAnimTrackComponent*>(a.m_pAnimTrackComponent);
        ASSERT_EQ(Run(WithType(kind.type), {{"a", &a}}).result, asEXECUTION_FINISHED);
        EXPECT_EQ(a.vOrigin, qelVec3(10, 20, 30));
        EXPECT_EQ(a.vScale, qelVec3(2, 3, 4));
        // Angles wrap into [-pi, pi] as qAngle's assignment does.
        EXPECT_NEAR(a.yaw, 4.0f - 2.0f * PI, 1e-5f);
        // The script asked for 4.0 and reads back about -2.283, so reading gives the stored,
        // wrapped angle.
        EXPECT_NEAR(TestGlobal<float>("yawRead"), 4.0f - 2.0f * PI, 1e-5f);
        EXPECT_EQ(a.pitch, -0.5f);
        EXPECT_EQ(a.Health, 55.0f);
        EXPECT_EQ(a.TID, 77);
        EXPECT_EQ(a.Type, 1234);
        // Flag words are compared as plain numbers, here 0x102, so a script constant with a wrong
        // value fails.
        EXPECT_EQ(a.Flags, 0x2 | 0x100);
        EXPECT_EQ(world.radius, 30.0f);
        EXPECT_EQ(world.height, 60.0f);
        EXPECT_EQ(world.m_flags, 0x1 | 0x2000);
        EXPECT_EQ(body.mass, 5.0f);
        EXPECT_EQ(body.gravity, 0.25f);
        EXPECT_EQ(body.velocity, qelVec3(1, -2, 3));
        EXPECT_EQ(body.flags, 0x1u);
        EXPECT_EQ(mesh.FxFlags(), 0x30u);
        EXPECT_EQ(mesh.HeadTrackPos(), qelVec3(0, 0, 9));
        EXPECT_EQ(track.Flags(), 0x2 | 0x20);

        // Each value differs from the one the script wrote, so a global filled from anything but
        // the current field shows.
        a.vOrigin = qelVec3(-5, 6, 7);
        a.vScale = qelVec3(1, 1, 0.5f);
        a.yaw = -1.25f;
        a.Health = 12.5f;
        a.TID = 3;
        a.Type = 8;
        a.Flags = 0x4 | 0x80000;
        world.radius = 11;
        world.height = 13;
        world.m_flags = 0x8000;  // the top bit: a negative int16 to scripts
        body.mass = 7;
        body.gravity = 0.125f;
        body.velocity = qelVec3(0, 0, -4);
        body.flags = 0x40;
        mesh.FxFlags() = 0x5;
        mesh.HeadTrackPos() = qelVec3(1, 1, 1);
        track.Flags() = 0x4;
        // Same module, so the handle set by Run is still in place.
        ASSERT_EQ(Call("void back()").result, asEXECUTION_FINISHED);
        EXPECT_EQ(TestGlobal<qelVec3>("origin"), qelVec3(-5, 6, 7));
        EXPECT_EQ(TestGlobal<qelVec3>("scale"), qelVec3(1, 1, 0.5f));
        EXPECT_EQ(TestGlobal<float>("yawRead"), -1.25f);
        EXPECT_EQ(TestGlobal<float>("health"), 12.5f);
        EXPECT_EQ(TestGlobal<int>("tid"), 3);
        EXPECT_EQ(TestGlobal<int>("type"), 8);
        EXPECT_EQ(TestGlobal<uint32>("flags"), 0x80004u);
        EXPECT_EQ(TestGlobal<float>("radius"), 11.0f);
        EXPECT_EQ(TestGlobal<float>("height"), 13.0f);
        // 0x8000 is 32768 unsigned; in 16 signed bits it is 32768 - 65536 = -32768.
        EXPECT_EQ(TestGlobal<int16>("worldFlags"), -32768);
        EXPECT_EQ(TestGlobal<float>("mass"), 7.0f);
        EXPECT_EQ(TestGlobal<float>("gravity"), 0.125f);
        EXPECT_EQ(TestGlobal<qelVec3>("velocity"), qelVec3(0, 0, -4));
        EXPECT_EQ(TestGlobal<uint32>("movementFlags"), 0x40u);
        EXPECT_EQ(TestGlobal<uint32>("fxFlags"), 0x5u);
        EXPECT_EQ(TestGlobal<qelVec3>("headTrack"), qelVec3(1, 1, 1));
        EXPECT_EQ(TestGlobal<int>("trackFlags"), 0x4);
    }
}

TEST_F(ActorScriptLevelTest, VirtualRowsReachTheOverridesOfADerivedClass) {
    auto* actor = new RecordingActor;
    // Hands the actor to the fixture, as MakeFigure does.
    m_actors.push_back(actor);
    actor->triggerer = m_pCrate;
    // Covers both PlaySound overloads, by name and by index, and Trigger with and without an
    // instigator.
    const ScriptRun run = Run("qActor @a; qActor @other;\n"
                              "void run() {\n"
                              "  a.PlaySound(\"hum\"); a.PlaySound(3); a.Trigger(other); a.Trigger(null);\n"
                              "  a.AddComponent(\"qelLightComponent\", true); a.Remove();\n"
                              "}\n",
                              {{"a", actor}, {"other", m_pCrate}});
    ASSERT_EQ(run.result, asEXECUTION_FINISHED) << run.exception;
    // Compares the whole list, so a missing, extra or misordered call fails.
    EXPECT_EQ(actor->calls, (std::vector<std::string>{"PlaySound hum", "PlaySound 3", "Trigger by the other", "Trigger",
                                                      "AddComponent qelLightComponent spawned", "Remove"}));
}

// A name that is no component class ends the script, not the game.
TEST_F(ActorScriptLevelTest, AddComponentRefusesANameThatIsNoComponentClass) {
    auto* actor = new RecordingActor;
    m_actors.push_back(actor);
    // The first names no class at all, the second a real class that is not a component.
    for (const char* name : {"noSuchClass", "qelActor"}) {
        SCOPED_TRACE(name);
        const std::string code =
            std::string("qActor @a;\nvoid run() { a.AddComponent(\"") + name + "\", false); }\n";
        const ScriptRun run = Run(code, {{"a", actor}});
        EXPECT_EQ(run.result, asEXECUTION_EXCEPTION);
        // The exception text has to contain the refused name.
        EXPECT_NE(run.exception.find(name), std::string::npos) << run.exception;
    }
    // The refusal comes before the virtual call, so the override recorded nothing.
    EXPECT_TRUE(actor->calls.empty());
}

TEST_F(ActorScriptLevelTest, AScriptMadeDamageRecordHurtsTheCrateAndReachesItsListener) {
    qelActor* source = MakeFigure<qelActor>(qelVec3(1300, 400, 128));
    DamageListener listener;
    m_pCrate->m_events.Add(qelMakeDelegate("OnDamage", &listener, &DamageListener::OnDamage));
    // Base for the last check: 40 less 15 hits leaves 25.
    ASSERT_EQ(m_pCrate->Health, 40.0f);
    const ScriptRun run = Run("qActor @crate; qActor @source;\n"
                              "void run() {\n"
                              "  qDamageInfo info;\n"
                              "  @info.inflictor = source; @info.source = source; @info.target = crate;\n"
                              "  info.hits = 15; info.radius = 8; info.flags = DF_EXPLOSIVE; info.boneID = 3;\n"
                              "  crate.InflictDamage(info);\n"
                              "}\n",
                              {{"crate", m_pCrate}, {"source", source}});
    ASSERT_EQ(run.result, asEXECUTION_FINISHED) << run.exception;
    // Fatal, because seen holds nothing of use until the event was heard.
    ASSERT_EQ(listener.heard, 1);
    EXPECT_EQ(listener.seen.inflictor, source);
    EXPECT_EQ(listener.seen.source, source);
    EXPECT_EQ(listener.seen.target, m_pCrate);
    // particle, boneFlags, hitValues and extra are not set by the script, so these checks see the
    // defaults of a new qDamageInfo: null, 0, 0 and -1.
    EXPECT_EQ(listener.seen.particle, nullptr);
    EXPECT_EQ(listener.seen.hits, 15.0f);
    EXPECT_EQ(listener.seen.radius, 8.0f);
    EXPECT_EQ(listener.seen.flags, 4u);
    EXPECT_EQ(listener.seen.boneID, 3);
    EXPECT_EQ(listener.seen.boneFlags, 0u);
    for (float value : listener.seen.hitValues) EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(listener.seen.extra, -1);
    EXPECT_EQ(m_pCrate->Health, 25.0f);
}

// The rows pass their arguments through unchanged: the answers are the
// engine's own for the same call. The trace down beside the crate lands on
// the raised floor at z 128, half way.
TEST_F(ActorScriptLevelTest, WorldRowsAnswerWhatTheEnginesCallsAnswer) {
    // Turns the crate, because at yaw 0 a row that ignored the rotation might give the right
    // vector all the same.
    m_pCrate->yaw = 0.7f;
    // region starts at -9, so a call that never stored its answer fails the checks below.
    const ScriptRun run = Run(
        "qActor @crate; qClipInfo clip; int16 region = -9; qVec3 nearPos; qVec3 worldVector; float delta = 0;\n"
        "void run() {\n"
        "  qVec3 at = crate.Origin() + qVec3(40, -100, 0);\n"
        "  crate.WorldComponent().HitScan(clip, at + qVec3(0, 0, 64), at - qVec3(0, 0, 64),\n"
        "                                 uint(CF_CLIPEDGES | CF_COLLIDEFLOOR | CF_NOCLIPACTORS));\n"
        "  region = crate.WorldComponent().GetNearPositionAndRegionIndex(crate.Origin() + qVec3(300, 50, 0), nearPos);\n"
        "  worldVector = crate.LocalVectorToWorldSpace(qVec3(1, 2, 3));\n"
        "  delta = crate.GetDeltaFromPoint(qVec3(0, 0, 0));\n"
        "}\n",
        {{"crate", m_pCrate}});
    ASSERT_EQ(run.result, asEXECUTION_FINISHED) << run.exception;
    const qelClipInfo& clip = TestGlobal<qelClipInfo>("clip");
    EXPECT_EQ(clip.clipResult, 1u);
    // The ray runs 128 units down from 64 above the crate's height, and half of that brings it to
    // z 128.
    EXPECT_FLOAT_EQ(clip.fraction, 0.5f);
    EXPECT_FLOAT_EQ(clip.vInterceptVector.z, 128.0f);

    qelWorldComponent* world = World(m_pCrate);
    const qelVec3 at = m_pCrate->vOrigin + qelVec3(40, -100, 0);
    qelClipInfo engine;
    // The same flags as in the script, written as numbers, so the constants' values are tested
    // along with the row.
    world->HitScan(engine, at + qelVec3(0, 0, 64), at - qelVec3(0, 0, 64), 0x1 | 0x200000 | 0x40);
    // Exact comparison is right even for floats: both calls do the same work on the same input.
    EXPECT_EQ(clip.clipResult, engine.clipResult);
    EXPECT_EQ(clip.fraction, engine.fraction);
    EXPECT_EQ(clip.vInterceptVector, engine.vInterceptVector);
    EXPECT_EQ(clip.vContactNormal, engine.vContactNormal);
    EXPECT_EQ(clip.pContactRegion, engine.pContactRegion);

    qelVec3 nearPos;
    // The declaration's default, 34390119, is the near-region test's mask.
    const int16 region = world->GetNearPositionAndRegionIndex(m_pCrate->vOrigin + qelVec3(300, 50, 0), nearPos,
                                                              34390119u);
    // The script leaves the mask out, so its answer is that of the registered default, which
    // should equal this number.
    EXPECT_EQ(34390119u, static_cast<uint32>(CF_NEARREGIONTEST));
    EXPECT_EQ(TestGlobal<int16>("region"), region);
    // Equal answers alone could both be a failure; a region index must not be negative.
    EXPECT_GE(region, 0);
    EXPECT_EQ(TestGlobal<qelVec3>("nearPos"), nearPos);
    EXPECT_EQ(TestGlobal<qelVec3>("worldVector"), m_pCrate->LocalVectorToWorldSpace(qelVec3(1, 2, 3)));
    EXPECT_EQ(TestGlobal<float>("delta"), m_pCrate->GetDeltaFromPoint(qelVec3(0, 0, 0)));
}

TEST_F(ActorScriptLevelTest, HasCollisionNeedsASolidComponentWithARadius) {
    qelActor* actor = MakeFigure<qelActor>(qelVec3(600, 400, 0));
    qelWorldComponent* world = World(actor);
    // Builds the module and runs it once; the rows below only set fields and call again.
    ASSERT_EQ(Run("qWorldComponent @w; bool has = false;\nvoid run() { has = w.HasCollision(); }\n",
                  {{"w", world}})
                  .result,
              asEXECUTION_FINISHED);
    struct row_t {
        uint16 flags;
        float radius;
        bool expected;
    };
    // Two things decide: bit 0x1 clear and a radius above 0. The second row shows that another bit
    // and a radius of 0.5 do not prevent collision.
    const row_t rows[] = {
        {0, 24.0f, true},
        {0x2000, 0.5f, true},
        {0x1, 24.0f, false},  // non-solid
        {0, 0.0f, false},     // solid, but no radius
        {0x1, 0.0f, false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << " radius " << row.radius);
        world->m_flags = row.flags;
        world->radius = row.radius;
        ASSERT_EQ(Call("void run()").result, asEXECUTION_FINISHED);
        EXPECT_EQ(TestGlobal<bool>("has"), row.expected);
    }
}

// Looping reads the loop bit alone; Resume clears the paused bit and
// nothing else.
TEST_F(ActorScriptLevelTest, TrackFlagWordsForLoopingAndResume) {
    qelActor* actor = MakeFigure<qelActor>(qelVec3(600, 400, 0));
    auto* track = static_cast<qelAnimTrackComponent*>(actor->m_pAnimTrackComponent);
    ASSERT_EQ(Run("qAnimTrackComponent @t; bool looping = false; int after = 0;\n"
                  "void run() { looping = t.Looping(); t.Resume(); after = t.Flags(); }\n",
                  {{"t", track}})
                  .result,
              asEXECUTION_FINISHED);
    // Worked example: 0x26 has the loop bit and becomes 0x06 after Resume. 0x1FD sets the low nine
    // bits except the loop bit, and -1 sets all 32, the sign included.
    const int32 words[] = {0, 0x2, 0x20, 0x2 | 0x20 | 0x4, 0x1FF & ~0x2, 0x1FF, -1};
    for (int32 word : words) {
        SCOPED_TRACE(testing::Message() << "flags " << word);
        track->Flags() = word;
        ASSERT_EQ(Call("void run()").result, asEXECUTION_FINISHED);
        EXPECT_EQ(TestGlobal<bool>("looping"), (word & 0x2) != 0);
        EXPECT_EQ(TestGlobal<int>("after"), word & ~0x20);
    }
    // A new module replaces the one above. count starts at 9, so the 0 must come from AnimCount.
    EXPECT_EQ(Run("qAnimTrackComponent @t; uint count = 9;\nvoid run() { count = t.AnimCount(); }\n", {{"t", track}})
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<uint32>("count"), 0u) << "no animation block";
}

}  // namespace actorScriptTest
