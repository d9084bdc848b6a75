#include "game/actor.h"
#include "game/components/modeStateComponent.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

// qDamageInfo as a plain record the scripts copy by value.
constexpr asDWORD SCRIPT_PLAIN_RECORD = asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS;

qelModeStateComponent* Actor_ModeStateComponent(const qelActor* actor) {
    return static_cast<qelModeStateComponent*>(actor->m_pModeStateComponent);
}

int32 ModeState_Mode(const qelModeStateComponent* component) { return component->Mode(); }

void ModeState_AssignModeTable(const qelStr& name, qelModeStateComponent* component) {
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
    reg.Method("void AssignModeTable(const qStr&in)", asFUNCTION(ModeState_AssignModeTable), asCALL_CDECL_OBJLAST);
    reg.Method("bool SetMode(const int, const bool = false)", asMETHOD(qelModeStateComponent, SetMode));
    reg.Method("float& ModeTime(void)", asMETHOD(qelModeStateComponent, ModeTime));
    reg.Method("const int32 Mode(void) const", asFUNCTION(ModeState_Mode), asCALL_CDECL_OBJLAST);
    reg.Method("int32& PrevMode(void)", asMETHOD(qelModeStateComponent, PrevMode));
    reg.Method("void ForgetAnimState(void)", asMETHOD(qelModeStateComponent, ForgetAnimState));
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
    RegisterModeState(reg);
    reg.Use("qActor");
    reg.Method("qModeStateComponent @ModeStateComponent(void) const", asFUNCTION(Actor_ModeStateComponent),
               asCALL_CDECL_OBJFIRST);
    return reg.Result();
}
