// The mode machine from a static table bound as delegates and from a
// "DefineMode" table run by a script class: entering, forcing, switching
// inside a set-up, mode time, the animation step with its flags, the entry
// flags, saves and the faults of saved or scripted tables.

#include "core/blockArchive.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/player/puppet.h"
#include "modes/modesTestSupport.h"

using namespace modestest;

namespace modeStateTest {

// Ids 0 to 7 of an engine component's table.
const modeInfo_t TABLE[] = {
    {0, "MODE_IdleSetup", "MODE_IdleTick", 0, 1, "", 2.0f, 4.0f, 0, 0},
    {1, "MODE_SwitchSetup", "", 0, 0, "", -1.0f, 0.0f, 0, MF_CLEARLOOPSOUNDS},
    {2, "", "MODE_MissingTick", 0, 2, "", -1.0f, 0.0f, 0, MF_NO_BLEND | MF_NOACCUMULATION | MF_HEADTRACK},
    {3, "", "", 0, 0, "MODE_Anim", 0.5f, 1.0f, 0, MF_NOROOTMOTION},
    {4, "MODE_Ping", "", 0, 0, "", -1.0f, 0.0f, 0, 0},
    {5, "MODE_Pong", "", 0, 0, "", -1.0f, 0.0f, 0, 0},
    {6, "", "", 0, 3, "", -1.0f, 0.5f, 0, MF_CLEARMOVEMENT | MF_NOACCUMULATION},
    {7, "", "", 0, 0, "", -1.0f, 0.0f, 0, 0},
};
// Derived from the array, so a new row is counted without a change here.
constexpr int32 TABLE_COUNT = sizeof(TABLE) / sizeof(TABLE[0]);

// The handlers an engine component would bind.
struct Handlers : public qelBindable {
    // Two handlers share each name, and each logs a word of its own, so the log shows which links
    // of a chain were run.
    void IdleSetup() { log.push_back("setup"); }
    void IdleSetupToo() { log.push_back("setup too"); }
    void IdleTick() { log.push_back("tick"); }
    void IdleTickToo() { log.push_back("tick too"); }
    // Switches while SetMode(1) is still at work, so the outer call returns to find mode 2
    // current.
    void SwitchSetup() { modes->SetMode(2); }
    void Ping() { modes->SetMode(5); }
    void Pong() { modes->SetMode(4); }
    // The parameter serves both ways: it brings the id in, which is noted, and takes the chosen
    // animation back through the same pointer.
    void Anim(void* id) {
        startedAt.push_back(*static_cast<int32*>(id));
        *static_cast<int32*>(id) = animID;
    }

    // Adds the delegates before the table that names them. A second delegate under the same name
    // joins the first in a chain. The component keeps calls into this object, so it has to outlive
    // their use.
    void Bind(qelModeStateComponent* component) {
        modes = component;
        qelDelegateMap& map = component->m_delegates;
        map.Add(qelMakeDelegate("MODE_IdleSetup", this, &Handlers::IdleSetup));
        map.Add(qelMakeDelegate("MODE_IdleSetup", this, &Handlers::IdleSetupToo));
        map.Add(qelMakeDelegate("MODE_IdleTick", this, &Handlers::IdleTick));
        map.Add(qelMakeDelegate("MODE_IdleTick", this, &Handlers::IdleTickToo));
        map.Add(qelMakeDelegate("MODE_SwitchSetup", this, &Handlers::SwitchSetup));
        map.Add(qelMakeDelegate("MODE_Ping", this, &Handlers::Ping));
        map.Add(qelMakeDelegate("MODE_Pong", this, &Handlers::Pong));
        map.Add(qelMakeDelegate("MODE_Anim", this, &Handlers::Anim));
        component->SetModeTable(TABLE, TABLE_COUNT);
    }

