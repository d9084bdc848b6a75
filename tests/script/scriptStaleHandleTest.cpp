// Handles that scripts keep past their objects: an actor removed and freed
// by the list walk, the components of a released actor, a handle bound to an
// object of another class. A kept handle reads as stale; any call through
// it ends the script with an exception naming the type, and nothing is read
// from the freed memory. Declared damage and clip records start cleared. The
// same core-module globals walk the actor list and count a track's animations.

#include <gtest/gtest.h>

#include "game/actors/actor.h"
#include "game/collision/clipInfo.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "game/gameLoop.h"
#include "modes/modesTestSupport.h"

using namespace AngelScript;

namespace scriptStaleHandleTest {

constexpr const char* MAIN_SCRIPT =
    "qActor @kept;\n"
    "qModeStateComponent @keptModes;\n"
    "bool stale = false;\n"
    "int mode = -9;\n"
    "qDamageInfo declared;\n"
    "qDamageInfo copied;\n"
    "void main(void) { }\n"
    "void readStale(void) { stale = kept.IsStale(); }\n"
    "void readActorModes(void) { mode = kept.ModeStateComponent().Mode(); }\n"
    "void readKeptModes(void) { mode = keptModes.Mode(); }\n"
    "void setKeptModes(void) { keptModes.SetMode(1); }\n"
    "void runWithKept(void) { Event.RunAction(kept, null, 0, qVec3(0, 0, 0)); }\n"
    "void restartWithKept(void) { Game.CallDelayedMapScript(\"mapscript_1_root\", kept, 0); }\n"
    "void copyLocal(void) { qDamageInfo local; copied = local; }\n"
    "qActor @live;\n"
    "void triggerLive(void) { live.Trigger(kept); }\n"
    "void targetLive(void) { live.SetTarget(kept); }\n"
    "void damageLive(void) { qDamageInfo info; @info.inflictor = kept; info.hits = 1; live.InflictDamage(info); }\n"
    "qPuppet @keptPuppet;\n"
    "qWorldComponent @keptWorld;\n"
    "bool puppetStale = false;\n"
    "float radius = -1;\n"
    "void readPuppetStale(void) { puppetStale = keptPuppet.IsStale(); }\n"
    "void movePuppet(void) { keptPuppet.Origin() = qVec3(1, 2, 3); }\n"
    "void readKeptWorld(void) { radius = keptWorld.Radius(); }\n"
    "qActorIterator keptIterator;\n"
    "qActor @stepped;\n"
    "void step(void) { @stepped = keptIterator.GetNext(); }\n"
    "qClipInfo declaredClip;\n"
    "uint animCount = 99;\n"
    "void countAnims(void) { animCount = kept.AnimTrackComponent().AnimCount(); }\n";

class StaleHandleTest : public modestest::ModesTest {
protected:
    void SetUp() override {
        StartScripts(MAIN_SCRIPT);
        m_pActor = MakeActor({&qelModeStateComponent::s_runtimeClass});
        ASSERT_NE(Modes(m_pActor), nullptr);
        Keep("kept", m_pActor);
        Keep("keptModes", Modes(m_pActor));
    }

    // Sets a handle global of the core module.
    static void Keep(const char* name, void* object) {
        asIScriptModule* module = g_scriptManagerLocal.m_pModule;
        const int index = module->GetGlobalVarIndexByName(name);
        ASSERT_GE(index, 0) << name;
        *static_cast<void**>(module->GetAddressOfGlobalVar(static_cast<asUINT>(index))) = object;
    }
    template <typename T>
    static T* GlobalAddress(const char* name) {
        asIScriptModule* module = g_scriptManagerLocal.m_pModule;
        const int index = module->GetGlobalVarIndexByName(name);
        EXPECT_GE(index, 0) << name;
        return static_cast<T*>(module->GetAddressOfGlobalVar(static_cast<asUINT>(index)));
    }
    static bool Listed(const qelGameObject* wanted) {
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            if (object == wanted) return true;
        }
        return false;
    }
    // Removes the actor and walks the list once, which frees it.
    void RemoveAndWalk() {
        m_pActor->Remove();
        qelGame::cLocal->TickGameObjects();
        ASSERT_FALSE(Listed(m_pActor));
    }

    qelActor* m_pActor = nullptr;
};

using StaleHandleDeathTest = StaleHandleTest;

