// Actors: damage and death, map flags, components, marks, the debug dump and
// the actor iterator.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <ostream>

#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "support/sessionInRole.h"
#include "game/actorTestSupport.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "support/writtenMaps.h"

namespace actorTest {

// Records the damage events of one actor (and of the inflictor) in order.
class DamageListener : public qelBindable {
public:
    // Binds three events on the target and one on the inflictor, since OnDamagedTarget fires on
    // the actor that dealt the hit. Both may be the same actor, as in the tests of Kill and of the
    // world limit.
    DamageListener(qelActor& target, qelActor& inflictor) : m_target(target) {
        target.m_events.Add(qelMakeDelegate("OnPreDamage", this, &DamageListener::OnPreDamage));
        target.m_events.Add(qelMakeDelegate("OnDamage", this, &DamageListener::OnDamage));
        target.m_events.Add(qelMakeDelegate("OnDeath", this, &DamageListener::OnDeath));
        inflictor.m_events.Add(qelMakeDelegate("OnDamagedTarget", this, &DamageListener::OnDamagedTarget));
    }
    void OnPreDamage(void*) {
        log += "pre ";
        // Cancels one hit from inside the event by raising the flag on the target. The handler
        // never lowers it again, so the second hit of the cancel case goes through only if the
        // damage code clears the flag itself.
        if (cancelNext) {
            m_target.Flags |= AF_NOINFLICTDAMAGE;
            cancelNext = false;
        }
    }
    void OnDamagedTarget(void* target) { log += target == &m_target ? "target " : "wrong-target "; }
    // Logs the health at the moment of the event. The number shows that OnDamage fires before the
    // hit is taken off: a hit of 10 on 50 logs damage(50) and leaves 40.
    void OnDamage(void* info) { log += "damage(" + std::to_string(static_cast<int>(m_target.Health)) + ") "; }
    void OnDeath(void* info) {
        log += "death ";
        // Copies the whole struct, because the event only lends a pointer to it and the tests read
        // it after the call has returned.
        lastDeath = *static_cast<qelDamageInfo*>(info);
    }

    std::string log;
    bool cancelNext = false;
    qelDamageInfo lastDeath = {};

private:
    qelActor& m_target;
};

struct DamageCase {
    const char* name;
    float health;
    int32 flags;
    bool cancelFirst;
    // Hits dealt one after the other to the same target, so a row can show what an earlier hit
    // leaves behind for the next.
    std::vector<float> hits;
    float expectedHealth;
    const char* expectedLog;
    const char* expectedWarning;  // null for none
    // Only the last row sets it. The default keeps the other rows short.
    float originX = 0.0f;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();

// In the first row 30 on a health of 20 is lethal: OnDeath fires, then OnDamage with the old 20,
// then health is -10. The 5 that follows still fires OnPreDamage and OnDamagedTarget, but nothing
// after them. The same two events precede every refusal in this table, be it by flag, by handler
// or for a hit that is not a number.
const DamageCase DAMAGE_CASES[] = {
    {"lethal hit: death before damage, then ignored", 20.0f, 0, false, {30.0f, 5.0f}, -10.0f,
     "pre target death damage(20) pre target ", nullptr},
    {"pre-damage handler cancels one hit", 50.0f, 0, true, {10.0f, 10.0f}, 40.0f,
     "pre target pre target damage(50) ", nullptr},
    {"no-damage flag", 50.0f, AF_NODAMAGE, false, {10.0f}, 50.0f, "pre target ", nullptr},
    {"negative damage counts as none", 50.0f, 0, false, {-5.0f}, 50.0f, "pre target damage(50) ",
     "Negative damage inflicted: -5.000000\n"},
    {"a hit that is not a number is ignored", 50.0f, 0, false, {NOT_A_NUMBER}, 50.0f, "pre target ",
     "qelActor::Damage: ignored a hit with a value that is not a number (hits nan, health 50.000000)\n"},
    {"dead flag cleared while health is left", 50.0f, AF_DEAD, false, {10.0f}, 40.0f, "pre target damage(50) ",
     nullptr},
    {"an origin that is not a number takes hits", 50.0f, 0, false, {10.0f}, 40.0f, "pre target damage(50) ", nullptr,
     NOT_A_NUMBER},
};

class DamageTest : public GameObjectListTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTest, HitsDeathAndEventsInOrder) {
    const DamageCase& c = GetParam();
    auto* target = new qelActor;
    auto* inflictor = new qelActor;
    target->Health = c.health;
    // Replaces all flags, so a row starts with exactly the ones it lists.
    target->Flags = c.flags;
    target->vOrigin.x = c.originX;
    DamageListener listener(*target, *inflictor);
    listener.cancelNext = c.cancelFirst;
    // Recording starts after the actors are set up, so only warnings from the hits are counted.
    RecordingSystem messages;
    for (const float hits : c.hits) {
        qelDamageInfo info = {};
        info.inflictor = inflictor;
        info.target = target;
        info.hits = hits;
        target->InflictDamage(info);
    }
    // Exact comparison is fine here, as the healths and hits in the table are small whole numbers
    // that floats hold exactly.
    EXPECT_EQ(target->Health, c.expectedHealth);
    EXPECT_EQ(listener.log, c.expectedLog);
    const std::vector<std::string> warnings = messages.Warnings();
    if (c.expectedWarning) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], c.expectedWarning);
    } else {
        EXPECT_TRUE(warnings.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamageTest, testing::ValuesIn(DAMAGE_CASES),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::to_string(info.index); });

