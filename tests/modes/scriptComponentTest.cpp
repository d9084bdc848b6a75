// The script component over real AngelScript: the object of its class, the
// events it forwards in order with their arguments, ticks, the level
// dictionary, nested calls, weapon owners, saves, and the fatal errors.

#include "game/events/event.h"
#include "game/gameLoop.h"
#include "game/player/playerWeapon.h"
#include "modes/modesTestSupport.h"

using namespace modestest;

namespace scriptComponentTest {

// Each class writes words into the script global g_log, which the tests read back to see which
// calls arrived and in what order. Note(int) adds a space after its number; Note with text adds
// none, so the callers write their own. g_built goes up with each Logger made and g_live also goes
// down in the destructor, so together they show whether an old object was released. UserEvent
// packs seven one-digit arguments into one number: 1 to 7 in order give 1234567, and two swapped
// arguments would swap two digits.
constexpr const char* EVENT_SCRIPT = R"script(
qStr g_log;
int g_live = 0;
void Note(const qStr &in text) { g_log += text; }
void Note(int value) { g_log = g_log + value; g_log += " "; }
int g_built = 0;

class Logger : ScriptObject
{
    qActor@ self;
    int saved = 0;
    Logger(qActor@ actor) { @self = actor; g_live++; g_built++; }
    ~Logger() { g_live--; }
    void OnTick(void) { g_log += "tick "; }
    void OnSpawn(void) { g_log += "spawn "; }
    void OnPreDamage(qDamageInfo& in info) { g_log += "predamage "; }
    void OnDamage(qDamageInfo& in info) { g_log += "damage "; }
    void OnDeath(qDamageInfo& in info) { g_log += "death "; }
    void OnTouch(qActor@ other) { Note("touch "); Note(other is self ? "self " : "other "); }
    void OnCollide(qActor@ other) { Note("collide "); Note(other is null ? "none " : "other "); }
    void OnTrigger(qActor@ other, const int message)
    {
        Note("trigger ");
        Note(message);
        if (message == 5)
        {
            self.ModeStateComponent().SetMode(1);
            g_log += "after ";
        }
    }
    void OnLevelLoad(qDictMem@ level)
    {
        int value = 0;
        level.GetInt("answer", value);
        Note("levelload ");
        Note(value);
    }
    void UserEvent(const float a, const float b, const float c, const float d, const float e, const float f, const float g)
    {
        Note("user ");
        Note(int(a) * 1000000 + int(b) * 100000 + int(c) * 10000 + int(d) * 1000 + int(e) * 100 + int(f) * 10 + int(g));
    }
    void OnSerialize(qDict& out dict) { qStr text; dict.Add("saved", text + saved); dict.Add("other", "x"); }
    void OnDeserialize(qDict& in dict) { dict.GetInt("saved", saved); Note("restored "); Note(saved); }
    void Set(int value) { saved = value; }
    int Saved(void) { return saved; }
}

class ReadsOnly : ScriptObject
{
    ReadsOnly(qActor@ actor) {}
    void OnDeserialize(qDict& in dict) { Note("empty "); Note(dict.HasKey("saved") ? "no " : "yes "); }
}

class WeaponScript : ScriptObject
{
    WeaponScript(qWeapon@ weapon) { g_log += "weapon "; }
}

class NoFactory : ScriptObject
{
    NoFactory(int value) {}
}

class Thrower : ScriptObject
{
    qActor@ nobody;
    Thrower(qActor@ actor) {}
    void OnTick(void) { nobody.ModeStateComponent(); }
    void UserEvent(const float a, const float b, const float c, const float d, const float e, const float f, const float g)
    {
        nobody.ModeStateComponent();
    }
}

void main(void) {}
)script";

// Triggers another actor from inside a mode's set-up.
struct TriggerRelay : public qelBindable {
    // Runs while the script that called SetMode is still inside its own OnTrigger, so the trigger
    // sent here starts a second script call before the first has returned.
    void Setup() { target->Trigger(source); }
    qelActor* target = nullptr;
    qelActor* source = nullptr;
};

// The one row has the ID 1 that Logger's OnTrigger passes to SetMode, and its name must equal the
// name the Setup delegate is registered under.
const modeInfo_t RELAY_TABLE[] = {{1, "MODE_Relay", "", 0, 0, "", -1.0f, 0.0f, 0, 0}};

