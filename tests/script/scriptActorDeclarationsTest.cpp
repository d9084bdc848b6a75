// The actor group as scripts see it: every declaration found on its type,
// with the type's flags and size, the rows still to come absent, and the
// flag enumerations read back by a script against their published values.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/actors/actor.h"
#include "game/collision/clipInfo.h"
#include "game/components/animTrackComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/particles/particle.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "script/scriptValueSupport.h"

using namespace AngelScript;

namespace scriptActorDeclarationsTest {

// Checks what the script engine has registered for the actor group against tables written out by
// hand: method declarations, type flags and sizes, property declarations and enumeration texts.
// The tests walk the tables and ask the running engine for the same things through Type.
// ExpectMethods proves that each row is present, and a comparison of counts, where a test makes
// one, proves that nothing else is. The enumeration texts take a longer path: they are parsed,
// turned into a generated script, and the values that script stores are compared with the parsed
// ones.
const char* const GAME_OBJECT_ROWS[] = {
    "const bool IsStale(void) const",
    "qAngle &Yaw(void)",
    "qAngle &Pitch(void)",
    "qAngle &Roll(void)",
    "qVec3 &Origin(void)",
    "qVec3 &Scale(void)",
    "bool InstanceOf(const qStr &in) const",
    "qActor @CastToActor(void)",
    "qParticle @CastToParticle(void)",
    "qPuppet @CastToPuppet(void)",
    "void SetTarget(qActor@)",
    "void SetTarget(qParticle@)",
    "qActor @GetTarget(void)",
    "void Remove(void)",
    "qVec3 LocalVectorToWorldSpace(const qVec3&in)",
    "float GetDeltaFromPoint(const qVec3&in)",
    "int16 &NetID(void) const",
};

// Expected on the actor, the puppet and the weapon alike, on top of the game object's rows.
// Overloads such as the two PlaySound rows count as separate methods, so each needs its own line
// for the method count to come out right.
const char* const ACTOR_ROWS[] = {
    "float &Health(void)",
    "int &Type(void)",
    "int32 &TID(void)",
    "int &TriggerMessageID(void)",
    "int &TriggerData(void)",
    "uint32 &Flags(void)",
    "void PlaySound(const qStr &in)",
    "void PlaySound(const int)",
    "void PlayLoopingSound(const qStr &in)",
    "void PlayLoopingSound(const int)",
    "void StopSound(void)",
    "void StopLoopingSounds(void)",
    "void Trigger(qActor@)",
    "void SignalOn(void)",
    "void SignalOff(void)",
    "void Mark(const bool)",
    "const bool IsMarked(void) const",
    "const int GameTicks(void) const",
    "qDictMem @Definition(void) const",
    "void GenerateActors(const uint, const uint)",
    "void RunFxEvent(const qStr &in)",
    "void AddComponent(const qStr &in, const bool)",
    "void EnableComponent(const qStr &in, const bool)",
    "const bool Deserialized(void) const",
    "const bool HasComponent(const qStr &in)",
    "void InflictDamage(qDamageInfo &in)",
    "qWorldComponent @WorldComponent(void) const",
    "qAnimTrackComponent @AnimTrackComponent(void) const",
    "qRenderMeshComponent @RenderMeshComponent(void) const",
    "qModeStateComponent @ModeStateComponent(void) const",
    "qMovementComponent @MovementComponent(void) const",
};

// Pairs a script type with its full method list. The length of the list is compared with the
// engine's method count, so a partial list fails even when each row in it is found.
struct typeRows_t {
    const char* type;
    std::vector<const char*> methods;
};

// The spacing around & and @ varies freely here because GetMethodByDecl parses a declaration
// before matching it, so "int& X" and "int &X" find the same method. qMovementComponent lists no
// Owner, unlike the other four components; registering one there means adding a row here, or the
// count check fails.
const typeRows_t COMPONENT_ROWS[] = {
    {"qAnimTrackComponent",
     {"void Toggle(const bool)", "qActor @Owner(void)", "void Blend(const int, float, float, int)",
      "void Set(const int, float, int)", "const int CurrentFrame(void)", "const int NumFrames(void)",
      "const float PlayTime(void)", "const float TrackTime(void)", "bool IsPlaying(const int) const",
      "bool CheckAnimID(const int) const", "const int PlayingID(void) const", "void Stop(void)", "void Pause(void)",
      "void Resume(void)", "const bool Stopped(void) const", "const bool Blending(void) const",
      "const bool Looping(void) const", "const bool CycleCompleted(void) const", "void ChangeSpeed(const float)",
      "void SetLastFrame(const bool = false)", "int &Flags(void)", "uint &MovementClipFlags(void)",
      "const uint AnimCount(void) const"}},
    {"qRenderMeshComponent",
     {"void Toggle(const bool)", "qActor @Owner(void)",
      "void SetRotationOffset(const int, const float, const float, const float, const float)",
      "void SetScale(const int, const qVec3& in)", "int& AltTexture(void)", "void SwapOutMesh(const int)",
      "void SetAttachedMeshVisibility(const uint, const bool)", "void ToggleHotPoint(const int, const bool)",
      "uint32& FxFlags(void)", "bool& CanFlinch(void)", "qVec3& HeadTrackPos(void)", "uint8& Flags(void)"}},
    {"qWorldComponent",
     {"void Toggle(const bool)", "qActor @Owner(void)", "int16 &Flags(void)", "float &Radius(void)",
      "float &WallRadius(void)", "float &TouchRadius(void)", "float &Height(void)", "float &HeightOffset(void)",
      "float &DeadHeight(void)", "void LinkArea(void)", "bool HasCollision(void)",
      "void SetRegion(const int, const bool = true)", "void SetNearestPosition(const qVec3&in)",
      "float& FloorHeight(void)",
      "const int16 GetNearPositionAndRegionIndex(const qVec3&in, qVec3&out, const uint=34390119)",
      "const int RegionIndex(void) const", "const bool FindRegionAtOrigin(const qVec3&in, const bool = true)",
      "void HitScan(qClipInfo&out, const qVec3&in, const qVec3&in, const uint, const float=0)"}},
    {"qModeStateComponent",
     {"void Toggle(const bool)", "qActor @Owner(void)", "void AssignModeTable(const qStr&in)",
      "bool SetMode(const int, const bool = false)", "float& ModeTime(void)", "const int32 Mode(void) const",
      "int32& PrevMode(void)", "void ForgetAnimState(void)"}},
    {"qMovementComponent",
     {"void Toggle(const bool)", "qVec3& Velocity(void)", "float& Mass(void)", "float& Friction(void)",
      "float& AirFriction(void)", "float& WaterFriction(void)", "float& Gravity(void)", "float& WaterGravity(void)",
      "uint& Flags(void)", "uint& ClipFlags(void)"}},
    {"qActorIterator", {"qActor@ GetNext(void)", "void Reset(void)"}},
};

// The flags are compared after masking to the low 20 bits, so a value here must fit in 0xFFFFF.
// The size is an int filled from sizeof, and the engine's unsigned size is cast to match it.
struct typeShape_t {
    const char* type;
    asDWORD flags;
    int size;
};

// The sizes come from the C++ classes themselves, so a class may grow without an edit here as long
// as its registration passes the new size too. The later loops rely on this table: each type they
// dereference is listed here and is checked for null first.
const typeShape_t TYPE_SHAPES[] = {
    {"qActor", 0x40001, sizeof(qelActor)},
    {"qPuppet", 0x40001, sizeof(qelPuppet)},
    {"qWeapon", 0x40001, sizeof(qelPlayerWeapon)},
    {"qParticle", 0x40001, sizeof(qelParticle)},
    {"qAnimTrackComponent", 0x40001, sizeof(qelAnimTrackComponent)},
    {"qRenderMeshComponent", 0x40001, sizeof(qelRenderMeshComponent)},
    {"qWorldComponent", 0x40001, sizeof(qelWorldComponent)},
    {"qModeStateComponent", 0x40001, sizeof(qelModeStateComponent)},
    {"qMovementComponent", 0x40001, sizeof(qelMovementComponent)},
    {"qDamageInfo", 0x10A, sizeof(qelDamageInfo)},
    {"qClipInfo", 0x30A, sizeof(qelClipInfo)},
    {"qActorIterator", 0x30A, sizeof(qActorIterator)},
};

// Unlike the method rows, these strings are compared as text with what the engine prints, so their
// spacing matters: "qActor@ target" matches, "qActor @target" does not.
struct typeProperties_t {
    const char* type;
    std::vector<const char*> properties;  // in registration order
};

// A property's position in its list is the index it is looked up by. Swapping two rows, or
// registering two properties in another order, fails both of them even though the same names are
// present.
const typeProperties_t RECORD_PROPERTIES[] = {
    {"qDamageInfo",
     {"qActor@ inflictor", "qActor@ target", "qActor@ source", "qParticle@ particle", "float hits", "float radius", "uint flags",
      "int boneID", "uint boneFlags"}},
    {"qClipInfo",
     {"int contactRegion", "qVec3 vInterceptVector", "qVec3 vContactNormal", "float fraction", "uint clipResult",
      "int impactType", "int16 wBoneID", "int16 wBoneType", "bool bHitWater", "qWorldComponent@ pContactCollider"}},
};

// The enumerations as published: "NAME = value, ..." with hexadecimal for
// the large values.
const char* const ENUMERATIONS[][2] = {
    {"EnumDamageFlags", "DF_NORMAL = 1, DF_VIOLENT = 2, DF_EXPLOSIVE = 4, DF_EXTREME = 8, DF_LAVA = 16, DF_DROWN = 32"},
    {"EnumPlayerFlags",
     "PF_NOCLIP = 1, PF_FLY = 2, PF_DEAD = 4, PF_GOD = 8, PF_JUMPING = 16, PF_HASJUMPED = 32, PF_INWARPAREA = 64, "
     "PF_CLIMBTHRUST = 128, PF_NOAIRFRICTION = 256, PF_CRAWLING = 512"},
    {"EnumAnimStateFlags",
     "ANF_BLEND = 1, ANF_LOOP = 2, ANF_STOPPED = 4, ANF_NOINTERRUPT = 8, ANF_ROOTMOTION = 16, ANF_PAUSED = 32, "
     "ANF_CYCLECOMPLETED = 64, ANF_LINEARBLEND = 128, ANF_NOACCUMULATION = 256"},
    {"EnumActorFlags",
     "AF_NODAMAGE = 1, AF_HIDDEN = 2, AF_DEAD = 4, AF_ALLOWTRACKING = 32, AF_NOINFLICTDAMAGE = 64, "
     "AF_CASTSHADOW = 256, AF_NOGENERATE = 512, AF_IMPORTANT = 0x4000, AF_DESERIALIZED = 0x8000, "
     "AF_FULLSHADOWRESOLUTION = 0x10000, AF_HIDEINCINEMATICS = 0x20000, AF_TRIGGERED = 8, "
     "AF_EVENTSPAWNED = 0x40000, AF_HASTRIGGERLISTENER = 0x80000, AF_HASRESETRLISTENER = 0x100000, "
     "AF_HASSHOTLISTENER = 0x200000, AF_HASDEATHLISTENER = 0x400000, AF_HASCOLLIDELISTENER = 0x800000"},
    {"EnumClipFlags",
     "CF_CLIPEDGES = 1, CF_IGNOREBLOCKERS = 2, CF_DROPOFF = 4, CF_NOENTERWATER = 8, CF_NOEXITWATER = 16, "
     "CF_NOCLIPSTATICS = 32, CF_NOCLIPACTORS = 64, CF_ALLOWCLIMB = 128, CF_ALLOWCRAWL = 256, "
     "CF_COLLIDECORPSES = 512, CF_NOBACKFACECULLING = 1024, CF_COLLIDEWATER = 2048, CF_USEWALLRADIUS = 4096, "
     "CF_GREASESLIDEOBJECTS = 0x2000, CF_ALLOWRESTRICTEDAREAS = 0x4000, CF_CHECKLINKEDBRIDGES = 0x8000, "
     "CF_POLYCOLLISION = 0x10000, CF_TRACKGROUND = 0x20000, CF_WALKWALLS = 0x40000, CF_TESTONLY = 0x80000, "
     "CF_COLLIDECEILING = 0x100000, CF_COLLIDEFLOOR = 0x200000, CF_COLLIDEJOINTS = 0x400000, "
     "CF_CANLANDONOBJECTS = 0x800000, CF_NOEXITRESTRICTEDAREAS = 0x1000000, CF_ALLOWPLAYERRESTRICTED = 0x2000000, "
     "CF_NOEXITPLAYERRESTRICTED = 0x4000000, CF_NOENTERLAVA = 0x8000000, CF_NOEXITLAVA = 0x10000000, "
     "CF_NOENTERSWAMP = 0x20000000, CF_NOEXITSWAMP = 0x40000000, CF_EXPANDJOINTNODES = 0x80000000, "
     "CF_CHARACTER = 0x2a029009, CF_CHARACTER_FLYING = 0x2a12900d, CF_CHARACTER_UNDERWATER = 0x2a129005, "
     "CF_DEAD_CHARACTER = 0x2129205, CF_PARTICLE = 0x230cb07, CF_NEARREGIONTEST = 0x20cc067, "
     "CF_STATIC = 0x2004165, CF_RAYCAST = 0x20cc105, CF_SIMPLE_OBJECT = 0x28308045, "
     "CF_NEARREGIONTESTPARTICLE = 0x20cc006"},
    {"EnumRenderMeshComponentFlags",
     "RMCF_RENDER_AS_WEAPON = 1, RMCF_CLOAKED = 2, RMCF_HEADTRACK = 4, RMCF_TINYMODE = 8, RMCF_WAGGLE = 16, "
     "RMCF_SHOCKED = 32, RMCF_NOEXPANDJOINTS = 128"},
    {"EnumWorldComponentFlags",
     "WCF_NONSOLID = 1, WCF_INVOKE_COLLIDE_CALLBACK = 2, WCF_ON_PLATFORM = 4, WCF_NO_CLAMP_TO_FLOOR = 8, "
     "WCF_ON_WATER = 16, WCF_UNDER_WATER = 32, WCF_ABOVE_WATER = 64, WCF_IN_SHALLOW_WATER = 128, "
     "WCF_IN_ANTIGRAVITY = 256, WCF_AT_CLIMBING_SURFACE = 512, WCF_ON_CROUCH_ENTEREXIT = 1024, "
     "WCF_ON_CROUCH = 2048, WCF_JUST_ENTERED_DEATH_REGION = 4096, WCF_TRACK_GROUND = 0x2000"},
    {"EnumMovementComponentFlags",
     "MCF_NO_GRAVITY = 1, MCF_FALLING = 2, MCF_ALLOW_SLIDING = 4, MCF_SLIDING = 8, MCF_UNDERWATER = 16, "
     "MCF_DISABLE_AIR_FRICTION_UNTIL_LAND = 32, MCF_PROCESS_MOVEMENT = 64"},
};

// The value is unsigned so that 0x80000000 keeps its published form; as a 32-bit int it would read
// as a negative number.
struct enumEntry_t {
    std::string name;
    uint32_t value;
};

// Splits the text at the commas and each piece at its equals sign. From "DF_NORMAL = 1, DF_VIOLENT
// = 2" the second piece is " DF_VIOLENT = 2", which gives the name "DF_VIOLENT" once its outer
// spaces are trimmed and the value 2. Entries keep the order of the text, and a repeated name
// would be kept twice.
std::vector<enumEntry_t> ParseEnumeration(const std::string& text) {
    std::vector<enumEntry_t> entries;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // A piece without an equals sign gives npos here. Adding one to that wraps to 0 below, so
        // std::stoul is handed the name itself and throws, and a malformed table stops the test
        // instead of yielding a wrong value.
        const size_t equals = item.find('=');
        std::string name = item.substr(0, equals);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        // Base 0 lets the prefix choose the base, so 16 and 0x4000 (16384) can stand side by side
        // in one text. It also means that a decimal written with a leading zero would be read as
        // octal. The leading space after the equals sign is skipped by std::stoul.
        entries.push_back({name, static_cast<uint32_t>(std::stoul(item.substr(equals + 1), nullptr, 0))});
    }
    return entries;
}