    qelModeStateComponent* modes = nullptr;
    std::vector<std::string> log;
    std::vector<int32> startedAt;
    // The answer of the animation handler; tests set it to 0 for no animation and to 9 for one
    // that does not exist.
    int32 animID = 2;
};

// A scripted table: mode 0 counts its set-ups and ticks, mode 1 switches to
// 0 in its set-up, mode 2 takes its animation from a method, mode 3 names a
// tick method the class lacks.
constexpr const char* MODE_SCRIPT = R"script(
class ModeActor : ScriptObject
{
    qActor@ self;
    int setups = 0;
    int ticks = 0;
    int animCalls = 0;
    ModeActor(qActor@ actor) { @self = actor; }
    void Setup0(void) { setups++; }
    void Tick0(void) { ticks++; }
    void Setup1(void) { self.ModeStateComponent().SetMode(0); }
    int Anim2(void) { animCalls++; return 3; }
    int Setups(void) { return setups; }
    int Ticks(void) { return ticks; }
    int AnimCalls(void) { return animCalls; }
    int pingPongs = 0;
    void Setup4(void) { pingPongs++; self.ModeStateComponent().SetMode(5); }
    void Setup5(void) { pingPongs++; self.ModeStateComponent().SetMode(4); }
    int PingPongs(void) { return pingPongs; }
}
void main(void)
{
    DefineMode("test", 0, "void Setup0(void)", "Tick0", 0, 1, "", 1.0f, 2.0f, 0, 0);
    DefineMode("test", 1, "Setup1", "", 0, 0, "", -1.0f, 0.0f, 0, 0);
    DefineMode("test", 2, "", "", 0, 0, "int Anim2(void)", -1.0f, 0.0f, 0, MF_NO_BLEND);
    DefineMode("test", 3, "", "NoSuchTick", 0, 0, "", -1.0f, 0.0f, 0, 0);
    DefineMode("test", 0, "", "", 0, 2, "", -1.0f, 0.0f, 0, 0);
    DefineMode("test", 4, "Setup4", "", 0, 0, "", -1.0f, 0.0f, 0, 0);
    DefineMode("test", 5, "Setup5", "", 0, 0, "", -1.0f, 0.0f, 0, 0);
}
)script";

class ModeState : public ModesTest {
protected:
    // Makes an actor that uses the static table. The animations are loaded before it spawns and
    // the handlers bound after, so no mode is set until the test asks for one.
    template <typename A = SoundCountingActor>
    qelActor* EngineActor(bool renderMesh = false) {
        auto* actor = MakeActor<A>({&qelAnimTrackComponent::s_runtimeClass, &qelModeStateComponent::s_runtimeClass});
        if (renderMesh) actor->AddComponent(&qelRenderMeshComponent::s_runtimeClass);
        Track(actor)->LoadAnimSet(ANIMS);
        Spawn(actor);
        m_handlers.Bind(Modes(actor));
        return actor;
    }
    // Makes an actor whose modes are methods of its script class. The table is assigned by name,
    // so StartScripts must have run the script's main, which defines it, beforehand.
    qelActor* ScriptedActor() {
        qelDict keys;
        keys.Set("scriptClass", "ModeActor");
        qelActor* actor = MakeActor({&qelAnimTrackComponent::s_runtimeClass, &qelModeStateComponent::s_runtimeClass,
                                     &qelScriptComponent::s_runtimeClass},
                                    &keys);
        Track(actor)->LoadAnimSet(ANIMS);
        Spawn(actor);
        Modes(actor)->AssignModeTable("test");
        return actor;
    }

    // Bind points this at the latest actor, and the switching handlers act on that one. A test
    // with a second bound actor needs a second Handlers.
    Handlers m_handlers;
};