// The first Kill leaves AF_DEAD set, and that keeps OnDeath from firing again; the removal is not
// tied to it. Clearing bStale by hand shows that the second call sets it anew. The log also shows
// that Kill fires none of the damage events.
TEST_F(GameObjectListTest, KillTwiceFiresDeathOnceAndRemovesBothTimes) {
    auto* actor = new qelActor;
    DamageListener listener(*actor, *actor);
    actor->Kill();
    EXPECT_TRUE(actor->bStale);
    actor->bStale = false;
    actor->Kill();
    EXPECT_EQ(listener.log, "death ");
    EXPECT_TRUE(actor->bStale);
    EXPECT_TRUE(actor->Flags & AF_DEAD);
}

// One link of a relay, as a level wires it: when its actor is triggered, it
// triggers the next. It notes how deep in the stack each link ran.
class RelayLink : public qelBindable {
public:
    // Binds this object's address to the actor's event, so a link must stay where it was built.
    RelayLink(qelActor& actor, qelActor* next) : m_next(next) {
        actor.m_events.Add(qelMakeDelegate("OnTrigger", this, &RelayLink::OnTrigger));
    }
    void OnTrigger(void* instigator) {
        fired++;
        // The frame itself: a sanitizer may move locals off the stack.
        stackAddress = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        // A nested call: the next link runs while this one is still on the stack, so a relay of n
        // actors is n handlers deep at its end. A null next ends the chain.
        if (m_next) m_next->Trigger(static_cast<qelGameObject*>(instigator));
    }
    // Not set for good by the constructor: the loop test points the last link back at the first
    // actor.
    qelActor* m_next;
    int32 fired = 0;
    uintptr_t stackAddress = 0;
};

struct Relay {
    explicit Relay(int32 length) {
        // All actors are made before any link, because link i needs the address of actor i + 1.
        for (int32 i = 0; i < length; i++) actors.push_back(new qelActor);
        for (int32 i = 0; i < length; i++) {
            links.emplace_back(*actors[static_cast<size_t>(i)], i + 1 < length ? actors[static_cast<size_t>(i) + 1] : nullptr);
        }
    }
    std::vector<qelActor*> actors;
    // A deque, because emplace_back leaves earlier elements in place. A vector would move them as
    // it grows, and the delegates would point at the old addresses.
    std::deque<RelayLink> links;
};

// The relay must run through all 200 links without a warning, so the cap on nested firing has to
// lie above that depth. The second half checks that the cap is also low enough for the stack.
TEST_F(GameObjectListTest, ARelayOfTwoHundredActorsFiresToItsEnd) {
    RecordingSystem messages;
    Relay relay(200);
    relay.actors[0]->Trigger(nullptr);
    for (const RelayLink& link : relay.links) ASSERT_EQ(link.fired, 1);
    EXPECT_TRUE(messages.Warnings().empty());

    // The stack that the deepest chain the events allow would take, by what
    // a link of this relay takes, stays well inside the main thread's stack.
    const uintptr_t perLink = (relay.links.front().stackAddress - relay.links.back().stackAddress) / 199;
    rlimit limit = {};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
    // With no limit set there is no number to compare with, so 8 MiB (8 << 20 bytes) is taken
    // instead.
    const uintptr_t stack = limit.rlim_cur == RLIM_INFINITY ? uintptr_t{8} << 20 : limit.rlim_cur;
    std::printf("stack per link: %zu bytes, %zu at the depth cap of %i\n", static_cast<size_t>(perLink),
                static_cast<size_t>(perLink * qelDelegateMap::MAX_FIRING_DEPTH), qelDelegateMap::MAX_FIRING_DEPTH);
    // The longest chain may use a quarter of the stack, 2 MiB of 8, and leaves the rest to
    // whatever called the first trigger and to handlers with larger frames.
    EXPECT_LT(perLink * qelDelegateMap::MAX_FIRING_DEPTH, stack / 4);
}

