#pragma once
// The groups of the script API that the script manager registers, in order,
// before it builds the core module, and the registrar they share.

#include <angelscript.h>

#include "core/types.h"

// Engine-owned objects are reference types the scripts never count, create
// or free: they hold plain handles.
constexpr AngelScript::asDWORD SCRIPT_ENGINE_OBJECT = AngelScript::asOBJ_REF | AngelScript::asOBJ_NOCOUNT;

// The application flags of a class as the compiler sees it (constructor,
// destructor, assignment, copy constructor), so that the script engine
// passes and returns it the way the compiled code does.
template <typename T>
constexpr AngelScript::asDWORD ScriptValueFlags(AngelScript::asDWORD flags) {
    return AngelScript::asOBJ_VALUE | flags | AngelScript::asGetTypeTraits<T>();
}

// Registers one group and keeps the lowest result, so that the group can
// answer whether all of it went in. Methods default to the this-call
// convention and global functions to the plain one.
class qelScriptRegistrar {
public:
    explicit qelScriptRegistrar(AngelScript::asIScriptEngine* engine) : m_pEngine(engine) {}

    AngelScript::asIScriptEngine* Engine() const { return m_pEngine; }
    int32 Result() const { return m_worst; }
    int32 Check(int32 result) {
        if (result < m_worst) m_worst = result;
        return result;
    }

    // Later methods, behaviours and properties belong to this type.
    void Type(const char* name, int32 size, AngelScript::asDWORD flags) {
        Check(m_pEngine->RegisterObjectType(name, size, flags));
        m_pType = name;
    }
    void Use(const char* name) { m_pType = name; }
    void Method(const char* declaration, const AngelScript::asSFuncPtr& function,
                AngelScript::asDWORD convention = AngelScript::asCALL_THISCALL) {
        Check(m_pEngine->RegisterObjectMethod(m_pType, declaration, function, convention));
    }
    void Behaviour(AngelScript::asEBehaviours behaviour, const char* declaration,
                   const AngelScript::asSFuncPtr& function, AngelScript::asDWORD convention) {
        Check(m_pEngine->RegisterObjectBehaviour(m_pType, behaviour, declaration, function, convention));
    }
    void Property(const char* declaration, int32 offset) {
        Check(m_pEngine->RegisterObjectProperty(m_pType, declaration, offset));
    }
    void Function(const char* declaration, const AngelScript::asSFuncPtr& function,
                  AngelScript::asDWORD convention = AngelScript::asCALL_CDECL) {
        Check(m_pEngine->RegisterGlobalFunction(declaration, function, convention));
    }
    void GlobalProperty(const char* declaration, void* address) {
        Check(m_pEngine->RegisterGlobalProperty(declaration, address));
    }
    void Namespace(const char* name) { Check(m_pEngine->SetDefaultNamespace(name)); }

private:
    AngelScript::asIScriptEngine* m_pEngine;
    const char* m_pType = nullptr;
    int32 m_worst = 0;
};

// One group: its name and the function that registers it, answering the
// lowest result of its registrations.
struct scriptGroup_t {
    const char* name;
    int32 (*Register)(AngelScript::asIScriptEngine* engine);
};

// The groups in the order Init runs them; the count in groupCount.
const scriptGroup_t* Script_RegistrationGroups(int32& groupCount);

int32 Script_RegisterHandleType(AngelScript::asIScriptEngine* engine);
int32 Script_RegisterStringType(AngelScript::asIScriptEngine* engine);
// Frees the string literals' constants once the engine that used them is gone.
void Script_ClearStringConstants();
// The longest text a script string may grow to: the engine string's
// MAX_LENGTH unless a test lowers it.
int32 Script_StringLengthLimit();
void Script_SetStringLengthLimit(int32 limit);
int32 Script_RegisterSystemType(AngelScript::asIScriptEngine* engine);
int32 Script_RegisterMathTypes(AngelScript::asIScriptEngine* engine);
int32 Script_RegisterDictTypes(AngelScript::asIScriptEngine* engine);
int32 Script_RegisterDefManagerType(AngelScript::asIScriptEngine* engine);
int32 Script_RegisterIndexDefManagerType(AngelScript::asIScriptEngine* engine);
int32 Script_RegisterSelectionLists(AngelScript::asIScriptEngine* engine);
// "qActor" and the types around it.
int32 Script_RegisterActorTypes(AngelScript::asIScriptEngine* engine);
// "qCinemaPlayer" and the global "CinemaPlayer".
int32 Script_RegisterCinemaPlayerType(AngelScript::asIScriptEngine* engine);
// "qGame" and the global "Game".
int32 Script_RegisterGameTypes(AngelScript::asIScriptEngine* engine);
// "qPlayer", "qPlayerInventory" and the global "LocalPlayer".
int32 Script_RegisterPlayerTypes(AngelScript::asIScriptEngine* engine);
// The global function "DoPlayerWarp" of the single-player mode.
int32 Script_RegisterWarpFunction(AngelScript::asIScriptEngine* engine);
// "qNetwork" and the global "Network".
int32 Script_RegisterNetworkType(AngelScript::asIScriptEngine* engine);
// "qHud" and the global "Hud".
int32 Script_RegisterHudType(AngelScript::asIScriptEngine* engine);
// "qActorFactory", "qWorld", their globals, "IsMultiplayer", EnumPlayerButtons
// and EnumDifficulty.
int32 Script_RegisterServiceTypes(AngelScript::asIScriptEngine* engine);

// Ends the running script with an exception of that text: a bad index or
// argument from a script must not reach the engine's assertion, whose
// "Continue" would go on with it. False when no script is running.
inline bool Script_RaiseException(const char* text) {
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    if (!context) return false;
    context->SetException(text);
    return true;
}
