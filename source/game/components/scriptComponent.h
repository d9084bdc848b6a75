#pragma once
// Binds an actor to a class of the core script module: one script object of
// the class named by "scriptClass", built by the class's factory with the
// owner actor, receives the actor's events, ticks, level user events, saves
// and loads. The mode state runs scripted mode handlers on the same object
// through the call operations, which share the script manager's context and
// nest when a script is already running.

#include <angelscript.h>

#include "framework/dict.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"
#include "game/components/component.h"
#include "math/vector.h"
#include "script/scriptHandle.h"

struct qelDamageInfo;

class qelScriptComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelScriptComponent)
public:
    // What PrepareCall answers when there is nothing to call.
    static constexpr int32 NO_CALL = -1;

    qelScriptComponent();
    ~qelScriptComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Spawn() override;
    void Release() override;
    void LoadProperties(const qelDict* dict) override;
    void SetupCallbacks() override;
    void SaveProperties(qelDict& dict) override;
    void RegisterProperties(qelPropertyList& list) override;
    virtual void SetScriptClass(const char* name);
    virtual void SpawnScriptObject(const char* name);
    virtual void CallMethodIndex2();
    virtual bool CreateObject(const char* factoryDeclaration);

    bool PrepareClass(const char* name);
    // The class of that name the loaded scripts declare; null for none.
    static AngelScript::asITypeInfo* FindDeclaredClass(const char* name);

    // Call operations on the shared context. The state answered by a
    // prepare is handed to ExecuteCall and the readers, which pop what a
    // nested call pushed.
    int32 PrepareCall(AngelScript::asIScriptFunction* function);
    int32 PrepareMethod(const char* declaration);
    bool ExecuteCall(int32 state);
    bool CallMethod(AngelScript::asIScriptFunction* function);
    void SetArgDWord(uint32 value);
    void SetArgWord(uint32 index, uint16 value);
    void SetArgByte(uint32 index, uint8 value);
    void SetArgFloat(uint32 index, float value);
    void SetArgObject(void* object);
    void PopState(int32 state);
    void ReturnDWord(int32 state, int32& out);
    uint8 ReturnByte(int32 state);
    float ReturnFloat(int32 state);
    bool ReturnBool(int32 state);
    void* ReturnAddress(int32 state);

    // A level action's user event: the point (already placed relative to
    // the actor) and the record's four floats.
    void UserEvent(const float values[4], const qelVec3& point);

    AngelScript::asITypeInfo* ObjectType() const { return m_pObjectType; }
    AngelScript::asIScriptObject* ScriptObject() const { return m_pScriptObject; }
    void SetHandleOwner(void* owner) { m_handle.SetOwner(owner); }
    void ClearObject();
    void ReleaseScriptObject();
    AngelScript::asIScriptFunction* FindMethod(const char* declaration) const;
    // A handler named in a mode table: a declaration when it has a
    // parameter list, else the first method of that name.
    AngelScript::asIScriptFunction* FindHandler(const char* name) const;
    const qelStr& ClassName() const { return m_className; }
    const qelStr& ScriptClass() const { return m_scriptClass; }
    // The editor's copy of the definition dictionary (kept only in the editor).
    const qelDict& EditorDict() const { return m_editorDict; }

private:
    int32 PrepareCallOn(AngelScript::asIScriptFunction* function, void* object);
    void LookUpMethods();
    void ForgetMethods();
    // An event method called with one address argument.
    void CallEventWithAddress(AngelScript::asIScriptFunction* function, void* address, bool required);
    void CallLevelLoad();
    // The event handlers bound on the owner.
    void Event_PostBeginLevel();
    void Event_Damage(void* info);
    void Event_PreDamage(void* info);
    void Event_Death(void* info);
    void Event_Trigger(void* instigator);
    void Event_Touch(void* other);
    void Event_Collide(void* other);
    void RunSerialize(qelBlockArchive& saved);
    void RunDeserialize(qelBlockArchive& saved);

    qelScriptHandle m_handle;
    AngelScript::asIScriptFunction* m_pOnTick = nullptr;
    AngelScript::asIScriptFunction* m_pOnLevelLoad = nullptr;
    AngelScript::asIScriptFunction* m_pOnSpawn = nullptr;
    AngelScript::asIScriptFunction* m_pOnPreDamage = nullptr;
    AngelScript::asIScriptFunction* m_pOnDamage = nullptr;
    AngelScript::asIScriptFunction* m_pOnDeath = nullptr;
    AngelScript::asIScriptFunction* m_pOnCollide = nullptr;
    AngelScript::asIScriptFunction* m_pOnTrigger = nullptr;
    AngelScript::asIScriptFunction* m_pOnTouch = nullptr;
    AngelScript::asIScriptFunction* m_pUserEvent = nullptr;
    AngelScript::asITypeInfo* m_pObjectType = nullptr;
    AngelScript::asIScriptObject* m_pScriptObject = nullptr;
    AngelScript::asIScriptModule* m_pModule = nullptr;
    qelStr m_className;
    qelSharedPtr<qelDict> m_levelDict;
    qelDict m_editorDict;
    qelStr m_scriptClass;
};