TEST_F(GameObjectListTest, ARelayThatLoopsBackStopsAtTheActorItStartedFrom) {
    RecordingSystem messages;
    Relay relay(40);
    // Closes the ring. Link 39 triggers actor 0 while that actor's OnTrigger is still being fired
    // further up the stack, so the event is refused with one warning and each link has fired just
    // once.
    relay.links.back().m_next = relay.actors.front();
    relay.actors[0]->Trigger(nullptr);
    for (const RelayLink& link : relay.links) ASSERT_EQ(link.fired, 1);
    ASSERT_EQ(messages.Warnings().size(), 1u);
    EXPECT_EQ(messages.Warnings()[0], "qelDelegateMap: \"OnTrigger\" not fired: it is already firing on this table\n");
}

TEST_F(GameObjectListTest, AnActorBeyondTheWorldLimitIsPulledBackAndKilled) {
    auto* actor = new qelActor;
    DamageListener listener(*actor, *actor);
    // The point is 50000 from the origin (a 3-4-5 triangle), beyond the limit of 20480. It is
    // pulled back along its own direction, so x keeps 30000 / 50000 = 0.6 of the length and z
    // keeps 0.8: about 12288 and 16384.
    actor->vOrigin = qelVec3(30000.0f, 0.0f, 40000.0f);
    actor->Tick();
    EXPECT_NEAR(actor->vOrigin.x, 20480.0f * 0.6f, 0.01f);
    EXPECT_NEAR(actor->vOrigin.z, 20480.0f * 0.8f, 0.01f);
    EXPECT_TRUE(actor->bStale);
    // The actor is inflictor, source and target of its own death. The remaining fields are fixed
    // values that the death handlers receive, so they are pinned one by one.
    const qelDamageInfo& d = listener.lastDeath;
    EXPECT_EQ(d.inflictor, actor);
    EXPECT_EQ(d.source, actor);
    EXPECT_EQ(d.target, actor);
    EXPECT_EQ(d.particle, nullptr);
    EXPECT_EQ(d.hits, 1000000.0f);
    EXPECT_EQ(d.radius, 1.0f);
    EXPECT_EQ(d.flags, 128u);
    EXPECT_EQ(d.boneID, -1);
    EXPECT_EQ(d.boneFlags, 0u);
    EXPECT_EQ(d.extra, -1);
    for (const float value : d.hitValues) EXPECT_EQ(value, 0.0f);
}

TEST_F(GameObjectListTest, MapFlagsBothWaysForEveryBit) {
    // Each row is a map flag and the actor flag it stands for. The two layouts differ, so the
    // mapping goes bit by bit: 0x20 in the map becomes 0x2 on the actor.
    const int32 table[][2] = {{0x1, 0x400},  {0x2, 0x800},   {0x4, 0x1000},  {0x8, 0x2000},  {0x10, 0x100},
                              {0x20, 0x2},   {0x40, 0x10000}, {0x80, 0x20000}, {0x100, 0x4000}};
    for (const auto& row : table) {
        // A fresh actor for each row, so Flags must equal that one bit and a row cannot lean on
        // the one before.
        auto* actor = new qelActor;
        actor->ApplyMapFlags(row[0]);
        EXPECT_EQ(actor->Flags, row[1]) << "map flag " << row[0];
        EXPECT_EQ(actor->GetMapFlags(), row[0]) << "map flag " << row[0];
    }
    auto* other = new qelActor;
    // These flags have no counterpart in a map, so they must not show in GetMapFlags. In turn, the
    // map bits 0x200 and 0x400 mean nothing to the actor: applying them neither adds a flag nor
    // clears these three.
    other->Flags = AF_DEAD | AF_NODAMAGE | AF_DESERIALIZED;
    EXPECT_EQ(other->GetMapFlags(), 0);
    other->ApplyMapFlags(0x200 | 0x400);
    EXPECT_EQ(other->Flags, AF_DEAD | AF_NODAMAGE | AF_DESERIALIZED);
}