TEST_F(ModeState, EnteringForcingAndTheTickFromDelegates) {
    StartScripts("void main(void) {}");
    qelActor* actor = EngineActor();
    qelModeStateComponent* modes = Modes(actor);
    // -1 means that no mode has been entered, and it becomes the previous mode of the first one.
    EXPECT_EQ(modes->Mode(), -1);
    ASSERT_TRUE(modes->SetMode(0));
    EXPECT_EQ(m_handlers.log, (std::vector<std::string>{"setup", "setup too"})) << "both set-up delegates run";
    EXPECT_EQ(modes->PrevMode(), -1);

    m_handlers.log.clear();
    EXPECT_TRUE(modes->SetMode(0)) << "the same mode unforced";
    EXPECT_TRUE(m_handlers.log.empty()) << "runs no set-up";

    Ticks(actor, 60);
    // Each tick adds a quarter: 60 ticks make 15.0, 10 make 2.5.
    EXPECT_EQ(modes->ModeTime(), 15.0f);
    EXPECT_EQ(std::count(m_handlers.log.begin(), m_handlers.log.end(), "tick"), 60);
    EXPECT_EQ(std::count(m_handlers.log.begin(), m_handlers.log.end(), "tick too"), 0) << "only the chain's head ticks";
    EXPECT_EQ(Track(actor)->PlayingID(), 1);
    EXPECT_EQ(modes->AnimatedMode(), 0);
    EXPECT_EQ(modes->AnimSpeed(), 2.0f);

    // Forced: the set-up again and the animation restarts on the next tick.
    m_handlers.log.clear();
    // Puts on a different animation, without which a restart of animation 1 could not be seen.
    Track(actor)->Set(3, 1.0f, ANF_LOOP);
    EXPECT_TRUE(modes->SetMode(0, true));
    EXPECT_EQ(m_handlers.log.size(), 2u);
    EXPECT_EQ(modes->ModeTime(), 0.0f);
    // -1 marks the mode's animation as not yet started. SetMode leaves the track alone, so
    // animation 3 plays on until the next tick starts 1.
    EXPECT_EQ(modes->AnimatedMode(), -1);
    EXPECT_EQ(Track(actor)->PlayingID(), 3);
    Ticks(actor, 1);
    EXPECT_EQ(Track(actor)->PlayingID(), 1);
    // The mask picks the three bits in question. Mode 0 has no flags, which means a loop with root
    // motion and with accumulation.
    EXPECT_EQ(Track(actor)->Flags() & (ANF_LOOP | ANF_ROOTMOTION | ANF_NOACCUMULATION), ANF_LOOP | ANF_ROOTMOTION);
    EXPECT_TRUE(Track(actor)->Blending()) << "blended in without MF_NO_BLEND";

    // The lookup fails after the id has been stored, so a false answer does not mean the old mode
    // was kept. Code that uses CurrentMode must expect null.
    EXPECT_FALSE(modes->SetMode(42)) << "a mode the table lacks";
    EXPECT_EQ(modes->Mode(), 42) << "stays set";
    EXPECT_EQ(modes->CurrentMode(), nullptr);
}

TEST_F(ModeState, ASetUpThatSwitchesFailsTheOuterCallAndTrimsThePartMask) {
    StartScripts("void main(void) {}");
    qelActor* actor = EngineActor(true);
    auto* mesh = static_cast<qelRenderMeshComponent*>(actor->m_pRenderMeshComponent);
    // Starts with all bits set, so that any bit the switch removes shows.
    mesh->SetPartMask(static_cast<int32>(0xFFFFFFFF));
    auto* sounds = static_cast<SoundCountingActor*>(actor);
    ASSERT_TRUE(Modes(actor)->SetMode(0));
    // The call answers false because the mode it asked for is no longer current, not because mode
    // 1 is missing. The previous mode is then 1 and not 0, since the inner switch started from 1.
    EXPECT_FALSE(Modes(actor)->SetMode(1));
    EXPECT_EQ(Modes(actor)->Mode(), 2);
    EXPECT_EQ(Modes(actor)->PrevMode(), 1);
    EXPECT_EQ(mesh->PartMask(), 0x07800075);
    EXPECT_EQ(sounds->loopStops, 0) << "the current record (mode 2) has no MF_CLEARLOOPSOUNDS";
    EXPECT_EQ(mesh->Flags() & RMCF_HEADTRACK, RMCF_HEADTRACK) << "mode 2 has MF_HEADTRACK";
    // Once by the inner switch, once by the outer call.
    for (const std::string& warning : TakeWarnings()) {
        EXPECT_EQ(warning, "qelModeStateComponent::SetupModeTickCallback: Delegate (MODE_MissingTick) not found\n");
    }

    Ticks(actor, 1);
    EXPECT_EQ(Track(actor)->PlayingID(), 2);
    // MF_NOACCUMULATION in the mode becomes ANF_NOACCUMULATION on the track; the loop and root
    // motion stay as they are by default.
    EXPECT_EQ(Track(actor)->Flags() & (ANF_LOOP | ANF_ROOTMOTION | ANF_NOACCUMULATION),
              ANF_LOOP | ANF_ROOTMOTION | ANF_NOACCUMULATION);
    EXPECT_FALSE(Track(actor)->Blending()) << "set directly with MF_NO_BLEND";

    ASSERT_TRUE(Modes(actor)->SetMode(7));
    EXPECT_EQ(mesh->Flags() & RMCF_HEADTRACK, 0) << "a mode without MF_HEADTRACK clears the bit";
    // Fills the mask again after the trim above, so the check on mode 6 can tell a kept mask from
    // one that was already short.
    mesh->SetPartMask(static_cast<int32>(0xFFFFFFFF));
    ASSERT_TRUE(Modes(actor)->SetMode(6));
    EXPECT_EQ(mesh->PartMask(), static_cast<int32>(0xFFFFFFFF)) << "kept when the mode stays the requested one";
}

