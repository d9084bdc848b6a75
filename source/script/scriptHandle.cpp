#include "script/scriptHandle.h"

#include <new>

#include "script/scriptManagerLocal.h"
#include "script/scriptRegistration.h"

using namespace AngelScript;

namespace {

asIScriptEngine* Engine() { return g_scriptManagerLocal.m_pEngine; }

// Only a reference type can be held: a value has no count to take, and the
// engine's release of one would destroy and free it under its owner.
bool IsReferenceType(const asITypeInfo* type) { return type && (type->GetFlags() & (asOBJ_REF | asOBJ_FUNCDEF)); }

// A handle value is a pointer to the handle: read through it once.
void* ReadThrough(void* value, int& typeId) {
    if (!(typeId & asTYPEID_OBJHANDLE)) return value;
    typeId &= ~asTYPEID_OBJHANDLE;
    return value ? *static_cast<void**>(value) : nullptr;
}

}  // namespace

qelScriptHandle::qelScriptHandle(const qelScriptHandle& other)
    : m_pOwner(other.m_pOwner), m_pObject(other.m_pObject), m_pType(other.m_pType) {
    AddReference();
}

qelScriptHandle& qelScriptHandle::operator=(const qelScriptHandle& other) {
    if (other.m_pObject == m_pObject) return *this;
    Release();
    m_pOwner = other.m_pOwner;
    m_pObject = other.m_pObject;
    m_pType = other.m_pType;
    AddReference();
    return *this;
}

void qelScriptHandle::AddReference() const {
    if (m_pObject && m_pType) Engine()->AddRefScriptObject(m_pObject, m_pType);
}

void qelScriptHandle::Release() {
    if (!m_pObject || !m_pType) return;
    // After the script system's shutdown the engine has freed its objects:
    // there is nothing left to give back.
    if (Engine()) Engine()->ReleaseScriptObject(m_pObject, m_pType);
    m_pOwner = nullptr;
    m_pObject = nullptr;
    m_pType = nullptr;
}

void qelScriptHandle::Set(void* object, asITypeInfo* type) {
    if (object == m_pObject) return;
    if (object && !IsReferenceType(type)) {
        Script_RaiseException("A ref holds only objects of reference types");
        return;
    }
    Release();
    m_pObject = object;
    m_pType = type;
    AddReference();
}

void qelScriptHandle::Assign(void* value, int typeId) {
    if (typeId == 0) {
        Release();
        m_pObject = nullptr;
        m_pType = nullptr;
        return;
    }
    void* object = ReadThrough(value, typeId);
    Set(object, Engine()->GetTypeInfoById(typeId));
}

bool qelScriptHandle::Equals(void* value, int typeId) const {
    if (typeId == 0) return m_pObject == nullptr;
    return ReadThrough(value, typeId) == m_pObject;
}

void qelScriptHandle::Cast(void** out, int typeId) const {
    if (!m_pType) {
        *out = nullptr;
        return;
    }
    // Only a handle can take the result; a script may still name another
    // variable in an explicit call.
    if (!(typeId & asTYPEID_OBJHANDLE)) {
        Script_RaiseException("typeId & asTYPEID_OBJHANDLE");
        return;
    }
    const int requestedId = typeId & ~asTYPEID_OBJHANDLE;
    asITypeInfo* requested = Engine()->GetTypeInfoById(requestedId);
    *out = nullptr;
    bool compatible = false;
    if (requested == m_pType) {
        const auto* function = m_pType->GetFlags() & asOBJ_FUNCDEF ? static_cast<asIScriptFunction*>(m_pObject) : nullptr;
        compatible = !function || function->IsCompatibleWithTypeId(typeId);
    } else if (requested && (m_pType->GetFlags() & asOBJ_SCRIPT_OBJECT)) {
        // The object's own class decides: it may derive from the requested
        // class or implement the requested interface.
        const asITypeInfo* actual = static_cast<asIScriptObject*>(m_pObject)->GetObjectType();
        compatible = actual->DerivesFrom(requested) || actual->Implements(requested);
    }
    if (!compatible) return;
    *out = m_pObject;
    AddReference();
}

// ---------------------------------------------------------------------------
// The script type "ref"

namespace {

void Handle_Construct(qelScriptHandle* self) { new (self) qelScriptHandle(); }
void Handle_CopyConstruct(qelScriptHandle* self, const qelScriptHandle& other) { new (self) qelScriptHandle(other); }
void Handle_ConstructFrom(qelScriptHandle* self, void* value, int typeId) {
    new (self) qelScriptHandle();
    self->Assign(value, typeId);
}
void Handle_Destruct(qelScriptHandle* self) { self->~qelScriptHandle(); }

qelScriptHandle& Handle_AssignFrom(qelScriptHandle* self, void* value, int typeId) {
    self->Assign(value, typeId);
    return *self;
}

}  // namespace

int32 Script_RegisterHandleType(asIScriptEngine* engine) {
    qelScriptRegistrar reg(engine);
    reg.Type("ref", sizeof(qelScriptHandle), ScriptValueFlags<qelScriptHandle>(asOBJ_ASHANDLE));
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Handle_Construct), asCALL_CDECL_OBJFIRST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const ref &in)", asFUNCTION(Handle_CopyConstruct),
                  asCALL_CDECL_OBJFIRST);
    reg.Behaviour(asBEHAVE_CONSTRUCT, "void f(const ?&in)", asFUNCTION(Handle_ConstructFrom), asCALL_CDECL_OBJFIRST);
    reg.Behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Handle_Destruct), asCALL_CDECL_OBJFIRST);
    // The reference cast of this library version is a method.
    reg.Method("void opCast(?&out)", asMETHOD(qelScriptHandle, Cast));
    reg.Method("ref &opAssign(const ref &in)", asMETHOD(qelScriptHandle, operator=));
    reg.Method("ref &opAssign(const ?&in)", asFUNCTION(Handle_AssignFrom), asCALL_CDECL_OBJFIRST);
    reg.Method("bool opEquals(const ref &in) const", asMETHOD(qelScriptHandle, operator==));
    reg.Method("bool opEquals(const ?&in) const", asMETHOD(qelScriptHandle, Equals));
    return reg.Result();
}