class ScriptComponentTest : public ModesTest {
protected:
    // Builds and spawns an actor with a mode state component and a script component; Logger's
    // OnTrigger calls the first of them through self. The script object is therefore already made,
    // or refused, when this returns. The type parameter lets a test use another owner, such as a
    // weapon.
    template <typename A = qelActor>
    A* ScriptActor(const char* className, const qelDict* placement = nullptr) {
        // A copy, so the caller's dictionary doesn't gain the scriptClass key. It stays alive
        // through Spawn, which is where the placement is read.
        qelDict keys;
        if (placement) keys = *placement;
        keys.Set("scriptClass", className);
        A* actor = MakeActor<A>({&qelModeStateComponent::s_runtimeClass, &qelScriptComponent::s_runtimeClass}, &keys);
        Spawn(actor);
        return actor;
    }
    static std::string Log() { return CoreGlobal<qelStr>("g_log").c_str(); }
};

TEST_F(ScriptComponentTest, AnEmptyClassMakesNoObjectAndForwardsNothing) {
    StartScripts(EVENT_SCRIPT);
    qelActor* actor = ScriptActor("");
    EXPECT_EQ(Script(actor)->ScriptObject(), nullptr);
    actor->Trigger(actor);
    qelDamageInfo info = {};
    actor->InflictDamage(info);
    actor->Tick();
    EXPECT_EQ(Log(), "");
    // The NoFactory case also ends without an object but leaves a warning; here there must be
    // none.
    EXPECT_TRUE(m_system.Warnings().empty());
}

TEST_F(ScriptComponentTest, EventsArriveInOrderWithTheirArguments) {
    StartScripts(EVENT_SCRIPT);
    qelDict level;
    // Logger's OnLevelLoad reads this key as an integer, so the log shows whether the placement's
    // keys got through to the script.
    level.Set("answer", "42");
    qelActor* actor = ScriptActor("Logger", &level);
    qelActor* other = MakeActor({});
    ASSERT_NE(Script(actor)->ScriptObject(), nullptr);
    EXPECT_EQ(Log(), "levelload 42 ") << "once, with the map dictionary";

    // OnSpawn is driven by this event and not by Spawn itself, which is why the log held only the
    // levelload entry until now.
    actor->m_events.Invoke("OnPostBeginLevel");
    // The message number is taken from the sender: other carries 9, so the first trigger logs 9,
    // and the one without a sender logs 0.
    other->TriggerMessageID = 9;
    actor->Trigger(other);
    actor->Trigger(nullptr);
    qelDamageInfo info = {};
    info.hits = 5.0f;
    // Less health than the 5 hits, so a single blow also kills. The expected order is then
    // predamage, death, damage: the death is reported before OnDamage.
    actor->Health = 3.0f;
    actor->InflictDamage(info);
    actor->OnTouch(actor);
    actor->m_events.InvokePointer("OnCollide", other);
    const float values[4] = {4.0f, 5.0f, 6.0f, 7.0f};
    // The point fills the first three script arguments and the four values the rest, so a correct
    // call logs 1234567.
    Script(actor)->UserEvent(values, qelVec3(1.0f, 2.0f, 3.0f));
    actor->Tick();
    actor->Tick();
    EXPECT_EQ(Log(), "levelload 42 spawn trigger 9 trigger 0 predamage death damage touch self collide other user 1234567 "
                     "tick tick ");

    // A second spawn makes a new object, releases the old one and keeps the
    // level dictionary's one use.
    Script(actor)->Spawn();
    // Two built and one alive means the first object's destructor has run; a leaked reference
    // would leave g_live at 2.
    EXPECT_EQ(CoreGlobal<int>("g_built"), 2);
    EXPECT_EQ(CoreGlobal<int>("g_live"), 1);
    // The first levelload stands at index 0, so a search from index 1 finds only a second one.
    EXPECT_EQ(Log().find("levelload", 1), std::string::npos);
}

TEST_F(ScriptComponentTest, NoTickInTheEditor) {
    StartScripts(EVENT_SCRIPT);
    qelActor* actor = ScriptActor("Logger");
    // Kept and put back before the check, so the editor state lasts for the one tick only.
    const uint8 state = qelGame::cLocal->m_gameState;
    qelGame::cLocal->m_gameState = GAMESTATE_EDITOR;
    actor->Tick();
    qelGame::cLocal->m_gameState = state;
    EXPECT_EQ(Log(), "levelload 0 ") << "the placement's keys reach OnLevelLoad; no tick";
}