TEST_F(GameObjectListTest, ComponentsTickInAttachOrderWhileActive) {
    ComponentLog log;
    auto* actor = new qelActor;
    // The true makes AddComponent spawn the component at once, which is the first entry in the
    // log. SpawnComponents then gives the second spawn and the callbacks.
    auto* first = static_cast<TestComponent*>(actor->AddComponent("TestComponent", true));
    actor->AddComponent("TestPlainComponent", false);
    // Each attached component holds a reference to its owner.
    EXPECT_EQ(actor->refCount, 2);
    actor->SpawnComponents();
    // Set directly, so no deactivate entry appears; the component is merely passed over in the
    // tick.
    first->m_bActive = false;
    actor->Tick();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"TestComponent:spawn", "TestComponent:spawn", "TestComponent:callbacks",
                                                     "TestPlainComponent:tick"}));
    log.entries.clear();
    // Only a change of state is reported: the second call finds the component already active and
    // logs nothing. The unknown class name is ignored.
    actor->EnableComponent("TestComponent", true);
    actor->EnableComponent("TestComponent", true);
    actor->EnableComponent("TestComponent", false);
    actor->EnableComponent("NoSuchClass", false);
    actor->Tick();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"TestComponent:activate", "TestComponent:deactivate",
                                                     "TestPlainComponent:tick"}));
}

TEST_F(GameObjectListTest, FindingAddingAndTypedPointers) {
    auto* actor = new qelActor;
    RecordingSystem messages;
    qelComponent* derived = actor->AddComponent("TestDerivedComponent", false);
    qelComponent* plain = actor->AddComponent("TestPlainComponent", false);
    // A lookup accepts derived classes and answers the first match in attach order, so asking for
    // qelComponent gives the first component of all.
    EXPECT_EQ(actor->FindComponent(&TestComponent::s_runtimeClass), derived);
    EXPECT_EQ(actor->FindComponent(&qelComponent::s_runtimeClass), derived);
    EXPECT_EQ(actor->AddComponent("TestComponent", true), derived) << "a base of an existing one";
    EXPECT_TRUE(actor->HasComponent("TestPlainComponent"));
    EXPECT_FALSE(actor->HasComponent("qelWorldComponent"));
    EXPECT_FALSE(actor->HasComponent("NoSuchClass"));
    // The class exists but is no component, so nothing is attached and the answer is null.
    EXPECT_EQ(actor->AddComponent("qelActor", false), nullptr);
    // Existing components are searched before a new one is made. That is why the abstract
    // qelComponent gives an answer here and not a failure to construct it.
    EXPECT_EQ(actor->AddComponent("qelComponent", false), derived) << "the base of every component";
    EXPECT_EQ(actor->m_pComponents.Length(), 2u);
    EXPECT_EQ(plain->GetOwner(), actor);

    qelComponent* light = actor->AddComponent("qelLightComponent", false);
    EXPECT_EQ(actor->m_pLightComponent, light);
    auto* other = new qelActor;
    other->AddComponent("TestDerivedLight", false);
    EXPECT_EQ(other->m_pLightComponent, nullptr) << "only the exact class";
    // Freeing the component's block clears the typed pointer.
    actor->ReleaseComponents();
    EXPECT_EQ(actor->m_pLightComponent, nullptr);
    // The references went with the components, so nothing holds the actor any more.
    EXPECT_EQ(actor->refCount, 0);
}

TEST_F(GameObjectListTest, ParseOnceKeepsTheFirstDictionarysValue) {
    auto* actor = new qelActor;
    auto* component = static_cast<TestComponent*>(actor->AddComponent("TestComponent", false));
    qelDict own, later;
    own.Set("once", "1");
    own.Set("int", "7");
    later.Set("once", "2");
    later.Set("int", "8");
    component->m_pDefinition = &own;
    component->ApplyProperties(&own);
    // "once" takes its value from the first dictionary and ignores the second, so it stays 1,
    // while "int" is read each time and ends at 8. Applying null changes neither.
    component->ApplyProperties(&later);
    component->ApplyProperties(nullptr);
    EXPECT_EQ(component->onceValue, 1);
    EXPECT_EQ(component->intValue, 8);
}

