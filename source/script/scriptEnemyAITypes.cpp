// The enemy AI as scripts see it: the component "qEnemyAIComponent" with
// its twelve rows, the target record "qAITargetInfo", the accessor of the
// actor types and the two enumerations of the AI's constants. A record a
// script makes holds no target: its Target is null and its SetTarget and
// Reset never reach a holder.

#include <new>

#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "script/scriptActorGroup.h"
#include "script/scriptCheckedObject.h"

using namespace AngelScript;

namespace {

// ---------------------------------------------------------------------------
// qAITargetInfo

void TargetInfo_Construct(qelAITargetInfo* info) { new (info) qelAITargetInfo(); }
// A script's copy never shares the holder of the record it copies.
void TargetInfo_CopyConstruct(const qelAITargetInfo& other, qelAITargetInfo* info) {
    // Script memory for a value type arrives raw, so the record is constructed first and
    // CopyFields then writes into a live object.
    new (info) qelAITargetInfo();
    info->CopyFields(other);
}
// AngelScript owns the memory of its value objects, so only the destructor runs here and nothing
// is deleted.
void TargetInfo_Destruct(qelAITargetInfo* info) { info->~qelAITargetInfo(); }
// Goes through CopyFields like the copy constructor, so both ways a script can copy a record
// follow one rule. Returning the left record lets assignments chain.
qelAITargetInfo& TargetInfo_Assign(qelAITargetInfo* info, const qelAITargetInfo& other) {
    info->CopyFields(other);
    return *info;
}
// Chooses by m_ppTarget: a record with a holder takes the full Reset, while a record with none,
// such as one a script declared, has just its own fields reset.
void TargetInfo_Reset(qelAITargetInfo* info) {
    if (info->m_ppTarget) {
        info->Reset();
    } else {
        info->ResetFields();
    }
}
qelActor* TargetInfo_Target(qelAITargetInfo* info) { return info->Target(); }
// The actor is checked before the record is touched, so a refused argument leaves the earlier
// target in place.
void TargetInfo_SetTarget(qelAITargetInfo* info, qelActor* actor) {
    if (Script_CheckArgument(actor, "qActor")) info->SetTarget(actor);
}

// Fills in a type that Script_RegisterEnemyAITypes has already declared. Use selects it, and the
// behaviours, methods and properties that follow attach to it.
void RegisterTargetInfo(qelScriptRegistrar& reg) {
    using T = qelAITargetInfo;
    reg.Use("qAITargetInfo");
    // The object's place in the parameter list must match the calling convention. The three
    // behaviours take the record last and use OBJLAST, and the methods below take it first and use
    // OBJFIRST. With a mismatch in the copy constructor, source and destination would change
    // places.
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(TargetInfo_Construct), asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const qAITargetInfo &in)", asFUNCTION(TargetInfo_CopyConstruct),
                  asCALL_CDECL_OBJLAST);
    reg.Behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(TargetInfo_Destruct), asCALL_CDECL_OBJLAST);
    reg.Method("qAITargetInfo &opAssign(const qAITargetInfo &in)", asFUNCTION(TargetInfo_Assign),
               asCALL_CDECL_OBJFIRST);
    reg.Method("void Reset(void)", asFUNCTION(TargetInfo_Reset), asCALL_CDECL_OBJFIRST);
    reg.Method("qActor@ Target(void)", asFUNCTION(TargetInfo_Target), asCALL_CDECL_OBJFIRST);
    reg.Method("void SetTarget(qActor@)", asFUNCTION(TargetInfo_SetTarget), asCALL_CDECL_OBJFIRST);
    // Properties are bound by offset, so a script reads and writes the member directly and no
    // function here runs. The declared script type must therefore match the width and layout of
    // the C++ member: "int" is 32 bits wide, so m_eType has to be as well.
    reg.Property("int m_eType", offsetof(T, m_eType));
    reg.Property("float m_fDeltaAngle", offsetof(T, m_fDeltaAngle));
    reg.Property("qVec3 m_vTargetPos", offsetof(T, m_vTargetPos));
    reg.Property("qVec3 m_vDeltaTargetPos", offsetof(T, m_vDeltaTargetPos));
    reg.Property("float m_fDist", offsetof(T, m_fDist));
    reg.Property("float m_fDistXY", offsetof(T, m_fDistXY));
}

// ---------------------------------------------------------------------------
// qEnemyAIComponent

