#include "game/actor.h"
#include "game/components/modeStateComponent.h"
#include "script/scriptCheckedObject.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

// qDamageInfo as a plain record the scripts copy by value.
constexpr asDWORD SCRIPT_PLAIN_RECORD = asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS;

// A script declares records without initialising them: each starts cleared,
// with no bone and no weapon.
void DamageInfo_Construct(qelDamageInfo* info) {
    *info = qelDamageInfo{};
    info->boneID = -1;
    info->extra = -1;
}

qelModeStateComponent* Actor_ModeStateComponent(const qelActor* actor) {
    return static_cast<qelModeStateComponent*>(actor->m_pModeStateComponent);
}

// A kept handle whose actor is gone reads as stale rather than failing, so
// that scripts can let go of it.
bool Actor_IsStale(const qelActor* actor) {
    return !Script_IsLiveObject(actor, qelActor::s_runtimeClass) || actor->IsStale();
}

int32 ModeState_Mode(const qelModeStateComponent* component) { return component->Mode(); }

void ModeState_AssignModeTable(qelModeStateComponent* component, const qelStr& name) {
    component->AssignModeTable(name.c_str());
}

struct modeFlagName_t {
    const char* name;
    uint32 value;
};

constexpr modeFlagName_t MODE_FLAG_NAMES[] = {
    {"MF_INVINCIBLE", MF_INVINCIBLE},         {"MF_HEADTRACK", MF_HEADTRACK},
    {"MF_CLEARMOVEMENT", MF_CLEARMOVEMENT},   {"MF_NO_BLEND", MF_NO_BLEND},
    {"MF_IDLE", MF_IDLE},                     {"MF_CLEARLOOPSOUNDS", MF_CLEARLOOPSOUNDS},
    {"MF_NOACCUMULATION", MF_NOACCUMULATION}, {"MF_NOROOTMOTION", MF_NOROOTMOTION},
};

void RegisterModeState(qelScriptRegistrar& reg) {
    reg.Type("qModeStateComponent", sizeof(qelModeStateComponent), SCRIPT_ENGINE_OBJECT);
    reg.Method("void AssignModeTable(const qStr&in)", SCRIPT_CHECKED(ModeState_AssignModeTable), asCALL_CDECL_OBJFIRST);
    reg.Method("bool SetMode(const int, const bool = false)", SCRIPT_CHECKED(qelModeStateComponent::SetMode),
               asCALL_CDECL_OBJFIRST);
    reg.Method("float& ModeTime(void)", SCRIPT_CHECKED(qelModeStateComponent::ModeTime), asCALL_CDECL_OBJFIRST);
    reg.Method("const int32 Mode(void) const", SCRIPT_CHECKED(ModeState_Mode), asCALL_CDECL_OBJFIRST);
    reg.Method("int32& PrevMode(void)", SCRIPT_CHECKED(qelModeStateComponent::PrevMode), asCALL_CDECL_OBJFIRST);
    reg.Method("void ForgetAnimState(void)", SCRIPT_CHECKED(qelModeStateComponent::ForgetAnimState),
               asCALL_CDECL_OBJFIRST);
    reg.Function(
        "void DefineMode(const qStr& in, const uint32, const qStr& in, const qStr& in, const uint32, const uint32, "
        "const qStr& in, const float, const float, const uint32, const uint32)",
        asFUNCTION(qelModeStateComponent::DefineMode));
    reg.Check(reg.Engine()->RegisterEnum("EnumModeFlags"));
    for (const modeFlagName_t& flag : MODE_FLAG_NAMES) {
        reg.Check(reg.Engine()->RegisterEnumValue("EnumModeFlags", flag.name, static_cast<int>(flag.value)));
    }
}

}  // namespace

// Map scripts take the actor that triggered them, so the type exists before
// any of its methods do.
int32 Script_RegisterActorTypes(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("qActor", 0, SCRIPT_ENGINE_OBJECT);
    reg.Type("qWeapon", 0, SCRIPT_ENGINE_OBJECT);
    reg.Type("qDamageInfo", sizeof(qelDamageInfo), SCRIPT_PLAIN_RECORD);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(DamageInfo_Construct), asCALL_CDECL_OBJLAST);
    RegisterModeState(reg);
    reg.Use("qActor");
    reg.Method("qModeStateComponent @ModeStateComponent(void) const", SCRIPT_CHECKED(Actor_ModeStateComponent),
               asCALL_CDECL_OBJFIRST);
    reg.Method("const bool IsStale(void) const", asFUNCTION(Actor_IsStale), asCALL_CDECL_OBJFIRST);
    return reg.Result();
}
