/*
 * Creates objects by class name or record and keeps a doubly linked list of those that went
 * through Registered, newest first. The create functions call Registered, the destructor takes the
 * object out again, and CountRegistered walks the list to count one exact class. The list has no
 * lock, so its users must share one thread.
 */
#include "core/object.h"

#include "core/memHeap.h"
#include "system/system.h"

qelRuntimeClass qelObject::s_runtimeClass("qelObject", nullptr, &qelObject::CreateInstance);

namespace {

// The newest factory-made object; the list runs to older ones.
qelObject* s_pRegistryHead = nullptr;

}  // namespace

qelObject::~qelObject() {
    // Objects built directly or by copying were not listed and have no links to mend.
    if (!m_bRegistered) return;
    if (m_pRegistryPrev) m_pRegistryPrev->m_pRegistryNext = m_pRegistryNext;
    if (m_pRegistryNext) m_pRegistryNext->m_pRegistryPrev = m_pRegistryPrev;
    if (s_pRegistryHead == this) s_pRegistryHead = m_pRegistryNext;
}

qelObject* qelObject::Registered(qelObject* object) {
    if (!object || object->m_bRegistered) return object;
    object->m_bRegistered = true;
    object->m_pRegistryPrev = nullptr;
    object->m_pRegistryNext = s_pRegistryHead;
    if (s_pRegistryHead) s_pRegistryHead->m_pRegistryPrev = object;
    s_pRegistryHead = object;
    return object;
}

qelObject* qelObject::FirstRegistered() { return s_pRegistryHead; }

int32 qelObject::CountRegistered(const qelRuntimeClass& record) {
    int32 count = 0;
    for (const qelObject* object = s_pRegistryHead; object; object = object->m_pRegistryNext) {
        if (object->GetClass()->IsSameClass(record)) count++;
    }
    return count;
}

void* qelObject::operator new(std::size_t size) { return QEL_CALLOC(size, g_tagObject); }

void qelObject::operator delete(void* ptr) {
    if (ptr) QEL_FREE(ptr);
}

qelObject* qelObject::ConstructObject(const char* name) {
    const qelRuntimeClass* record = qelRuntimeClass::Find(name);
    // Asking for an abstract class such as qelObject finds its record, but the create function
    // returns null.
    return record ? record->m_pfnCreate() : nullptr;
}

qelObject* qelObject::ConstructObject(const qelRuntimeClass& record) {
    qelObject* object = record.m_pfnCreate ? record.m_pfnCreate() : nullptr;
    // Here a null result is an error, unlike in the lookup by name.
    if (!object) g_pSystem->Error("qelObject::ConstructObject: could not construct object (\"%s\")\n", record.m_pName);
    return object;
}

const char* qelObject::GetParentClassName() const {
    const qelRuntimeClass* parent = GetClass()->m_pParent;
    return parent ? parent->m_pName : nullptr;
}

qelStr qelObject::GetParentClassNameStr() const {
    const char* parent = GetParentClassName();
    return parent ? qelStr(parent) : qelStr();
}
