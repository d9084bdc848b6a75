// The game's services as scripts reach them: the handle types scripts may
// name but never declare or copy, their rows found on them, the calls that
// reach the game, the HUD and the actor factory (recorders installed before
// the scripts start), the inventory's rules, the bar index check and the
// rows that refuse an object of the wrong class or without a player.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/cheats/cheatFlags.h"
#include "game/hud/sorvanHud.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "modes/modesTestSupport.h"
#include "script/scriptValueSupport.h"
#include "support/hudStandIn.h"
#include "support/standInGame.h"

using namespace AngelScript;

namespace scriptServicesTest {

// Checks the script interface to the game's services from both ends: the types, methods and
// globals registered with the engine, and what happens when a small script uses them. A test
// usually builds a script, runs it and then reads its globals or the calls kept by a recorder. The
// game, HUD and factory that scripts see are bound when scripting starts, so fixtures install
// their own before StartWith and put the old ones back after the scripts have stopped. Later tests
// hand real objects to scripts through handle globals and expect exceptions for unsuitable ones.
asITypeInfo* Type(const char* name) { return g_scriptManagerLocal.m_pEngine->GetTypeInfoByName(name); }

// One script type and the declarations that must be found on it.
struct serviceRows_t {
    const char* type;
    std::vector<const char*> methods;
};

// Looked up by full declaration, so a changed parameter type, return type or const makes the
// lookup fail even if the name still exists.
const serviceRows_t SERVICE_ROWS[] = {
    {"qGame",
     {"void PlayMusic(const int)", "const int16 ActiveMapID(void) const", "void PlayVoice(const int)",
      "void CallDelayedMapScript(const qStr &in, qActor@, const float)"}},
    {"qWorld", {"void SetGlobalAmbience(const int)"}},
    {"qHud",
     {"void AddMessage(const qStr&in, const int = 120)", "void AddMessage(const int, const int = 120)",
      "void SetBar(const uint8, const uint8, const uint8, const uint8, const uint8, const uint32)",
      "void UpdateBar(const uint8, const uint32)", "void DisableBar(const uint8)"}},
    {"qCinemaPlayer",
     {"void StartCinema(const qStr&in)", "void StopCinema(void)", "const bool Enabled(void) const",
      "const bool Playing(void) const", "const bool PathTrackPlaying(void)"}},
    {"qActorFactory",
     {"qActor@ Spawn(const int32, const qVec3& in, const float, const float, const float, const bool = true, "
      "const int16 = -1)"}},
    {"qParticleFactory",
     {"qParticle@ Spawn(const qStr&in, qActor@, const qQuat&in, const qVec3&in)",
      "qParticle@ Spawn(const int, qActor@, const qQuat&in, const qVec3&in)",
      "qParticle@ Spawn(const int, qActor@, const qVec3&in, const qQuat&in, const qVec3&in)"}},
    {"qPlayer",
     {"const uint16 Buttons(void) const", "qPuppet @Actor(void)", "qWeapon @WeaponActor(void)",
      "bool GiveWeapon(const int, const int)", "qPlayerInventory @Inventory(void)"}},
    {"qPlayerInventory",
     {"void Reset(void)", "const bool Give(const int)", "const int Take(const int)", "const int GetCount(const int)",
      "const bool HasBeenPickedUpBefore(const int)"}},
};

// The enumerations' values as published.
const std::pair<const char*, int> ENUM_VALUES[] = {
    {"BC_ATTACK", 1},        {"BC_JUMP", 2},           {"BC_FORWARD", 4},         {"BC_BACKWARD", 8},
    {"BC_STRAFELEFT", 16},   {"BC_STRAFERIGHT", 32},   {"BC_ALTFIRE", 128},       {"BC_SCOPEZOOMIN", 256},
    {"BC_SCOPEZOOMOUT", 512}, {"DIFFICULTY_EASY", 0},  {"DIFFICULTY_NORMAL", 1},  {"DIFFICULTY_HARD", 2},
    {"DIFFICULTY_HARDCORE", 3},
};

// Walks the engine's global properties by name and gives the index, or -1 when there is none.
// Indices follow the order of registration, which is what lets a caller compare positions.
int GlobalPropertyIndex(const char* name) {
    asIScriptEngine* engine = g_scriptManagerLocal.m_pEngine;
    for (asUINT i = 0; i < engine->GetGlobalPropertyCount(); i++) {
        const char* found = nullptr;
        engine->GetGlobalPropertyByIndex(i, &found);
        if (found && std::string(found) == name) return static_cast<int>(i);
    }
    return -1;
}

TEST_F(ScriptValueTest, TheServicesAreHandleTypesWithTheirRowsGlobalsAndEnumerations) {
    for (const serviceRows_t& rows : SERVICE_ROWS) {
        SCOPED_TRACE(rows.type);
        asITypeInfo* type = Type(rows.type);
        ASSERT_NE(type, nullptr);
        // 0x40001 is asOBJ_REF (0x1) together with asOBJ_NOCOUNT (0x40000). The mask keeps the low
        // twenty bits, and comparing for equality rules out other flags among them, such as
        // asOBJ_VALUE.
        EXPECT_EQ(type->GetFlags() & 0xFFFFFu, 0x40001u) << "a handle type without count or factory";
        for (const char* declaration : rows.methods) {
            EXPECT_NE(type->GetMethodByDecl(declaration), nullptr) << declaration;
        }
    }
    EXPECT_EQ(Type("qEvent")->GetFlags() & asOBJ_VALUE, asOBJ_VALUE) << "its method ignores the object";
    EXPECT_NE(g_scriptManagerLocal.m_pEngine->GetGlobalFunctionByDecl("const bool IsMultiplayer(void)"), nullptr);

    // Registered in this order.
    int previous = -1;
    for (const char* name : {"Hud", "CinemaPlayer", "Game", "ActorFactory", "World", "LocalPlayer"}) {
        const int index = GlobalPropertyIndex(name);
        // A missing name fails here too: its index is -1, which is never greater than previous,
        // not even for the first name.
        EXPECT_GT(index, previous) << name;
        previous = index;
    }

    std::string code;
    // Each variable starts at -7, a value no enumerator in the table has, so an assignment that
    // did not happen cannot pass. For example, v2 goes from -7 to BC_FORWARD, which is 4.
    for (size_t i = 0; i < std::size(ENUM_VALUES); i++) code += "int v" + std::to_string(i) + " = -7;\n";
    code += "void run() {\n";
    for (size_t i = 0; i < std::size(ENUM_VALUES); i++) {
        code += "  v" + std::to_string(i) + " = " + ENUM_VALUES[i].first + ";\n";
    }
    code += "}\n";
    ASSERT_EQ(RunScript(code.c_str()).result, asEXECUTION_FINISHED);
    for (size_t i = 0; i < std::size(ENUM_VALUES); i++) {
        EXPECT_EQ(TestGlobal<int>(("v" + std::to_string(i)).c_str()), ENUM_VALUES[i].second) << ENUM_VALUES[i].first;
    }
    // The values above cover only the names in the table; the counts also catch an enumerator
    // added to either type.
    EXPECT_EQ(Type("EnumPlayerButtons")->GetEnumValueCount(), 9u);
    EXPECT_EQ(Type("EnumDifficulty")->GetEnumValueCount(), 4u);
}

// A declared or copied service would be memory the engine never
// constructed; a copied record would share the player's arrays.
TEST_F(ScriptValueTest, ScriptsCannotDeclareOrCopyAService) {
    // Each statement is built in a script of its own, so one that compiles cannot hide behind the
    // error of another.
    for (const char* body : {"qGame g;", "qHud h = Hud;", "qWorld w;", "qCinemaPlayer c;", "qActorFactory f;",
                             "qPlayer p;", "qPlayer p = LocalPlayer;", "qParticleFactory f;",
                             "qGame g = Game;"}) {
        const std::string code = std::string("void run() { ") + body + " }\n";
        EXPECT_TRUE(FailsToBuild(code.c_str())) << body;
    }
    // The counterpart of the loop: the same names compile when used through handles, so the
    // failures above come from declaring or copying, not from unknown names.
    EXPECT_FALSE(FailsToBuild("void run() { qPlayer@ p = LocalPlayer; qHud@ h = Hud; Game.ActiveMapID(); }\n"))
        << "handles to the globals stay allowed";
}

// Keeps the music and voice calls as text, in the order they arrive. What it does not override
// comes from StandInGame.
class RecorderGame : public StandInGame {
public:
    void PlayMusic(int32 musicID) override { calls.push_back("music " + std::to_string(musicID)); }
    void PlayVoice(int32 voiceID) override { calls.push_back("voice " + std::to_string(voiceID)); }
    std::vector<std::string> calls;
};

// Turns each HUD call into one line made of a label, the details and a number, so that a whole
// script can be compared with a list of strings. HideBar has no number to give and logs 0: hiding
// bar 0 reads "hide bar 0 0".
class RecorderHud : public HudStandIn {
public:
    void MessageToAll(const char* text, int32 ticks) override { Log("message", text, ticks); }
    void MessageIndexToAll(int32 index, int32 ticks) override { Log("message index", std::to_string(index), ticks); }
    void ShowBar(uint8 index, const qelColor4b& c, int32 value) override {
        Log("show bar", std::to_string(index) + " " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                            std::to_string(c.b) + " " + std::to_string(c.a),
            value);
    }
    void SetBarValue(uint8 index, int32 value) override { Log("bar value", std::to_string(index), value); }
    void HideBar(uint8 index) override { Log("hide bar", std::to_string(index), 0); }

