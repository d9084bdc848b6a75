#pragma once
// The run-time class registry: every class of the object system has one static
// record (its name, index, parent and create function) so that objects can be
// made from a class name found in data or in a save game.
//
// Records register themselves during static initialisation, in whatever order
// the linker runs the initialisers. Class indices are written into save
// games and must not depend on that order, so a class takes its index from
// its position in the engine's ordered class table (classRegistry.cpp),
// and the list and the buckets are kept sorted by index, newest (highest)
// first: the registry ends up exactly as if the classes had registered one by
// one in table order. A class missing from the table (a test's, a mod's) is
// numbered after the table, in the order it registers.
//
// A new engine class needs no change here: its name is already in the table.
// It declares its record with QEL_DECLARE_CLASS and defines it with
// QEL_DEFINE_CLASS (object.h), and takes its listed index.

#include "core/types.h"

class qelObject;
class qelClassRegistry;

class qelRuntimeClass {
public:
    using create_t = qelObject* (*)();

    // Registers the record with the program's registry.
    qelRuntimeClass(const char* name, qelRuntimeClass* parent, create_t create);
    // Registers the record with the given registry.
    qelRuntimeClass(qelClassRegistry& registry, const char* name, qelRuntimeClass* parent, create_t create);

    qelRuntimeClass(const qelRuntimeClass&) = delete;
    qelRuntimeClass& operator=(const qelRuntimeClass&) = delete;

    // Exact, case-sensitive lookup in the program's registry; null for a null
    // or unknown name.
    static const qelRuntimeClass* Find(const char* name);
    // True when base is this class or one of its ancestors.
    bool IsKindOf(const qelRuntimeClass& base) const;
    // The same walk for a class name; false without a record or for an
    // unknown name.
    static bool IsKindOf(const qelRuntimeClass* record, const char* name);
    bool IsSameClass(const qelRuntimeClass& other) const { return m_dwIndex == other.m_dwIndex; }

    create_t m_pfnCreate;       // null-returning for abstract classes
    uint32 m_dwIndex;           // 1 for qelObject, then the table's order
    const char* m_pName;
    qelRuntimeClass* m_pNext;   // class list, newest first
    qelRuntimeClass* m_pParent;
    qelRuntimeClass* m_pBucketNext;
};

class qelClassRegistry {
public:
    static constexpr uint32 BUCKET_COUNT = 127;

    constexpr qelClassRegistry() = default;
    qelClassRegistry(const qelClassRegistry&) = delete;
    qelClassRegistry& operator=(const qelClassRegistry&) = delete;

    // Gives the record its index and links it into the list and its bucket.
    // Duplicate names are not refused: Find returns the newest.
    void Register(qelRuntimeClass& record);
    const qelRuntimeClass* Find(const char* name) const;
    // The newest record; follow m_pNext for the rest.
    const qelRuntimeClass* First() const { return m_pHead; }
    // The highest index handed out.
    uint32 GetCount() const { return m_dwCount; }
    // The "listRuntimeClasses" listing, newest class first.
    void List() const;

    // A class's place in the engine's class table (1 for qelObject), or 0.
    static uint32 ListedIndex(const char* name);
    static uint32 ListedCount();
    // The name at a place in the table (1 to ListedCount), or null.
    static const char* ListedName(uint32 index);
    static uint32 Bucket(const char* name);

private:
    static void InsertByIndex(qelRuntimeClass** head, qelRuntimeClass& record, qelRuntimeClass* qelRuntimeClass::*link);

    qelRuntimeClass* m_pHead = nullptr;
    uint32 m_dwCount = 0;
    uint32 m_dwUnlisted = 0;  // classes numbered after the table so far
    qelRuntimeClass* m_pBuckets[BUCKET_COUNT] = {};
};

// The program's registry; constant-initialised, so records may register from
// any static initialiser.
extern qelClassRegistry g_classRegistry;