TEST_F(ScriptComponentTest, ATriggerSentFromInsideOnTriggerRunsNestedAndTheOuterCallGoesOn) {
    StartScripts(EVENT_SCRIPT);
    qelActor* first = ScriptActor("Logger");
    qelActor* second = ScriptActor("Logger");
    TriggerRelay relay;
    relay.target = second;
    // The second actor is its own source, so its message 7 is the one logged. As 7 is not 5, its
    // OnTrigger doesn't switch modes and the nesting stops at two levels.
    relay.source = second;
    second->TriggerMessageID = 7;
    Modes(first)->SetModeTable(RELAY_TABLE, 1);
    Modes(first)->m_delegates.Add(qelMakeDelegate("MODE_Relay", &relay, &TriggerRelay::Setup));
    first->TriggerMessageID = 5;
    // First logs trigger 5 and calls SetMode(1); the relay's Setup triggers second, which logs
    // trigger 7 and returns; only then does first log after. If the nested call spoiled the outer
    // one's state, that last word would be missing.
    first->Trigger(first);
    EXPECT_EQ(Log(), "levelload 0 levelload 0 trigger 5 trigger 7 after ");
}

TEST_F(ScriptComponentTest, AWeaponOwnerGetsTheWeaponFactory) {
    StartScripts(EVENT_SCRIPT);
    // WeaponScript can only be constructed from a qWeapon handle, so getting an object at all
    // proves that the component asked for the weapon form of the factory.
    qelActor* weapon = ScriptActor<qelPlayerWeapon>("WeaponScript");
    EXPECT_NE(Script(weapon)->ScriptObject(), nullptr);
    EXPECT_EQ(Log(), "weapon ");
}

// The class exists but its only constructor takes an int. That is a warning and a missing object,
// unlike an undeclared class, which ends the program.
TEST_F(ScriptComponentTest, AClassWithoutTheFactoryGetsNoObjectAndAWarning) {
    StartScripts(EVENT_SCRIPT);
    qelActor* actor = ScriptActor("NoFactory");
    EXPECT_EQ(Script(actor)->ScriptObject(), nullptr);
    const std::vector<std::string> warnings = m_system.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("NoFactory @NoFactory(qActor@)"), std::string::npos) << warnings[0];
}

TEST_F(ScriptComponentTest, SavedKeysSurviveIntoANewObjectAndSavesRoundTrip) {
    StartScripts(EVENT_SCRIPT);
    qelActor* actor = ScriptActor("Logger");
    // The returned state belongs to this one call: it is handed to ExecuteCall and then to
    // PopState, which must follow once the call is done.
    const int32 state = Script(actor)->PrepareMethod("void Set(int)");
    ASSERT_NE(state, qelScriptComponent::NO_CALL);
    qelScriptComponent* script = Script(actor);
    // The component's dword setter fills argument 1 (the trigger message's
    // place); this method takes argument 0.
    g_scriptManagerLocal.m_pCtx->SetArgDWord(0, 33);
    ASSERT_TRUE(script->ExecuteCall(state));
    script->PopState(state);
    // Taken after Set(33) and before the load, to be compared with what the restored object
    // writes.
    const std::string saved = ComponentBytes(actor, qelScriptComponent::s_runtimeClass);
    SaveAndLoad();
    qelActor* restored = ListedActor(0);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(CoreGlobal<int>("g_built"), 2) << "a new object on load";
    EXPECT_EQ(CoreGlobal<int>("g_live"), 1);
    // OnSerialize stored 33 as text under the key saved, and OnDeserialize read it back as an
    // integer into a new object whose field began at 0.
    EXPECT_EQ(CallInt(Script(restored), "int Saved(void)"), 33);
    EXPECT_NE(Log().find("restored 33"), std::string::npos);
    EXPECT_EQ(ComponentBytes(restored, qelScriptComponent::s_runtimeClass), saved) << "the same bytes again";

    // A class that reads without having written gets an empty dictionary.
    ClearList();
    // ReadsOnly has no OnSerialize. Its log reads "empty yes" when the key saved is absent from
    // the dictionary it is given.
    ScriptActor("ReadsOnly");
    SaveAndLoad();
    EXPECT_NE(Log().find("empty yes"), std::string::npos) << Log();
}