// Asks the manager's present engine on each call and keeps nothing, so the result belongs to the
// engine of the running test. The engine must be up before this is called. An unregistered name
// gives null, which callers check before using the result.
asITypeInfo* Type(const char* name) { return g_scriptManagerLocal.m_pEngine->GetTypeInfoByName(name); }

// The ASSERT leaves only this helper, not the test that called it. A caller that goes on to
// dereference the type must have checked it for null itself. Missing methods are reported one by
// one, so a single run names all of them.
void ExpectMethods(const char* typeName, const std::vector<const char*>& methods) {
    asITypeInfo* type = Type(typeName);
    ASSERT_NE(type, nullptr) << typeName;
    for (const char* declaration : methods) {
        EXPECT_NE(type->GetMethodByDecl(declaration), nullptr) << typeName << ": " << declaration;
    }
}

// Construct behaviours with parameters, such as a copy constructor, are passed over; only one
// without parameters lets a script declare a plain local variable of the value type.
bool HasDefaultConstructor(asITypeInfo* type) {
    for (asUINT i = 0; i < type->GetBehaviourCount(); i++) {
        asEBehaviours behaviour;
        asIScriptFunction* function = type->GetBehaviourByIndex(i, &behaviour);
        if (behaviour == asBEHAVE_CONSTRUCT && function->GetParamCount() == 0) return true;
    }
    return false;
}