TEST_F(ModeState, EnteringAClearMovementModeStopsTheOwnersVelocity) {
    StartScripts("void main(void) {}");
    // Built by hand because EngineActor adds no movement component, and the velocity under test
    // lives there.
    qelActor* actor = MakeActor({&qelMovementComponent::s_runtimeClass, &qelAnimTrackComponent::s_runtimeClass,
                                 &qelModeStateComponent::s_runtimeClass});
    Track(actor)->LoadAnimSet(ANIMS);
    Spawn(actor);
    m_handlers.Bind(Modes(actor));
    auto* body = static_cast<qelMovementComponent*>(actor->m_pMovementComponent);
    // No axis is zero, so a stop that forgot one of them would be noticed.
    const qelVec3 carried(3.0f, -2.0f, 5.0f);
    body->velocity = carried;
    ASSERT_TRUE(Modes(actor)->SetMode(7));
    EXPECT_EQ(body->velocity, carried) << "a mode without MF_CLEARMOVEMENT keeps it";
    ASSERT_TRUE(Modes(actor)->SetMode(6));
    EXPECT_EQ(body->velocity, qelVec3(0.0f, 0.0f, 0.0f));
    // A switched-off body is still brought to rest.
    body->velocity = carried;
    body->Toggle(false);
    // Mode 6 is already current, and an unforced call would return before the entry flags are
    // applied.
    ASSERT_TRUE(Modes(actor)->SetMode(6, true));
    EXPECT_EQ(body->velocity, qelVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(ModeState, AnimationIdsFromADelegateAndTheLoopFlags) {
    StartScripts("void main(void) {}");
    qelActor* actor = EngineActor();
    ASSERT_TRUE(Modes(actor)->SetMode(3));
    Ticks(actor, 1);
    // One entry in the list also means that the handler was asked once for the tick.
    EXPECT_EQ(m_handlers.startedAt, (std::vector<int32>{-1})) << "the delegate's id starts at -1";
    EXPECT_EQ(Track(actor)->PlayingID(), 2);
    EXPECT_EQ(Track(actor)->Flags() & (ANF_LOOP | ANF_ROOTMOTION), ANF_LOOP) << "MF_NOROOTMOTION";
    EXPECT_EQ(Modes(actor)->AnimSpeed(), 0.5f);

    // Id 0 starts nothing, and the mode still counts as animated.
    m_handlers.animID = 0;
    // Animation 1 is playing beforehand, so the check can show that an id of 0 leaves the track as
    // it was.
    Track(actor)->Set(1, 1.0f, ANF_LOOP);
    ASSERT_TRUE(Modes(actor)->SetMode(3, true));
    Ticks(actor, 1);
    EXPECT_EQ(Track(actor)->PlayingID(), 1);
    // Counting as animated keeps the mode from being treated as one whose animation is still to be
    // started.
    EXPECT_EQ(Modes(actor)->AnimatedMode(), 3);

    // The check takes any mode of the table, current or not. An id of 0 passes when a handler gave
    // it but not when it stands in the table without one; an unknown mode such as 99 fails.
    EXPECT_TRUE(Modes(actor)->CheckModeAnim(0)) << "animation 1 exists";
    EXPECT_FALSE(Modes(actor)->CheckModeAnim(1)) << "animation 0 and no handler";
    EXPECT_TRUE(Modes(actor)->CheckModeAnim(3)) << "the handler yields 0";
    m_handlers.animID = 9;
    EXPECT_FALSE(Modes(actor)->CheckModeAnim(3)) << "animation 9 does not exist";
    EXPECT_FALSE(Modes(actor)->CheckModeAnim(99));
}

TEST_F(ModeState, APuppetLoopsWithoutRootMotionAndLoopingSoundsStop) {
    StartScripts("void main(void) {}");
    // The same mode gives an ordinary actor root motion as well, as the first test shows. The
    // owner's class makes the difference here, not the mode's flags.
    qelActor* puppet = EngineActor<qelPuppet>();
    ASSERT_TRUE(Modes(puppet)->SetMode(0));
    Ticks(puppet, 1);
    EXPECT_EQ(Track(puppet)->PlayingID(), 1);
    EXPECT_EQ(Track(puppet)->Flags() & (ANF_LOOP | ANF_ROOTMOTION), ANF_LOOP);

    // m_handlers still belongs to the puppet; binding it again would send this actor's mode
    // switches to the wrong component.
    Handlers soundHandlers;
    auto* sounds = static_cast<SoundCountingActor*>(
        MakeActor<SoundCountingActor>({&qelAnimTrackComponent::s_runtimeClass, &qelModeStateComponent::s_runtimeClass}));
    Spawn(sounds);
    soundHandlers.Bind(Modes(sounds));
    // Mode 1 asks for the looping sounds to stop, but its set-up has moved on to mode 2. The flags
    // of the mode that is current afterwards decide, so nothing is stopped.
    ASSERT_FALSE(Modes(sounds)->SetMode(1));
    EXPECT_EQ(sounds->loopStops, 0);
    // Mode 1 directly: a table whose mode 1 does not switch.
    static const modeInfo_t QUIET[] = {{1, "", "", 0, 0, "", -1.0f, 0.0f, 0, MF_CLEARLOOPSOUNDS}};
    // The record with id 1 is the table's sole entry, at position 0, so the mode is found by its
    // id and not by its place.
    Modes(sounds)->SetModeTable(QUIET, 1);
    ASSERT_TRUE(Modes(sounds)->SetMode(1, true));
    EXPECT_EQ(sounds->loopStops, 1);
    EXPECT_EQ(Modes(sounds)->ModeFlags(), static_cast<uint32>(MF_CLEARLOOPSOUNDS));
}

TEST_F(ModeState, SetUpsThatSwitchBackAndForthStopAtTheDepthCap) {
    StartScripts(MODE_SCRIPT);
    qelActor* actor = ScriptedActor();
    // Mode 4 enters 5 and 5 enters 4, each from inside the other's set-up, which would recurse
    // without end if the depth had no limit.
    Modes(actor)->SetMode(4);
    const std::vector<std::string> warnings = TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("switched modes 32 times"), std::string::npos) << warnings[0];
    // Each set-up run adds one, so 32 is the number of nested entries before the cap cut in. The
    // single warning shows that the outer calls do not repeat it as they return.
    EXPECT_EQ(CallInt(Script(actor), "int PingPongs(void)"), 32);
    EXPECT_TRUE(Modes(actor)->SetMode(0)) << "the machine still works";
}

TEST_F(ModeState, NoModeWarnsAndRefreshAnswersFalse) {
    StartScripts("void main(void) {}");
    qelActor* actor = EngineActor();
    actor->TID = 77;
    // A refresh without a mode fails quietly; the one warning below comes from the set-up of the
    // tick callback.
    EXPECT_FALSE(Modes(actor)->RefreshMode());
    Modes(actor)->SetupModeTickCallback();
    const std::vector<std::string> warnings = TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "qelModeStateComponent::SetupModeTickCallback - Owner (TID: 77) has no mode set!\n");
}