struct EnemyAIRows {
    using C = qelEnemyAIComponent;
    // Each row is a static function with the component as its first parameter, the shape
    // asCALL_CDECL_OBJFIRST expects.
    static void Toggle(C* ai, bool active) { ai->Toggle(active); }
    static qelActor* Owner(C* ai) { return ai->GetOwner(); }
    static void GetTargetInfo(C* ai, bool path, bool sight) { ai->GetTargetInfo(path, sight); }
    static void Turn(C* ai, float limit, float delta) { ai->Turn(limit, delta); }
    static void GetMovementInfo(C* ai) { ai->GetMovementInfo(); }
    static void SetNoUpdateTarget(C* ai, bool path, bool sight) { ai->SetNoUpdateTarget(path, sight); }
    // Returned by value, so scripts can read these flags but not change them; SpawnFlags below
    // returns a reference and lets a script write into the component.
    static uint32 CommonFlags(const C* ai) { return ai->m_dwCommonFlags; }
    static uint32& SpawnFlags(C* ai) { return ai->m_dwSpawnFlags; }
    static bool HasOverrideTarget(const C* ai) { return ai->HasOverrideTarget(); }
    static float GetAvoidanceAngle(C* ai, const qelVec3& point, float distance) {
        return ai->GetAvoidanceAngle(point, distance);
    }
    // Both target rows return a reference to the component's own record, so a change made through
    // it acts on the component. A script that stores the result in a qAITargetInfo variable gets a
    // separate copy through TargetInfo_CopyConstruct.
    static qelAITargetInfo& PathTarget(C* ai) { return ai->m_targetInfo.cPath; }
    static qelAITargetInfo& SightTarget(C* ai) { return ai->m_targetInfo.cSight; }
};

// The declaration strings are not checked against the C++ functions, so parameter types, their
// order and the return type must be kept in step with EnemyAIRows by hand.
void RegisterEnemyAI(qelScriptRegistrar& reg) {
    using R = EnemyAIRows;
    reg.Use("qEnemyAIComponent");
    reg.Method("void Toggle(const bool)", SCRIPT_CHECKED(R::Toggle), asCALL_CDECL_OBJFIRST);
    reg.Method("qActor @Owner(void)", SCRIPT_CHECKED(R::Owner), asCALL_CDECL_OBJFIRST);
    reg.Method("void GetTargetInfo(const bool, const bool)", SCRIPT_CHECKED(R::GetTargetInfo), asCALL_CDECL_OBJFIRST);
    // Turn is the one row of this group registered through SCRIPT_SETTER; the others use
    // SCRIPT_CHECKED.
    reg.Method("void Turn(const float, const float)", SCRIPT_SETTER(R::Turn), asCALL_CDECL_OBJFIRST);
    reg.Method("void GetMovementInfo(void)", SCRIPT_CHECKED(R::GetMovementInfo), asCALL_CDECL_OBJFIRST);
    reg.Method("void SetNoUpdateTarget(const bool, const bool)", SCRIPT_CHECKED(R::SetNoUpdateTarget),
               asCALL_CDECL_OBJFIRST);
    reg.Method("const uint32 CommonFlags(void) const", SCRIPT_CHECKED(R::CommonFlags), asCALL_CDECL_OBJFIRST);
    reg.Method("uint32& SpawnFlags(void)", SCRIPT_CHECKED(R::SpawnFlags), asCALL_CDECL_OBJFIRST);
    reg.Method("const bool HasOverrideTarget(void) const", SCRIPT_CHECKED(R::HasOverrideTarget),
               asCALL_CDECL_OBJFIRST);
    reg.Method("const float GetAvoidanceAngle(const qVec3&in, const float)", SCRIPT_CHECKED(R::GetAvoidanceAngle),
               asCALL_CDECL_OBJFIRST);
    reg.Method("qAITargetInfo& PathTarget(void)", SCRIPT_CHECKED(R::PathTarget), asCALL_CDECL_OBJFIRST);
    reg.Method("qAITargetInfo& SightTarget(void)", SCRIPT_CHECKED(R::SightTarget), asCALL_CDECL_OBJFIRST);
}

// A template, so that each script type gets a function taking a pointer of its own C++ class and
// FindComponent is called on that class.
template <typename T>
struct AccessorRows {
    static qelEnemyAIComponent* EnemyAIComponent(T* actor) {
        // The cast down relies on FindComponent being asked for exactly this runtime class. A null
        // answer stays null through the cast, and the script then sees a null handle.
        return static_cast<qelEnemyAIComponent*>(actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass));
    }
};

// T and the type name must describe the same class, since nothing ties them together: the function
// compiled for T receives whatever object the named script type holds.
template <typename T>
void RegisterAccessor(qelScriptRegistrar& reg, const char* type) {
    reg.Use(type);
    reg.Method("qEnemyAIComponent @EnemyAIComponent(void)", SCRIPT_CHECKED(AccessorRows<T>::EnemyAIComponent),
               asCALL_CDECL_OBJFIRST);
}