    std::vector<std::string> calls;

private:
    void Log(const char* what, const std::string& text, int32 number) {
        calls.push_back(std::string(what) + " " + text + " " + std::to_string(number));
    }
};

// Records spawn requests without creating anything, so the test needs no actor definitions.
class RecorderFactory : public qelActorFactory {
public:
    void LoadDefinitions() override {}
    qelActor* Spawn(int32 typeID, const qelVec3& origin, float yaw, float pitch, float roll, bool duringPlay,
                    int16 region) override {
        char line[160];
        // %g drops trailing zeros, so a yaw of 0.5 prints as "0.5" and a coordinate of 1.0 as "1".
        // The flag is written as 1 or 0, just before the region.
        std::snprintf(line, sizeof(line), "%i (%g %g %g) %g %g %g %i %i", typeID, origin.x, origin.y, origin.z, yaw,
                      pitch, roll, duringPlay ? 1 : 0, region);
        calls.push_back(line);
        // Scripts get a null handle from this factory, so they must not call anything on the
        // result.
        return nullptr;
    }
    void AddComponents(qelActor*, int32) override {}
    qelSharedPtr<qelActorDefinition> FindDefinition(int32) override { return {}; }
    void SpawnFromList(uint32, int32, const qelVec3&, float, float, float, int16) override {}