// The order of the loops matters: the first stops the whole test when a type is missing, which is
// what lets the later ones call methods on Type's result without checking it again.
TEST_F(ScriptValueTest, TheActorGroupsDeclarationsAreFoundOnTheirTypes) {
    for (const typeShape_t& shape : TYPE_SHAPES) {
        SCOPED_TRACE(shape.type);
        asITypeInfo* type = Type(shape.type);
        ASSERT_NE(type, nullptr);
        // Bits above the low 20 are left out of the comparison, so flags the engine sets up there
        // do not make the row fail.
        EXPECT_EQ(type->GetFlags() & 0xFFFFFu, shape.flags);
        EXPECT_EQ(static_cast<int>(type->GetSize()), shape.size);
    }
    const std::vector<const char*> gameObjectRows(std::begin(GAME_OBJECT_ROWS), std::end(GAME_OBJECT_ROWS));
    const std::vector<const char*> actorRows(std::begin(ACTOR_ROWS), std::end(ACTOR_ROWS));
    for (const char* type : {"qActor", "qPuppet", "qWeapon"}) {
        ExpectMethods(type, gameObjectRows);
        ExpectMethods(type, actorRows);
        // Each row once: no copy registered twice on a type. Each has the
        // enemy AI's accessor; the puppet adds its own two, its player and
        // player flags; the weapon its four, the shot, the scope, the lock
        // and its owner.
        ExpectMethods(type, {"qEnemyAIComponent @EnemyAIComponent(void)"});
        // The shared tables hold 17 and 31 rows, 48 together. With the enemy AI accessor and each
        // type's own rows the engine must report 49 methods for qActor, 48 + 1 + 2 = 51 for
        // qPuppet and 48 + 1 + 4 = 53 for qWeapon.
        const size_t own =
            (std::string(type) == "qPuppet" ? 2u : std::string(type) == "qWeapon" ? 4u : 0u) + 1u;
        EXPECT_EQ(Type(type)->GetMethodCount(), gameObjectRows.size() + actorRows.size() + own) << type;
    }
    ExpectMethods("qPuppet", {"qPlayer &PlayerOwner(void)", "uint &PlayerFlags(void)"});
    ExpectMethods("qWeapon", {"qParticle @FireProjectile(const qStr &in, const qVec3 &in)",
                              "const bool ScopeReady(void) const", "void LockControls(const bool)",
                              "qPlayer &Owner(void)"});
    // Finding the rows shows that none is missing, and the equal count shows that none is extra.
    // Either check alone would let one of the two mistakes through.
    for (const typeRows_t& rows : COMPONENT_ROWS) {
        ExpectMethods(rows.type, rows.methods);
        EXPECT_EQ(Type(rows.type)->GetMethodCount(), rows.methods.size()) << rows.type;
    }
    for (const typeProperties_t& record : RECORD_PROPERTIES) {
        asITypeInfo* type = Type(record.type);
        // This has to stop the test rather than just record a failure: the loop below runs to the
        // engine's count and would index past the end of the expected list if the engine had more
        // properties.
        ASSERT_EQ(type->GetPropertyCount(), record.properties.size()) << record.type;
        for (asUINT i = 0; i < type->GetPropertyCount(); i++) {
            EXPECT_STREQ(type->GetPropertyDeclaration(i), record.properties[i]) << record.type;
        }
    }
    // These are the value types of the group, which scripts declare as locals; the types checked
    // only through handles are not asked for a constructor.
    for (const char* type : {"qDamageInfo", "qClipInfo", "qActorIterator"}) {
        EXPECT_TRUE(HasDefaultConstructor(Type(type))) << type;
    }
}