TEST_F(ModeState, ScriptedTableRunsMethodsOfTheOwnersClass) {
    StartScripts(MODE_SCRIPT);
    qelActor* actor = ScriptedActor();
    qelModeStateComponent* modes = Modes(actor);
    qelScriptComponent* script = Script(actor);
    // Seven DefineMode calls give seven records, the second one for id 0 included. Repeated ids
    // are kept, and a lookup takes the first.
    ASSERT_EQ(modes->ModeCount(), 7) << "the table's own length";
    // The script passed 0 for this mode's flags, so the bit was added when the mode was defined.
    EXPECT_EQ(modes->ModeRecord(0)->flags, static_cast<uint32>(MF_SCRIPTED));
    ASSERT_TRUE(modes->SetMode(0));
    EXPECT_TRUE(modes->SetMode(0));
    // The unforced second call ran no set-up; the forced one below brings the count to 2.
    EXPECT_EQ(CallInt(script, "int Setups(void)"), 1);
    EXPECT_TRUE(modes->SetMode(0, true));
    EXPECT_EQ(CallInt(script, "int Setups(void)"), 2);
    Ticks(actor, 60);
    EXPECT_EQ(CallInt(script, "int Ticks(void)"), 60);
    EXPECT_EQ(modes->ModeTime(), 15.0f);
    EXPECT_EQ(Track(actor)->PlayingID(), 1) << "the first record of id 0 wins";

    // The same rule as for delegates: a set-up that switches makes the outer call fail, while the
    // mode it switched to stays.
    EXPECT_FALSE(modes->SetMode(1)) << "its set-up switched to 0";
    EXPECT_EQ(modes->Mode(), 0);

    ASSERT_TRUE(modes->SetMode(2));
    Ticks(actor, 1);
    EXPECT_EQ(CallInt(script, "int AnimCalls(void)"), 1);
    EXPECT_EQ(Track(actor)->PlayingID(), 3);
    EXPECT_FALSE(Track(actor)->Blending()) << "MF_NO_BLEND";

    // Throws away earlier warnings so that the first one left belongs to mode 3.
    TakeWarnings();
    // A tick method that cannot be found costs a warning but not the mode, which is entered all
    // the same.
    ASSERT_TRUE(modes->SetMode(3));
    const std::vector<std::string> warnings = TakeWarnings();
    ASSERT_GE(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "qelModeStateComponent::SetupModeTickCallback: Script function (NoSuchTick) not found\n");
}

