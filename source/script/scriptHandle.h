#pragma once
// A handle to a script-visible object of any reference type together with
// the object's type: the script type "ref", and what a script component
// keeps its script object in. A non-empty handle (object and type set) holds
// one reference, counted through the script manager's engine.

#include <angelscript.h>

class qelScriptHandle {
public:
    qelScriptHandle() = default;
    qelScriptHandle(const qelScriptHandle& other);
    ~qelScriptHandle() { Release(); }
    qelScriptHandle& operator=(const qelScriptHandle& other);
    bool operator==(const qelScriptHandle& other) const {
        return m_pOwner == other.m_pOwner && m_pObject == other.m_pObject && m_pType == other.m_pType;
    }

    // Gives the reference back and clears all three fields.
    void Release();
    // Holds the object with a reference of its own; nothing for the object already held.
    // An object of a value or primitive type is refused (a script exception
    // when a script is running) and the handle keeps what it held.
    void Set(void* object, AngelScript::asITypeInfo* type);
    // From a script value of any type ("?&in"): null empties the handle; a
    // value is refused as by Set.
    void Assign(void* value, int typeId);
    bool Equals(void* value, int typeId) const;
    // Into a script handle of the requested type ("?&out"); null when the
    // held object is not of that type.
    void Cast(void** out, int typeId) const;

    void* Owner() const { return m_pOwner; }
    void SetOwner(void* owner) { m_pOwner = owner; }
    void* Object() const { return m_pObject; }
    AngelScript::asITypeInfo* Type() const { return m_pType; }

private:
    void AddReference() const;

    void* m_pOwner = nullptr;
    void* m_pObject = nullptr;
    AngelScript::asITypeInfo* m_pType = nullptr;
};