// A particle carries the game object's rows and its own eight.
TEST_F(ScriptValueTest, ParticlesCarryTheirRows) {
    // Eight of these rows are the particle's own, and Origin and Remove stand for the ones it
    // shares with game objects. An empty parameter list is the same as (void) to the declaration
    // parser. No count is compared here, so a new particle method does not fail the test.
    const asITypeInfo* particle = Type("qParticle");
    ASSERT_NE(particle, nullptr);
    for (const char* declaration :
         {"qVec3 &Velocity()", "qVec3 &Direction()", "qActor@ Owner()", "const float LifeFrames()", "void Kill()",
          "const bool IsSticking() const", "uint16 &Flags()", "const int ParticleType() const", "qVec3 &Origin()",
          "void Remove()"}) {
        EXPECT_NE(particle->GetMethodByDecl(declaration), nullptr) << declaration;
    }
    // Only the presence of the name is checked; its values are not among the texts read back
    // through a script below.
    EXPECT_NE(Type("ParticleFlags"), nullptr);
}

// Rows of types that other parts of the game bring are not there yet.
TEST_F(ScriptValueTest, RowsOfTypesStillToComeAreAbsent) {
    // Checks that rows belonging to the puppet or the weapon do not turn up on the other types.
    // qActor is asked for all six names, qPuppet for the four weapon names and qWeapon for the two
    // that start with "Player".
    for (const char* type : {"qActor", "qPuppet", "qWeapon"}) {
        for (const char* name : {"PlayerOwner", "PlayerFlags", "Owner",
                                 "FireProjectile", "ScopeReady", "LockControls"}) {
            const bool puppetOwn = std::string(type) == "qPuppet" && std::string(name).starts_with("Player");
            const bool weaponOwn = std::string(type) == "qWeapon" && !std::string(name).starts_with("Player") &&
                                   std::string(name) != "EnemyAIComponent";
            // A type's own rows are skipped because they are expected to exist. For qPuppet that
            // skips PlayerOwner but still checks Owner, which does not start with "Player".
            if (puppetOwn || weaponOwn) continue;
            EXPECT_EQ(Type(type)->GetMethodByName(name), nullptr) << type << "::" << name;
        }
    }
}