// The components hold references to their own actor, so a removed actor could not be freed while
// it has them. The walk must release them and then free the actor in the same visit, and still go
// on to the next object, which gets its tick.
TEST_F(GameObjectListTest, ReleasingComponentsInTheWalkFreesTheActorInTheSameVisit) {
    ComponentLog log;
    auto* actor = new qelActor;
    auto* after = new TestGameObject;
    actor->AddComponent("TestComponent", false);
    actor->AddComponent("TestPlainComponent", false);
    actor->Remove();
    // The token outlives the actor and tells whether it was destroyed.
    const qelSharedPtr<qelLiveness> actorLives = actor->LivenessToken();
    Walk();
    EXPECT_FALSE(InList(actor));
    EXPECT_FALSE(actorLives->m_bAlive) << "the actor was freed, not only unlinked";
    EXPECT_EQ(log.entries, (std::vector<std::string>{"TestComponent:release"}));
    EXPECT_EQ(after->ticks, 1);
    EXPECT_EQ(ListLength(), 1);
}

// Answers every message box with Exit and shows its text on stderr.
class ExitingSystem : public RecordingSystem {
public:
    // Prints the text on stderr because that is the stream a death test matches its pattern
    // against.
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override {
        std::fprintf(stderr, "%s", desc.message);
        return -1;
    }
    // _Exit ends the process at once, without running destructors or exit handlers of the test
    // program, and gives the code 1 that the death test waits for.
    [[noreturn]] void Shutdown() override { std::_Exit(1); }
};

TEST_F(GameObjectListTest, DestroyingAnActorWithComponentsIsAnAssertion) {
    auto* actor = new qelActor;
    actor->AddComponent("TestPlainComponent", false);
    TempDir dir;  // the assertion's dump lands here
    // All of this happens in a child process: the actor is deleted and the working directory
    // changed only there. If chdir fails, nothing is deleted, the child does not exit as expected,
    // and the test fails rather than leaving a dump in the wrong place.
    EXPECT_EXIT(
        {
            ExitingSystem system;
            if (chdir(dir.Path().c_str()) == 0) delete actor;
        },
        testing::ExitedWithCode(1), "Condition: m_pComponents.Length\\(\\) == 0");
}

// Mark only notes a wish, kept in m_pendingMark, and three things carry it out: the next Tick,
// Remove and OnRemove. The test goes through them in turn and switches the mark each time, so an
// earlier step cannot account for a later result.
TEST_F(GameObjectListTest, MarksApplyAtTheNextTickRemoveOrOnRemove) {
    WrittenMaps maps;
    maps.AddMap("levels/marks.map", 3, 10, 1);
    qelGame::cLocal->m_currentMapID = 3;
    g_pSaveManager->ClearMarks();
    auto* placed = new qelActor;
    // A mark needs an actorID. The actor further down keeps its -1, so for it Mark does not even
    // leave a pending request.
    placed->actorID = 4;
    placed->Mark(true);
    EXPECT_FALSE(placed->IsMarked());
    placed->Tick();
    EXPECT_TRUE(placed->IsMarked());
    placed->Mark(false);
    placed->Remove();
    EXPECT_FALSE(placed->IsMarked());
    placed->Mark(true);
    placed->OnRemove();
    EXPECT_TRUE(placed->IsMarked());
    // While this is set the actor reads as unmarked, although its mark was applied just before.
    qelGame::cLocal->m_bIgnoreMarks = true;
    EXPECT_FALSE(placed->IsMarked());
    qelGame::cLocal->m_bIgnoreMarks = false;

    auto* spawned = new qelActor;  // actorID -1
    spawned->Mark(true);
    EXPECT_EQ(spawned->m_pendingMark, qelActor::MARK_NONE);
    EXPECT_FALSE(spawned->IsMarked());
    g_pSaveManager->ClearMarks();
    // Puts the global map number back for the tests that follow.
    qelGame::cLocal->m_currentMapID = -1;
}

TEST_F(GameObjectListTest, PrintInfoListsTheComponents) {
    auto* actor = new qelActor;
    actor->Health = 42.5f;
    actor->gameTicks = 7;
    actor->AddComponent("TestComponent", false);
    actor->AddComponent("TestPlainComponent", false)->m_bActive = false;
    const std::string text = PrintInfoText(*actor);
    // Only the end and the first line of the dump are compared, so fields may be added in between
    // without breaking the test. Values are printed in full: 42.5 as 42.500000.
    const std::string tail = "bStale = 0\n"
                             "health = 42.500000\n"
                             "gameTicks = 7\n"
                             "****components start****\n"
                             "\n**** TestComponent ****\n"
                             "active = 1\n"
                             "\n**** TestPlainComponent ****\n"
                             "active = 0\n"
                             "****components end****\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(text.rfind("classname = qelActor\n", 0), 0u);
    actor->ReleaseComponents();
}