// A save whose script class was changed to one the scripts do not declare
// (the same bytes in place, so every block still reads): the object list is
// refused with the name, and nothing of it stays; the program goes on.
TEST_F(ScriptComponentTest, ASavedClassTheScriptsDoNotDeclareRefusesTheLoad) {
    StartScripts(EVENT_SCRIPT);
    ScriptActor("Logger");
    std::string bytes = SavedObjects();
    // The explicit length keeps the terminating zero in the pattern. The replacement is also 7
    // bytes, Nope with three zeros, so no later offset in the save moves.
    const std::string name("Logger\0", 7);
    ASSERT_NE(bytes.find(name), std::string::npos);
    // The name may occur more than once. The replacement doesn't contain the pattern, so searching
    // again from the same place moves on and the loop ends.
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at)) {
        bytes.replace(at, name.size(), std::string("Nope\0\0\0", 7));
    }
    ClearList();
    g_pSaveManager->ClearObjectLinks();
    qelBlockArchive save(bytes.data(), static_cast<int32>(bytes.size()));
    EXPECT_FALSE(g_pSaveManager->ReadGameObjects(save));
    EXPECT_NE(std::string(save.GetError()).find("\"Nope\" is no class the scripts declare"), std::string::npos)
        << save.GetError();
    EXPECT_EQ(ListedActor(0), nullptr) << "what the load made is gone";
}

TEST_F(ScriptComponentTest, AnActorThatOutlivesTheScriptSystemIsFreedQuietly) {
    StartScripts(EVENT_SCRIPT);
    ScriptActor("Logger");
    // The actor still owns a script object at this point, so ClearList has to free a component
    // whose script engine is already gone.
    g_pScriptManager->Shutdown();
    ClearList();
    // The manager is global, so it is started again before the test ends.
    g_pScriptManager->Init();
}

using ScriptComponentDeathTest = ScriptComponentTest;

// EXPECT_EXIT runs its statement in a child process, so an exit, or a change such as clearing the
// module, doesn't reach this one. That is why Thrower can still be spawned normally further down.
TEST_F(ScriptComponentDeathTest, UnknownClassesNoModuleAndExceptionsAreFatal) {
    StartScripts(EVENT_SCRIPT);
    // An undeclared name, a type that is no script class, and a template instance must all be
    // turned down with the same message.
    for (const char* name : {"Nope", "qActor", "array<int>"}) {
        EXPECT_EXIT(ScriptActor(name), testing::ExitedWithCode(1),
                    std::string("qelScriptComponent::PrepareClass: ") + "[^ ]* not found")
            << name;
    }
    EXPECT_EXIT(
        {
            g_scriptManagerLocal.m_pModule = nullptr;
            ScriptActor("Logger");
        },
        testing::ExitedWithCode(1), "qelScriptComponent::PrepareClass: attempted to spawn Logger while no script is loaded");
    // Its constructor leaves the handle nobody null, so spawning succeeds and the script exception
    // comes only with the first OnTick or UserEvent.
    qelActor* thrower = ScriptActor("Thrower");
    EXPECT_EXIT(thrower->Tick(), testing::ExitedWithCode(1), "Null pointer access");
    const float args[8] = {};
    EXPECT_EXIT(qelActionEvent::RunAction(thrower, nullptr, 22, args, qelVec3(0.0f, 0.0f, 0.0f)),
                testing::ExitedWithCode(1), "Null pointer access");
}

// Level action 22 calls the class's UserEvent with the event point and
// arguments 0 to 3.
TEST_F(ScriptComponentTest, ActionEvent22CallsUserEventWithThePointAndFourArguments) {
    StartScripts(EVENT_SCRIPT);
    qelActor* actor = ScriptActor("Logger");
    // The vector passed to RunAction is zero, so the leading 123 in the log can only come from
    // this origin. The 8 and 9 in args must not show up.
    actor->vOrigin = qelVec3(1.0f, 2.0f, 3.0f);
    const float args[8] = {4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    qelActionEvent::RunAction(actor, nullptr, 22, args, qelVec3(0.0f, 0.0f, 0.0f));
    qelActionEvent::RunAction(MakeActor({}), nullptr, 22, args, qelVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Log(), "levelload 0 user 1234567 ") << "once: the actor without a script has nothing to call";
}

}  // namespace scriptComponentTest