// One enumerator for RegisterEnum: the name scripts write and the number it stands for.
struct enumValue_t {
    const char* name;
    int32 value;
};

// Each entry spells its name twice, as text and as the engine's constant, so the number follows
// the engine's enumeration. A slip in the text would still compile and would change only the name
// scripts have to use.
constexpr enumValue_t TARGET_TYPES[] = {
    {"EAITT_ATTACKER", EAITT_ATTACKER}, {"EAITT_FLEE", EAITT_FLEE},   {"EAITT_LEADER", EAITT_LEADER},
    {"EAITT_LEASH", EAITT_LEASH},       {"EAITT_PATH", EAITT_PATH},   {"EAITT_OBJECT", EAITT_OBJECT},
    {"EAITT_DEATH", EAITT_DEATH},       {"EAITT_COVER", EAITT_COVER},
};

constexpr enumValue_t GENERAL_FLAGS[] = {
    {"EAIGF_CLIMBUP", EAIGF_CLIMBUP},
    {"EAIGF_DROPOFF", EAIGF_DROPOFF},
    {"EAIGF_ENTERWATER", EAIGF_ENTERWATER},
    {"EAIGF_EXITWATER", EAIGF_EXITWATER},
    {"EAIGF_ENTERLAVA", EAIGF_ENTERLAVA},
    {"EAIGF_EXITLAVA", EAIGF_EXITLAVA},
    {"EAIGF_PICKUP_ON_GROUND", EAIGF_PICKUP_ON_GROUND},
    {"EAIGF_PICKUP_ON_AIR", EAIGF_PICKUP_ON_AIR},
    {"EAIGF_PICKUP_ON_WATER", EAIGF_PICKUP_ON_WATER},
    {"EAIGF_ENTERRESTRICTED", EAIGF_ENTERRESTRICTED},
    {"EAIGF_EXITRESTRICTED", EAIGF_EXITRESTRICTED},
    {"EAIGF_ENTERSWAMP", EAIGF_ENTERSWAMP},
    {"EAIGF_EXITSWAMP", EAIGF_EXITSWAMP},
    {"EAIGF_ENTERCROUCH", EAIGF_ENTERCROUCH},
    {"EAIGF_EXITCROUCH", EAIGF_EXITCROUCH},
    {"EAIGF_ATTACK_LANDED", EAIGF_ATTACK_LANDED},
    {"EAIGF_STUN_LOCKED", EAIGF_STUN_LOCKED},
};

// The table's length is deduced from the array type, so entries can be added without changing a
// count: TARGET_TYPES gives N = 8 and GENERAL_FLAGS gives N = 17.
template <size_t N>
void RegisterEnum(qelScriptRegistrar& reg, const char* name, const enumValue_t (&values)[N]) {
    // The enumeration has to exist before its values, which are attached to it by name. Both calls
    // answer an AngelScript result code, which goes to the registrar's Check.
    reg.Check(reg.Engine()->RegisterEnum(name));
    for (const enumValue_t& value : values) reg.Check(reg.Engine()->RegisterEnumValue(name, value.name, value.value));
}

}  // namespace

// Declares the two types without their rows. AngelScript parses a declaration only when the types
// in it are known, so this must run before any row that names them, such as the accessors on the
// actor types or PathTarget.
void Script_RegisterEnemyAITypes(qelScriptRegistrar& reg) {
    reg.Type("qEnemyAIComponent", sizeof(qelEnemyAIComponent), SCRIPT_ENGINE_OBJECT);
    // A value type needs its real size, because the script engine allocates room for the records
    // that scripts declare.
    reg.Type("qAITargetInfo", sizeof(qelAITargetInfo), ScriptValueFlags<qelAITargetInfo>(0));
}

// Runs after Script_RegisterEnemyAITypes and once "qActor", "qPuppet" and "qWeapon" are declared,
// since the accessors are added to those types and the target rows name qActor.
void Script_RegisterEnemyAIRows(qelScriptRegistrar& reg) {
    RegisterTargetInfo(reg);
    RegisterEnemyAI(reg);
    RegisterAccessor<qelActor>(reg, "qActor");
    RegisterAccessor<qelPuppet>(reg, "qPuppet");
    RegisterAccessor<qelPlayerWeapon>(reg, "qWeapon");
    RegisterEnum(reg, "EnumEnemyAITargetTypes", TARGET_TYPES);
    RegisterEnum(reg, "EnumEnemyAIGeneralFlags", GENERAL_FLAGS);
}