TEST_F(GameObjectListTest, ActorIteratorAnswersOnlyActors) {
    qActorIterator empty;
    EXPECT_EQ(empty.GetNext(), nullptr);
    // Plain objects stand before and between the actors, so the walk has to skip in both places.
    new TestGameObject;
    auto* a = new qelActor;
    new TestGameObject;
    auto* b = new qelActor;
    qActorIterator it;
    EXPECT_EQ(it.GetNext(), a);
    EXPECT_EQ(it.GetNext(), b);
    EXPECT_EQ(it.GetNext(), nullptr);
    // Past its end the walk stands on the sentinel again.
    EXPECT_EQ(it.GetNext(), a);
    // The last call gave a, so without the reset b would come next.
    it.Reset();
    EXPECT_EQ(it.GetNext(), a);
}

TEST_F(GameObjectListTest, GenerateActorsAsksTheFactoryOnce) {
    RecordingFactory factory;
    auto* actor = new qelActor;
    // The same request twice: the actor remembers that it has generated and does not ask the
    // factory again. A region of -1 is passed on when the actor has none.
    actor->GenerateActors(0x5, 3);
    actor->GenerateActors(0x5, 3);
    ASSERT_EQ(factory.lists.size(), 1u);
    EXPECT_EQ(factory.lists[0].mask, 0x5u);
    EXPECT_EQ(factory.lists[0].listIndex, 3);
    EXPECT_EQ(factory.lists[0].region, -1);
}

// Goes through the roles in order. A client leaves health alone and sends nothing. The host
// applies the hit, 10 - 15 = -5, but can send only about an actor that has a NetID. The third
// actor has one, and its death is then the single command.
TEST_F(GameObjectListTest, DamageFollowsTheNetworkRole) {
    SessionInRole network;
    auto* actor = new qelActor;
    actor->Health = 10.0f;
    qelDamageInfo info = {};
    info.hits = 4.0f;
    network.SetRole(NETROLE_CLIENT);  // the host's messages replay the damage
    actor->InflictDamage(info);
    EXPECT_EQ(actor->Health, 10.0f);
    EXPECT_TRUE(network.commands.empty());
    network.SetRole(NETROLE_HOST);
    info.hits = 15.0f;
    actor->InflictDamage(info);
    EXPECT_EQ(actor->Health, -5.0f);
    EXPECT_TRUE(network.commands.empty()) << "the clients cannot name an actor without a NETID";
    auto* named = new qelActor;
    named->Health = 10.0f;
    named->NetID = 0x0102;
    named->InflictDamage(info);
    ASSERT_EQ(network.commands.size(), 1u) << "the death alone: only a player's pawn sends its hits";
    EXPECT_EQ(network.commands[0].type, 16);
    // The id is sent with its high byte first: 0x01, then 0x02.
    EXPECT_EQ(network.Bytes(0).at(0) << 8 | network.Bytes(0).at(1), 0x0102);
    named->NetID = -1;
}

TEST_F(GameObjectListTest, SpawnReadsHealthAndFlagsFromTheDefinition) {
    qelDict definition;
    definition.Set("health", "12.5");
    definition.Set("initialScale", "2 3 4");
    definition.Set("flags.noDamage", "1");
    definition.Set("flags.hidden", "0");
    auto* placed = new qelActor;
    placed->definition = &definition;
    // Starts hidden, so "flags.hidden" 0 has something to clear: a flag key in the definition
    // works both ways, while "flags.noDamage" 1 sets its flag.
    placed->Flags = AF_HIDDEN;
    placed->Spawn();
    // Health is read as a whole number: 12.5 becomes 12.
    EXPECT_EQ(placed->Health, 12.0f);
    EXPECT_EQ(placed->Flags, AF_NODAMAGE);
    EXPECT_EQ(placed->vScale, qelVec3(1.0f, 1.0f, 1.0f)) << "initialScale is for actors spawned in play";
    auto* spawned = new qelActor;
    spawned->definition = &definition;
    // This flag is what makes Spawn read initialScale; the placed actor above has the same
    // definition without it and keeps scale 1.
    spawned->Flags = AF_SPAWNEDINPLAY;
    spawned->Spawn();
    EXPECT_EQ(spawned->vScale, qelVec3(2.0f, 3.0f, 4.0f));
    auto* plain = new qelActor;
    plain->Health = 3.0f;
    plain->Spawn();
    EXPECT_EQ(plain->Health, 3.0f) << "no definition, no health read";
}