// Each actor of this class adds its modes to one table as it is made, so
// the table grows (and moves its records) long after the first actor took it.
constexpr const char* GROWING_SCRIPT = R"script(
class Grower : ScriptObject
{
    qActor@ self;
    int ticks = 0;
    Grower(qActor@ actor)
    {
        @self = actor;
        DefineMode("grown", 0, "", "Tick0", 0, 0, "", -1.0f, 0.0f, 0, 0);
        DefineMode("grown", 1, "", "", 0, 0, "", -1.0f, 0.0f, 0, 0);
        self.ModeStateComponent().AssignModeTable("grown");
        self.ModeStateComponent().SetMode(0);
    }
    void Tick0(void) { ticks++; }
    int Ticks(void) { return ticks; }
}
void main(void) {}
)script";

TEST_F(ModeState, AnActorKeepsItsModesWhileLaterActorsGrowTheirTable) {
    StartScripts(GROWING_SCRIPT);
    constexpr int32 ACTORS = 40;  // 80 records: past the table's first 64
    std::vector<qelActor*> actors;
    qelDict keys;
    keys.Set("scriptClass", "Grower");
    for (int32 i = 0; i < ACTORS; i++) {
        actors.push_back(MakeActor({&qelAnimTrackComponent::s_runtimeClass, &qelModeStateComponent::s_runtimeClass,
                                    &qelScriptComponent::s_runtimeClass},
                                   &keys));
        Spawn(actors.back());
    }
    const modeTable_t* table = qelModeStateComponent::FindModeTable("grown");
    ASSERT_NE(table, nullptr) << ::testing::PrintToString(TakeWarnings());
    ASSERT_EQ(table->Length(), static_cast<uint32>(2 * ACTORS));
    qelModeStateComponent* first = Modes(actors[0]);
    // Each actor keeps the count from the moment of assignment: the first saw 2 records and the
    // last sees 80, while the table is shared by all.
    EXPECT_EQ(first->ModeCount(), 2) << "the length when it was assigned";
    EXPECT_EQ(first->Mode(), 0);
    Ticks(actors[0], 3);
    EXPECT_EQ(CallInt(Script(actors[0]), "int Ticks(void)"), 3);
    // Three ticks of a quarter each. Time and tick method still work although the records have
    // been added to 39 times since.
    EXPECT_EQ(first->ModeTime(), 0.75f);
    // Entering another mode looks a record up again after the growth; an address remembered from
    // the time of assignment could point to where the records used to be.
    ASSERT_TRUE(first->SetMode(1));
    EXPECT_EQ(first->CurrentMode()->id, 1);
    EXPECT_EQ(Modes(actors[ACTORS - 1])->ModeCount(), 2 * ACTORS);
}

