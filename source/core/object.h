#pragma once
// The object system's base class. Every class derived from qelObject declares
// its record with QEL_DECLARE_CLASS in the class body and defines it with
// QEL_DEFINE_CLASS (or QEL_DEFINE_ABSTRACT_CLASS) in its source file; the
// record makes the class constructible by name and lets archives write and
// read its objects by class name (qelBlockArchive::WriteObject, ReadObject).
//
// Objects live in heap tag "object", zero-filled.

#include <cstddef>

#include "core/classRegistry.h"
#include "framework/kstring.h"

class qelBlockArchive;

class qelObject {
public:
    virtual const qelRuntimeClass* GetClass() const { return &s_runtimeClass; }
    // Leaves the list of factory-made objects.
    virtual ~qelObject();
    // Add and read back the object's own blocks; nothing in the base.
    virtual void Serialize(qelBlockArchive& archive) {}
    virtual void Deserialize(qelBlockArchive& archive) {}

    static void* operator new(std::size_t size);
    static void operator delete(void* ptr);

    // A new object of the named class; null for a null or unknown name.
    static qelObject* ConstructObject(const char* name);
    // A new object of the record's class; a class that cannot be constructed
    // is a fatal error.
    static qelObject* ConstructObject(const qelRuntimeClass& record);
    template <typename T>
    static T* ConstructObject() {
        return static_cast<T*>(ConstructObject(T::s_runtimeClass));
    }

    bool IsKindOf(const qelRuntimeClass& record) const { return GetClass()->IsKindOf(record); }
    bool IsKindOf(const char* name) const { return qelRuntimeClass::IsKindOf(GetClass(), name); }
    // The scripts' form of the name test.
    bool InstanceOf(const qelStr& name) const { return IsKindOf(name.c_str()); }

    const char* GetClassName() const { return GetClass()->m_pName; }
    // Null when the class has no parent.
    const char* GetParentClassName() const;
    qelStr GetClassNameStr() const { return qelStr(GetClassName()); }
    // Empty when the class has no parent.
    qelStr GetParentClassNameStr() const;

    static qelRuntimeClass s_runtimeClass;
    // The base is abstract: it makes no objects.
    static qelObject* CreateInstance() { return nullptr; }

    // Every object made by a class's create function is listed until it is
    // destroyed; the object statistics count them by class. Registered
    // returns its argument, listed (null passes through).
    static qelObject* Registered(qelObject* object);
    // The newest listed object, then the older ones; null at the end.
    static qelObject* FirstRegistered();
    qelObject* NextRegistered() const { return m_pRegistryNext; }
    // The listed objects of exactly this class (derived classes not counted).
    static int32 CountRegistered(const qelRuntimeClass& record);

protected:
    qelObject() = default;
    // A copy is a new object: it is not listed because its original is.
    qelObject(const qelObject&) {}
    qelObject& operator=(const qelObject&) { return *this; }

private:
    qelObject* m_pRegistryPrev = nullptr;
    qelObject* m_pRegistryNext = nullptr;
    bool m_bRegistered = false;
};

#define QEL_DECLARE_CLASS(className)  \
public:                               \
    static qelRuntimeClass s_runtimeClass; \
    static qelObject* CreateInstance();    \
    const qelRuntimeClass* GetClass() const override { return &s_runtimeClass; }

#define QEL_DEFINE_CLASS(className, parentName)                          \
    qelObject* className::CreateInstance() { return qelObject::Registered(new className); } \
    qelRuntimeClass className::s_runtimeClass(#className, &parentName::s_runtimeClass, &className::CreateInstance)

// For classes that exist only as bases: their create function makes nothing.
#define QEL_DEFINE_ABSTRACT_CLASS(className, parentName)                 \
    qelObject* className::CreateInstance() { return nullptr; }           \
    qelRuntimeClass className::s_runtimeClass(#className, &parentName::s_runtimeClass, &className::CreateInstance)