// One script covers all the enumerations: it declares a global for each value, assigns the value
// by name in run, and the test reads the globals back. A name the engine does not know stops the
// script from building, so the whole test fails at RunScript.
TEST_F(ScriptValueTest, TheFlagEnumerationsReadBackThroughAScript) {
    std::string code;
    std::vector<std::pair<std::string, enumEntry_t>> expected;
    for (const auto& [enumeration, text] : ENUMERATIONS) {
        const std::vector<enumEntry_t> entries = ParseEnumeration(text);
        asITypeInfo* type = Type(enumeration);
        ASSERT_NE(type, nullptr) << enumeration;
        // The script can show only that the listed names exist with the right values. This count
        // also catches a value that is registered but missing from the text.
        EXPECT_EQ(type->GetEnumValueCount(), entries.size()) << enumeration;
        for (const enumEntry_t& entry : entries) {
            // The number is the entry's position over all the enumerations, which keeps the global
            // names unique: DF_NORMAL is v0, the six damage flags end at v5, and PF_NOCLIP becomes
            // v6.
            const std::string global = "v" + std::to_string(expected.size());
            // The starting value -7 equals none of the published values, so a global that run did
            // not assign cannot pass by accident.
            code += "int " + global + " = -7;\n";
            expected.push_back({global, entry});
        }
    }
    code += "void run() {\n";
    // The names are written without their enumeration, as in "v6 = PF_NOCLIP;", so each must be
    // unique across the enumerations for the script to build.
    for (const auto& [global, entry] : expected) code += "  " + global + " = " + entry.name + ";\n";
    code += "}\n";
    ASSERT_EQ(RunScript(code.c_str()).result, asEXECUTION_FINISHED);
    for (const auto& [global, entry] : expected) {
        // Script enumeration values are signed 32-bit integers. The cast turns -2147483648 back
        // into 0x80000000 and leaves the smaller values as they are.
        EXPECT_EQ(static_cast<uint32_t>(TestGlobal<int>(global.c_str())), entry.value) << entry.name;
    }
    // The top bit reads as the most negative int; uint(...) gives it back.
    ASSERT_EQ(RunScript("uint u = 0; int i = 0;\n"
                        "void run() { u = uint(CF_EXPANDJOINTNODES); i = CF_EXPANDJOINTNODES; }\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<uint32_t>("u"), 0x80000000u);
    // Written as a subtraction because 2147483648 does not fit in an int, so a literal with a
    // minus sign in front of it would have a wider type.
    EXPECT_EQ(TestGlobal<int>("i"), -2147483647 - 1);
}

}  // namespace scriptActorDeclarationsTest