TEST_F(ModeState, ARestoreKeepsModeAndTimeWithoutSetUpAndRoundTripsToIdenticalBytes) {
    StartScripts(MODE_SCRIPT);
    qelActor* actor = ScriptedActor();
    ASSERT_TRUE(Modes(actor)->SetMode(0));
    Ticks(actor, 10);
    // The bytes are taken before the save and compared with those of the restored actor, which
    // covers the whole written state and not just the values checked one by one below.
    const std::string modeBytes = ComponentBytes(actor, qelModeStateComponent::s_runtimeClass);
    const std::string scriptBytes = ComponentBytes(actor, qelScriptComponent::s_runtimeClass);
    SaveAndLoad();
    qelActor* restored = ListedActor(0);
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(Modes(restored), nullptr);
    EXPECT_EQ(ComponentBytes(restored, qelModeStateComponent::s_runtimeClass), modeBytes) << "the same bytes again";
    EXPECT_EQ(ComponentBytes(restored, qelScriptComponent::s_runtimeClass), scriptBytes);
    EXPECT_EQ(Modes(restored)->Mode(), 0);
    // Ten ticks had passed, and the restored time continues from there: one more tick below makes
    // 2.75.
    EXPECT_EQ(Modes(restored)->ModeTime(), 2.5f);
    EXPECT_EQ(Modes(restored)->ModeCount(), 7);
    ASSERT_NE(Modes(restored)->CurrentMode(), nullptr);
    EXPECT_EQ(CallInt(Script(restored), "int Setups(void)"), 0) << "no set-up on restore (a new object)";
    // The tick method is not found by entering the mode, as no set-up ran, so this tick shows that
    // the restore itself reconnected it.
    Ticks(restored, 1);
    EXPECT_EQ(CallInt(Script(restored), "int Ticks(void)"), 1) << "the tick method was found again";
    EXPECT_EQ(Modes(restored)->ModeTime(), 2.75f);
}

TEST_F(ModeState, ASavedTableTheScriptsNoLongerDefineLeavesTheMachineIdle) {
    StartScripts(MODE_SCRIPT);
    qelActor* actor = ScriptedActor();
    ASSERT_TRUE(Modes(actor)->SetMode(0));
    const std::string saved = SavedObjects();
    // The actors and their links go first and the tables after, leaving a state in which the saved
    // name leads to nothing.
    ClearList();
    g_pSaveManager->ClearObjectLinks();
    qelModeStateComponent::ClearModeTables();
    // The archive works on a writable buffer, so it gets a copy, which must live until the reading
    // is done.
    std::string copy = saved;
    qelBlockArchive save(copy.data(), static_cast<int32>(copy.size()));
    ASSERT_TRUE(g_pSaveManager->ReadGameObjects(save));
    qelActor* restored = ListedActor(0);
    // Drops whatever the reading reported, so the single warning checked below comes from the
    // spawn.
    TakeWarnings();
    Spawn(restored);
    const std::vector<std::string> warnings = TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("mode table test is not defined"), std::string::npos) << warnings[0];
    // With a count of 0 no lookup can reach a record, whereas the saved 7 would describe a table
    // that is not there.
    EXPECT_EQ(Modes(restored)->ModeCount(), 0) << "never the saved count";
    Ticks(restored, 3);
    // With a mode running, three ticks would have brought the time to 0.75.
    EXPECT_EQ(Modes(restored)->ModeTime(), 0.0f) << "idle";
    // Fails without a further warning, so an idle actor does not fill the log each time its mode
    // is set.
    EXPECT_FALSE(Modes(restored)->SetMode(0));
    EXPECT_TRUE(TakeWarnings().empty());
}

}  // namespace modeStateTest