    std::vector<std::string> calls;
};

// The recorders stand in for the game, the HUD and the factory while the
// scripts start, since the globals are bound then.
class ScriptServicesTest : public ScriptTest {
protected:
    // StartWith has to come last: scripts started earlier would be bound to the previous HUD and
    // factory, and the recorders would stay empty.
    void SetUp() override {
        m_savedHud = std::exchange(g_pHud, &m_hud);
        m_savedFactory = std::exchange(g_pActorFactory, &m_factory);
        StartWith({{"scripts/main.txt", COUNTING_MAIN}});
    }
    // The scripts stop while the recorders are still installed, and then the old pointers return,
    // since the recorders die with the fixture. m_game is a member and outlives TearDown, so the
    // player can still be reached for the reset.
    void TearDown() override {
        ScriptTest::TearDown();
        g_pHud = m_savedHud;
        g_pActorFactory = m_savedFactory;
        Player().m_inventory.Reset();
    }
    qelPlayer& Player() { return *m_game->GetLocalPlayer(0); }

    ScopedGame<RecorderGame> m_game;
    RecorderHud m_hud;
    RecorderFactory m_factory;
    qelHud* m_savedHud = nullptr;
    qelActorFactory* m_savedFactory = nullptr;
};

TEST_F(ScriptServicesTest, TheGlobalsCallsReachTheGameTheHudAndTheFactory) {
    // Differs from the script's starting value of -1, so the 7 read back can only have come
    // through ActiveMapID.
    m_game->m_currentMapID = 7;
    ASSERT_EQ(RunScript("int map = -1; bool same = false;\n"
                        "void run() {\n"
                        "  Game.PlayMusic(3); Game.PlayVoice(5); map = Game.ActiveMapID();\n"
                        "  Hud.AddMessage(\"hello\"); Hud.AddMessage(\"soon\", 30);\n"
                        "  Hud.AddMessage(4); Hud.AddMessage(6, 9);\n"
                        "  Hud.SetBar(1, 10, 20, 30, 40, 500); Hud.UpdateBar(1, 250); Hud.DisableBar(0);\n"
                        "  ActorFactory.Spawn(1002, qVec3(1, 2, 3), 0.5, 0, 0);\n"
                        "  ActorFactory.Spawn(1003, qVec3(4, 5, 6), 0, 1, 2, false, 22);\n"
                        "  same = LocalPlayer.Inventory() is LocalPlayer.Inventory();\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED)
        << m_system.All();
    EXPECT_EQ(m_game->calls, (std::vector<std::string>{"music 3", "voice 5"}));
    EXPECT_EQ(TestGlobal<int>("map"), 7);
    // The calls without a duration show the default of 120 ticks. Text and number go to different
    // HUD functions, which the labels "message" and "message index" tell apart.
    EXPECT_EQ(m_hud.calls, (std::vector<std::string>{"message hello 120", "message soon 30", "message index 4 120",
                                                     "message index 6 9", "show bar 1 10 20 30 40 500",
                                                     "bar value 1 250", "hide bar 0 0"}));
    // The first spawn leaves out the last two arguments and ends in "1 -1", their defaults. The
    // second passes false and 22 and ends in "0 22". Different angles in each call would reveal a
    // swap of yaw, pitch and roll.
    EXPECT_EQ(m_factory.calls, (std::vector<std::string>{"1002 (1 2 3) 0.5 0 0 1 -1", "1003 (4 5 6) 0 1 2 0 22"}))
        << "by default spawned in play, the region found at the origin";
    EXPECT_TRUE(TestGlobal<bool>("same"));
}

TEST_F(ScriptServicesTest, LocalPlayerIsTheRecordOfLocalSlotZero) {
    const int index = GlobalPropertyIndex("LocalPlayer");
    ASSERT_GE(index, 0);
    void* address = nullptr;
    // The null arguments are outputs the test does not need. The address is that of the player
    // record itself, not of a pointer to it, so script calls act directly on slot 0.
    g_scriptManagerLocal.m_pEngine->GetGlobalPropertyByIndex(static_cast<asUINT>(index), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, &address);
    EXPECT_EQ(address, m_game->GetLocalPlayer(0));
}

// A bar past the HUD's two would reach its assertion, whose "Continue"
// writes past the bars: the script ends naming the index, and nothing
// reaches the HUD.
TEST_F(ScriptServicesTest, ABarIndexPastTheBarsEndsTheScript) {
    // Tries 2, the first index past the end, and 255, the largest a uint8 can carry.
    const std::pair<const char*, const char*> rows[] = {
        {"Hud.SetBar(2, 1, 2, 3, 4, 5);", "SetBar: no bar 2 (the HUD has 2)"},
        {"Hud.UpdateBar(255, 1);", "UpdateBar: no bar 255 (the HUD has 2)"},
        {"Hud.DisableBar(2);", "DisableBar: no bar 2 (the HUD has 2)"},
    };
    for (const auto& [call, text] : rows) {
        const std::string code = std::string("void run() { ") + call + " }\n";
        const ScriptRun run = RunScript(code.c_str());
        EXPECT_EQ(run.result, asEXECUTION_EXCEPTION) << call;
        EXPECT_EQ(run.exception, text);
    }
    // Checked once after the three scripts, so a call that got through before its exception would
    // still be seen here.
    EXPECT_TRUE(m_hud.calls.empty());
}

TEST_F(ScriptServicesTest, IsMultiplayerWhenTheGameModeIsNotSinglePlayer) {
    // Mode 0 is the only one of the six that must answer false. The script's variable starts as
    // false, so for the other modes the true has to come from the call.
    for (uint8 mode = 0; mode <= 5; mode++) {
        m_game->m_gameMode = mode;
        ASSERT_EQ(RunScript("bool mp = false; void run() { mp = IsMultiplayer(); }\n").result, asEXECUTION_FINISHED);
        EXPECT_EQ(TestGlobal<bool>("mp"), mode != 0) << int(mode);
    }
    m_game->m_gameMode = GM_SINGLEPLAYER;
}

// Take and HasBeenPickedUpBefore by the inventory's rules; the
// "allinventory" cheat fills what is missing.
TEST_F(ScriptServicesTest, TheInventoryTakesByItsRules) {
    // One case of Take: what is stored before, what the call returns and what is left afterwards.
    struct row_t {
        const char* name;
        bool cheat;
        int32 item;
        int32 stored;  // -9: no entry
        int32 taken;
        int32 countAfter;
        bool entryAfter;
        bool pickedBefore;  // asked after the take
    };
    // Without the cheat, Take returns what remains: 3 stored gives 2 and keeps the entry, while 1
    // stored gives 0 and drops it. An entry already at 0 gives -1 and is dropped, whereas a
    // missing one gives 0. With the cheat, 3 stays 3, and an empty or missing item also answers 3.
    const row_t rows[] = {
        {"no item", false, -1, 2, 0, 2, true, false},
        {"missing", false, 5, -9, 0, 0, false, false},
        {"the last one", false, 5, 1, 0, 0, false, false},
        {"one of three", false, 5, 3, 2, 2, true, true},
        {"an empty entry", false, 5, 0, -1, 0, false, false},
        {"cheat, three", true, 5, 3, 3, 3, true, true},
        {"cheat, empty entry", true, 5, 0, 3, 3, true, true},
        {"cheat, missing", true, 5, -9, 3, 3, false, true},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        qelPlayerInventory& items = Player().m_inventory;
        items.Reset();
        // -1 names no item, so that row stores its count under item 5 and reads item 5 back, to
        // show that the refused take left a real entry alone.
        if (row.stored != -9) items.SetCount(row.item == -1 ? 5 : row.item, row.stored);
        m_game->m_cheatFlags = row.cheat ? static_cast<uint32>(CHEAT_ALLINVENTORY) : 0u;
        // The order inside the script matters: HasBeenPickedUpBefore and GetCount are asked after
        // Take, so they describe the inventory it leaves. The -7 start values match no expected
        // result.
        const std::string code = "int taken = -7, count = -7; bool picked = false;\nvoid run() {\n"
                                 "  qPlayerInventory@ items = LocalPlayer.Inventory();\n"
                                 "  taken = items.Take(" + std::to_string(row.item) + ");\n"
                                 "  picked = items.HasBeenPickedUpBefore(" + std::to_string(row.item) + ");\n"
                                 "  count = items.GetCount(" + std::to_string(row.item == -1 ? 5 : row.item) +
                                 ");\n}\n";
        ASSERT_EQ(RunScript(code.c_str()).result, asEXECUTION_FINISHED);
        EXPECT_EQ(TestGlobal<int>("taken"), row.taken);
        EXPECT_EQ(TestGlobal<bool>("picked"), row.pickedBefore);
        EXPECT_EQ(TestGlobal<int>("count"), row.countAfter);
        // True for exactly one entry; an inventory with none and one with several both compare as
        // false.
        EXPECT_EQ(items.EntryCount() == 1, row.entryAfter);
    }
    EXPECT_EQ(CHEAT_ALLINVENTORY, 0x40000u);
    m_game->m_cheatFlags = 0;
}

// The game's own HUD over two active local players.
class ScriptHudViewsTest : public ScriptTest {
protected:
    // Only slots 0 and 1 get an active player, but each local slot gets a view, so the test can
    // tell active views from idle ones. The HUD is installed before the scripts start because Hud
    // is bound then.
    void SetUp() override {
        for (int32 slot : {0, 1}) {
            m_game->SetLocalPlayer(slot, slot);
            m_game->SetLocalPlayerActive(slot, true);
        }
        m_hud.Reset();
        for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) m_hud.SetView(i);
        m_savedHud = std::exchange(g_pHud, &m_hud);
        StartWith({{"scripts/main.txt", COUNTING_MAIN}});
    }
    // The scripts go first, as they are bound to m_hud. g_pHud must then be put back, because
    // m_hud is destroyed with the fixture.
    void TearDown() override {
        ScriptTest::TearDown();
        g_pHud = m_savedHud;
    }

    ScopedGame<> m_game;
    qelSorvanHud m_hud;
    qelHud* m_savedHud = nullptr;
};

TEST_F(ScriptHudViewsTest, AddMessageShowsOnEveryActiveViewAndSetBarTakesItsBytesInOrder) {
    ASSERT_EQ(RunScript("void run() { Hud.AddMessage(\"both\"); Hud.SetBar(1, 10, 20, 30, 40, 500); }\n").result,
              asEXECUTION_FINISHED);
    for (int32 view : {0, 1}) {
        EXPECT_STREQ(m_hud.m_viewStates[view].messages[0].text.c_str(), "both") << view;
        EXPECT_EQ(m_hud.m_viewStates[view].messages[0].duration, 120) << view;
    }
    // Slot 2 has a view but no active player, so its first message stays free.
    EXPECT_EQ(m_hud.m_viewStates[2].messages[0].state, hudMessage_t::FREE);
    const hudBar_t& bar = m_hud.m_bars[1];
    // Four different bytes, so any swap of the colour arguments would show up.
    EXPECT_EQ(bar.color.r, 10);
    EXPECT_EQ(bar.color.g, 20);
    EXPECT_EQ(bar.color.b, 30);
    EXPECT_EQ(bar.color.a, 40);
    // The last argument of SetBar sets both the target and the maximum, so the bar starts out
    // full.
    EXPECT_EQ(bar.target, 500);
    EXPECT_EQ(bar.maximum, 500);
    EXPECT_TRUE(bar.visible);
}

// Objects made by the test and handed to a script of its own.
class ScriptObjectRowsTest : public ScriptValueTest {
protected:
    // The fixture owns what Make created. Each object leaves the game object list before it is
    // deleted, so the list keeps no pointer to freed memory, and this happens before the base
    // fixture shuts down.
    void TearDown() override {
        for (qelGameObject* object : m_objects) {
            object->Unlink();
            delete object;
        }
        ScriptValueTest::TearDown();
    }
    template <typename T>
    T* Make() {
        // The object is used as constructed, with no spawn and no player attached. Callers must
        // not delete it, since TearDown does.
        T* object = new T;
        m_objects.push_back(object);
        return object;
    }
    // Builds the code, sets its handle globals and runs "void run()".
    ScriptRun Run(const char* code, std::initializer_list<std::pair<const char*, void*>> handles) {
        // When the code does not build, the caller gets a default ScriptRun, whose result then
        // fails its comparison.
        asIScriptFunction* function = BuildTestFunction(code, "void run()");
        if (!function) return {};
        // Done after the build, which creates the globals, and before Execute, which reads them.
        // The raw pointer is written straight into the handle's storage, so the name must belong
        // to a handle global.
        for (const auto& [name, object] : handles) *static_cast<void**>(TestGlobalAddress(name)) = object;
        asIScriptContext* context = g_scriptManagerLocal.m_pEngine->CreateContext();
        context->Prepare(function);
        ScriptRun run;
        run.result = context->Execute();
        // The text belongs to the context, so it is copied before Release.
        if (run.result == asEXECUTION_EXCEPTION) run.exception = context->GetExceptionString();
        context->Release();
        return run;
    }

    std::vector<qelGameObject*> m_objects;
};

TEST_F(ScriptObjectRowsTest, ParticlesCarryTheGameObjectRowsAndCastsAreCheckedOnUse) {
    qelParticle* particle = Make<qelParticle>();
    qelActor* actor = Make<qelActor>();
    particle->vOrigin = qelVec3(1, 2, 3);
    const char* code =
        "qParticle @p; qActor @a; float x = 0; bool same = false; bool isActor = true;\n"
        "void run() {\n"
        "  x = p.Origin().x; same = p.CastToParticle() is p; isActor = p.InstanceOf(\"qelActor\");\n"
        "  a.SetTarget(p); p.SetTarget(a);\n"
        "}\n";
    ASSERT_EQ(Run(code, {{"p", particle}, {"a", actor}}).result, asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<float>("x"), 1.0f);
    EXPECT_TRUE(TestGlobal<bool>("same"));
    // isActor starts as true and same as false, so both results prove that the script's calls
    // really answered.
    EXPECT_FALSE(TestGlobal<bool>("isActor"));
    EXPECT_EQ(actor->GetTarget(), particle);
    EXPECT_EQ(particle->GetTarget(), actor);
    // The two objects target each other; clearing both links first means that neither refers to
    // the other while TearDown deletes them in turn.
    actor->SetTarget(nullptr);
    particle->SetTarget(nullptr);

    // An actor cast to a particle is not checked until a particle row runs.
    const ScriptRun wrong = Run("qActor @a; void run() { a.CastToParticle().Kill(); }\n", {{"a", actor}});
    EXPECT_EQ(wrong.result, asEXECUTION_EXCEPTION);
    EXPECT_EQ(wrong.exception, "stale or mismatched handle: qParticle");
}

// A puppet spawned without a player ("spawnactor 20000", a script spawn) and
// a weapon outside any player's list have no record to answer with.
TEST_F(ScriptObjectRowsTest, OwnersWithoutAPlayerEndTheScript) {
    // Neither object is given a player, so the exception has to come from PlayerOwner or Owner,
    // before ConsumeAmmo has a record to work on.
    qelPuppet* puppet = Make<qelPuppet>();
    qelPlayerWeapon* weapon = Make<qelPlayerWeapon>();
    const ScriptRun noPlayer =
        Run("qPuppet @p; void run() { p.PlayerOwner().ConsumeAmmo(1); }\n", {{"p", puppet}});
    EXPECT_EQ(noPlayer.result, asEXECUTION_EXCEPTION);
    EXPECT_EQ(noPlayer.exception, "the puppet has no player");
    const ScriptRun noOwner = Run("qWeapon @w; void run() { w.Owner().ConsumeAmmo(1); }\n", {{"w", weapon}});
    EXPECT_EQ(noOwner.result, asEXECUTION_EXCEPTION);
    EXPECT_EQ(noOwner.exception, "the weapon has no player");
}

// The class copies what its callback sees into globals, where the test can read it after the call.
// The -1 start value and the null check separate "no particle" from a particle at some position.
constexpr const char* DAMAGE_SCRIPT = R"script(
bool g_sawParticle = false;
float g_particleX = -1;
class Hit : ScriptObject
{
    Hit(qActor@ actor) {}
    void OnDamage(qDamageInfo& in info)
    {
        g_sawParticle = info.particle !is null;
        if (g_sawParticle)
            g_particleX = info.particle.Origin().x;
    }
}
void main(void) {}
)script";

using ScriptDamageParticleTest = modestest::ModesTest;

TEST_F(ScriptDamageParticleTest, OnDamageReadsTheParticleOfItsRecord) {
    StartScripts(DAMAGE_SCRIPT);
    qelDict keys;
    // Has to match the class name in the script, as this key is what ties the actor to Hit.
    keys.Set("scriptClass", "Hit");
    qelActor* actor =
        MakeActor({&qelModeStateComponent::s_runtimeClass, &qelScriptComponent::s_runtimeClass}, &keys);
    Spawn(actor);
    auto* particle = new qelParticle;  // listed: the fixture frees it
    particle->vOrigin = qelVec3(7, 0, 0);
    // Apart from the particle and one hit the record stays zeroed. InflictDamage passes it on to
    // OnDamage, which reads the particle's x of 7.
    qelDamageInfo info = {};
    info.particle = particle;
    info.hits = 1;
    actor->InflictDamage(info);
    EXPECT_TRUE(CoreGlobal<bool>("g_sawParticle")) << m_system.All();
    EXPECT_EQ(CoreGlobal<float>("g_particleX"), 7.0f);
}

}  // namespace scriptServicesTest