TEST_F(GameObjectListTest, CopyFromCopiesTheActorAndItsComponents) {
    auto* source = new qelActor;
    auto* target = new TestGameObject;
    source->Health = 33.0f;
    source->TID = 9;
    source->vOrigin = qelVec3(1.0f, 2.0f, 3.0f);
    source->SetTarget(target);
    auto* component = static_cast<TestComponent*>(source->AddComponent("TestComponent", false));
    component->stringValue = "copied";
    component->vectorValue = qelVec3(7.0f, 8.0f, 9.0f);
    component->m_bActive = false;
    auto* copy = new qelActor;
    // The copy starts with a component that the source lacks. Only one is left afterwards, so
    // CopyFrom replaces the list and does not add to it.
    copy->AddComponent("TestPlainComponent", false);
    // Opened after the set-up, so the log holds only what CopyFrom does: it spawns the new
    // component once.
    ComponentLog log;
    copy->CopyFrom(*source);
    EXPECT_EQ(copy->Health, 33.0f);
    EXPECT_EQ(copy->TID, 9);
    EXPECT_EQ(copy->vOrigin, qelVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(copy->GetTarget(), target);
    // One reference from the source and one from the copy: the target pointer is counted, not
    // merely copied.
    EXPECT_EQ(target->refCount, 2);
    ASSERT_EQ(copy->m_pComponents.Length(), 1u);
    const auto* copied = static_cast<TestComponent*>(copy->m_pComponents[0]);
    EXPECT_STREQ(copied->stringValue.c_str(), "copied");
    EXPECT_EQ(copied->vectorValue, qelVec3(7.0f, 8.0f, 9.0f));
    EXPECT_FALSE(copied->m_bActive);
    // The properties are copied although the component was spawned as well, so the spawn does not
    // reset them to their defaults.
    EXPECT_EQ(log.entries, std::vector<std::string>{"TestComponent:spawn"});
}

TEST_F(GameObjectListTest, MapPropertiesWriteEveryValueButOwnBlockOnes) {
    auto* actor = new qelActor;
    auto* component = static_cast<TestComponent*>(actor->AddComponent("TestComponent", false));
    const qelDict empty;
    component->ApplyProperties(&empty);  // every member at its default
    component->intValue = 77;
    component->stringValue = "kept";
    // One own-block-only property, left out of the map text.
    component->m_pProperties[1]->m_flags |= PF_OWN_BLOCK_ONLY;
    qelBlockArchive archive(qelBlockArchive::NEW);
    component->WriteMapProperties(archive);
    qelBlockArchive nested;
    // The map form is one nested archive for each component: first the class name as text, then a
    // dictionary of the properties.
    ASSERT_TRUE(archive.ReadNextArchive(nested));
    qelStr className;
    ASSERT_TRUE(nested.ReadNextTextChunk(className));
    EXPECT_STREQ(className.c_str(), "TestComponent");
    qelDict dict;
    ASSERT_TRUE(nested.ReadNextDict(dict));
    // The values are text as a map holds it. An unsigned int is printed as if signed: the default
    // 2147483649 appears as 2147483649 - 4294967296 = -2147483647.
    const std::pair<const char*, const char*> expected[] = {
        {"int", "77"},        {"char", "-1"},     {"uint", "-2147483647"},       {"ushort", "65000"},
        {"uchar", "200"},     {"float", "0.250000"}, {"vector", "0.000000 0.000000 0.000000"},
        {"string", "kept"},   {"once", "0"},
    };
    // The count is checked as well as the keys, so an extra property in the text would also fail
    // the test.
    EXPECT_EQ(dict.Count(), std::size(expected));
    for (const auto& [key, value] : expected) {
        qelStr text;
        EXPECT_TRUE(dict.GetString(key, text)) << key;
        EXPECT_STREQ(text.c_str(), value) << key;
    }
    EXPECT_FALSE(dict.HasKey("short"));
}

}  // namespace actorTest