TEST_F(StaleHandleTest, LiveHandlesWorkAndReadAsNotStale) {
    g_pScriptManager->CallDeclaration("void readStale(void)");
    EXPECT_FALSE(CoreGlobal<bool>("stale"));
    Modes(m_pActor)->PrevMode() = 0;
    g_pScriptManager->CallDeclaration("void readActorModes(void)");
    EXPECT_EQ(CoreGlobal<int>("mode"), Modes(m_pActor)->Mode());
    g_pScriptManager->CallDeclaration("void readKeptModes(void)");
    EXPECT_EQ(CoreGlobal<int>("mode"), Modes(m_pActor)->Mode());
    // An exception would end the test program: the live actor passes in.
    EXPECT_EQ(g_pScriptManager->CallDeclaration("void runWithKept(void)"), asEXECUTION_FINISHED);
}

TEST_F(StaleHandleDeathTest, AnActorFreedByTheWalkIsStaleAndRefusesCalls) {
    RemoveAndWalk();
    g_pScriptManager->CallDeclaration("void readStale(void)");
    EXPECT_TRUE(CoreGlobal<bool>("stale"));
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void readActorModes(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qActor");
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void runWithKept(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qActor");
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void restartWithKept(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qActor");
    // A component of the freed actor went with it.
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void readKeptModes(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qModeStateComponent");
}

// A counted reference keeps the removed actor, but the walk releases its
// components.
TEST_F(StaleHandleDeathTest, AComponentOfAReleasedActorRefusesCalls) {
    qelRef holder(m_pActor);
    m_pActor->Remove();
    qelGame::cLocal->TickGameObjects();
    ASSERT_TRUE(Listed(m_pActor));
    ASSERT_EQ(m_pActor->m_pModeStateComponent, nullptr);
    g_pScriptManager->CallDeclaration("void readStale(void)");
    EXPECT_TRUE(CoreGlobal<bool>("stale"));
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void readKeptModes(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qModeStateComponent");
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void setKeptModes(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qModeStateComponent");
    holder.Release();
}

TEST_F(StaleHandleDeathTest, AHandleToAnObjectOfAnotherClassRefusesCalls) {
    Keep("kept", Modes(m_pActor));
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void readActorModes(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qActor");
    Keep("keptModes", m_pActor);
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void readKeptModes(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qModeStateComponent");
}

TEST_F(StaleHandleTest, DeclaredDamageRecordsStartCleared) {
    g_pScriptManager->CallDeclaration("void copyLocal(void)");
    for (const char* name : {"declared", "copied"}) {
        SCOPED_TRACE(name);
        const qelDamageInfo& info = *GlobalAddress<qelDamageInfo>(name);
        EXPECT_EQ(info.inflictor, nullptr);
        EXPECT_EQ(info.particle, nullptr);
        EXPECT_EQ(info.source, nullptr);
        EXPECT_EQ(info.target, nullptr);
        EXPECT_EQ(info.hits, 0.0f);
        EXPECT_EQ(info.radius, 0.0f);
        EXPECT_EQ(info.flags, 0u);
        for (float value : info.hitValues) EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(info.boneID, -1);
        EXPECT_EQ(info.boneFlags, 0u);
        EXPECT_EQ(info.extra, -1);
    }
}

TEST_F(StaleHandleTest, DeclaredClipRecordsStartCleared) {
    const qelClipInfo& clip = *GlobalAddress<qelClipInfo>("declaredClip");
    EXPECT_EQ(clip.pContactCollider, nullptr);
    EXPECT_EQ(clip.pContactRegion, nullptr);
    EXPECT_EQ(clip.contactRegion, -1);
    EXPECT_EQ(clip.fraction, 1.0f);
    EXPECT_EQ(clip.clipResult, 0u);
    EXPECT_EQ(clip.vInterceptVector, qelVec3());
    EXPECT_EQ(clip.vContactNormal, qelVec3());
    EXPECT_FALSE(clip.bHitWater);
}

// Handles passed in are checked like the object called on: a freed actor
// as a trigger's instigator, a target or a damage record's inflictor.
TEST_F(StaleHandleDeathTest, AFreedActorPassedToARowRefusesTheCall) {
    qelActor* live = MakeActor({});
    Keep("live", live);
    RemoveAndWalk();
    for (const char* call : {"void triggerLive(void)", "void targetLive(void)", "void damageLive(void)"}) {
        SCOPED_TRACE(call);
        EXPECT_EXIT(g_pScriptManager->CallDeclaration(call), testing::ExitedWithCode(1),
                    "stale or mismatched handle: qActor");
    }
    EXPECT_EQ(live->GetTarget(), nullptr);
}

TEST_F(StaleHandleDeathTest, AKeptPuppetAndTheWorldComponentOfAReleasedPuppetRefuseCalls) {
    auto* puppet = MakeActor<qelPuppet>({&qelWorldComponent::s_runtimeClass, &qelMovementComponent::s_runtimeClass});
    Keep("keptPuppet", puppet);
    Keep("keptWorld", puppet->m_pWorldComponent);
    g_pScriptManager->CallDeclaration("void readKeptWorld(void)");
    EXPECT_EQ(CoreGlobal<float>("radius"), qelWorldComponent::DEFAULT_SIZE);

    // A counted reference keeps the puppet; its components go.
    qelRef holder(puppet);
    puppet->Remove();
    qelGame::cLocal->TickGameObjects();
    ASSERT_EQ(puppet->m_pWorldComponent, nullptr);
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void readKeptWorld(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qWorldComponent");
    holder.Release();
    qelGame::cLocal->TickGameObjects();
    ASSERT_FALSE(Listed(puppet));
    g_pScriptManager->CallDeclaration("void readPuppetStale(void)");
    EXPECT_TRUE(CoreGlobal<bool>("puppetStale"));
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void movePuppet(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qPuppet");
}

// An actor is no puppet: the puppet's rows refuse it.
TEST_F(StaleHandleDeathTest, AnActorHandedOutAsAPuppetRefusesThePuppetsRows) {
    Keep("keptPuppet", m_pActor);
    EXPECT_EXIT(g_pScriptManager->CallDeclaration("void movePuppet(void)"), testing::ExitedWithCode(1),
                "stale or mismatched handle: qPuppet");
}

// The walk over the object list from the front: every actor in list order,
// null once after the last, then the first again.
TEST_F(StaleHandleTest, TheActorIteratorEndsOnceAndStartsAgainFromTheFront) {
    qelActor* second = MakeActor({});
    qelActor* third = MakeActor({});
    std::vector<qelActor*> seen;
    for (int i = 0; i < 5; i++) {
        g_pScriptManager->CallDeclaration("void step(void)");
        seen.push_back(CoreGlobal<qelActor*>("stepped"));
    }
    EXPECT_EQ(seen, (std::vector<qelActor*>{m_pActor, second, third, nullptr, m_pActor}));
}

// The iterator's position is an actor that the walk then frees: the next
// step reads nothing of it, answers null and starts from the front again.
TEST_F(StaleHandleTest, AnIteratorKeptAcrossItsPositionsRemovalEndsAndStartsAgain) {
    qelActor* second = MakeActor({});
    g_pScriptManager->CallDeclaration("void step(void)");
    ASSERT_EQ(CoreGlobal<qelActor*>("stepped"), m_pActor);
    RemoveAndWalk();
    g_pScriptManager->CallDeclaration("void step(void)");
    EXPECT_EQ(CoreGlobal<qelActor*>("stepped"), nullptr);
    g_pScriptManager->CallDeclaration("void step(void)");
    EXPECT_EQ(CoreGlobal<qelActor*>("stepped"), second);
}

// Out of the list but not freed: its node leads nowhere, so the walk ends.
TEST_F(StaleHandleTest, AnIteratorWhosePositionWasUnlinkedEndsAndStartsAgain) {
    qelActor* second = MakeActor({});
    g_pScriptManager->CallDeclaration("void step(void)");
    ASSERT_EQ(CoreGlobal<qelActor*>("stepped"), m_pActor);
    m_pActor->Unlink();
    g_pScriptManager->CallDeclaration("void step(void)");
    EXPECT_EQ(CoreGlobal<qelActor*>("stepped"), nullptr);
    g_pScriptManager->CallDeclaration("void step(void)");
    EXPECT_EQ(CoreGlobal<qelActor*>("stepped"), second);
    delete m_pActor;
}

// The animations of the track's block: none without a block.
TEST_F(StaleHandleTest, AnimCountCountsTheTracksAnimations) {
    auto* track = static_cast<qelAnimTrackComponent*>(m_pActor->AddComponent(&qelAnimTrackComponent::s_runtimeClass));
    g_pScriptManager->CallDeclaration("void countAnims(void)");
    EXPECT_EQ(CoreGlobal<uint32>("animCount"), 0u);
    track->LoadAnimSet(ANIMS);
    g_pScriptManager->CallDeclaration("void countAnims(void)");
    EXPECT_EQ(CoreGlobal<uint32>("animCount"), 3u) << "the package's file holds ids 1, 2 and 3";
}

}  // namespace scriptStaleHandleTest
